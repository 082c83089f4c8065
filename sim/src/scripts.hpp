// The launcher's input scripts: timed button words and typed keys.
//
// Button script, one step a line:   TIME_MS  WORD
//   WORD is decimal or 0x-hex; the word holds from TIME_MS (since the
//   program started) until the next step.
// Key script, one step a line:      TIME_MS  TEXT
//   TEXT is typed on the terminal at TIME_MS; it may be in double quotes
//   and takes the escapes \n \r \t \e \\ \" and \xHH (Ctrl+C is \x03).
// Blank lines and lines starting with '#' are ignored; steps must be in
// time order.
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

struct KeyStep {
  uint32_t at_ms;
  std::string bytes;
};

std::vector<ButtonStep> parse_button_script(const std::string& text, const std::string& origin);
std::vector<KeyStep> parse_key_script(const std::string& text, const std::string& origin);
std::string read_script_file(const std::string& path);

}  // namespace consolesim
