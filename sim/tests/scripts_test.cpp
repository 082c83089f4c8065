// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The launcher's button and key script readers: what a good script gives,
// and the line and reason a bad one is refused with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts.hpp"

namespace consolesim {
namespace {

// Turns the steps into one string, so that a single comparison covers times, bytes and order, and
// a failure prints the whole script. A wait for raw mode carries neither time nor bytes.
std::string described(const std::vector<KeyStep>& steps) {
  std::string out;
  for (const KeyStep& s : steps) {
    if (s.wait == ScriptWait::Raw) out += "[wait raw]";
    else out += "[" + std::to_string(s.at_ms) + " " + s.bytes + "]";
  }
  return out;
}

TEST(KeyScript, StepsQuotesEscapesAndWaits) {
  const auto steps = parse_key_script(
      "# typed on the terminal\n"
      "200   a\n"
      "400   \"\\e[A\"   # a cursor key: the comment is not typed\n"
      "600   \"\\x03\"\n"
      "wait  raw         # later times count from here\n"
      "0     \"say \\\"hi\\\" #1\"\n"
      "50    bare # text\r\n",
      "keys.txt");
  // A # inside quotes is typed, and so is one within bare text, while after a closing quote or a
  // wait it starts a comment. The carriage return of the last line is dropped. Time 0 may follow
  // 600 because the wait starts the count afresh.
  EXPECT_EQ(described(steps), "[200 a][400 \x1b[A][600 \x03][wait raw][0 say \"hi\" #1][50 bare # text]");
}

TEST(ButtonScript, WordsWaitsAndTimesAfterAWait) {
  const auto steps = parse_button_script("0 0x0\n900 5 # buttons 0 and 2\nwait raw\n0 0x40004\nwait read\n"
                                         "100 4294967295\n",
                                         "b.txt");
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[1].at_ms, 900u);
  // 5 is binary 101, so bits 0 and 2 are set. Words may be decimal or hexadecimal.
  EXPECT_EQ(steps[1].word, 5u);
  EXPECT_EQ(steps[2].wait, ScriptWait::Raw);
  EXPECT_EQ(steps[3].at_ms, 0u) << "after a wait, times start again";
  EXPECT_EQ(steps[4].wait, ScriptWait::Read);
  // 4294967295 is the largest word that fits in 32 bits and has to be accepted.
  EXPECT_EQ(steps[5].word, 0xffffffffu);
  EXPECT_TRUE(script_waits(steps));
  EXPECT_FALSE(script_waits(parse_button_script("0 1\n", "b.txt")));
}

struct BadScript {
  const char* name;
  // Chooses the parser: true for the key script, false for the button script.
  bool keys;
  const char* text;
  const char* error;  // the start of the message
};

class BadScripts : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScripts, AreRefusedWithTheirLine) {
  const BadScript& c = GetParam();
  try {
    if (c.keys) parse_key_script(c.text, "s.txt");
    else parse_button_script(c.text, "s.txt");
    FAIL() << "accepted";
  } catch (const ScriptError& e) {
    // rfind from position 0 matches at the start only, so a row may give just the beginning of the
    // message, but must have file name and line right.
    EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
  }
}

const BadScript kBadScripts[] = {
    {"NoTime", true, "a\n", "s.txt:1: expected a time in milliseconds or 'wait'"},
    {"TimeGoesBack", false, "500 1\n400 2\n", "s.txt:2: time 400 is earlier"},
    {"TimeTooLarge", false, "4294967296 1\n", "s.txt:1: expected a time"},
    {"WordTooLarge", false, "0 0x100000000\n", "s.txt:1: expected a 32-bit state word"},
    {"NoWord", false, "0\n", "s.txt:1: expected a 32-bit state word"},
    {"NoText", true, "\n\n10\n", "s.txt:3: no text to type"},
    {"UnknownEscape", true, "0 \"\\q\"\n", "s.txt:1: unknown escape"},
    {"ShortHex", true, "0 \"\\x4\"\n", "s.txt:1: \\x needs two hex digits"},
    {"LoneBackslash", true, "0 a\\\n", "s.txt:1: a lone backslash"},
    {"UnclosedQuote", true, "0 \"abc\n", "s.txt:1: the quoted text has no closing quote"},
    {"TextAfterQuote", true, "0 \"a\" b\n", "s.txt:1: after the quoted text"},
    {"WaitForNothing", true, "wait\n", "s.txt:1: wait for what?"},
    {"KeysWaitForRead", true, "wait read\n", "s.txt:1: wait for what?"},
    {"WaitForUnknown", false, "wait long\n", "s.txt:1: wait for what?"},
};
INSTANTIATE_TEST_SUITE_P(Scripts, BadScripts, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace consolesim
