/*
 * Turns the text of timed input scripts into lists of steps, and loads such text from disk. Both
 * parsers pass the text through split, which checks the times and yields the remainder of each
 * useful line; buttons then read that remainder as a 32-bit word, keys as text with escapes.
 * Nothing is kept between calls, and a malformed line ends the whole parse with a ScriptError that
 * carries the origin and the line.
 */
#include "scripts.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace consolesim {

namespace {

struct Line {
  size_t number;
  uint32_t at_ms;
  std::string rest;
};

[[noreturn]] void bad(const std::string& origin, size_t line, const std::string& what) {
  throw ScriptError(origin + ":" + std::to_string(line) + ": " + what);
}

std::vector<Line> split(const std::string& text, const std::string& origin) {
  std::vector<Line> out;
  std::istringstream in(text);
  std::string s;
  size_t n = 0;
  uint32_t last = 0;
  while (std::getline(in, s)) {
    ++n;
    // getline leaves the '\r' of a CRLF ending in place, where it would become part of the time or
    // of the text to type.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos || s[b] == '#') continue;
    const size_t e = s.find_first_of(" \t", b);
    const std::string t = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    size_t used = 0;
    unsigned long ms = 0;
    try {
      ms = std::stoul(t, &used, 10);
    } catch (const std::exception&) {
      used = 0;
    }
    // stoul stops at the first non-digit, so "12ms" gives used 2 against a size of 4 and is
    // refused here.
    if (used == 0 || used != t.size() || ms > 0xffffffffUL)
      bad(origin, n, "expected a time in milliseconds, got '" + t + "'");
    // Equal times pass: 100, 100 is accepted, while 100, 50 is not.
    if (ms < last) bad(origin, n, "time " + t + " is earlier than the step before");
    last = static_cast<uint32_t>(ms);
    std::string rest = e == std::string::npos ? "" : s.substr(e);
    const size_t rb = rest.find_first_not_of(" \t");
    // Only leading blanks go; trailing ones stay, since in a key script they are typed.
    rest = rb == std::string::npos ? "" : rest.substr(rb);
    out.push_back({n, last, rest});
  }
  return out;
}

std::string unescape(const std::string& s, const std::string& origin, size_t line) {
  std::string in = s;
  // Quotes are dropped only as a pair. They let a text begin with blanks, which split would
  // otherwise strip.
  if (in.size() >= 2 && in.front() == '"' && in.back() == '"') in = in.substr(1, in.size() - 2);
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
        if (i + 2 >= in.size() + 0 || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(in[i + 2])))
          bad(origin, line, "\\x needs two hex digits");
        // For \x41, i stands on the 'x'; the two digits give 65, and i moves to the last digit so
        // that the loop's own increment steps past it.
        out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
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

std::vector<ButtonStep> parse_button_script(const std::string& text, const std::string& origin) {
  std::vector<ButtonStep> steps;
  for (const Line& l : split(text, origin)) {
    std::string w = l.rest;
    // A '#' after the word starts a comment here, unlike in a key script, where it is typed.
    if (const size_t h = w.find('#'); h != std::string::npos) w = w.substr(0, h);
    while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.pop_back();
    size_t used = 0;
    unsigned long long v = 0;
    try {
      v = std::stoull(w, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (w.empty() || used != w.size() || v > 0xffffffffULL)
      bad(origin, l.number, "expected a 32-bit state word (decimal or 0x...), got '" + w + "'");
    steps.push_back(ButtonStep{l.at_ms, static_cast<uint32_t>(v)});
  }
  // Checked after parsing, so a malformed line is reported before an excess of steps.
  if (steps.size() > kMaxScript)
    throw ScriptError(origin + ": " + std::to_string(steps.size()) + " steps; at most " + std::to_string(kMaxScript));
  return steps;
}

std::vector<KeyStep> parse_key_script(const std::string& text, const std::string& origin) {
  std::vector<KeyStep> steps;
  for (const Line& l : split(text, origin)) {
    // A time alone is refused, but a quoted empty text passes and gives a step with no bytes.
    if (l.rest.empty()) bad(origin, l.number, "no text to type");
    steps.push_back(KeyStep{l.at_ms, unescape(l.rest, origin, l.number)});
  }
  return steps;
}

std::string read_script_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ScriptError(path + ": cannot be read: " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace consolesim
