// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the player did in the window, written as it happens into the
// session folder in the formats --buttons and --keys read: buttons.txt
// (the window's button word at each change) and keys.txt (what terminal
// mode typed), with times from the program's start on the program's clock.
// Played back headless, the program sees the same buttons in the same
// order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "state.hpp"

namespace consolesim::window {

inline constexpr const char* kButtonsLogName = "buttons.txt";
inline constexpr const char* kKeysLogName = "keys.txt";

class InputLog {
 public:
  InputLog(SharedState& st, std::string dir) : st_(st), dir_(std::move(dir)) {}
  ~InputLog() { close(); }
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;

  // The window is up: buttons.txt starts, with no button down.
  void start();
  // The window's button word changed.
  void buttons(uint32_t word);
  // Terminal mode typed these bytes.
  void keys(const std::string& bytes);
  void close();

  // A key script's TEXT for `bytes`: quoted, with escapes for all but
  // printable ASCII.
  static std::string quoted(const std::string& bytes);

 private:
  uint32_t program_ms() const;
  FILE* open_log(const char* name, const char* what);

  SharedState& st_;
  std::string dir_;
  FILE* buttons_ = nullptr;
  FILE* keys_ = nullptr;
  uint32_t word_ = 0;
};

}  // namespace consolesim::window
