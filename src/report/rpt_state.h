// The report program's state: its options, the page it is printing and the one sequence it
// holds between an SH line and its SF line.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "report/rpt_out.h"

struct RptOptions {
  bool show_passed = true;
  bool show_failed = true;
  bool wide_fp = false;
  std::string date_filter;  // empty: every date
};

// Room for a test's status: the station writes statuses of up to 120 characters.
constexpr std::size_t kRptStatusSize = 121;

// The width of a step line of the report, its line end included, in either layout.
constexpr std::size_t kRptStepLine = 81;

// A growing run of characters that keeps its memory when cleared.
class RptArena {
 public:
  // Room for n more characters at the end. Throws std::bad_alloc when memory is exhausted.
  char* grow(std::size_t n) {
    if (size_ + n > cap_) {
      std::size_t cap = cap_ ? cap_ : 1 << 16;
      while (cap < size_ + n) cap *= 2;
      std::unique_ptr<char[]> bigger(new char[cap]);
      if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
      data_ = std::move(bigger);
      cap_ = cap;
    }
    char* p = data_.get() + size_;
    size_ += n;
    return p;
  }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  void clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

struct RptTest {
  std::string name;
  std::string start;
  std::string end;     // empty until the TF line
  std::string status;  // empty until the TF line; at most kRptStatusSize - 1 characters
  std::size_t first_step = 0;  // index of its first kept step line in RptSequence::steps
  std::size_t step_count = 0;  // step lines kept for printing
  bool has_steps = false;      // a D line was read, whether kept or not
};

// One sequence being read. Its steps are kept already laid out as report lines of
// kRptStepLine characters (the options are fixed before the first file), so printing them is
// a copy. Its memory is kept for the next one: the program's size follows the largest
// sequence of the input, never the input.
struct RptSequence {
  bool open = false;      // an SH line was read and its SF line not yet
  bool skipping = false;  // the SH date is not the wanted one: pass over to its SF
  std::string instrument;
  std::string serial;
  std::string name;
  std::string station;
  std::string user;
  std::string start;
  std::string status;
  std::string end;
  std::vector<RptTest> tests;
  RptArena steps;

  void clear_tests() {
    tests.clear();
    steps.clear();
  }
};

struct RptPage {
  int lines = 0;         // lines counted on the current page
  bool started = false;  // a page has been begun (the first one gets no form feed)
};

struct RptState {
  RptOptions options;
  RptPage page;
  RptSequence seq;
  RptOut out;
};

// The state of the program: one per thread, so that the threads reporting parts of a large
// file each have their own. Its output starts detached (collected).
RptState& rpt_state();
// Makes `state` the calling thread's state from now on (nullptr: its own again). The report's
// worker threads are given theirs so: a thread's own state is a thread_local object, whose
// destructor the C library must register, and that registration ends the program when memory
// is short, where allocating the state can fail with std::bad_alloc.
void rpt_use_state(RptState* state);
// The calling thread's state back to the start-up state with a fresh, detached output.
void rpt_reset();
