// A part of the simulated unit and of the bench around it that a family of test
// procedures works with (the counter/timer, the internal calibrations, the trigger
// circuits, the time bases, the display). Each family is one object the unit owns; it sees
// the unit's commands, may answer them, and shows the operator's bench as named values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dutsim/command.h"
#include "dutsim/profile.h"

namespace dutsim {

class Dut;

// command() returns this when the command is not the family's: the next family, then the
// unit's own handlers, take it.
inline constexpr int kNotMine = -1;

class Family {
 public:
  virtual ~Family() = default;
  virtual const char* name() const = 0;

  // A command the unit read, its header and argument names expanded to their full names.
  // kNotMine passes it on; otherwise 0 (done), 1 (syntax error) or 2 (execution error).
  // Families are asked in the order of make_families, before the unit's own handlers.
  virtual int command(Dut&, const Command&, int64_t /*tick*/) { return kNotMine; }
  // Every command the unit accepted, whoever handled it (to follow settings).
  virtual void accepted(Dut&, const Command&, int64_t /*tick*/) {}

  // The counter/timer's answer to "ctresult?" without its header ("FREQUENCY:5.0E+07"),
  // when this family drives what the counter measures in the present set-up; nullopt
  // lets the next family (and at last the plain counter) answer.
  virtual std::optional<std::string> counter_reply(Dut&, int64_t /*tick*/) {
    return std::nullopt;
  }

  // The operator's bench: named values a person (or the scripted operator) sets, turns or
  // reads: the family's own knobs and what the screen shows (the instruments, trimmers
  // and cursors are the rack's, dutsim/rack.h). Each returns false / nullopt for a name
  // that is not this family's; turning a reading returns false.
  virtual bool bench_set(Dut&, const std::string& /*name*/, double /*value*/) { return false; }
  virtual bool bench_turn(Dut&, const std::string& /*name*/, double /*amount*/) { return false; }
  virtual std::optional<double> bench_get(const Dut&, const std::string& /*name*/) const {
    return std::nullopt;
  }
  // What a person at the bench sees now, one line each: "NAME VALUE[ words]" (the name
  // first, then its value as a number, so a script can read it back).
  virtual void bench_lines(const Dut&, std::vector<std::string>& /*out*/) const {}
};

// The families of a unit built from a profile, in the order they are asked.
std::vector<std::unique_ptr<Family>> make_families(const Profile& profile);

}  // namespace dutsim
