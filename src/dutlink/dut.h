// The DUT I/O interface: command and reply lines over the serial driver, the reply
// time-out, device clear and initialisation, and the accounting of the DUT's service
// requests (SRQ). Every operation returns -1 on failure after recording the reason as
// the current error; nothing here shows an error itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_link.h"

// Capacity of this layer's own reply buffers (status, event and spurious-SRQ report).
inline constexpr size_t kDutReplySize = 200;
// A reply line must progress: this much silence ends a read (and a write held off by CTS).
inline constexpr int64_t kDutSilenceMs = 30000;

// Opens the port named by VELKPORT after the operator confirmed the RS232 notice.
// -1 (error 11, or a "DUT I/O ERROR->" text saying why) when the port cannot be opened.
[[nodiscard]] int16_t DutOpen();
int16_t DutClose();
// "DUT I/O ERROR-> CAN'T OPEN DUT: <why>" cut to the 76 characters of the error line: when
// too long, the place at the head of why (up to its first ": ") is shortened from the
// left with "...", so the reason after it stays whole.
std::string dut_open_error_text(const std::string& why);
// Device clear, "init", wait for event 462, then the application's init_dut. -1 when
// init_dut failed or the closing SRQ check failed (after a pop-up). A link lost since
// (dropped connection, a write that could not go out) is reopened first, as the trace
// says; -1 when that fails.
[[nodiscard]] int16_t DutInit();
// Sends command CR LF. Returns the number of command characters sent. -1 (error 13)
// when the link is lost or CTS holds the station off for 30 s without progress.
[[nodiscard]] int16_t DutWrite(const char* command);
// Reads one reply line (CR, NUL and 0xFF dropped, LF not stored) into reply, which holds
// size bytes; a longer line is cut to size - 1 characters (the rest is read and dropped).
// Returns the stored length. -1 (error 12) after 30 s of silence, an overrun or a lost link.
[[nodiscard]] int16_t DutRead(char* reply, size_t size);
template <size_t N>
[[nodiscard]] int16_t DutRead(char (&reply)[N]) {
  return DutRead(reply, N);
}
int16_t DutSrqOK();
int16_t DutSrqNOK();
void DutSrqRST();
// Waits up to seconds for an SRQ. 0 when none came; else its status byte (> 0), with its
// event in *event (event may be null). -1: error 14 (negative seconds), 16 (a poll
// failed) or 15 (the SRQ's event query failed).
[[nodiscard]] int16_t DutWait(int16_t* event, int16_t seconds);
// Events whose SRQs are passed over: a list ended by a negative entry, or null for none.
// -1 (error 10) when the copy cannot be allocated; there is then no list.
[[nodiscard]] int16_t DutIgnore(const int16_t* list);

// Asks "EVENT?". Returns the first run of digits of the reply (0 when it holds none),
// and copies the reply line into reply (size bytes, may be null). -1 (error 15) when the
// query failed; reply then holds "(Event query failed)".
[[nodiscard]] int16_t d_event(char* reply, size_t size);
// Asks "STBYTE?" and then the event. Returns the status byte; *event gets the event or
// -1 (event and reply may be null). -1 when the status query failed.
[[nodiscard]] int16_t _d_poll(int16_t* event, char* reply, size_t size);
// Reports and drains spurious SRQs in the pop-up (nothing while SRQs are expected).
void d_clear();

// The application hook DutInit calls after the link set-up (the test library's
// init_dut). The program entry installs it; without one DutInit fails.
using DutInitHook = int16_t (*)();
void dut_set_init_dut(DutInitHook hook);

// How DutOpen makes the link. The default reads VELKPORT: a device path (default
// /dev/ttyS0), "rfc2217://HOST:PORT" or "sim" (VELKSIM names the simulator's profile).
// Tests install their own. On failure the factory returns null and fills error.
using DutLinkFactory = std::unique_ptr<plat::SerialLink> (*)(std::string& error);
void dut_set_link_factory(DutLinkFactory factory);
std::unique_ptr<plat::SerialLink> dut_link_from_env(std::string& error);

// Internal steps, exposed for tests. dut_putline returns the number of text characters
// or -1 when the link is lost or CTS stays off for the silence limit (the reason in
// dut_ser_error()). dut_devclear and dut_link_setup wait without a time-out for the DUT,
// and return -1 only when the link is lost (error 12 or 13 recorded).
int16_t dut_putline(const char* text);
int16_t dut_getline(char* buffer, size_t size);
int16_t dut_devclear();
int16_t dut_link_setup();
int16_t dut_port_open();
void dut_port_close();
int16_t dut_srq_check(int16_t* event, char* reply, size_t size);
int16_t dut_ignored(int16_t event);

// The module state: one record, reached through dut_state().
struct DutState {
  bool dut_opened = false;
  bool dut_initialising = false;
  bool srq_ok = false;
  int16_t srq_nest = 0;
  int16_t srq_pending = 0;
  bool link_first_time = true;
  int16_t* ignore_list = nullptr;  // from xmalloc; last entry negative
  DutInitHook init_dut = nullptr;
  DutLinkFactory factory = nullptr;
  std::unique_ptr<plat::SerialLink> link;
};

DutState& dut_state();
// Closes the link, frees the ignore list and restores the initial state (hooks kept).
void dut_state_reset();
