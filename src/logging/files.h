// The station's file rule and the registry of files opened by the tests.
//
// A station name is looked up in the VELKFILES directory first, then in the home
// directory \orbvelk\; a plain name opened for reading only is last looked up among the
// shipped station files (share/velk/station beside the program's bin directory, so the
// installed /usr/bin/velktest reads /usr/share/velk/station). Names are DOS style ('\' or '/', an
// optional drive); the platform layer maps them to host paths under VELKROOT. On the host, an exact
// name is taken first; when it does not exist, a name differing only in letter case is used instead
// (lab files are often copied with another case).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* kHomeDir = "\\orbvelk\\";
inline constexpr int kOpenSlots = 3;
// The largest station file read (limits, spec numbers, constants, saved list).
inline constexpr long kStationFileMax = 1L << 20;

struct FileRegistry {
  std::FILE* slots[kOpenSlots] = {};
  char* join_buffer = nullptr;  // the most recent home_path result
};

FileRegistry& file_registry();
// Closes every registered stream and releases the join buffer (for tests).
void file_registry_reset();

// Joins a directory and a name in DOS form ('/' becomes '\'); a name that starts with a
// separator or "./" stands alone. The result is valid until the next call. nullptr when
// no memory is left (error number 10 recorded).
const char* home_path(const char* dir, const char* name);

// Opens a station file by the file rule with an fopen mode. nullptr on failure, with
// "CAN'T OPEN <name> " (or error number 10) as the current error. The caller closes it.
// A file opened for reading only ("r") must be a regular file of at most
// kStationFileMax bytes, else it is refused (": NOT A REGULAR FILE", ": FILE TOO LARGE")
// without blocking: a FIFO or a link to a device never hangs or floods the station.
[[nodiscard]] std::FILE* home_open(const char* name, const char* mode);

// home_open, and records the stream in one of three slots so that velkcloseall can
// close it after the test. nullptr on failure: an invalid mode, all slots taken, or the
// open failed (the reason is the current error text).
[[nodiscard]] std::FILE* velkopen(const char* name, const char* mode);
// Closes a stream from velkopen. -1 with "VELKCLOSE: INVALID FILE POINTER" for a stream
// not in the table (left open), "VELKCLOSE: FCLOSE FAILED" when fclose fails (the slot
// is freed all the same: the C library has released the stream).
[[nodiscard]] int16_t velkclose(std::FILE* stream);
// Closes every registered stream and frees every slot. -1 with "ERROR CLOSING ONE OR
// MORE FILES" when any close failed.
[[nodiscard]] int16_t velkcloseall();

// Posts "CAN'T OPEN <name> <reason>" as the current error text (name shortened to its
// tail beyond 40 characters, reason to 24, the whole to 76).
void open_error(const char* name, const char* reason);

// A file written whole or not at all. open() creates a temporary file beside the host
// file the station name would create by the file rule (VELKFILES, then the home
// directory); commit() pushes it to the disk and renames it over the named file, so a
// failed write, a break or a kill never leaves half a file where a good one was, and a
// symbolic link on the name is replaced, not written through. A file never committed is
// removed when the object ends. The stream is not in the registry of velkopen. open()
// also removes the temporary files a station killed while writing left in that
// directory (".velktmp.<pid>.<n>" of this user, whose process is gone).
class ReplaceFile {
 public:
  ReplaceFile() = default;
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;
  ~ReplaceFile() { discard(); }

  // False with "CAN'T OPEN <name> " (or error number 10) as the current error.
  [[nodiscard]] bool open(const char* name);
  std::FILE* stream() const { return stream_; }
  // The host path that commit() replaces (valid after a successful open).
  const std::string& target() const { return target_; }
  // False when a write, the sync, the close or the rename failed; the named file is
  // then as it was before open().
  [[nodiscard]] bool commit();
  void discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string temp_;
  std::string target_;
};

// What a file of this name is to the station when it reads it as its own: "LIMITS FILE"
// (.EIS), "SPEC-NUMBER FILE" (.NUM), "LIST FILE" (velk.seq, the saved test list) in any
// letter case, looked at by the last component of a station or host path; else nullptr.
const char* station_file_kind(const std::string& name);

// Why the last home_open for reading found no file, as a text of at most 76 characters
// beginning with prefix: "NO 58604.EIS IN /srv/velk/orbvelk/ OR /usr/share/velk/station/"
// when no place had it (long directories shortened from the left with "..."),
// "<path>: A FIFO, NOT A REGULAR FILE", "<path>: OVER 1 MB, TOO LARGE FOR A STATION FILE"
// or "<path>: <system's reason>" when a file was there but could not be read.
std::string read_failure_text(const char* prefix);
// Tests: the directory of the shipped station files instead of the one beside the program.
void files_set_shipped_dir(const std::string& dir);

// The host path a station name resolves to by the case rule (the exact name when it
// exists, else a case variant, else the mapped name unchanged).
std::string station_host_path(const char* station_name);
