// velksync: loads the data logs of one or more station roots into the lab's database,
// incrementally (only what was appended since the last load).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "labdb/labdb.h"
#include "labdb/labdb_text.h"
#include "platform/program_info.h"
#include "report/rpt_logfile.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: velksync [--station NAME] [--reload] DBURL ROOT|FILE...\n"
    "       velksync --init DBURL\n"
    "Loads the data logs (.DLF) of station roots into a PostgreSQL database: each ROOT's\n"
    "orbvelk/ folder and its one-letter drive folders, or single .DLF files. Only what was\n"
    "appended since the last load is read; only whole runs (SH to SF) are loaded, each with\n"
    "its as-found records from the .AFL beside its .DLF.\n"
    "  DBURL           a libpq connection text (postgresql://user@host/db, service=NAME,\n"
    "                  or \"\" for the PG* environment); keep passwords in PGPASSWORD or\n"
    "                  ~/.pgpass, not on the command line\n"
    "  --init          create the schema (harmless when it is there) or upgrade an older one\n"
    "  --reload        load a file again from its start when it no longer begins with what\n"
    "                  was loaded from it (rewritten or replaced): its old runs are dropped\n"
    "  --station NAME  the station the files belong to (default: the root's folder name)\n"
    "  --help          print this text and exit\n"
    "  --version       print the version and exit\n";

bool is_dlf(const fs::path& p) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e == ".dlf";
}

// A station root's log folders: orbvelk/ and the one-letter drive folders.
bool is_log_folder(const std::string& name) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  return n == "orbvelk" || (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0])));
}

struct Source {
  std::string station, path, host_path;
};

// The data logs an argument names, or false when it names nothing that can be read.
bool sources(const std::string& arg, const std::string& station_opt, std::vector<Source>* out,
             std::string* error) {
  std::error_code ec;
  const fs::path p = fs::absolute(arg, ec);
  if (fs::is_directory(p, ec)) {
    const fs::path root = fs::weakly_canonical(p, ec);
    const std::string station = station_opt.empty() ? root.filename().string() : station_opt;
    std::vector<Source> found;
    for (const auto& dir : fs::directory_iterator(root, ec)) {
      if (!dir.is_directory(ec) || !is_log_folder(dir.path().filename().string())) continue;
      for (const auto& f : fs::directory_iterator(dir.path(), ec))
        if (f.is_regular_file(ec) && is_dlf(f.path()))
          found.push_back({station, fs::relative(f.path(), root, ec).string(), f.path().string()});
    }
    if (ec) return *error = arg + ": " + ec.message(), false;
    std::sort(found.begin(), found.end(),
              [](const Source& a, const Source& b) { return a.path < b.path; });
    out->insert(out->end(), found.begin(), found.end());
    return true;
  }
  if (!fs::is_regular_file(p, ec)) return *error = arg + ": no such file or folder", false;
  // A single file: its station is the folder above its log folder (or its own folder).
  const fs::path file = fs::weakly_canonical(p, ec);
  fs::path root = file.parent_path();
  std::string rel = file.filename().string();
  if (is_log_folder(root.filename().string())) {
    rel = (root.filename() / rel).string();
    root = root.parent_path();
  }
  out->push_back({station_opt.empty() ? root.filename().string() : station_opt, rel, file.string()});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = plat::standard_options("velksync", argc, argv, kUsage)) return *status;
  bool init = false, reload = false;
  std::string station;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--init") {
      init = true;
    } else if (a == "--reload") {
      reload = true;
    } else if (a == "--station" && i + 1 < argc) {
      station = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "velksync: unknown option %s\n%s", a.c_str(), kUsage);
      return 1;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty() || (!init && args.size() < 2)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::string error;
  std::unique_ptr<labdb::Db> db = labdb::Db::connect(args[0], &error);
  if (!db) {
    std::fprintf(stderr, "velksync: %s\n", error.c_str());
    return 1;
  }
  if (init) {
    if (db->init(&error) == -1) {
      std::fprintf(stderr, "velksync: %s\n", error.c_str());
      return 1;
    }
    if (args.size() == 1) return 0;
  } else if (db->check_schema(&error) == -1) {
    std::fprintf(stderr, "velksync: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  std::vector<Source> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!sources(args[i], station, &files, &error)) {
      std::fprintf(stderr, "velksync: %s\n", error.c_str());
      status = 2;
    }
  }
  for (const Source& s : files) {
    labdb::FileLoad r;
    const int rc = db->load_file(s.station, s.path, s.host_path, reload, &r, &error);
    for (const DlfProblem& p : r.problems)
      std::fprintf(stderr, "velksync: %s: offset %llu: %s%s\n", s.host_path.c_str(),
                   static_cast<unsigned long long>(p.offset), p.what.c_str(),
                   p.kept ? "" : " (skipped)");
    for (const AflProblem& p : r.afl_problems)
      std::fprintf(stderr, "velksync: %s: offset %llu: %s (skipped)\n", afl_path_for(s.host_path).c_str(),
                   static_cast<unsigned long long>(p.offset), p.what.c_str());
    for (const DlfProblem& p : r.escaped)
      std::fprintf(stderr, "velksync: %s: offset %llu: %s\n", s.host_path.c_str(),
                   static_cast<unsigned long long>(p.offset), p.what.c_str());
    if (rc < 0) {
      std::fprintf(stderr, "velksync: %s: %s\n", s.host_path.c_str(), error.c_str());
      // A database that went away fails every later file the same way; a statement that
      // failed on this file's data leaves the others to load.
      if (rc == -1 && db->lost()) return 1;
      if (rc == -1)
        status = 1;
      else if (status != 1)
        status = 2;
    }
  }
  // Several small files' runs go in one transaction: the last of them now.
  if (db->flush(&error) == -1) {
    std::fprintf(stderr, "velksync: %s\n", error.c_str());
    if (db->lost()) return 1;
    status = 1;
  }
  const long loaded = db->committed_runs();
  std::printf("velksync: %ld run%s loaded from %zu file%s\n", loaded, loaded == 1 ? "" : "s",
              files.size(), files.size() == 1 ? "" : "s");
  return status;
}
