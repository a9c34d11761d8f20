// The saved test-list file.
#include "exec/test_list_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "exec/list_syntax.h"
#include "logging/files.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

constexpr const char* kListFile = "./velk.seq";

// Break protection for one scope, so an unwind cannot leave it on.
struct Protected {
  Protected() { break_protect_on(); }
  ~Protected() { break_protect_off(); }
};

}  // namespace

int16_t list_save(const char* text) {
  Protected guard;
  // Written beside the name and renamed into place: a link on the name (to a data log,
  // say) is replaced, not written through, and a failed write keeps the old list.
  ReplaceFile out;
  if (!out.open(kListFile)) {
    title_set("CAN'T OPEN TEST LIST FILE FOR WRITE", nullptr);
    return -1;
  }
  const size_t n = std::strlen(text);
  const bool written = std::fwrite(text, 1, n, out.stream()) == n;
  if (!written || !out.commit()) {
    // A full disk must not be reported as a saved list.
    title_set("CAN'T WRITE TEST LIST FILE", nullptr);
    return -1;
  }
  return 0;
}

int16_t list_recall(char* buffer, size_t size, int count) {
  buffer[0] = '\0';
  {
    Protected guard;
    std::FILE* f = home_open(kListFile, "r");
    if (!f) {
      title_set("CAN'T OPEN TEST LIST FILE", nullptr);
      return -1;
    }
    size_t len = 0;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) {
      if (std::isspace(ch)) continue;
      if (len >= size - 1) {
        title_set("LIST TOO LONG", nullptr);
        std::fclose(f);
        buffer[0] = '\0';
        return -1;
      }
      buffer[len++] = static_cast<char>(ch);
      buffer[len] = '\0';
    }
    std::fclose(f);
  }
  if (buffer[0] == '\0' || list_check(buffer, count) == -1) {
    title_set("INVALID LIST READ:", buffer);
    return -1;
  }
  return 0;
}
