// The file rule (VELKFILES, then the home directory) and the three-slot registry.
#include "logging/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/config.h"
#include "logging/guard.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "ui/errors.h"
#include "ui/protect.h"

using logging_detail::Protected;

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool stands_alone(const char* name) {
  return is_sep(name[0]) || (name[0] == '.' && is_sep(name[1]));
}

// Why the last open for reading refused its file ("" when the host's open failed).
const char* g_read_refusal = "";

// What the last home_open for reading tried: the name, the directories looked in, and
// the first file there that was refused or could not be opened (with the reason).
struct ReadAttempt {
  std::string name;
  std::vector<std::string> dirs;
  std::string failed_path;
  std::string failure;
};
ReadAttempt g_attempt;

std::string parent_of(const std::string& path);

void note_failure(const std::string& path, const std::string& why) {
  if (g_attempt.failed_path.empty()) {
    g_attempt.failed_path = path;
    g_attempt.failure = why;
  }
}

// A file found and refused: why for the open's error, what for the failure message.
void refuse(const std::string& path, const char* why, const char* what) {
  g_read_refusal = why;
  note_failure(path, what);
}

// A file opened for reading must be a regular file of a sane size: a FIFO would hang the
// open (and past it every read), a link to /dev/zero or a huge file would grow memory
// without end. The open itself never blocks.
std::FILE* open_for_reading(const std::string& path, const char* mode) {
  std::string dir = parent_of(path);
  if (dir.back() != '/') dir += '/';
  g_attempt.dirs.push_back(dir);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) note_failure(path, std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refuse(path, ": NOT A REGULAR FILE",
           S_ISFIFO(st.st_mode)  ? "A FIFO, NOT A REGULAR FILE"
           : S_ISCHR(st.st_mode) ? "A DEVICE, NOT A REGULAR FILE"
                                 : "NOT A REGULAR FILE");
  } else if (st.st_size > kStationFileMax) {
    refuse(path, ": FILE TOO LARGE", "OVER 1 MB, TOO LARGE FOR A STATION FILE");
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
    if (std::FILE* stream = ::fdopen(fd, mode)) return stream;
  }
  ::close(fd);
  return nullptr;
}

bool read_only(const char* mode) {
  return mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

std::FILE* open_station(const char* station_name, const char* mode) {
  const std::string path = station_host_path(station_name);
  if (read_only(mode)) return open_for_reading(path, mode);
  return std::fopen(path.c_str(), mode);
}

std::string& shipped_dir_override() {
  static std::string dir;
  return dir;
}

// The shipped station files: share/velk/station beside the program's bin directory
// (/usr/bin/velktest reads /usr/share/velk/station), "" when there is none.
std::string shipped_dir() {
  if (!shipped_dir_override().empty()) return shipped_dir_override();
  const std::string bin = plat::program_dir();
  if (bin.empty()) return {};
  std::string dir = parent_of(bin);
  if (dir.back() != '/') dir += '/';
  dir += "share/velk/station";
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

// The last place for a plain name read only: the shipped copy of the station files.
std::FILE* open_shipped(const char* name, const char* mode) {
  if (!read_only(mode) || std::strchr(name, ':') != nullptr || stands_alone(name)) return nullptr;
  const std::string dir = shipped_dir();
  if (dir.empty()) return nullptr;
  std::string rest(name);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return open_for_reading(plat::find_file_any_case(dir + "/" + rest), mode);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The host path that home_open(name, "w") would create: the first place of the file rule
// whose directory exists. Empty (with the error recorded) when there is none.
std::string create_path(const char* name) {
  const StationConfig& config = station_config();
  if (config.has_files_dir && !config.files_dir.empty()) {
    const char* path = home_path(config.files_dir.c_str(), name);
    if (path == nullptr) return {};
    const std::string host = station_host_path(path);
    if (is_directory(parent_of(host))) return host;
  }
  std::string host;
  if (std::strchr(name, ':') != nullptr) {
    host = station_host_path(name);
  } else {
    const char* path = home_path(kHomeDir, name);
    if (path == nullptr) return {};
    host = station_host_path(path);
  }
  if (!is_directory(parent_of(host))) {
    open_error(name, "");
    return {};
  }
  return host;
}

// A temporary file of ours that a station killed while writing left beside its file:
// ".velktmp.<pid>.<n>", a regular file of this user whose process is gone.
bool stale_temp(const std::string& dir, const char* name) {
  static const char kStem[] = ".velktmp.";
  if (std::strncmp(name, kStem, sizeof kStem - 1) != 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(name + sizeof kStem - 1, &end, 10);
  if (pid <= 0 || end == nullptr || *end != '.' || end[1] == '\0') return false;
  for (const char* p = end + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
  // Not touched for an hour as well: a pid is only known on this host, and a directory
  // shared between stations may hold another's copy that is being written now.
  struct stat st {};
  return ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid() && ::time(nullptr) - st.st_mtime > 3600;
}

void remove_stale_temps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    if (stale_temp(dir, e->d_name)) stale.push_back(dir + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

}  // namespace

FileRegistry& file_registry() {
  static FileRegistry registry;
  return registry;
}

void file_registry_reset() {
  FileRegistry& r = file_registry();
  for (std::FILE*& slot : r.slots) {
    if (slot != nullptr) std::fclose(slot);
    slot = nullptr;
  }
  xfree(r.join_buffer);
  r.join_buffer = nullptr;
}

std::string station_host_path(const char* station_name) {
  return plat::find_file_any_case(plat::host_path(station_name));
}

const char* home_path(const char* dir, const char* name) {
  FileRegistry& r = file_registry();
  xfree(r.join_buffer);
  r.join_buffer = nullptr;
  const size_t dir_len = std::strlen(dir);
  const size_t name_len = std::strlen(name);
  const size_t size = dir_len + name_len + 2;
  if (size > UINT16_MAX) {
    set_error_number(10);
    return nullptr;
  }
  char* out = static_cast<char*>(xmalloc(static_cast<uint16_t>(size)));
  if (out == nullptr) return nullptr;
  if (stands_alone(name)) {
    std::memcpy(out, name, name_len + 1);
  } else {
    std::memcpy(out, dir, dir_len);
    size_t n = dir_len;
    if (dir_len == 0 || !is_sep(dir[dir_len - 1])) out[n++] = '\\';
    std::memcpy(out + n, name, name_len + 1);
  }
  for (char* p = out; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
  r.join_buffer = out;
  return out;
}

std::FILE* home_open(const char* name, const char* mode) {
  Protected section;
  g_read_refusal = "";
  g_attempt = ReadAttempt{name, {}, {}, {}};
  const StationConfig& config = station_config();
  std::FILE* stream = nullptr;
  // An empty VELKFILES value names no directory: it is treated as not set.
  if (config.has_files_dir && !config.files_dir.empty()) {
    const char* path = home_path(config.files_dir.c_str(), name);
    if (path == nullptr) return nullptr;
    stream = open_station(path, mode);
  }
  if (stream == nullptr) {
    if (std::strchr(name, ':') != nullptr) {
      stream = open_station(name, mode);
    } else {
      const char* path = home_path(kHomeDir, name);
      if (path == nullptr) return nullptr;
      stream = open_station(path, mode);
    }
  }
  if (stream == nullptr) stream = open_shipped(name, mode);
  if (stream == nullptr) open_error(name, g_read_refusal);
  return stream;
}

std::FILE* velkopen(const char* name, const char* mode) {
  if (mode[0] != 'a' && mode[0] != 'r' && mode[0] != 'w') {
    open_error(name, ": INVALID MODE SPECIFIED");
    return nullptr;
  }
  FileRegistry& r = file_registry();
  int free_slot = -1;
  for (int i = 0; i < kOpenSlots; ++i) {
    if (r.slots[i] == nullptr) {
      free_slot = i;
      break;
    }
  }
  if (free_slot < 0) {
    open_error(name, ": TOO MANY FILES OPEN");
    return nullptr;
  }
  Protected section;
  r.slots[free_slot] = home_open(name, mode);
  return r.slots[free_slot];
}

int16_t velkclose(std::FILE* stream) {
  Protected section;
  FileRegistry& r = file_registry();
  for (std::FILE*& slot : r.slots) {
    if (stream == nullptr || slot != stream) continue;
    const int closed = std::fclose(stream);
    // fclose releases the stream even when it fails, so the slot is freed either way:
    // keeping it would make velkcloseall close a released stream a second time.
    slot = nullptr;
    if (closed != 0) {
      set_error_text("VELKCLOSE: FCLOSE FAILED");
      return -1;
    }
    return 0;
  }
  set_error_text("VELKCLOSE: INVALID FILE POINTER");
  return -1;
}

int16_t velkcloseall() {
  Protected section;
  bool failed = false;
  for (std::FILE*& slot : file_registry().slots) {
    if (slot == nullptr) continue;
    if (std::fclose(slot) != 0) failed = true;
    slot = nullptr;
  }
  if (failed) {
    set_error_text("ERROR CLOSING ONE OR MORE FILES");
    return -1;
  }
  return 0;
}

bool ReplaceFile::open(const char* name) {
  Protected section;
  discard();
  target_ = create_path(name);
  if (target_.empty()) return false;
  remove_stale_temps(parent_of(target_));
  // The name a new file would get, with the mode bits the umask allows, in the same
  // directory so that the rename cannot cross a file system.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = parent_of(target_) + "/.velktmp." + std::to_string(::getpid()) +
                             "." + std::to_string(attempt);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    stream_ = ::fdopen(fd, "w");
    if (stream_ == nullptr) {
      ::close(fd);
      ::unlink(temp.c_str());
      break;
    }
    temp_ = temp;
    return true;
  }
  open_error(name, "");
  return false;
}

bool ReplaceFile::commit() {
  Protected section;
  if (stream_ == nullptr) return false;
  bool ok = std::ferror(stream_) == 0 && plat::flush_to_disk(stream_);
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  // The rename reaches the disk with the directory.
  const int dir = ::open(parent_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

void ReplaceFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

const char* station_file_kind(const std::string& name) {
  const size_t sep = name.find_last_of("/\\:");
  const std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
  auto ends_with = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return base.size() >= n && strcasecmp(base.c_str() + base.size() - n, tail) == 0;
  };
  if (ends_with(".EIS")) return "LIMITS FILE";
  if (ends_with(".NUM")) return "SPEC-NUMBER FILE";
  if (strcasecmp(base.c_str(), "velk.seq") == 0) return "LIST FILE";
  return nullptr;
}

void files_set_shipped_dir(const std::string& dir) {
  shipped_dir_override() = dir;
}

std::string read_failure_text(const char* prefix) {
  const ReadAttempt& a = g_attempt;
  constexpr size_t kMax = kErrorTextWidth;
  if (!a.failed_path.empty()) {
    std::string path = a.failed_path;
    const std::string tail = ": " + a.failure;
    const size_t room = kMax - std::min(kMax, std::strlen(prefix) + tail.size());
    if (path.size() > room && room > 3) path = "..." + path.substr(path.size() - (room - 3));
    return (std::string(prefix) + path + tail).substr(0, kMax);
  }
  // Not found anywhere: the name and every directory looked in, the longest shortened
  // from the left ("...") until the text fits.
  std::vector<std::string> dirs = a.dirs;
  auto compose = [&] {
    std::string text = std::string(prefix) + "NO " + a.name + " IN ";
    for (size_t i = 0; i < dirs.size(); ++i) {
      if (i > 0) text += i + 1 == dirs.size() ? " OR " : ", ";
      text += dirs[i];
    }
    return text;
  };
  // One leading directory at a time comes off the longest place that still has one.
  std::string text = compose();
  while (text.size() > kMax) {
    std::string* longest = nullptr;
    size_t next_slash = std::string::npos;
    for (std::string& d : dirs) {
      const size_t from = d.rfind("...", 0) == 0 ? 3 : 0;
      const size_t slash = d.find('/', from + 1);
      if (slash == std::string::npos || slash + 1 >= d.size()) continue;
      if (longest == nullptr || d.size() > longest->size()) longest = &d, next_slash = slash;
    }
    if (longest == nullptr) break;
    *longest = "..." + longest->substr(next_slash);
    text = compose();
  }
  return text.substr(0, kMax);
}

void open_error(const char* name, const char* reason) {
  int keep = 40;
  if (std::strlen(name) > 40) {
    const char* tail = std::strrchr(name, '/');
    name = tail != nullptr ? tail : name;
    keep = 39;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%s %.*s %.24s", "CAN'T OPEN", keep, name, reason);
  text[kErrorTextWidth] = '\0';
  set_error_text(text);
}
