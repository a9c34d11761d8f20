#!/usr/bin/env python3
"""Reads velkrpt's exports with parsers of their own (Python's csv, json and ElementTree)
and prints what they hold, one fact a line, for the export tests to compare.

usage: read_exports.py CSV JSONL JUNIT
"""
import csv
import json
import sys
import xml.etree.ElementTree as ET


def main():
    csv_path, jsonl_path, junit_path = sys.argv[1:4]
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    print(f"csv rows {len(rows)}")
    for r in rows:
        print("csv", r["test"], r["step"] or "-", r["value"] or "-", r["low"] or "-",
              r["run_start"], r["run_complete"])
    with open(jsonl_path, encoding="utf-8") as f:
        objs = [json.loads(line) for line in f]
    print(f"jsonl rows {len(objs)}")
    for o in objs:
        kinds = ",".join(type(o[k]).__name__ for k in ("step", "value", "low", "high", "run_complete"))
        print("jsonl", o["test"], o["test_start"], o["test_end"], kinds, o.get("value_raw", "-"))
    root = ET.parse(junit_path).getroot()
    print("junit", root.tag, len(root.findall("testsuite")))
    for s in root.findall("testsuite"):
        props = {p.get("name"): p.get("value") for p in s.find("properties")}
        print("suite", s.get("name"), s.get("tests"), s.get("failures"), s.get("errors"),
              s.get("skipped"), props["run_complete"])
        for c in s.findall("testcase"):
            verdict = next((e.tag for e in c if e.tag in ("failure", "error", "skipped")), "passed")
            problem = c.find(verdict)
            text = (problem.text or "").strip() if problem is not None else ""
            print("case", c.get("name"), verdict, text.replace("\n", " | "))


main()
