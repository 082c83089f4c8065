// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "input_log.hpp"

#include "program_clock.hpp"
#include "sysutil.hpp"

namespace consolesim::window {

// Keeps a replayable record of play in two text files, one line per event, each stamped by
// program_ms() and flushed at once so that it reaches the file while the session is still running.
// start() has to come before buttons(), which writes nothing until its file is open, while keys()
// opens its own file at the first typed bytes.
uint32_t InputLog::program_ms() const {
  const int64_t ms = (read_program_clock(st_.clock, now_ns()).program - st_.start_ns) / 1000000;
  // A reading before the start is clamped, since a negative count would wrap to a huge unsigned
  // one.
  return ms < 0 ? 0 : static_cast<uint32_t>(ms);
}

FILE* InputLog::open_log(const char* name, const char* what) {
  FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
  if (f) std::fprintf(f, "# consolesim --window: %s, from the program's start (ms)\n", what);
  return f;
}

void InputLog::start() {
  if (buttons_) return;
  buttons_ = open_log(kButtonsLogName, "the buttons as played; replay with --buttons");
  if (buttons_) std::fprintf(buttons_, "0 0x0\n");
  if (buttons_) std::fflush(buttons_);
}

void InputLog::buttons(uint32_t word) {
  // word_ moves only when a line is written, so a word turned away before start() still counts as
  // new afterwards.
  if (word == word_ || !buttons_) return;
  word_ = word;
  std::fprintf(buttons_, "%u 0x%x\n", program_ms(), word);
  std::fflush(buttons_);
}

void InputLog::keys(const std::string& bytes) {
  if (bytes.empty()) return;
  if (!keys_) keys_ = open_log(kKeysLogName, "what terminal mode typed; replay with --keys");
  if (!keys_) return;
  std::fprintf(keys_, "%u %s\n", program_ms(), quoted(bytes).c_str());
  std::fflush(keys_);
}

void InputLog::close() {
  if (buttons_) std::fclose(buttons_);
  if (keys_) std::fclose(keys_);
  buttons_ = keys_ = nullptr;
}

std::string InputLog::quoted(const std::string& bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace consolesim::window
