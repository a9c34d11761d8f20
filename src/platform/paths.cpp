// The mapping of station names onto the host's file system.
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace plat {
namespace {

// Turns station paths, with drive letters or backslashes, into paths on the host, and answers the
// related questions about settings and files. host_path works on the text alone, while
// find_file_any_case and files_in look at the disk, so a mapped name can be passed on to be
// matched regardless of case. The root directory comes through env, which asks the process
// environment first and then the table that set_settings installs, so a root kept in that table
// takes effect only after set_settings has run.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size()) {
    const size_t j = std::min(s.find('/', i), s.size());
    if (j > i) parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// "." and ".." resolved by the name, never above the first component.
std::string normalise_under(const std::string& rest) {
  std::vector<std::string> kept;
  for (const std::string& p : split(rest)) {
    if (p == ".") continue;
    if (p == "..") {
      // A ".." with nothing left to drop is ignored: "/a/../../b" gives "/b".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  // The result is empty or starts with a slash, and never ends in one, so host_path has to put a
  // trailing slash back itself.
  std::string out;
  for (const std::string& p : kept) out += "/" + p;
  return out;
}

std::string root_dir() {
  std::string r = env("VELKROOT").value_or("");
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // The root is joined to text that starts with a slash, so "/" becomes empty here; otherwise
  // paths would begin with "//".
  if (r.empty() || r == "/") return "";
  return r;
}

bool exists(const std::string& p) {
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
  return lstat(p.c_str(), &st) == 0;
}

std::map<std::string, Setting>& settings_record() {
  static std::map<std::string, Setting> settings;
  return settings;
}

}  // namespace

std::optional<std::string> env(const char* name) {
  // A variable that is set but empty still wins over the settings table; env_source keeps the same
  // order.
  if (const char* v = std::getenv(name)) return std::string(v);
  if (const Setting* s = settings_entry(name)) return s->value;
  return std::nullopt;
}

SettingSource env_source(const char* name) {
  if (std::getenv(name) != nullptr) return SettingSource::kEnvironment;
  if (settings_entry(name) != nullptr) return SettingSource::kFile;
  return SettingSource::kDefault;
}

void set_settings(std::map<std::string, Setting> settings) {
  // Replaces the whole table, so pointers obtained earlier from settings_entry must not be used
  // afterwards.
  settings_record() = std::move(settings);
}

const Setting* settings_entry(const char* name) {
  const auto& all = settings_record();
  const auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}

std::vector<std::string> settings_names() {
  std::vector<std::string> names;
  for (const auto& [name, setting] : settings_record()) names.push_back(name);
  return names;
}

std::optional<std::string> read_small_file(const std::string& path, long max_bytes,
                                           std::string& error, int* error_number) {
  if (error_number) *error_number = 0;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below then
  // turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error_number) *error_number = errno;
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(fd, &st) != 0) {
    if (error_number) *error_number = errno;
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    // Refusals by type or size leave error_number at 0, which tells them apart from failed system
    // calls.
    error = "not a regular file";
  } else if (st.st_size > max_bytes) {
    error = "larger than " + std::to_string(max_bytes) + " bytes";
  } else {
    std::string all;
    char buffer[4096];
    ssize_t n;
    // The size is checked again while reading, because the file may grow after fstat. Exactly
    // max_bytes is accepted.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 &&
           all.size() <= static_cast<size_t>(max_bytes)) {
      all.append(buffer, static_cast<size_t>(n));
    }
    if (n < 0) {
      if (error_number) *error_number = errno;
      error = std::strerror(errno);
    } else if (all.size() > static_cast<size_t>(max_bytes)) {
      error = "larger than " + std::to_string(max_bytes) + " bytes";
    } else {
      text = std::move(all);
    }
  }
  ::close(fd);
  return text;
}

std::string program_dir() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink does not terminate the text, so the returned length sets its end.
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string host_path(const char* station_path) {
  if (!station_path) return std::string();
  std::string s(station_path);
  std::replace(s.begin(), s.end(), '\\', '/');

  const bool drive = s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
  if (drive) {
    const bool dir_named = s.size() == 2 || s.back() == '/';
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    // ".." is resolved below the drive letter and cannot leave it: with root "/srv",
    // "C:\A\..\..\B" gives "/srv/c/B". "C:B" gives the same, as the drive has no current directory
    // here.
    std::string out = root_dir() + "/" + letter + normalise_under(s.substr(2));
    if (dir_named) out += "/";
    return out;
  }
  if (!s.empty() && s[0] == '/') {
    std::string out = root_dir() + normalise_under(s);
    // With no root, "/" maps to an empty string and needs its slash back.
    if (out.empty() || (s.back() == '/' && out.back() != '/')) out += "/";
    return out;
  }
  // Relative names get no root and keep their "..".
  return s;
}

std::string find_file_any_case(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  const bool absolute = path[0] == '/';
  const std::vector<std::string> parts = split(path);
  std::string dir = absolute ? "/" : "";
  std::string out = dir;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& want = parts[i];
    std::string got;
    // An exact match wins at each level before the directory is scanned.
    if (exists(out + want)) {
      got = want;
    } else if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
      std::vector<std::string> matches;
      while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0) matches.push_back(e->d_name);
      }
      closedir(d);
      // readdir order is not fixed, so the smallest name in byte order is taken to keep the choice
      // repeatable.
      if (!matches.empty()) got = *std::min_element(matches.begin(), matches.end());
    }
    if (got.empty()) {
      // From the first part not found, the rest is kept as given: if only "/srv/DATA" exists,
      // "/srv/data/new.txt" becomes "/srv/DATA/new.txt".
      for (size_t j = i; j < parts.size(); ++j) out += parts[j] + (j + 1 < parts.size() ? "/" : "");
      if (path.back() == '/') out += "/";
      return out;
    }
    out += got;
    if (i + 1 < parts.size() || path.back() == '/') out += "/";
    dir = out;
  }
  return out;
}

std::vector<std::string> files_in(const std::string& host_dir, const std::string& suffix,
                                  long max_bytes, size_t max_files) {
  std::vector<std::pair<struct timespec, std::string>> found;
  std::vector<std::string> out;
  DIR* d = opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (!d) return out;
  const std::string base = host_dir.empty() || host_dir.back() == '/' ? host_dir : host_dir + "/";
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The length check comes first, since a shorter name would put the comparison's start before
    // the string.
    if (name.size() < suffix.size() ||
        strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) != 0)
      continue;
    struct stat st {};
    const std::string path = base + name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= max_bytes)
      found.emplace_back(st.st_mtim, path);
  }
  closedir(d);
  // Newest first, equal times by path; the cut to max_files comes after the sort, so the oldest
  // are dropped.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
    return a.second < b.second;
  });
  for (size_t i = 0; i < found.size() && i < max_files; ++i) out.push_back(found[i].second);
  return out;
}

std::string host_name() {
  char name[256] = {};
  // The zeroed last byte is never handed to gethostname, so the name ends properly even if it was
  // cut short.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace plat
