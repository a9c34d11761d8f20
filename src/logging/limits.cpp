// Limits and spec-number caches, loaded per DUT model, and the limits-file revision.
#include "logging/limits.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "logging/files.h"
#include "logging/guard.h"
#include "logging/run_record.h"
#include "ui/errors.h"
#include "ui/protect.h"

using logging_detail::Protected;

namespace {

// Reads limits and spec-number files into linked lists and answers lookups from them. eis_limits
// goes through eis_ensure and eis_find, num_list through num_fill and num_lookup; either path
// reloads when the wanted base name differs from the cached one. Both lists sit in one static
// LimitsCache, each holding a single model. The loaders link entries straight into it, so a failed
// load must be followed by the matching free. get_rcs reads the limits file afresh and leaves the
// caches alone.
constexpr int kEisPiece = 99;
// The most characters one fgets call takes; buffers add one for the terminator. The rest of a
// longer line arrives as a line of its own.
constexpr int kNumPiece = 253;
constexpr int kRcsPiece = 79;

struct EisEntry {
  char* spec;
  // Low and high alternate in the order CAL, QC, AUDIT, so the pair with index p sits at 2p and
  // 2p+1.
  float value[6];
  EisEntry* next;
};

struct NumValue {
  char* text;
  NumValue* next;
};

struct NumEntry {
  char* key;
  NumValue* values;
  NumEntry* next;
};

// The two caches. A cache is "named" once loaded; the whole base name is kept, so two
// long names that share a beginning never pass for one another.
struct LimitsCache {
  EisEntry* eis = nullptr;
  bool eis_named = false;
  std::string eis_name;
  NumEntry* num = nullptr;
  // Needed beside the name because an unset instrument gives an empty base name, which would
  // otherwise match a cache that was never loaded.
  bool num_named = false;
  std::string num_name;
};

LimitsCache& cache() {
  static LimitsCache c;
  return c;
}

char* copy_text(const char* text, size_t len) {
  // xmalloc takes a 16-bit size. A length of 65535 plus the terminator would wrap to 0 and the
  // copy would run past the block.
  if (len + 1 > UINT16_MAX) return nullptr;
  char* out = static_cast<char*>(xmalloc(static_cast<uint16_t>(len + 1)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text, len);
  out[len] = '\0';
  return out;
}

template <typename T>
T* alloc_node() {
  // No constructor runs, so callers must set every field before the node is linked.
  return static_cast<T*>(xmalloc(static_cast<uint16_t>(sizeof(T))));
}

std::string model_file(const char* base, const char* ext) {
  return std::string(base) + ext;
}

int16_t eis_load(const char* base) {
  std::FILE* f = home_open(model_file(base, ".EIS").c_str(), "r");
  if (f == nullptr) {
    set_error_text(read_failure_text("EIS ERROR-> ").c_str());
    return -1;
  }
  char line[kEisPiece + 1];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // Only a '#' in the first column marks a comment. Lines of blanks or "\r\n" pass here and are
    // dropped by the field count below.
    if (line[0] == '#' || line[0] == '\n') continue;
    char spec[kEisPiece + 1];
    float v[6];
    // spec is as large as line, so the unbounded %s cannot overrun it. Fewer than seven fields,
    // such as "five 1 2 3 4 5" with its six, skips the line; text after the seventh is ignored.
    if (std::sscanf(line, "%s %f %f %f %f %f %f", spec, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 7) {
      continue;
    }
    EisEntry* entry = alloc_node<EisEntry>();
    char* copy = entry != nullptr ? copy_text(spec, std::strlen(spec)) : nullptr;
    // Covers failure of either allocation. Entries linked earlier stay in the cache until
    // eis_ensure frees them.
    if (copy == nullptr) {
      xfree(entry);
      std::fclose(f);
      set_error_number(97);
      return -1;
    }
    entry->spec = copy;
    std::memcpy(entry->value, v, sizeof v);
    // Linking at the front makes eis_find meet the latest line first, so a repeated spec number
    // takes its last limits.
    entry->next = cache().eis;
    cache().eis = entry;
  }
  std::fclose(f);
  return 0;
}

bool is_word_break(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends the words of one line as a cache entry; false when memory ran out.
bool num_add_line(const char* line) {
  const char* p = line;
  NumEntry* entry = nullptr;
  // Points at the link the next value goes into, which keeps values in file order without walking
  // the list: "k a b" gives key k, then a, then b.
  NumValue** tail = nullptr;
  while (true) {
    while (*p != '\0' && is_word_break(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !is_word_break(*p)) ++p;
    char* word = copy_text(start, static_cast<size_t>(p - start));
    if (word == nullptr) return false;
    // The first word becomes the key, so a blank line adds no entry and a lone word gives a key
    // with no values. The entry is linked at once, so num_free also reaches it if a later word
    // runs out of memory.
    if (entry == nullptr) {
      entry = alloc_node<NumEntry>();
      if (entry == nullptr) {
        xfree(word);
        return false;
      }
      entry->key = word;
      entry->values = nullptr;
      entry->next = cache().num;
      cache().num = entry;
      tail = &entry->values;
      continue;
    }
    NumValue* value = alloc_node<NumValue>();
    if (value == nullptr) {
      xfree(word);
      return false;
    }
    value->text = word;
    value->next = nullptr;
    *tail = value;
    tail = &value->next;
  }
  return true;
}

int16_t num_load(const char* base) {
  std::FILE* f = home_open(model_file(base, ".NUM").c_str(), "r");
  if (f == nullptr) {
    set_error_text(read_failure_text("EIS ERROR-> ").c_str());
    return -1;
  }
  char line[kNumPiece + 1];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == '#') continue;
    if (!num_add_line(line)) {
      std::fclose(f);
      set_error_number(97);
      return -1;
    }
  }
  std::fclose(f);
  return 0;
}

int16_t eis_ensure(const char* base) {
  LimitsCache& c = cache();
  if (c.eis_named && c.eis_name == base) return 0;
  // Held until return, so a break cannot fall between emptying the list, filling it and naming it.
  Protected section;
  eis_free();
  if (eis_load(base) == -1) {
    // Drops a partly read list and leaves the cache unnamed, so the next call tries the file
    // again.
    eis_free();
    return -1;
  }
  c.eis_name = base;
  c.eis_named = true;
  return 0;
}

// The pointer is good only until the next eis_free, which a change of model triggers.
const EisEntry* eis_find(const char* spec) {
  for (const EisEntry* e = cache().eis; e != nullptr; e = e->next) {
    if (std::strcmp(e->spec, spec) == 0) return e;
  }
  return nullptr;
}

const NumEntry* num_lookup(const char* key) {
  const LogText& instrument = log_ident().instrument;
  // With no instrument set, the file looked for is plain ".NUM".
  const std::string base = instrument ? *instrument : std::string();
  LimitsCache& c = cache();
  if (!c.num_named || c.num_name != base) {
    Protected section;
    num_free();
    if (num_load(base.c_str()) == -1) {
      num_free();
      return nullptr;
    }
    c.num_name = base;
    c.num_named = true;
  }
  for (const NumEntry* e = c.num; e != nullptr; e = e->next) {
    if (std::strcmp(e->key, key) == 0) return e;
  }
  // Reached only when the file loaded but lacks the key; a failed load keeps the error set by
  // num_load.
  set_error_number(96);
  return nullptr;
}

// Copies the values of a key into slots reached through slot(i).
template <typename SlotOf>
int16_t num_fill(const char* key, int slot_count, int* value_count, SlotOf slot) {
  const NumEntry* entry = num_lookup(key);
  if (entry == nullptr) return -1;
  int count = 0;
  // Counting before copying means a list that is too long leaves the slots as they were.
  for (const NumValue* v = entry->values; v != nullptr; v = v->next) ++count;
  if (count > slot_count) {
    set_error_text("EIS ERROR-> TOO MANY SPEC NUMBERS FOR TESTNAME");
    return -1;
  }
  int i = 0;
  for (const NumValue* v = entry->values; v != nullptr; v = v->next, ++i) {
    // Cuts a value to 19 characters and the terminator, so slot(i) must point at kSpecSlot bytes.
    std::snprintf(slot(i), kSpecSlot, "%s", v->text);
  }
  for (; i < slot_count; ++i) slot(i)[0] = '\0';
  if (value_count != nullptr) *value_count = count;
  return 0;
}

}  // namespace

int16_t eis_limits(const char* base, const char* spec, const char* type, float& lo,
                   float& hi) {
  if (eis_ensure(base) == -1) return -1;
  // The spec number is checked before the type letter, so when both are wrong the error is 98, not
  // 99.
  const EisEntry* e = eis_find(spec);
  if (e == nullptr) {
    set_error_number(98);
    return -1;
  }
  int pair;
  switch (type[0]) {
    case 'C': case 'c': pair = 0; break;
    case 'Q': case 'q': pair = 1; break;
    case 'A': case 'a': pair = 2; break;
    default:
      set_error_number(99);
      return -1;
  }
  // For 'Q', pair is 1 and the limits are value[2] and value[3]. lo and hi are written only here,
  // so a failure leaves them unchanged.
  lo = e->value[2 * pair];
  hi = e->value[2 * pair + 1];
  return 0;
}

int16_t eis_record(const char* base, SpecRecord& r) {
  // The first call loads the file if needed; the next two find it cached.
  if (eis_limits(base, r.spec, "CAL", r.cal_lo, r.cal_hi) == -1) return -1;
  if (eis_limits(base, r.spec, "QC", r.qc_lo, r.qc_hi) == -1) return -1;
  return eis_limits(base, r.spec, "AUDIT", r.audit_lo, r.audit_hi);
}

int16_t num_list(const char* key, char (*slots)[kSpecSlot], int slot_count,
                 int* value_count) {
  return num_fill(key, slot_count, value_count, [&](int i) { return slots[i]; });
}

int16_t num_list(const char* key, SpecRecord* records, int record_count, int* value_count) {
  return num_fill(key, record_count, value_count, [&](int i) { return records[i].spec; });
}

const char* rcs_revision(const char* line) {
  // Overwritten by the next call that finds a word, so callers must copy the result, as get_rcs
  // does.
  static char revision[kRcsPiece + 1];
  const char* marker = std::strstr(line, "$Header: ");
  if (marker == nullptr) return nullptr;
  // Skips the 9 characters of the marker, then the path. In "$Header: p,v 1.91" the blank after
  // "p,v" is found and the word is "1.91".
  const char* blank = std::strchr(marker + 9, ' ');
  if (blank == nullptr) return nullptr;
  const char* start = blank + 1;
  size_t len = std::strcspn(start, " \t\r\n");
  // An empty word (two blanks, or the line ending after the path) is no revision.
  if (len == 0) return nullptr;
  // The cut comes before the filter, so dropped characters still count towards the 79.
  if (len > kRcsPiece) len = kRcsPiece;
  // The word goes into the SH record: a ';' would add fields to it and a control byte
  // (ESC, BEL) would reach whatever shows the log, so both are dropped.
  size_t kept = 0;
  for (size_t i = 0; i < len; ++i) {
    // Unsigned, so bytes from 0x80 up compare as large values and are dropped. "1.7;evil;x"
    // becomes "1.7evilx".
    const unsigned char c = static_cast<unsigned char>(start[i]);
    if (c == ';' || c < 0x20 || c >= 0x7f) continue;
    revision[kept++] = static_cast<char>(c);
  }
  revision[kept] = '\0';
  return kept > 0 ? revision : nullptr;
}

int16_t get_rcs() {
  trace_log_fn("get_rcs()");
  LogIdent& ident = log_ident();
  const std::string name = model_file(ident.instrument ? ident.instrument->c_str() : "", ".EIS");
  // Cleared first, so no failure below can leave the revision of an earlier instrument in place.
  ident.eis_rev.reset();
  {
    Protected section;
    std::FILE* f = home_open(name.c_str(), "r");
    if (f == nullptr) {
      // Which file, and where it was looked for or what is wrong with it.
      set_error_text(read_failure_text("LOG ERROR-> ").c_str());
      return -1;
    }
    char line[kRcsPiece + 1];
    // Stops at the first usable header; later ones are not read.
    while (!ident.eis_rev && std::fgets(line, sizeof line, f) != nullptr) {
      if (const char* rev = rcs_revision(line)) ident.eis_rev = rev;
    }
    std::fclose(f);
  }
  if (!ident.eis_rev) {
    set_error_text("LOG ERROR-> CAN'T FIND EIS RCS REVISION NUMBER");
    return -1;
  }
  return 0;
}

void eis_free() {
  LimitsCache& c = cache();
  while (c.eis != nullptr) {
    // The link is read before its node is freed. The head moves along with it, so the list ends up
    // null.
    EisEntry* next = c.eis->next;
    xfree(c.eis->spec);
    xfree(c.eis);
    c.eis = next;
  }
  // The old name stays but no longer counts, so the next lookup loads the file again.
  c.eis_named = false;
}

void num_free() {
  LimitsCache& c = cache();
  while (c.num != nullptr) {
    NumEntry* next = c.num->next;
    // The values and their texts go before the entry, which holds the only pointer to them.
    for (NumValue* v = c.num->values; v != nullptr;) {
      NumValue* vn = v->next;
      xfree(v->text);
      xfree(v);
      v = vn;
    }
    xfree(c.num->key);
    xfree(c.num);
    c.num = next;
  }
  c.num_named = false;
}
