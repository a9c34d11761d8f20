// The as-found log writer: whole, synced records beside the data log, tied to its runs by
// the byte offsets of their SH and TH lines.
#include "logging/asfound_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/standards.h"
#include "logging/record_write.h"
#include "logging/step_text.h"
#include "platform/program_info.h"
#include "ui/errors.h"

namespace {

constexpr const char* kWriteFailed = "LOG ERROR-> CAN'T WRITE TO AS-FOUND LOG FILE";
constexpr const char* kOpenFailed = "LOG ERROR-> CAN'T OPEN AS-FOUND LOG FILE";

struct AflState {
  int fd = -1;
  std::string path;
  long sh_offset = -1;
  long th_offset = -1;
  std::string test;
};

AflState& afl() {
  static AflState state;
  return state;
}

// One record whole in one write, then synced.
bool write_line(const std::string& line) {
  const int fd = afl().fd;
  if (fd < 0) return false;
  const RecordTarget target = record_target(fd);
  return write_record_whole(fd, target, line.data(), line.size(),
                            [&] { return !target.regular || ::fsync(fd) == 0; });
}

// Shows a failure as the data log's are shown, then puts the current error back: the
// test goes on as if nothing happened.
void show_failure(const char* text) {
  const int16_t number = get_error_number();
  const char* before = nullptr;
  get_error_text(&before);
  const std::string saved = before != nullptr ? before : "";
  set_error_text(text);
  system_error();
  if (number == kRuntimeTextNumber)
    set_error_text(saved.c_str());
  else
    set_error_number(number);
}

// The host path of the file open on fd.
std::string path_of_fd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return "";
  target[n] = '\0';
  return target;
}

}  // namespace

std::string afl_path_for(const std::string& dlf_path) {
  const size_t n = dlf_path.size();
  if (n >= 4 && dlf_path[n - 4] == '.') {
    const std::string ext = dlf_path.substr(n - 3);
    if (ext == "DLF") return dlf_path.substr(0, n - 3) + "AFL";
    if (ext == "dlf") return dlf_path.substr(0, n - 3) + "afl";
    if ((ext[0] == 'd' || ext[0] == 'D') && (ext[1] == 'l' || ext[1] == 'L') &&
        (ext[2] == 'f' || ext[2] == 'F'))
      return dlf_path.substr(0, n - 3) + "AFL";
  }
  return dlf_path + ".AFL";
}

std::string afl_field(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ';' || u < 0x20 || u == 0x7f) c = '?';
  }
  return out;
}

bool afl_cut_torn_tail(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return true;
  char last = 0;
  if (::pread(fd, &last, 1, st.st_size - 1) != 1) return false;
  if (last == '\n') return true;
  // Back from the end in pieces to the last line end.
  off_t end = st.st_size;
  char buf[4096];
  off_t keep = 0;
  while (end > 0) {
    const off_t from =
        end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    const ssize_t got = ::pread(fd, buf, static_cast<size_t>(end - from), from);
    if (got != end - from) return false;
    const void* nl = ::memrchr(buf, '\n', static_cast<size_t>(got));
    if (nl != nullptr) {
      keep = from + (static_cast<const char*>(nl) - buf) + 1;
      break;
    }
    end = from;
  }
  return ::ftruncate(fd, keep) == 0 && ::fsync(fd) == 0;
}

void afl_run_begin(int dlf_fd, long sh_offset, const char* sh_date) {
  afl_run_end();
  AflState& a = afl();
  a.sh_offset = sh_offset;
  const std::string dlf = path_of_fd(dlf_fd);
  struct stat st {};
  // A data log that is not a file on a disk (a test's /dev/full) has no companion.
  if (dlf.empty() || ::fstat(dlf_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  a.path = afl_path_for(dlf);
  a.fd = ::open(a.path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (a.fd < 0 || ::fstat(a.fd, &st) != 0 || !S_ISREG(st.st_mode) || !afl_cut_torn_tail(a.fd)) {
    if (a.fd >= 0) ::close(a.fd);
    a.fd = -1;
    show_failure(kOpenFailed);
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("RH;" + std::to_string(sh_offset) + ";" + afl_field(sh_date) + ";" +
                  afl_field(station_name()) + ";" + afl_field(plat::program_version()) + "\n");
  for (const Standard& s : standards().list) {
    std::string line = "SU;" + std::to_string(sh_offset);
    for (const std::string* f :
         {&s.kind, &s.make, &s.model, &s.serial, &s.due, &s.identity, &s.state})
      line += ";" + afl_field(*f);
    lines.push_back(line + "\n");
  }
  for (const std::string& line : lines) {
    if (!write_line(line)) {
      show_failure(kWriteFailed);
      return;
    }
  }
}

void afl_test_begin(long th_offset, const char* test) {
  afl().th_offset = th_offset;
  afl().test = test != nullptr ? test : "";
}

void afl_run_end() {
  AflState& a = afl();
  if (a.fd >= 0) ::close(a.fd);
  a = AflState{};
}

int16_t afl_step(const char* step, char adjusted) {
  AflState& a = afl();
  if (a.fd < 0 || a.th_offset < 0) return 0;
  const char* body = step_text_body(step);
  if (const char* fault = step_text_fault(body)) return set_error_text(fault), int16_t{-1};
  std::string line = adjusted == 0 ? "AF;" : "AL;";
  line += std::to_string(a.th_offset) + ";" + afl_field(a.test) + ";";
  if (adjusted != 0) line += std::string(1, adjusted) + ";";
  // Nine fields as they are (they hold no ';').
  int fields = 0;
  std::string field;
  for (const char* p = body; *p != '\0'; ++p) {
    if (*p == ';' && fields < kStepFields - 1) {
      line += afl_field(field) + ";";
      field.clear();
      ++fields;
    } else {
      field += *p;
    }
  }
  while (!field.empty() && (field.back() == '\n' || field.back() == '\r')) field.pop_back();
  // The tenth runs to the end of the line, as a D record's, its ';' kept.
  for (char& c : field) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  line += field + "\n";
  if (!write_line(line)) {
    set_error_text(kWriteFailed);
    return -1;
  }
  return 0;
}

long afl_test_offset() {
  return afl().th_offset;
}

const std::string& afl_open_path() {
  return afl().path;
}
