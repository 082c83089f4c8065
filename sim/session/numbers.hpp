// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The one reader of the numbers a user writes for the simulator: button
// state words (--buttons, a profile's state_file) and a profile's numbers
// given as strings. Decimal or 0x hex; a leading 0 is still decimal ("010"
// is ten), blanks around are allowed. No allocation, no exceptions: the
// interposer reads state files with it inside the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace consolesim {

// False when `text` is not one number or exceeds `max`.
inline bool parse_number(const char* p, size_t n, uint64_t max, uint64_t& out) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  while (i < n && blank(p[i])) ++i;
  uint64_t v = 0;
  uint32_t base = 10;
  if (i + 1 < n && p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  size_t digits = 0;
  for (; i < n; ++i, ++digits) {
    const char ch = p[i];
    uint32_t d;
    if (ch >= '0' && ch <= '9') d = uint32_t(ch - '0');
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = uint32_t(ch - 'a' + 10);
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = uint32_t(ch - 'A' + 10);
    else break;
    if (v > (max - d) / base) return false;
    v = v * base + d;
  }
  if (digits == 0) return false;
  for (; i < n; ++i)
    if (!blank(p[i])) return false;
  out = v;
  return true;
}

// A 32-bit GPIO state word (bit i set: button i down).
inline bool parse_word(const char* p, size_t n, uint32_t& out) {
  uint64_t v = 0;
  if (!parse_number(p, n, 0xffffffffu, v)) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace consolesim
