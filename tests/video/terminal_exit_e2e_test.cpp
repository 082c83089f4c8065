// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A real program on the simulated console leaves by every way out there is
// (SDL_Quit, return from main, exit(), abort(), a fault, signals raised by
// itself or sent from outside, with and without a handler of its own): the
// terminal it was given must have the same settings afterwards, and the
// program must end the way it would have without the console keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Ending {
    const char *name;
    std::vector<std::string> args;  // the helper's arguments
    int status;                     // the launcher's: the exit status, or 128 + signal
    const char *line = nullptr;     // a line the helper must print, if any
};

struct ConsoleRun {
    testsupport::RunResult result;
    json session;
};

class TerminalAfterExit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("term-") + test->name();
        for (char &c : name) {
            c = c == '/' ? '-' : c;
        }
        out_ = fs::path(::testing::TempDir()) / name;
        fs::remove_all(out_);
    }
    void TearDown() override { fs::remove_all(out_); }

    ConsoleRun run(const std::vector<std::string> &args,
                   std::function<void(const std::string &, int)> on_line = {})
    {
        testsupport::RunOptions o;
        o.argv = {CONSOLESIM_LAUNCHER, "--out", out_.string()};
        const auto target = testsupport::launcher_target_options();
        o.argv.insert(o.argv.end(), target.begin(), target.end());
        o.argv.insert(o.argv.end(), {"--", testsupport::target_path(HELPER)});
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = {{"SDL_FBDEV", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
        o.on_line = std::move(on_line);
        ConsoleRun r{testsupport::run(o), {}};
        std::ifstream session(out_ / "session.json");
        EXPECT_TRUE(session.good()) << "no session.json; launcher said: " << r.result.err;
        if (session.good()) {
            r.session = json::parse(session);
        }
        return r;
    }

  private:
    fs::path out_;
};

void expect_terminal_as_before(const ConsoleRun &r)
{
    const json &t = r.session["terminal"];
    ASSERT_TRUE(t.is_object()) << r.session.dump();
    EXPECT_TRUE(t["restored"].get<bool>()) << t.dump() << "\n" << r.result.err;
    EXPECT_TRUE(t["changed"].empty()) << t.dump();
}

class TerminalAfterEnding : public TerminalAfterExit,
                            public ::testing::WithParamInterface<Ending> {};

TEST_P(TerminalAfterEnding, HasItsSettingsBack)
{
    const Ending &e = GetParam();
    const ConsoleRun r = run(e.args);
    ASSERT_TRUE(r.result.exited) << "the launcher died by " << r.result.term_signal;
    EXPECT_EQ(r.result.exit_status, e.status) << r.result.out << r.result.err;
    if (e.line != nullptr) {
        const auto lines = r.result.out_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), e.line), lines.end()) << r.result.out;
    }
    EXPECT_EQ(r.result.out.find("SURVIVED"), std::string::npos) << r.result.out;
    expect_terminal_as_before(r);
}

const Ending kEndings[] = {
    {"SdlQuit", {"quit"}, 0},
    // SDL_Quit puts every signal's action back as it was.
    {"SdlQuitTakesTheHandlersAway", {"quit-handlers"}, 0, "HANDLERS AS BEFORE"},
    {"ReturnFromMain", {"return"}, 3},
    {"Exit", {"exit"}, 4},
    // An exit hook of the program's, run after the library's, makes the
    // terminal raw again: it is given back all the same.
    {"ExitHookSetsAModeAgain", {"exit-remode"}, 0, "RAW AGAIN AT EXIT"},
    {"Abort", {"abort"}, 128 + SIGABRT},
    {"RaiseHup", {"raise", "HUP"}, 128 + SIGHUP},
    {"RaiseUsr1", {"raise", "USR1"}, 128 + SIGUSR1},
    {"RaiseUsr2", {"raise", "USR2"}, 128 + SIGUSR2},
    {"BrokenPipe", {"pipe"}, 128 + SIGPIPE},
    // SDL's parachute: SDL_Quit from the handler, then the signal again.
    {"RaiseQuit", {"raise", "QUIT"}, 128 + SIGQUIT},
    // The program's own handler runs; ours has the terminal raw again after
    // it, as the program left it.
    {"OwnHandlerReturns", {"chain", "USR1"}, 0, "HANDLED raw raw"},
    {"OwnHandlerForHangUp", {"chain", "HUP"}, 0, "HANDLED raw raw"},
    // The program's own handler ends the process with the signal.
    {"OwnHandlerDies", {"chain-die", "USR2"}, 128 + SIGUSR2},
    {"OwnAbortHandlerDies", {"chain-die", "ABRT"}, 128 + SIGABRT},
    // A forked child's exit leaves the parent's terminal raw.
    {"ForkedChildExits", {"fork"}, 0, "CHILD LEFT raw"},
};
INSTANTIATE_TEST_SUITE_P(Endings, TerminalAfterEnding, ::testing::ValuesIn(kEndings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TerminalAfterExit, AFaultEndsTheProgramAndGivesTheTerminalBack)
{
    const ConsoleRun r = run({"segv"});
    ASSERT_TRUE(r.result.exited);
    // SIGSEGV through SDL's parachute; under AddressSanitizer its report and
    // exit status 1.
    EXPECT_NE(r.result.exit_status, 0) << r.result.out << r.result.err;
    EXPECT_EQ(r.result.out.find("SURVIVED"), std::string::npos) << r.result.out;
    expect_terminal_as_before(r);
}

// Signals sent from outside once the program has its mode set and says so.
class TerminalAfterSignal : public TerminalAfterExit,
                            public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TerminalAfterSignal, HasItsSettingsBack)
{
    const auto [sig, status] = GetParam();
    int sent_to = 0;
    const ConsoleRun r = run({"wait"}, [&](const std::string &line, int) {
        if (line.rfind("READY ", 0) == 0 && sent_to == 0) {
            sent_to = std::stoi(line.substr(6));
            kill(sent_to, sig);
        }
    });
    ASSERT_NE(sent_to, 0) << "the program never said it was ready: " << r.result.out
                          << r.result.err;
    ASSERT_TRUE(r.result.exited);
    EXPECT_EQ(r.result.exit_status, status) << r.result.out << r.result.err;
    expect_terminal_as_before(r);
}

INSTANTIATE_TEST_SUITE_P(
    Sent, TerminalAfterSignal,
    ::testing::Values(std::pair{SIGHUP, 128 + SIGHUP}, std::pair{SIGUSR1, 128 + SIGUSR1},
                      std::pair{SIGUSR2, 128 + SIGUSR2}, std::pair{SIGPIPE, 128 + SIGPIPE},
                      // SDL's: a quit event, which the program answers with SDL_Quit.
                      std::pair{SIGINT, 0}, std::pair{SIGTERM, 0}),
    [](const auto &info) { return std::string(sigabbrev_np(info.param.first)); });

// A game that shows frames and then crashes, or is killed (it ignored the
// close's SIGTERM), keeps them: on the ARM build the console CPU model's
// frames are in session.json as after any other ending. The PC build
// reports no frames (it has no CPU model); there the program ends all the
// same.
class FramesAfterSignal : public TerminalAfterExit,
                          public ::testing::WithParamInterface<std::pair<const char *, int>> {};

TEST_P(FramesAfterSignal, AreKept)
{
    const auto [sig, number] = GetParam();
    const ConsoleRun r = run({"frames", sig});
    ASSERT_TRUE(r.result.exited) << "the launcher died by " << r.result.term_signal;
    EXPECT_EQ(r.result.exit_status, 128 + number) << r.result.out << r.result.err;
    const auto lines = r.result.out_lines();
    ASSERT_NE(std::find(lines.begin(), lines.end(), "FRAMES SHOWN"), lines.end()) << r.result.out << r.result.err;
    EXPECT_EQ(r.result.out.find("SURVIVED"), std::string::npos) << r.result.out;
    if (testsupport::launcher_target_options().empty()) {
        return;
    }
    if (!r.session.contains("cpu") &&
        r.result.err.find("no console CPU figures") != std::string::npos) {
        GTEST_SKIP() << "the console CPU model is not built: " << r.result.err;
    }
    const json &cpu = r.session["cpu"];
    ASSERT_TRUE(cpu.is_object()) << r.session.dump(2) << r.result.err;
    // 31 frames closed: the mode set's, then the 30 updates; the first
    // (the start-up) is not counted
    EXPECT_EQ(cpu["frames"], 30) << cpu.dump(2);
    EXPECT_TRUE(cpu["frame_ms"].is_object()) << cpu.dump(2);
    EXPECT_GT(cpu["instructions"].get<uint64_t>(), 0u) << cpu.dump(2);
    EXPECT_NE(cpu.value("note", "").find("a signal ended it"), std::string::npos) << cpu.dump(2);
    EXPECT_EQ(r.result.err.find("no frames shown"), std::string::npos) << r.result.err;
    EXPECT_NE(r.result.err.find("on the console's CPU (an estimate): 30 frames"), std::string::npos)
        << r.result.err;
}

// KILL: killed outright (as the close kills a program that ignored its
// signals); ABRT: a crash (a failed assertion), through the default action,
// after which qemu-user leaves without running the plugin's exit. (A fault
// would end in AddressSanitizer's report under the sanitizers.)
INSTANTIATE_TEST_SUITE_P(Ended, FramesAfterSignal,
                         ::testing::Values(std::pair{"KILL", SIGKILL}, std::pair{"ABRT", SIGABRT}),
                         [](const auto &info) { return std::string(info.param.first); });

} // namespace
