// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The checks every profile field goes through: a JSON value of the right
// kind and range, or a ProfileError that names the file and the field.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "consolesim/profile_error.hpp"
#include "numbers.hpp"
#include "state.hpp"

namespace consolesim {

using nlohmann::json;

// Fetches fields from a JSON document and hands back checked values, or throws through fail with
// the origin and the dotted path of the field. A section is first taken with object, which refuses
// unknown names, and then passed with its path to the typed getters, which look keys up through
// member. The reader holds just the origin text; returned references point into the caller's
// document, which must outlive them.
class Reader {
 public:
  explicit Reader(std::string origin) : origin_(std::move(origin)) {}

  [[noreturn]] void fail(const std::string& field, const std::string& what) const {
    throw ProfileError("profile " + origin_ + ": field '" + field + "': " + what);
  }

  // With a null key the parent itself is checked, as convert does for the top level. Unknown names
  // throw, so a misspelt field cannot pass silently and leave a default in force.
  const json& object(const json& parent, const std::string& path, const char* key,
                     std::initializer_list<const char*> allowed) const {
    const std::string field = join(path, key);
    const json& o = key ? member(parent, path, key) : parent;
    if (!o.is_object()) fail(field.empty() ? "(top level)" : field, "expected an object, got " + show(o));
    for (const auto& item : o.items()) {
      const std::string& k = item.key();  // a name a lambda can capture (clang 14)
      if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }) == allowed.end())
        fail(join(field, k.c_str()), "unknown field (allowed: " + list(allowed) + ")");
    }
    return o;
  }

  // Strings are accepted because JSON has no hex literals: "0xa0000000" gives 2684354560. Both
  // bounds are inclusive, and a floating-point value such as 16.0 is refused.
  uint64_t number(const json& o, const std::string& path, const char* key, uint64_t min, uint64_t max) const {
    const json& v = member(o, path, key);
    const std::string field = join(path, key);
    uint64_t n = 0;
    if (v.is_number_unsigned()) {
      n = v.get<uint64_t>();
    } else if (v.is_number_integer()) {
      // Tested before the cast, since -1 would become 18446744073709551615 and pass where max is
      // that large.
      if (v.get<int64_t>() < 0) fail(field, "expected a number from " + std::to_string(min) + ", got " + show(v));
      n = static_cast<uint64_t>(v.get<int64_t>());
    } else if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (!parse_number(s.data(), s.size(), UINT64_MAX, n))
        fail(field, "expected a number (decimal or 0x...), got " + show(v));
    } else {
      fail(field, "expected a number, got " + show(v));
    }
    if (n < min || n > max)
      fail(field, "expected a number from " + std::to_string(min) + " to " + std::to_string(max) + ", got " + show(v));
    return n;
  }

  uint32_t u32(const json& o, const std::string& path, const char* key, uint32_t min = 0,
               uint32_t max = 0xffffffffu) const {
    return static_cast<uint32_t>(number(o, path, key, min, max));
  }

  bool boolean(const json& o, const std::string& path, const char* key) const {
    const json& v = member(o, path, key);
    if (!v.is_boolean()) fail(join(path, key), "expected true or false, got " + show(v));
    return v.get<bool>();
  }

  std::string string(const json& o, const std::string& path, const char* key, size_t max_len) const {
    const json& v = member(o, path, key);
    if (!v.is_string()) fail(join(path, key), "expected a string, got " + show(v));
    std::string s = v.get<std::string>();
    // max_len leaves room for the terminator of a fixed buffer, so 32 lets 31 characters through.
    if (s.size() >= max_len)
      fail(join(path, key), "longer than " + std::to_string(max_len - 1) + " characters");
    return s;
  }

  // Takes the value itself instead of a key, which suits list entries; the caller supplies the
  // field name for errors.
  std::string device_path(const json& v, const std::string& field) const {
    if (!v.is_string()) fail(field, "expected a path, got " + show(v));
    std::string s = v.get<std::string>();
    if (s.empty() || s[0] != '/') fail(field, "expected an absolute path, got " + show(v));
    if (s.size() >= kPathLen) fail(field, "longer than " + std::to_string(kPathLen - 1) + " characters");
    return s;
  }

  // Returns the position of the matching text, so the order of options is part of the result: for
  // terminal_line, pty gives 0 and serial 1. A value that is not a string falls through to the
  // same error.
  template <size_t N>
  uint32_t choice(const json& o, const std::string& path, const char* key,
                  const std::array<const char*, N>& options) const {
    const json& v = member(o, path, key);
    if (v.is_string()) {
      for (size_t i = 0; i < N; ++i)
        if (v.get<std::string>() == options[i]) return static_cast<uint32_t>(i);
    }
    fail(join(path, key), "expected one of " + list(options) + ", got " + show(v));
  }

  // Limits the count alone; an empty list passes, and the entries are left to the caller.
  const json& array(const json& o, const std::string& path, const char* key, size_t max) const {
    const json& v = member(o, path, key);
    if (!v.is_array()) fail(join(path, key), "expected a list, got " + show(v));
    if (v.size() > max) fail(join(path, key), "at most " + std::to_string(max) + " entries");
    return v;
  }

  // The path oss.rates and the key min give oss.rates.min; an empty path gives the bare key, a
  // null key the bare path.
  static std::string join(const std::string& path, const char* key) {
    if (!key) return path;
    return path.empty() ? std::string(key) : path + "." + key;
  }

 private:
  const json& member(const json& o, const std::string& path, const char* key) const {
    auto it = o.find(key);
    if (it == o.end()) fail(join(path, key), "missing");
    return *it;
  }

  static std::string show(const json& v) {
    std::string s = v.dump();
    // 57 characters and three dots keep a cut value at 60.
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
  }

  template <typename C>
  static std::string list(const C& c) {
    std::string out;
    for (const char* a : c) out += (out.empty() ? "" : ", ") + std::string(a);
    return out;
  }

  std::string origin_;
};

}  // namespace consolesim
