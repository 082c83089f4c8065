// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The GPIO button device, driven with plain system calls.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "fixture.hpp"
#include "profile.hpp"
#include "scripts.hpp"

namespace {

// Reads the button device and checks that a four-byte read yields the word the session holds at
// that moment, whether it came from a direct call, a timed script or a state file. Faults come
// from the profile or are switched on during a test, and make a read fail or come short. Tests
// start the session, open the device into fd_ and read; teardown closes the descriptor before the
// session goes. One test also feeds the same texts to the script and profile parsers, so the
// readers cannot drift apart.
class Gpio : public SimTest {
 protected:
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    SimTest::TearDown();
  }
  int fd_ = -1;
};

TEST_F(Gpio, EveryReadHandsBackTheStateWordLittleEndian) {
  start();
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  // Four different bytes make the order visible: the lowest, 0x78, has to arrive first.
  sim().set_buttons(0x12345678);
  std::array<unsigned char, 4> b{};
  ASSERT_EQ(read(fd_, b.data(), 4), 4);
  EXPECT_EQ(b, (std::array<unsigned char, 4>{0x78, 0x56, 0x34, 0x12}));
  sim().set_buttons(0x5);
  uint32_t word = 0;
  ASSERT_EQ(read(fd_, &word, 4), 4);
  EXPECT_EQ(word, 0x5u);
  // Nothing changed since the last read, yet a non-blocking read gets the word again and not
  // EAGAIN: the device holds a state, not a queue of events.
  ASSERT_EQ(read(fd_, &word, 4), 4) << "the state word is there at every read";
  const consolesim::Counters c = sim().counters("gpio");
  EXPECT_EQ(c.opens, 1u);
  EXPECT_EQ(c.reads, 3u);
  EXPECT_EQ(c.bytes_read, 12u);
}

// The result is what read() should return; err is compared only when that is negative.
struct FaultCase {
  const char* name;
  const char* profile;
  long result;
  int err;
};

class GpioFault : public Gpio, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GpioFault, ReadsFailOrComeShortAsTheProfileSays) {
  const FaultCase& c = GetParam();
  start(c.profile);
  sim().set_buttons(0xA1B2C3D4);
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  unsigned char b[4] = {0, 0, 0, 0};
  // Cleared so that a value left by an earlier call cannot pass for the expected one.
  errno = 0;
  EXPECT_EQ(read(fd_, b, 4), c.result);
  if (c.result < 0) {
    EXPECT_EQ(errno, c.err);
  }
  // A short read gives the two low bytes of 0xA1B2C3D4, D4 then C3. The third byte must keep the
  // zero it was initialised with.
  if (c.result == 2) {
    EXPECT_EQ(b[0], 0xD4);
    EXPECT_EQ(b[1], 0xC3);
    EXPECT_EQ(b[2], 0x00) << "a short read delivered more than it said";
  }
  // A short read counts as a fault although read() itself succeeds.
  EXPECT_EQ(sim().counters("gpio").read_faults, 1u);
}

const FaultCase kFaults[] = {
    {"WouldBlock", "gpio-eagain", -1, EAGAIN},
    {"IoError", "gpio-eio", -1, EIO},
    {"Short", "gpio-short", 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Profiles, GpioFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gpio, FaultsCanBeSwitchedDuringATest) {
  start();
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  uint32_t word = 0;
  // The fault takes hold on a descriptor that is already open, and clearing it needs no reopening.
  sim().set_gpio_fault(consolesim::GpioReadFault::Eio);
  EXPECT_EQ(read(fd_, &word, 4), -1);
  EXPECT_EQ(errno, EIO);
  sim().set_gpio_fault(consolesim::GpioReadFault::None);
  EXPECT_EQ(read(fd_, &word, 4), 4);
}

TEST_F(Gpio, AbsentDeviceDoesNotOpen) {
  start("no-gpio");
  EXPECT_EQ(open("/dev/GPIO", O_RDWR | O_NONBLOCK), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(sim().counters("gpio").open_failures, 1u);
}

TEST_F(Gpio, TimedScriptChangesTheWord) {
  start();
  // Taken before the script is handed over, so the deadline below does not depend on how long
  // opening and reading take.
  const auto started = std::chrono::steady_clock::now();
  sim().set_button_script({{0, 0x1}, {1500, 0x2}});
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  uint32_t word = 0;
  ASSERT_EQ(read(fd_, &word, 4), 4);
  EXPECT_EQ(word, 0x1u);
  // 100 ms past the second step. The first read has to happen before 1500 ms, which leaves a slow
  // machine ample time.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(1600));
  ASSERT_EQ(read(fd_, &word, 4), 4);
  EXPECT_EQ(word, 0x2u);
}

TEST_F(Gpio, StateFileIsReadAtEveryRead) {
  const std::string file = ::testing::TempDir() + "/consolesim-buttons.txt";
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the device reads it.
  std::ofstream(file) << "0x5\n";
  // The path is pasted into the JSON unescaped, so it must not contain a quote or a backslash.
  start_json(R"({"base": "console", "gpio": {"state_file": ")" + file + R"("}})");
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  uint32_t word = 0;
  ASSERT_EQ(read(fd_, &word, 4), 4);
  EXPECT_EQ(word, 0x5u);
  std::ofstream(file) << "7";
  ASSERT_EQ(read(fd_, &word, 4), 4);
  EXPECT_EQ(word, 7u);
  std::remove(file.c_str());
}

// One reader of the state word for a button script, a state file and a
// profile's "state": decimal or 0x hex, a leading 0 still decimal.
TEST_F(Gpio, EveryReaderReadsTheWordAlike) {
  // For a bad text the word is not compared; the state file is then expected to keep its previous
  // value. The cases sit on both sides of the 32-bit limit: 4294967295 is taken and 4294967296 is
  // not.
  struct Case {
    const char* text;
    bool good;
    uint32_t word;
  } cases[] = {
      {"010", true, 10},         {"08", true, 8},          {"0x10", true, 16},   {"0X1f", true, 31},
      {"0", true, 0},            {"4294967295", true, 0xffffffffu},             {"0xffffffff", true, 0xffffffffu},
      {"4294967296", false, 0},  {"0x100000000", false, 0}, {"0x", false, 0},     {"", false, 0},
      {"-1", false, 0},          {"1 2", false, 0},         {"0b1", false, 0},    {"12abc", false, 0},
  };
  const std::string file = ::testing::TempDir() + "/consolesim-word.txt";
  std::ofstream(file) << "0x7";
  start_json(R"({"base": "console", "gpio": {"state_file": ")" + file + R"("}})");
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    uint32_t want = c.good ? c.word : 0x7;  // a bad file keeps the word it gave last
    // Each case first reads 0x7 again. Otherwise a bad text would leave the word of the case
    // before it and the expected value would depend on the table's order.
    std::ofstream(file) << "0x7";
    uint32_t word = 0;
    ASSERT_EQ(read(fd_, &word, 4), 4);
    std::ofstream(file) << c.text << "\n";
    ASSERT_EQ(read(fd_, &word, 4), 4);
    EXPECT_EQ(word, want) << "state file";
    if (c.good) {
      // A script line is a time and a word, so the prefix makes one step at time 0.
      const auto steps = consolesim::parse_button_script(std::string("0 ") + c.text + "\n", "b.txt");
      ASSERT_EQ(steps.size(), 1u);
      EXPECT_EQ(steps[0].word, c.word) << "button script";
      const consolesim::Profile p = consolesim::profile_from_text(
          std::string(R"({"base": "console", "gpio": {"state": ")") + c.text + R"("}})");
      EXPECT_EQ(p.gpio.initial_word, c.word) << "profile";
    } else if (*c.text) {
      // Empty text does not reach this branch; it is tried through the state file only.
      EXPECT_THROW(consolesim::parse_button_script(std::string("0 ") + c.text + "\n", "b.txt"),
                   consolesim::ScriptError);
      EXPECT_ANY_THROW(consolesim::profile_from_text(std::string(R"({"base": "console", "gpio": {"state": ")") +
                                                     c.text + R"("}})"));
    }
  }
  std::remove(file.c_str());
}

TEST_F(Gpio, SelectSeesItReadable) {
  start();
  fd_ = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd_, 0);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd_, &set);
  // A zero timeout makes select poll, so a device that was not ready would give 0 at once and not
  // hang the test.
  timeval tv{0, 0};
  EXPECT_EQ(select(fd_ + 1, &set, nullptr, nullptr, &tv), 1);
  EXPECT_TRUE(FD_ISSET(fd_, &set));
  EXPECT_EQ(sim().counters("gpio").selects, 1u);
}

}  // namespace
