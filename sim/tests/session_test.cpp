// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Profiles, the console devices, the controlling terminal and what the
// interposer leaves alone.
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "profile.hpp"

namespace {

TEST(Profiles, EveryBuiltInProfileLoads) {
  const std::vector<std::string> names = consolesim::builtin_profile_names();
  // Without a least number, an empty list would skip the loop and pass.
  ASSERT_GE(names.size(), 20u);
  for (const std::string& n : names) {
    // Adds the profile's name to a failure report, since the loop checks them all on the same
    // line.
    SCOPED_TRACE(n);
    EXPECT_NO_THROW(consolesim::load_profile(n));
  }
}

TEST(Profiles, ConsoleIsTheDefaultAndBaseOverridesOnlyWhatIsGiven) {
  const consolesim::Profile console = consolesim::load_profile("console");
  // An empty object names no base, and still has to come out like the console.
  const consolesim::Profile plain = consolesim::profile_from_text("{}");
  EXPECT_EQ(plain.fb.mode.xres, console.fb.mode.xres);
  EXPECT_EQ(plain.fb.smem_len, console.fb.smem_len);
  EXPECT_EQ(plain.oss.formats, console.oss.formats);
  const consolesim::Profile p = consolesim::load_profile("page-offset");
  // The low 12 bits are the offset within a 4096-byte page. This profile moves the start of the
  // memory off the page boundary, while its length below is still the console's.
  EXPECT_EQ(p.fb.smem_start & 0xfff, 0x234u);
  EXPECT_EQ(p.fb.mode.xres, 320u);
  EXPECT_EQ(p.fb.smem_len, console.fb.smem_len);
}

TEST(Profiles, TheConsolesCpuForTheCostModel) {
  const consolesim::CpuProfile c = consolesim::profile_cpu("console");
  EXPECT_EQ(c.clock_mhz, 533u);
  // Both caches share one geometry: 16384 bytes in 4 ways of 32-byte lines, which makes 128 sets.
  for (const consolesim::CpuCache& k : {c.icache, c.dcache}) {
    EXPECT_EQ(k.size, 16384u);
    EXPECT_EQ(k.ways, 4u);
    EXPECT_EQ(k.line, 32u);
    EXPECT_EQ(k.miss_penalty, 40u);
  }
}

// A profile text that must be refused, and the words the error has to contain.
struct BadProfile {
  const char* name;
  const char* json;
  // Looked for anywhere in the message. For a wrong field it is the quoted path from the top of
  // the profile, with an index for list entries, so the user can find the place.
  const char* field;
};

class BadProfiles : public ::testing::TestWithParam<BadProfile> {};

TEST_P(BadProfiles, ErrorNamesTheField) {
  try {
    consolesim::profile_from_text(GetParam().json);
    // Reached only when the bad text was taken without an exception.
    FAIL() << "accepted";
  } catch (const consolesim::ProfileError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().field), std::string::npos) << e.what();
  }
}

// Some rows break one field, others a relation between fields: a cache of 64 bytes cannot hold 4
// ways of 32-byte lines, which need 128, and the size gets the blame. 1e999 does not fit a double,
// so it is refused as JSON before its field is looked at. The bases that are a device or a folder
// must be refused without being read, and overlong names must end in an ordinary error.
const BadProfile kBadProfiles[] = {
    {"XresNotANumber", R"({"framebuffer": {"mode": {"xres": "wide"}}})", "'framebuffer.mode.xres'"},
    {"UnknownField", R"({"framebuffer": {"colour": 1}})", "'framebuffer.colour'"},
    {"MemoryTooSmallForTheMode", R"({"framebuffer": {"smem_len": 1000}})", "'framebuffer.smem_len'"},
    {"DepthWithoutLayout", R"({"framebuffer": {"mode": {"bits_per_pixel": 20}}})", "'framebuffer.mode.bits_per_pixel'"},
    {"UnknownFormat", R"({"oss": {"formats": ["S20_LE"]}})", "'oss.formats[0]'"},
    {"UnknownChannelRule", R"({"oss": {"channels": {"rule": "maybe"}}})", "'oss.channels.rule'"},
    {"LayoutOfOneFragment", R"({"oss": {"fragments": {"layouts": [{"count": 1, "size": 4096}]}}})",
     "'oss.fragments.layouts[0].count'"},
    {"LayoutWithUnknownFormat", R"({"oss": {"fragments": {"layouts": [{"format": "S12", "count": 2, "size": 64}]}}})",
     "'oss.fragments.layouts[0].format'"},
    {"UnknownTerminalLine", R"({"terminal_line": "modem"})", "'terminal_line'"},
    {"RelativeDevicePath", R"({"gpio": {"path": "GPIO"}})", "'gpio.path'"},
    {"ShortReadOfFourBytes", R"({"gpio": {"short_bytes": 4}})", "'gpio.short_bytes'"},
    {"TerminalNotABoolean", R"({"terminal": "yes"})", "'terminal'"},
    {"MissingBase", R"({"base": "no-such-profile"})", "'no-such-profile' not found"},
    {"BrokenJson", R"({"framebuffer": )", "not valid JSON"},
    // Found by fuzzing: a base that is a device read for ever.
    {"BaseIsADevice", R"({"base": "/dev/zero"})", "/dev/zero: not a regular file"},
    {"BaseIsAFolder", R"({"base": "/"})", "profile /: not a regular file"},
    // Found by fuzzing: a base name longer than a file name may be.
    {"BaseNameTooLong", R"({"base": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
     "not found"},
    {"BaseFileNameTooLong", R"({"base": "/tmp/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.json"})",
     "cannot be read"},
    {"NumberTooLargeToHold", R"({"gpio": {"state": 1e999}})", "not valid JSON"},
    {"CpuClockZero", R"({"cpu": {"clock_mhz": 0}})", "'cpu.clock_mhz'"},
    {"CpuUnknownField", R"({"cpu": {"mips": 500}})", "'cpu.mips'"},
    {"CacheWaysNotAPowerOfTwo", R"({"cpu": {"dcache": {"ways": 3}}})", "'cpu.dcache.ways'"},
    {"CacheLineTooLong", R"({"cpu": {"icache": {"line": 8192}}})", "'cpu.icache.line'"},
    {"CacheSmallerThanAWayOfLines", R"({"cpu": {"dcache": {"size": 64, "ways": 4, "line": 32}}})",
     "'cpu.dcache.size'"},
    {"CacheMissPenaltyTooLarge", R"({"cpu": {"icache": {"miss_penalty": 100001}}})", "'cpu.icache.miss_penalty'"},
    {"CpuCoreNotAString", R"({"cpu": {"core": 926}})", "'cpu.core'"},
};
INSTANTIATE_TEST_SUITE_P(Fields, BadProfiles, ::testing::ValuesIn(kBadProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

class Session : public SimTest {};

TEST_F(Session, ConsoleDevicesAreAbsentUnlessTheProfileHasThem) {
  start();
  // Under the default profile both names have to fail as if no such file existed.
  for (const char* path : {"/dev/tty0", "/dev/vc/0"}) {
    EXPECT_EQ(open(path, O_WRONLY), -1) << path;
    EXPECT_EQ(errno, ENOENT);
  }
  // Starts again with a profile that has the console devices, to show that the same two paths now
  // open.
  start("vt");
  for (const char* path : {"/dev/tty0", "/dev/vc/0"}) {
    const int fd = open(path, O_WRONLY);
    EXPECT_GE(fd, 0) << path;
    close(fd);
  }
  // Both paths are counted under the one name "console", so two opens and two closes add up there.
  EXPECT_EQ(sim().counters("console").opens, 2u);
  EXPECT_EQ(sim().counters("console").closes, 2u);
}

TEST_F(Session, OtherFilesPassStraightThrough) {
  start();
  const std::string file = ::testing::TempDir() + "/consolesim-plain.txt";
  // An ordinary file, taken through open, write, seek, read and select while a session runs.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "hello", 5), 5);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  char buf[8] = {};
  ASSERT_EQ(read(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{0, 0};
  EXPECT_EQ(select(fd + 1, &set, nullptr, nullptr, &tv), 1);
  close(fd);
  std::remove(file.c_str());
  // None of that traffic may show up under a simulated device.
  for (const char* dev : {"fb", "gpio", "dsp", "console", "tty", "fbmodes"}) {
    const consolesim::Counters c = sim().counters(dev);
    EXPECT_EQ(c.opens + c.reads + c.writes + c.selects + c.closes, 0u) << dev;
  }
  // The log too holds nothing of a plain file's open.
  EXPECT_TRUE(sim().open_log().empty());
}

TEST_F(Session, OpenLogRecordsPathsFlagsAndResults) {
  start("no-oss");
  // Closed at once: the log entry alone matters, and it stays after the close.
  close(open("/dev/fb0", O_RDWR));
  EXPECT_EQ(open("/dev/dsp", O_WRONLY | O_NONBLOCK), -1);
  const auto log = sim().open_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, "/dev/fb0");
  EXPECT_EQ(log[0].device, "fb");
  // A successful open is logged with its descriptor, a failed one with the negated errno, as the
  // second entry shows.
  EXPECT_GE(log[0].result, 0);
  EXPECT_EQ(log[1].flags, O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(log[1].result, -ENOENT);
}

TEST_F(Session, ModeDatabaseOpensAreCounted) {
  start();
  if (FILE* f = std::fopen("/etc/fb.modes", "r")) std::fclose(f);
  // Whether the file exists depends on the machine and the profile, so success and failure are
  // added up: either way one attempt must be seen.
  EXPECT_EQ(sim().counters("fbmodes").opens + sim().counters("fbmodes").open_failures, 1u);
}

TEST_F(Session, TerminalCallsOnTheControllingTerminalAreCounted) {
  start();
  // Taking a controlling terminal changes the whole process, so it happens in a child and the test
  // runner keeps its own. Each early return has its own number, which then shows as the status and
  // names the step that failed.
  const int status = consolesim::run_in_child([&] {
    // Has to come before /dev/tty is opened, because that name stands for whatever terminal
    // controls the process.
    consolesim::Pty pty = consolesim::attach_pty();
    const int fd = open("/dev/tty", O_RDWR);
    if (fd < 0) return 10;
    termios saved{};
    if (tcgetattr(fd, &saved) < 0) return 11;
    termios raw = saved;
    // Clearing the local flags turns off line mode and echo: a single byte can be read without a
    // newline, and typing sends nothing back.
    raw.c_lflag = 0;
    tcsetattr(fd, TCSAFLUSH, &raw);
    // Clears the count of the switch to raw mode, so that only calls made from here on are
    // counted.
    sim().reset_counters();
    // An idle pump: one select with a zero timeout, and no read.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 0};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) != 0) return 12;
    const consolesim::Counters idle = sim().counters("tty");
    // Checked before anything is typed, so that the later read cannot hide a read made while idle.
    if (idle.selects != 1 || idle.reads != 0) return 13;
    pty.type("a");
    // The idle select took the descriptor out of the set, so it is put back.
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval wait{1, 0};
    if (select(fd + 1, &set, nullptr, nullptr, &wait) != 1) return 14;
    char c = 0;
    if (read(fd, &c, 1) != 1 || c != 'a') return 15;
    tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (!pty.drain().empty()) return 16;  // raw: nothing echoed
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The calls were made in the child, yet their counts are read here: both processes share the
  // session's counters.
  const consolesim::Counters c = sim().counters("tty");
  // The idle look and the wait for the typed byte.
  EXPECT_EQ(c.selects, 2u);
  EXPECT_EQ(c.reads, 1u);
  // Only the call that restores the saved settings; the one before the reset is gone from the
  // count.
  EXPECT_EQ(c.tcsetattr, 1u);
}

TEST_F(Session, NoControllingTerminalMeansTtyDoesNotOpen) {
  start();
  const int status = consolesim::run_in_child([] {
    // Done in a child so that the test runner does not lose its own terminal.
    consolesim::detach_controlling_terminal();
    return open("/dev/tty", O_RDWR) < 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  // The failed attempt in the child is counted as well.
  EXPECT_EQ(sim().counters("tty").open_failures, 1u);
}

TEST_F(Session, WrittenOutputsHoldTheShownLinesTheSoundAndTheCounts) {
  namespace fs = std::filesystem;
  start();
  const int fb = open("/dev/fb0", O_RDWR);
  ASSERT_GE(fb, 0);
  // The picture is written straight into the simulated memory, with no mapping of the device.
  uint8_t* mem = sim().fb_memory();
  for (int x = 0; x < 320; ++x) {  // the top line red (RGB565, little-endian)
    // Red is 0xF800, and the low byte comes first in memory.
    mem[2 * x] = 0x00;
    mem[2 * x + 1] = 0xf8;
  }
  close(fb);
  const int dsp = open("/dev/dsp", O_WRONLY);
  ASSERT_GE(dsp, 0);
  // The device is left as opened, U8 mono at 8000 bytes a second, so this is an eighth of a second
  // of silence.
  const std::vector<uint8_t> sound(1000, 0x80);
  ASSERT_EQ(write(dsp, sound.data(), sound.size()), 1000);
  ASSERT_EQ(ioctl(dsp, SNDCTL_DSP_SYNC, 0), 0);  // let it play out
  close(dsp);

  const fs::path out = fs::path(sim().dir()) / "out";
  // Both devices are closed by now; the picture, the sound and the counts have to outlast their
  // descriptors.
  sim().write_outputs(out.string());
  std::ifstream session_file(out / "session.json");
  const nlohmann::json session = nlohmann::json::parse(session_file);
  EXPECT_EQ(session["devices"]["fb"]["opens"], 1);
  EXPECT_EQ(session["devices"]["dsp"]["bytes_played"], 1000);
  std::ifstream mode_file(out / "framebuffer.json");
  const nlohmann::json mode = nlohmann::json::parse(mode_file);
  EXPECT_EQ(mode["xres"], 320);
  EXPECT_EQ(mode["line_length"], 640);
  // 320 pixels of 2 bytes make a line of 640, and there are 240 lines.
  ASSERT_EQ(fs::file_size(out / "framebuffer.raw"), 640u * 240);
  std::ifstream raw(out / "framebuffer.raw", std::ios::binary);
  std::vector<char> top(640);
  raw.read(top.data(), 640);
  EXPECT_EQ(static_cast<uint8_t>(top[1]), 0xf8);
  // Bytes 1 and 639 are the high bytes of the first and the last pixel of the top line, 2 * 319 +
  // 1 = 639, so the line is red from end to end.
  EXPECT_EQ(static_cast<uint8_t>(top[639]), 0xf8);
  // The picture and the sound as files for viewers and players: where the
  // build has libpng and libsndfile (the PC's).
  EXPECT_EQ(fs::exists(out / "screen.png"), CONSOLESIM_MEDIA == 1);
  EXPECT_EQ(fs::exists(out / "audio.wav"), CONSOLESIM_MEDIA == 1);
}

TEST(SessionLifetime, NothingIsSimulatedWithoutASession) {
  {
    // Lives only until the inner brace, so everything after that runs without a session.
    consolesim::Session sim("no-fb");
    EXPECT_EQ(open("/dev/fb0", O_RDWR), -1);
  }
  struct stat sb {};
  // The machine running the test may have such a device itself, so the open below is compared with
  // what the host has and not expected to fail.
  const bool host_has = ::stat("/dev/GPIO", &sb) == 0;
  const int fd = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  EXPECT_EQ(fd >= 0, host_has) << "the host's own /dev/GPIO decides without a session";
  if (fd >= 0) close(fd);
}

}  // namespace
