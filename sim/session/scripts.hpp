// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The launcher's input scripts: timed button words and typed keys.
//
// Button script, one step a line:   TIME_MS  WORD
//   WORD is decimal or 0x-hex; the word holds from TIME_MS (since the
//   program started) until the next step.
// Key script, one step a line:      TIME_MS  TEXT
//   TEXT is typed on the terminal at TIME_MS; it may be in double quotes
//   (then a '#' comment may follow) and takes the escapes \n \r \t \e \\ \"
//   and \xHH (Ctrl+C is \x03).
// Either script may wait for an event:  wait EVENT
//   the steps after it wait until EVENT has happened, and their times count
//   from that moment.  EVENT is "raw" (the program's terminal is in raw
//   mode: no line editing, no echo) or, in a button script, "read" (the
//   program has read the GPIO device twice since the step before took
//   effect, so it has seen that word).
// Blank lines and lines starting with '#' are ignored; steps between two
// waits must be in time order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "state.hpp"

namespace consolesim {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ScriptWait : uint8_t { None, Raw, Read };

// A step, or (wait != None) a wait for an event.
struct ButtonScriptStep {
  ScriptWait wait = ScriptWait::None;
  uint32_t at_ms = 0;
  uint32_t word = 0;
};

struct KeyStep {
  ScriptWait wait = ScriptWait::None;
  uint32_t at_ms = 0;
  std::string bytes;
};

std::vector<ButtonScriptStep> parse_button_script(const std::string& text, const std::string& origin);
std::vector<KeyStep> parse_key_script(const std::string& text, const std::string& origin);
std::string read_script_file(const std::string& path);

// True when any step waits for an event.
bool script_waits(const std::vector<ButtonScriptStep>& steps);
bool script_waits(const std::vector<KeyStep>& steps, ScriptWait event);
// The timed steps of a script without waits, as the interposer plays them.
std::vector<ButtonStep> timed_button_steps(const std::vector<ButtonScriptStep>& steps);

}  // namespace consolesim
