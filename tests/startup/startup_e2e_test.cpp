// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The real startup-test binary, run as a child process on SDL's own dummy
// video driver (chosen through SDL's environment): lines, exit status, hold
// time, signals, arguments and SDL_DEBUG.
#include <gtest/gtest.h>

#include <csignal>

#include "process.hpp"

using namespace std::chrono_literals;
using testsupport::RunOptions;
using testsupport::run;

namespace {

RunOptions startup(std::map<std::string, std::optional<std::string>> env = {})
{
    RunOptions o;
    o.argv = testsupport::target_command("startup/startup-test");
    o.env = std::move(env);
    // Keep the host's devices out of these runs: no framebuffer, no sound.
    o.env.try_emplace("SDL_FBDEV", "/nonexistent/fb");
    o.env.try_emplace("SDL_PATH_DSP", "/nonexistent/dsp");
    o.env.try_emplace("SDL_DEBUG", std::nullopt);
    return o;
}

TEST(StartupOnDummyVideo, RunsTheWholeSequenceAndHoldsOneSecond)
{
    const auto r = run(startup({{"SDL_VIDEODRIVER", "dummy"}}));
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const auto lines = r.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "PROGRAM STARTED");
    EXPECT_EQ(lines.back(), "SDL_JOYSTICK_FAILED") << r.out;
    EXPECT_GE(r.elapsed, 1000ms);
}

TEST(StartupOnDummyVideo, UnknownVideoDriverFailsToStart)
{
    const auto r = run(startup({{"SDL_VIDEODRIVER", "nosuchdriver"}}));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "PROGRAM STARTED\nSDL_INIT_FAILED\n");
}

TEST(StartupOnDummyVideo, ArgumentsChangeNothing)
{
    auto o = startup({{"SDL_VIDEODRIVER", "dummy"}});
    const auto plain = run(o);
    o.argv.insert(o.argv.end(), {"--help", "-x", "320", "240", ""});
    const auto with_args = run(o);
    EXPECT_EQ(with_args.exit_status, plain.exit_status);
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_GE(with_args.elapsed, 1000ms);
}

class StartupSignal : public ::testing::TestWithParam<int> {};

TEST_P(StartupSignal, DuringTheHoldChangesNothing)
{
    auto o = startup({{"SDL_VIDEODRIVER", "dummy"}});
    // The pad driver's line comes after SDL's video start, which made the
    // two signals quit events; a terminal as standard output has the line
    // written out at once.
    o.stdout_terminal = true;
    int sent = 0;
    o.on_line = [&sent](const std::string &line, int pid) {
        if (line == "SDL_SYS_JoystickInit") {
            kill(pid, GetParam());
            kill(pid, GetParam());
            sent += 2;
        }
    };
    const auto r = run(o);
    EXPECT_EQ(sent, 2) << r.out;
    ASSERT_TRUE(r.exited) << "killed by signal " << r.term_signal;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_GE(r.elapsed, 1000ms);
    ASSERT_FALSE(r.out_lines().empty()) << r.err;
    EXPECT_EQ(r.out_lines().front(), "PROGRAM STARTED");
}

INSTANTIATE_TEST_SUITE_P(IntAndTerm, StartupSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

TEST(StartupSdlDebug, EachErrorBecomesOneLineOnStandardError)
{
    const auto quiet = run(startup({{"SDL_VIDEODRIVER", "nosuchdriver"}}));
    EXPECT_EQ(quiet.err.find("SDL_SetError:"), std::string::npos) << quiet.err;

    const auto loud = run(startup({{"SDL_VIDEODRIVER", "nosuchdriver"}, {"SDL_DEBUG", "1"}}));
    EXPECT_EQ(loud.exit_status, 1);
    EXPECT_NE(loud.err.find("SDL_SetError: No available video device\n"), std::string::npos)
        << loud.err;
    // Output is unchanged: the lines go to standard error only.
    EXPECT_EQ(loud.out, quiet.out);
}

} // namespace
