#!/usr/bin/env bash
# One check of the installed station: destdir | man_pages | options | settings | units |
# hardening | package.
# Usage: install_test.sh CHECK BUILD_DIR SOURCE_DIR VERSION PROGRAM,PROGRAM,...
set -euo pipefail
check=$1 build=$2 src=$3 version=$4
IFS=, read -r -a programs <<<"$5"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every program and its manual page, and the station files, under PREFIX in ROOT.
check_tree() {
  local root=$1 prefix=$2
  for p in "${programs[@]}"; do
    [ -x "$root$prefix/bin/$p" ] || fail "$p not installed in $root$prefix/bin"
    [ -f "$root$prefix/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
  done
  # velkrpt --db hands its work to the database part installed beside it.
  if [[ " ${programs[*]} " == *" velksync "* ]]; then
    [ -x "$root$prefix/libexec/velk/velkrpt-db" ] || fail "velkrpt-db not installed"
    local out
    out=$("$root$prefix/bin/velkrpt" --db "host=$scratch/none dbname=x" 2>&1) && fail "velkrpt --db without a server passed"
    grep -q "can't connect" <<<"$out" || fail "velkrpt --db did not reach its database part: $out"
  fi
  for f in 58604 58604A 58605 58605A; do
    for e in EIS NUM; do
      [ -f "$root$prefix/share/velk/station/$f.$e" ] || fail "station file $f.$e missing"
    done
  done
  [ -f "$root/etc/velk/velk.conf" ] || fail "no settings file /etc/velk/velk.conf"
  # The documents the manual pages name are installed where the pages say.
  for d in velkdut.md serial-trace.md asfound-log.md README.md; do
    [ -f "$root$prefix/share/doc/velk/$d" ] || fail "$d not installed in $prefix/share/doc/velk"
  done
  local page
  for page in "$src"/docs/*.1; do
    for d in $(grep -o '/usr/share/doc/velk/[A-Za-z0-9._-]*' "$page" | sort -u); do
      [ -f "$root$prefix/${d#/usr/}" ] || fail "$(basename "$page") names $d, which is not installed"
    done
  done
  if [[ " ${programs[*]} " == *" velksync "* ]]; then
    for u in velksync.service velksync.timer; do
      [ -f "$root/lib/systemd/system/$u" ] || fail "$u not installed in /lib/systemd/system"
    done
  fi
}

# Every ELF program under ROOT is built with Debian's hardening: a position-independent
# executable, relro and bind-now, the stack protector and fortified C library calls.
check_hardening() {
  local root=$1 f n=0
  while IFS= read -r f; do
    n=$((n + 1))
    local header dyn syms
    header=$(readelf -hlW "$f")
    dyn=$(readelf -dW "$f")
    syms=$(readelf --dyn-syms -W "$f")
    grep -q 'Type:[[:space:]]*DYN' <<<"$header" || fail "$f is not a position-independent executable"
    grep -q 'GNU_RELRO' <<<"$header" || fail "$f has no relro segment"
    grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dyn" || fail "$f is not linked with -z now"
    grep -q '__stack_chk_fail' <<<"$syms" || fail "$f is not built with the stack protector"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$syms" || fail "$f calls no fortified function (-D_FORTIFY_SOURCE)"
  done < <(find "$root" -type f -perm -u+x -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)
  [ "$n" -ge "${#programs[@]}" ] || fail "only $n programs checked for hardening"
  if command -v hardening-check >/dev/null; then
    find "$root" -type f -perm -u+x -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print |
      while IFS= read -r f; do hardening-check -q "$f" >&2 || fail "hardening-check: $f"; done
  fi
}

# velktest's settings: the installed file read, a station's file and an override by the
# environment, each value reported with where it came from.
check_settings() {
  local root=$1 bin=$1/usr/bin out conf=$scratch/velk.conf
  out=$(env -u VELKROOT -u VELKPORT -u VELKLPT -u VELKSTATION VELKCONF="$root/etc/velk/velk.conf" \
        "$bin/velktest" --settings 2>"$scratch/err") || fail "velktest --settings exited $?"
  [ ! -s "$scratch/err" ] || fail "the installed settings file has problems: $(cat "$scratch/err")"
  grep -q "^settings file: $root/etc/velk/velk.conf\$" <<<"$out" || fail "settings file not named: $out"
  grep -Eq '^VELKROOT +\(not set: /\)$' <<<"$out" || fail "the shipped file sets VELKROOT: $out"
  printf 'VELKROOT=/srv/velk\nVELKPORT=/dev/ttyUSB0\nVELKSTATION="LINE 3"\nnot a setting\n' >"$conf"
  printf 'VELKSTANDARD_1=DMM;Maker;Model 34;SN123;2099-06-30;dmm\nVELKSTANDARD_2=VOLTAGE REFERENCE;Maker;VR-10;44;2020-02-01\n' >>"$conf"
  out=$(env -u VELKROOT -u VELKLPT VELKPORT=sim VELKCONF="$conf" "$bin/velktest" --settings \
        2>"$scratch/err") || fail "velktest --settings exited $?"
  grep -Eq "^VELKROOT=/srv/velk +\($conf:1\)\$" <<<"$out" || fail "VELKROOT not read from the file: $out"
  grep -Eq '^VELKPORT=sim +\(environment\)$' <<<"$out" || fail "the environment did not win: $out"
  grep -Eq "^VELKSTATION=LINE 3 +\($conf:3\)\$" <<<"$out" || fail "VELKSTATION: $out"
  grep -Eq '^VELKLPT +\(not set: /dev/lp0\)$' <<<"$out" || fail "VELKLPT: $out"
  grep -q "$conf:4: not NAME = VALUE" "$scratch/err" || fail "the bad line was not reported: $(cat "$scratch/err")"
  # The lab's reference standards, each with whether it is past its due date.
  grep -q '^  VELKSTANDARD_1  DMM;Maker;Model 34;SN123;2099-06-30;dmm  OK' <<<"$out" || fail "VELKSTANDARD_1: $out"
  grep -q '^  VELKSTANDARD_2  VOLTAGE REFERENCE;Maker;VR-10;44;2020-02-01  PAST DUE: velktest refuses to start$' \
    <<<"$out" || fail "VELKSTANDARD_2: $out"
  if grep -q 'VELKSTANDARD_[12]=.*not read by this program' <<<"$out"; then
    fail "the standards listed as not read: $out"
  fi
}

# velksync's service and timer, as systemd reads them (the program's path pointed at the
# scratch tree, since verify checks that it can be run).
check_units() {
  local root=$1 u
  [[ " ${programs[*]} " == *" velksync "* ]] || { echo "no velksync: no units"; return; }
  grep -q 'velksync.timer' "$src/docs/velksync.1" || fail "velksync.1 does not tell how to enable the timer"
  if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze not installed: units not verified"
    return
  fi
  mkdir -p "$scratch/units"
  for u in velksync.service velksync.timer; do
    sed "s|/usr/bin/velksync|$root/usr/bin/velksync|" "$root/lib/systemd/system/$u" >"$scratch/units/$u"
    grep -q '^\[Install\]' "$scratch/units/$u" && [ "$u" = velksync.service ] &&
      fail "velksync.service would be enabled by itself; only the timer starts it"
  done
  out=$(systemd-analyze verify --man=no "$scratch/units/velksync.service" \
        "$scratch/units/velksync.timer" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
}

# A program's --help and --version: status 0, text on standard output, nothing on
# standard error, and no terminal or port touched (standard input and output are not a
# terminal, TERM is unset, and the port named is a FIFO nobody writes: opening it for
# reading would block until the time-out).
check_options() {
  local bin=$1 p out
  mkfifo "$scratch/port"
  for p in "${programs[@]}"; do
    out=$(env -u TERM VELKPORT="$scratch/port" timeout 10 "$bin/$p" --version </dev/null \
          2>"$scratch/err") || fail "$p --version exited $?"
    [ "$out" = "$p (velk) $version" ] || fail "$p --version printed '$out'"
    [ ! -s "$scratch/err" ] || fail "$p --version wrote to standard error: $(cat "$scratch/err")"
    out=$(env -u TERM VELKPORT="$scratch/port" timeout 10 "$bin/$p" --help </dev/null \
          2>"$scratch/err") || fail "$p --help exited $?"
    grep -q "^usage: $p" <<<"$out" || fail "$p --help printed no usage: $out"
    grep -q -- "--version" <<<"$out" || [ "$p" = velkrpt ] || fail "$p --help names no --version"
    [ ! -s "$scratch/err" ] || fail "$p --help wrote to standard error"
  done
  rm -f "$scratch/port"
}

case $check in
destdir)
  DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
  check_tree "$scratch/root" /usr
  check_options "$scratch/root/usr/bin"
  ;;
settings | units | hardening)
  DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
  "check_$check" "$scratch/root"
  ;;
man_pages)
  for p in "${programs[@]}"; do
    page=$src/docs/$p.1
    warnings=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $p.1: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>"$scratch/err" | col -b)
    [ ! -s "$scratch/err" ] || fail "man -l $p.1: $(cat "$scratch/err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
      grep -q "^$section" <<<"$text" || fail "$p.1 has no $section section"
    done
    grep -q -- "--version" <<<"$text" || [ "$p" = velkrpt ] || fail "$p.1 does not document --version"
  done
  # velktest's page documents every variable of the README's table.
  text=$(MANWIDTH=80 man -l "$src/docs/velktest.1" | col -b)
  for v in $(sed -n 's/^| \(VELK[A-Z_]*\|USER\) |.*/\1/p' "$src/README.md"); do
    grep -q "$v" <<<"$text" || fail "velktest.1 does not document $v"
  done
  ;;
options)
  mkdir -p "$scratch/bin"
  for p in "${programs[@]}"; do
    ln -s "$(find "$build/src" -maxdepth 2 -type f -name "$p" -perm -u+x | head -1)" "$scratch/bin/"
  done
  check_options "$scratch/bin"
  ;;
package)
  (cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
  deb=$(ls "$scratch"/pkg/velk_"$version"-*.deb)
  dpkg-deb -I "$deb" control >"$scratch/control"
  deps=$(sed -n 's/^Depends: //p' "$scratch/control" | tr ',' '\n' | sed 's/ *(.*//; s/^ *//')
  required=(libc6 libstdc++6 libgcc-s1 libncurses6 libtinfo6)
  [[ " ${programs[*]} " == *" velksync "* ]] && required+=(libpq5)
  for dep in "${required[@]}"; do
    grep -qxF "$dep" <<<"$deps" || fail "the package does not depend on $dep: $deps"
  done
  # The README's package section names the same dependencies and every program.
  readme_deps=$(sed -n '/^## Installing on a station/,/^## [^I]/p' "$src/README.md")
  for dep in $deps; do
    grep -qF "$dep" <<<"$readme_deps" || fail "the README's package section does not name $dep"
  done
  for p in "${programs[@]}" velkrpt-db; do
    grep -q "\b$p\b" <<<"$readme_deps" || fail "the README's package section does not name $p"
  done
  dpkg-deb -I "$deb" conffiles | grep -qx /etc/velk/velk.conf || fail "/etc/velk/velk.conf is no conffile"
  dpkg-deb -I "$deb" postinst | grep -q dialout || fail "no post-install note on dialout"
  dpkg -x "$deb" "$scratch/root"
  check_tree "$scratch/root" /usr
  [ -f "$scratch/root/usr/share/doc/velk/examples/60-velk-serial.rules" ] || fail "no udev rule"
  out=$("$scratch/root/usr/bin/velktest" --version) || fail "installed velktest --version failed"
  [ "$out" = "velktest (velk) $version" ] || fail "installed velktest --version printed '$out'"
  check_hardening "$scratch/root"
  if command -v lintian >/dev/null; then
    # Pedantic and informational tags too: none may be left (the overrides the package
    # ships say why the ones it keeps are meant so).
    lintian --allow-root --pedantic --display-info "$deb" >"$scratch/lintian" 2>&1 || true
    if grep -q '^[EWIPX]:' "$scratch/lintian"; then
      fail "lintian: $(grep '^[EWIPX]:' "$scratch/lintian")"
    fi
  else
    echo "lintian not installed: package not linted"
  fi
  ;;
*) fail "unknown check $check" ;;
esac
echo "install.$check passed"
