// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The launcher end to end: tiny helper programs run on the simulated
// console, and what consolesim leaves behind.
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "consolesim/child.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the consolesim executable as a child process and judges it by its exit status, its two
// captured output streams and the files in its output directory. The launch() helper puts the
// executable in front of a test's arguments and returns this structure, in which a status of -1
// marks a child that did not exit normally. After a launch, session() parses the session.json that
// the run left behind. Each test works in a directory of its own, so runs do not see one another's
// files.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, which json::parse then rejects with an
// exception, so a missing session.json still fails the test.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Launcher : public ::testing::Test {
 protected:
  // The test's own name keeps directories apart. For a parameterised test that name contains a
  // slash, which simply adds a directory level.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("consolesim-launcher-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier failed run left, since TearDown keeps the directory of a failure for
    // inspection.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs consolesim with `args` and collects its standard output and error.
  Outcome launch(std::vector<std::string> args) {
    consolesim::ChildOptions o;
    o.argv = std::move(args);
    // The executable goes in front, so callers pass only options and, after --, the program to
    // run.
    o.argv.insert(o.argv.begin(), CONSOLESIM_LAUNCHER);
    o.capture = true;
    // Bounds a child that hangs; running past this fails the test through the check below.
    o.timeout = std::chrono::seconds(100);
    const consolesim::ChildResult r = consolesim::run_child(o);
    EXPECT_FALSE(r.timed_out) << "consolesim ran past " << o.timeout.count() << " ms";
    return Outcome{r.exited ? r.exit_status : -1, r.out, r.err};
  }

  // Parses the file anew on each call, so a test that launches twice into the same directory sees
  // the latest run.
  json session() { return json::parse(slurp(dir_ / "out" / "session.json")); }
  std::string out_dir() const { return (dir_ / "out").string(); }

  fs::path dir_;
};

TEST_F(Launcher, PaintedScreenOutlivesTheProgram) {
  // The 7 goes to the helper, and its exit status has to come back as the launcher's own.
  const Outcome r = launch({"--out", out_dir(), "--", CONSOLESIM_PAINT_HELPER, "7"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out, "painted 320x240\n") << "the program's standard output is passed through";
  // The picture's path is announced on standard error, which leaves standard output to the
  // program.
  EXPECT_NE(r.err.find(out_dir() + "/screen.png"), std::string::npos) << r.err;

  png_image image{};
  // libpng's simplified reader checks the version first. Beginning the read fills in the
  // dimensions, and the format must be set before PNG_IMAGE_SIZE, which depends on both.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ / "out" / "screen.png").c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 240u);
  EXPECT_EQ((std::vector<uint8_t>{rgb[0], rgb[1], rgb[2]}), (std::vector<uint8_t>{255, 0, 0}));
  // Byte offset of the pixel at x 300, y 100: (32000 + 300) * 3 = 96900. The top left is red and
  // this one blue, so a picture of one colour cannot pass.
  const size_t right = (100 * 320 + 300) * 3;
  EXPECT_EQ((std::vector<uint8_t>{rgb[right], rgb[right + 1], rgb[right + 2]}), (std::vector<uint8_t>{0, 0, 255}));

  // One screen of 16-bit pixels, 153600 bytes, not the whole video memory.
  EXPECT_EQ(fs::file_size(dir_ / "out" / "framebuffer.raw"), 320u * 240 * 2);
  const json mode = json::parse(slurp(dir_ / "out" / "framebuffer.json"));
  EXPECT_EQ(mode["xres"], 320);
  EXPECT_EQ(mode["line_length"], 640);
  const json s = session();
  EXPECT_EQ(s["exit_status"], 7);
  EXPECT_EQ(s["devices"]["fb"]["opens"], 1);
  EXPECT_EQ(s["devices"]["fb"]["ioctls"]["FBIOGET_FSCREENINFO"], 1);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "audio.wav")) << "nothing was played";
}

TEST_F(Launcher, PageOffsetAndRegisteredPathReachTheSamePicture) {
  // Set in the test process and inherited by the child. It is removed right after the launch,
  // before an ASSERT can return early and leave it for later tests.
  setenv("SDL_FBDEV", "/dev/fb-launcher-test", 1);
  const Outcome r = launch({"--profile", "page-offset", "--out", out_dir(), "--", CONSOLESIM_PAINT_HELPER});
  unsetenv("SDL_FBDEV");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "screen.png"));
  EXPECT_EQ(session()["opens"][0]["path"], "/dev/fb-launcher-test");
}

TEST_F(Launcher, NoFramebufferMeansNoPicture) {
  const Outcome r = launch({"--out", out_dir(), "--", "/bin/sh", "-c", "exit 0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("no framebuffer was opened; no screen.png"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "screen.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "session.json"));
}

TEST_F(Launcher, BadProfileNamesTheFieldAndRunsNothing) {
  const fs::path profile = dir_ / "bad.json";
  std::ofstream(profile) << R"({"base": "console", "oss": {"rates": {"min": "fast"}}})";
  // The program would create this file, so its absence shows that nothing was started.
  const fs::path marker = dir_ / "ran";
  const Outcome r = launch({"--profile", profile.string(), "--out", out_dir(), "--", "/bin/sh", "-c",
                     "touch " + marker.string()});
  // This is the status the launcher gives when it refuses to start, here and for bad options and
  // scripts.
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("'oss.rates.min'"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(marker)) << "the program ran despite the bad profile";
}

// Every file sim/README.md's table of outputs names ("## What it leaves in
// DIR": | `a`, `b` | ...) is named in --help too, and the help shows no
// flag's value ("--no-cpu-model{false}").
TEST_F(Launcher, HelpNamesEveryOutputFileAndNoFlagValues) {
  const Outcome r = launch({"--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Finding the text at position 0 with rfind tests for a prefix without searching the rest.
  EXPECT_EQ(r.out.rfind("consolesim: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Usage: consolesim [OPTIONS]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("{false}"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("{true}"), std::string::npos) << r.out;

  std::istringstream readme(slurp(fs::path(CONSOLESIM_SOURCE_TREE) / "README.md"));
  std::vector<std::string> files;
  bool in_outputs = false;
  for (std::string line; std::getline(readme, line);) {
    // Every second-level heading switches collecting on or off, so tables in other sections are
    // ignored.
    if (line.rfind("## ", 0) == 0) in_outputs = line.find("What it leaves in DIR") != std::string::npos;
    if (!in_outputs || line.rfind("| `", 0) != 0) continue;
    // Cuts the row down to its first cell; searching from position 2 skips the row's opening bar.
    const std::string cell = line.substr(0, line.find(" |", 2));
    // Moves from one opening backquote to the next by stepping over the closing one. For the cell
    // "| `a`, `b`" it stops at positions 2 and 7 and collects a and b.
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
      files.push_back(cell.substr(at + 1, cell.find('`', at + 1) - at - 1));
    }
  }
  // Without this, a renamed heading would leave the list empty and the loop below would pass
  // having checked nothing.
  ASSERT_GE(files.size(), 10u) << "sim/README.md's table of outputs was not found";
  for (const std::string& f : files) EXPECT_NE(r.out.find(f), std::string::npos) << "--help leaves out " << f;
}

// The project's git description, as the SDK's archive names it (taken when
// the build was configured, so a commit since may be newer): a description
// git itself reads back as a commit of this tree. "unknown" only outside a
// git checkout.
TEST_F(Launcher, VersionIsTheProjectsGitDescription) {
  const Outcome r = launch({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Reports only whether git ran and exited with 0; its output is not used.
  auto git = [](std::vector<std::string> args) {
    consolesim::ChildOptions o;
    o.argv = {"git", "-C", CONSOLESIM_SOURCE_TREE};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.capture = true;
    o.timeout = std::chrono::seconds(60);
    const consolesim::ChildResult c = consolesim::run_child(o);
    return c.exited && c.exit_status == 0;
  };
  if (!git({"rev-parse", "--git-dir"})) {
    EXPECT_EQ(r.out, "consolesim unknown\n");
    return;
  }
  ASSERT_EQ(r.out.rfind("consolesim ", 0), 0u) << r.out;
  // The prefix "consolesim " is 11 characters long, and the check above makes sure it is there
  // before it is cut off.
  std::string version = r.out.substr(11, r.out.find('\n') - 11);
  // The suffix marks uncommitted changes and is not part of a name git can resolve, so its six
  // characters are dropped.
  if (version.ends_with("-dirty")) version.resize(version.size() - 6);
  // The ending asks git for a commit, so a tag is followed to the commit it points at.
  EXPECT_TRUE(git({"rev-parse", "--verify", "--quiet", version + "^{commit}"}))
      << "--version says " << r.out << "which git does not know as a commit";
}

// A word consolesim does not know is named by itself, with where to look,
// and nothing runs; after -- every word is the program's.
TEST_F(Launcher, UnknownOptionIsNamedAndRunsNothing) {
  const fs::path marker = dir_ / "ran";
  // The second case shows that the message names the option without its value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--bogus", "unknown option --bogus"}, {"--bogus=3", "unknown option --bogus"}, {"-x", "unknown option -x"}};
  for (const auto& [word, said] : cases) {
    const Outcome r = launch({word, "--out", out_dir(), "--", "/bin/sh", "-c", "touch " + marker.string()});
    EXPECT_EQ(r.status, 125) << word;
    EXPECT_NE(r.err.find("consolesim: " + said + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("consolesim --help"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not expected"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(marker)) << word << ": the program ran";
  }
  // After the command string, sh takes the next word as $0 and --bogus as $1, so the option
  // reaches the program and the launcher raises no objection.
  const Outcome r = launch({"--out", out_dir(), "--", "/bin/sh", "-c", "exit 3", "sh", "--bogus"});
  EXPECT_EQ(r.status, 3) << r.err;
}

TEST_F(Launcher, BadScriptIsRefusedWithItsLine) {
  const fs::path script = dir_ / "buttons.txt";
  std::ofstream(script) << "0 0x1\n100 lots\n";
  const Outcome r = launch({"--buttons", script.string(), "--out", out_dir(), "--", "/bin/true"});
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("buttons.txt:2"), std::string::npos) << r.err;
}

// A mode for the terminal helper, the key script to play, and what session.json should say about
// the terminal afterwards.
struct TerminalCase {
  const char* name;
  const char* mode;
  const char* keys;
  bool restored;
  bool echoed;
  int unread;
};

class LauncherTerminal : public Launcher, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(LauncherTerminal, ReportsWhatTheProgramLeftOnTheTerminal) {
  const TerminalCase& c = GetParam();
  std::vector<std::string> args{"--out", out_dir()};
  // A row with an empty key script would run without the --keys option altogether.
  if (*c.keys) {
    std::ofstream(dir_ / "keys.txt") << c.keys;
    args.insert(args.end(), {"--keys", (dir_ / "keys.txt").string()});
  }
  // The separator goes last, after the optional --keys, because every word behind it belongs to
  // the helper.
  args.insert(args.end(), {"--", CONSOLESIM_TTY_HELPER, c.mode});
  const Outcome r = launch(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const json t = session()["terminal"];
  EXPECT_EQ(t["restored"], c.restored) << t.dump();
  EXPECT_EQ(t["echoed"], c.echoed) << t.dump();
  EXPECT_EQ(t["unread_input_bytes"], c.unread) << t.dump();
}

// The unread counts are bytes: ab leaves 2 when nothing reads it. In the last row the script's
// quoted \n stands for a newline, which makes 3.
const TerminalCase kTerminalCases[] = {
    // Raw while keys arrive, then restored with unread input discarded.
    {"RestoredAndFlushed", "restore", "wait raw\n0 ab\n", true, false, 0},
    // Raw and never restored: the keys wait unread, unechoed.
    {"LeftRaw", "leave-raw", "wait raw\n0 ab\n", false, false, 2},
    // Never made raw: the terminal echoes the keys (and the line waits).
    {"CookedEchoes", "idle", "0 \"ab\\n\"\n", true, true, 3},
};
INSTANTIATE_TEST_SUITE_P(Modes, LauncherTerminal, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launcher, IdlePumpMakesOneSelectAndNoRead) {
  const Outcome r = launch({"--out", out_dir(), "--", CONSOLESIM_TTY_HELPER, "pump"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json tty = session()["devices"]["tty"];
  EXPECT_EQ(tty["opens"], 1);
  EXPECT_EQ(tty["selects"], 1);
  // With no keys waiting, select finds nothing to read, so the program must not go on to a read.
  EXPECT_EQ(tty["reads"], 0);
}

TEST_F(Launcher, NoTtyLeavesTheProgramWithoutATerminal) {
  // The flag and the profile must have the same effect. Both runs use one output directory, and
  // the second overwrites session.json before it is read again.
  for (const std::vector<std::string>& how : {std::vector<std::string>{"--no-tty"},
                                              std::vector<std::string>{"--profile", "no-tty"}}) {
    std::vector<std::string> args = how;
    args.insert(args.end(), {"--out", out_dir(), "--", CONSOLESIM_TTY_HELPER, "open"});
    const Outcome r = launch(args);
    // The helper's own status for finding no terminal, passed through by the launcher and
    // different from its 125.
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.out, "no terminal\n");
    // The report holds null here, not an object with default values.
    EXPECT_TRUE(session()["terminal"].is_null());
  }
}

}  // namespace
