// The file rule (VELKFILES, then the home directory) and the three-slot registry.
#include "logging/files.h"

#include <cstring>

#include "config/config.h"
#include "logging/guard.h"
#include "platform/paths.h"
#include "ui/errors.h"
#include "ui/protect.h"

using logging_detail::Protected;

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool stands_alone(const char* name) {
  return is_sep(name[0]) || (name[0] == '.' && is_sep(name[1]));
}

std::FILE* open_station(const char* station_name, const char* mode) {
  return std::fopen(station_host_path(station_name).c_str(), mode);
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
  if (stream == nullptr) open_error(name, "");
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

void open_error(const char* name, const char* reason) {
  int keep = 40;
  if (std::strlen(name) > 40) {
    const char* tail = std::strrchr(name, '/');
    name = tail != nullptr ? tail : name;
    keep = 39;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%s %.*s %.24s", "CAN'T OPEN", keep, name, reason);
  text[76] = '\0';
  set_error_text(text);
}
