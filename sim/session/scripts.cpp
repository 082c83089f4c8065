// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "scripts.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "numbers.hpp"

namespace consolesim {

namespace {

// Parses input scripts in two stages. split cuts the text into Lines, handling blank lines,
// comments, times and waits the same way for both kinds of script; parse_button_script and
// parse_key_script then turn the rest of each Line into a state word or into bytes to type. Each
// Line carries its number in the source, so that an error found in the second stage still points
// at the right place. Errors leave as a ScriptError that starts with the origin and line number.
struct Line {
  size_t number;
  uint32_t at_ms;
  std::string rest;
  ScriptWait wait;
};

[[noreturn]] void bad(const std::string& origin, size_t line, const std::string& what) {
  throw ScriptError(origin + ":" + std::to_string(line) + ": " + what);
}

// Cuts at the first '#' and then drops the blanks before it: "0x10  # start" becomes "0x10". Bare
// key text must not pass through here, since a '#' in it is typed.
std::string without_comment(std::string w) {
  if (const size_t h = w.find('#'); h != std::string::npos) w = w.substr(0, h);
  while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.pop_back();
  return w;
}

// read_event says whether "wait read" is allowed; button scripts pass true and key scripts false.
std::vector<Line> split(const std::string& text, const std::string& origin, bool read_event) {
  std::vector<Line> out;
  std::istringstream in(text);
  std::string s;
  size_t n = 0;
  uint32_t last = 0;
  while (std::getline(in, s)) {
    ++n;
    // getline leaves the '\r' of a CRLF line in place, and it would otherwise be typed as part of
    // bare key text.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    const size_t b = s.find_first_not_of(" \t");
    // The line has already been counted, so skipped lines do not shift the numbers in messages.
    if (b == std::string::npos || s[b] == '#') continue;
    const size_t e = s.find_first_of(" \t", b);
    const std::string t = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    std::string rest = e == std::string::npos ? "" : s.substr(e);
    const size_t rb = rest.find_first_not_of(" \t");
    // Only leading blanks go. Trailing ones stay, because in bare key text they are typed.
    rest = rb == std::string::npos ? "" : rest.substr(rb);
    if (t == "wait") {
      const std::string event = without_comment(rest);
      ScriptWait wait = ScriptWait::None;
      if (event == "raw") wait = ScriptWait::Raw;
      if (event == "read" && read_event) wait = ScriptWait::Read;
      if (wait == ScriptWait::None)
        bad(origin, n, "wait for what? expected 'wait raw'" + std::string(read_event ? " or 'wait read'" : "") +
                           ", got 'wait " + event + "'");
      out.push_back({n, 0, "", wait});
      last = 0;  // the times after a wait count from its event
      continue;
    }
    size_t used = 0;
    unsigned long ms = 0;
    try {
      ms = std::stoul(t, &used, 10);
    } catch (const std::exception&) {
      used = 0;
    }
    // stoul stops quietly at the first character it cannot use, so the used count is compared with
    // the whole token: "10ms" uses 2 of 4 characters and is refused. The catch above covers text
    // without a number and values too large for the type.
    if (used == 0 || used != t.size() || ms > 0xffffffffUL)
      bad(origin, n, "expected a time in milliseconds or 'wait', got '" + t + "'");
    // Equal times are allowed, so several steps can share one moment.
    if (ms < last) bad(origin, n, "time " + t + " is earlier than the step before");
    last = static_cast<uint32_t>(ms);
    out.push_back({n, last, rest, ScriptWait::None});
  }
  return out;
}

// TEXT as typed: in double quotes (then only a comment may follow) or bare
// (then the whole rest of the line, '#' included).
std::string unescape(const std::string& s, const std::string& origin, size_t line) {
  std::string in = s;
  if (!in.empty() && in.front() == '"') {
    // Starts after the opening quote. A backslash skips two characters, so an escaped quote does
    // not end the text; a backslash at the very end can carry close past the string, which is why
    // the next test uses >=.
    size_t close = 1;
    while (close < in.size() && in[close] != '"') close += in[close] == '\\' ? 2 : 1;
    if (close >= in.size()) bad(origin, line, "the quoted text has no closing quote");
    const size_t after = in.find_first_not_of(" \t", close + 1);
    if (after != std::string::npos && in[after] != '#')
      bad(origin, line, "after the quoted text only a '#' comment may follow");
    in = in.substr(1, close - 1);
  }
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i >= in.size()) bad(origin, line, "a lone backslash at the end");
    switch (in[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // Both digits must exist before they are read. The cast is needed because isxdigit is
        // undefined for negative char values.
        if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(in[i + 2])))
          bad(origin, line, "\\x needs two hex digits");
        out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        // Leaves i on the second digit; the loop's own ++i then moves past it.
        i += 2;
        break;
      }
      default:
        bad(origin, line, std::string("unknown escape \\") + in[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<ButtonScriptStep> parse_button_script(const std::string& text, const std::string& origin) {
  std::vector<ButtonScriptStep> steps;
  for (const Line& l : split(text, origin, true)) {
    if (l.wait != ScriptWait::None) {
      steps.push_back({l.wait, 0, 0});
      continue;
    }
    const std::string w = without_comment(l.rest);
    uint32_t v = 0;
    if (!parse_word(w.data(), w.size(), v))
      bad(origin, l.number, "expected a 32-bit state word (decimal or 0x...), got '" + w + "'");
    steps.push_back({ScriptWait::None, l.at_ms, v});
  }
  return steps;
}

std::vector<KeyStep> parse_key_script(const std::string& text, const std::string& origin) {
  std::vector<KeyStep> steps;
  for (const Line& l : split(text, origin, false)) {
    if (l.wait != ScriptWait::None) {
      steps.push_back({l.wait, 0, {}});
      continue;
    }
    // A time with nothing after it is an error, but a pair of empty quotes passes and gives a step
    // with no bytes.
    if (l.rest.empty()) bad(origin, l.number, "no text to type");
    steps.push_back({ScriptWait::None, l.at_ms, unescape(l.rest, origin, l.number)});
  }
  return steps;
}

bool script_waits(const std::vector<ButtonScriptStep>& steps) {
  for (const ButtonScriptStep& s : steps)
    if (s.wait != ScriptWait::None) return true;
  return false;
}

bool script_waits(const std::vector<KeyStep>& steps, ScriptWait event) {
  for (const KeyStep& s : steps)
    if (s.wait == event) return true;
  return false;
}

// Only for scripts where script_waits is false: a wait would come out as a step at time 0 with
// word 0, and the times after it would start again from 0.
std::vector<ButtonStep> timed_button_steps(const std::vector<ButtonScriptStep>& steps) {
  std::vector<ButtonStep> out;
  for (const ButtonScriptStep& s : steps) out.push_back(ButtonStep{s.at_ms, s.word});
  return out;
}

std::string read_script_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ScriptError(path + ": cannot be read: " + std::strerror(errno));
  std::stringstream ss;
  // For an empty file this sets the fail bit on ss, yet str() still returns an empty string, so an
  // empty script is not an error.
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace consolesim
