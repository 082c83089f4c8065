// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The real programs under the simulated console's launcher: the start-up
// test with and without the button pad, and the pad-events example with a
// scripted run of button words.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;
using testsupport::RunOptions;
using testsupport::RunResult;

namespace {

// A fresh folder for one run's script and the launcher's outputs.
class Workdir {
public:
    Workdir()
    {
        std::string pattern = (fs::temp_directory_path() / "pad-e2e-XXXXXX").string();
        // mkdtemp replaces the six X's inside this buffer and creates the folder, so afterwards
        // pattern holds the real name.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // The script and the launcher's outputs go with the folder, so a test keeps its Workdir alive
    // until the run is over.
    ~Workdir() { fs::remove_all(path_); }

    std::string write(const std::string &name, const std::string &text) const
    {
        const fs::path p = path_ / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the whole text
        // is in the file before its path is handed to the launcher.
        std::ofstream(p) << text;
        return p.string();
    }
    std::string out() const { return (path_ / "out").string(); }

private:
    fs::path path_;
};

// Joins launcher and program into one command line. With sim_args {"--profile", "no-gpio"} and
// program {pad-events, "1"} it runs: consolesim --out DIR/out, the target options, --profile
// no-gpio, --, pad-events 1. What belongs to the launcher must stand before the "--", what belongs
// to the program after it.
RunResult under_sim(const Workdir &dir, std::vector<std::string> sim_args,
                    std::vector<std::string> program,
                    std::function<void(const std::string &, int)> on_line = {})
{
    RunOptions o;
    o.argv = {testsupport::build_path("sim/consolesim"), "--out", dir.out()};
    const auto target = testsupport::launcher_target_options();
    o.argv.insert(o.argv.end(), target.begin(), target.end());
    o.argv.insert(o.argv.end(), sim_args.begin(), sim_args.end());
    o.argv.push_back("--");
    o.argv.insert(o.argv.end(), program.begin(), program.end());
    // SDL picks its drivers and devices from such variables, so values inherited from a
    // developer's shell could change the run.
    o.env = {{"SDL_DEBUG", std::nullopt}, {"SDL_FBDEV", std::nullopt}, {"SDL_PATH_DSP", std::nullopt},
             {"SDL_AUDIODRIVER", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
    o.timeout = std::chrono::seconds(60);
    o.on_line = std::move(on_line);
    return run(o);
}

// Counts whole lines that are equal to the text; a line that merely contains it does not count.
long count(const std::vector<std::string> &lines, const std::string &line)
{
    return std::count(lines.begin(), lines.end(), line);
}

TEST(StartupWithPad, OpensThePadWithoutAFailureLine)
{
    Workdir dir;
    const auto r = under_sim(dir, {}, {testsupport::target_path("startup/startup-test")});
    // Asserted before the status is looked at, because a run ended by a signal has no exit status
    // to compare.
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const auto lines = r.out_lines();
    EXPECT_EQ(count(lines, "SDL_SYS_JoystickInit"), 1) << r.out;
    EXPECT_EQ(count(lines, "GPIO OPEN FAIL"), 0) << r.out;
    EXPECT_EQ(count(lines, "SDL_JOYSTICK_FAILED"), 0) << r.out;
}

TEST(StartupWithoutPad, SaysSoAndStillSucceeds)
{
    Workdir dir;
    const auto r = under_sim(dir, {"--profile", "no-gpio"},
                             {testsupport::target_path("startup/startup-test")});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const auto lines = r.out_lines();
    EXPECT_EQ(count(lines, "SDL_SYS_JoystickInit"), 1) << r.out;
    const auto fail = std::find(lines.begin(), lines.end(), "GPIO OPEN FAIL");
    // Both asserts guard the dereference below: fail + 1 is valid only if the line was found, and
    // readable only if another line follows it.
    ASSERT_NE(fail, lines.end()) << r.out;
    ASSERT_NE(fail + 1, lines.end()) << r.out;
    EXPECT_EQ(*(fail + 1), "SDL_JOYSTICK_FAILED") << r.out;
    EXPECT_EQ(count(lines, "GPIO OPEN FAIL"), 1) << r.out;
}

TEST(PadEventsExample, PrintsTheButtonEventsOfAScriptedRun)
{
    Workdir dir;
    // Each word is held until the program has read it: the run takes as long
    // as the machine needs, and no press or release is missed.
    const auto script = dir.write("buttons.txt",
                                  "0     0x0\n"
                                  "wait  raw    # the video mode is set; the pad opens next\n"
                                  "wait  read   # the pad is open and polled\n"
                                  "0     0x5\n"
                                  "wait  read\n"
                                  "0     0x4\n"
                                  "wait  read\n"
                                  "0     0x40004\n"
                                  "wait  read\n"
                                  "0     0x0\n");
    // Stopped by an interrupt (SDL makes it a quit event) once the last
    // release is printed.
    const auto r = under_sim(dir, {"--buttons", script},
                             {testsupport::target_path("examples/pad-events/pad-events")},
                             [](const std::string &line, int launcher) {
                                 // Buttons are reported in ascending order, so for the final word
                                 // 0x0 button 2 goes up before 18 and this line is the last of the
                                 // six. The match is on the exact text: if the example words it
                                 // differently, no signal is sent and the run lasts until the
                                 // timeout.
                                 if (line == "button 18 up (stick-click)") {
                                     kill(launcher, SIGINT);
                                 }
                             });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    auto lines = r.out_lines();
    // rfind with position 0 can match at the start alone, so this keeps lines that begin with
    // "button " and drops the driver's own output.
    std::erase_if(lines, [](const std::string &l) { return l.rfind("button ", 0) != 0; });
    // 0x5 presses buttons 0 and 2, 0x4 releases 0, 0x40004 adds bit 18 while 2 stays held, and 0x0
    // releases 2 and 18.
    EXPECT_EQ(lines, (std::vector<std::string>{"button 0 down (up)", "button 2 down (left)", "button 0 up (up)",
                                               "button 18 down (stick-click)", "button 2 up (left)", "button 18 up (stick-click)"}))
        << r.out;
}

// The doubled backslash puts the characters \x03 into the script file, not the byte itself; 3 is
// the code a terminal sends for Ctrl+C.
TEST(PadEventsExample, StopsOnCtrlCFromTheConsole)
{
    Workdir dir;
    // Typed once the program has set its video mode (its terminal is raw).
    const auto keys = dir.write("keys.txt", "wait raw\n0 \"\\x03\"\n");
    const auto r = under_sim(dir, {"--keys", keys},
                             {testsupport::target_path("examples/pad-events/pad-events")});
    ASSERT_TRUE(r.exited) << "killed by signal " << r.term_signal << "\n" << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

TEST(PadEventsExample, SaysWhyThePadDidNotOpen)
{
    Workdir dir;
    const auto r = under_sim(dir, {"--profile", "no-gpio"},
                             {testsupport::target_path("examples/pad-events/pad-events"), "1"});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    // Compared whole, so the start's line must come first and nothing else may reach standard
    // output.
    EXPECT_EQ(r.out, "SDL_SYS_JoystickInit\nGPIO OPEN FAIL\n");
    EXPECT_NE(r.err.find("did not open (Couldn't open /dev/GPIO: No such file or directory)"),
              std::string::npos) << r.err;
}

// Runs the example without the launcher. The empty standard output shows that the argument is
// refused before the joystick start writes its line, and status 2 tells this apart from the 1
// given when the pad does not open.
TEST(PadEventsExample, RefusesABadRunTime)
{
    RunOptions o;
    o.argv = testsupport::target_command("examples/pad-events/pad-events");
    o.argv.push_back("soon");
    const auto r = run(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("'soon' is not a number of seconds"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace
