// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A small world for the framebuffer driver's tests: a simulated console
// started in-process from a profile, and a child process that has a fresh
// pseudo-terminal as its controlling terminal (the driver opens "/dev/tty")
// in which SDL runs.  Failures inside the child are reported by gtest there
// and make the child's exit status non-zero.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "SDL.h"
#include "SDL_fbvideo.h"
#include "consolesim/testapi.hpp"

extern "C" {
#include "SDL_sysvideo.h"
}

namespace fbtest {

// The driver SDL runs (SDL's own pointer to it).
inline SDL_VideoDevice *driver()
{
    return current_video;
}

inline FB_PrivateData &driver_data()
{
    return *current_video->hidden;
}

// The surface the driver hands SDL: the framebuffer itself.
inline SDL_Surface *driver_screen()
{
    return current_video->screen;
}

// SDL's flags of the driver's screen surface, less SDL_NOFRAME, which SDL
// adds itself for a display without a window manager.
inline Uint32 driver_flags()
{
    return current_video->screen->flags & ~static_cast<Uint32>(SDL_NOFRAME);
}

// The events queued so far, taken without pumping.
inline std::vector<SDL_Event> drain_events()
{
    std::vector<SDL_Event> events;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1) {
        events.push_back(e);
    }
    return events;
}

// The process's terminal settings that matter for the raw mode.
inline bool same_settings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Bytes typed on the terminal and not read yet.
inline int pending_input(int tty_fd)
{
    int n = 0;
    ioctl(tty_fd, FIONREAD, &n);
    return n;
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        unsetenv("SDL_FBDEV");
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override { sim_.reset(); }

    void start(const std::string &profile = "console")
    {
        sim_.reset();
        sim_ = std::make_unique<consolesim::Session>(profile);
    }
    void start_json(const std::string &json)
    {
        sim_.reset();
        sim_ = consolesim::Session::from_json(json);
    }
    consolesim::Session &sim() { return *sim_; }

    // Runs `body` in a child whose controlling terminal is a fresh
    // pseudo-terminal, and SDL_Quit after it; the child's failures fail the
    // test.
    static void on_console(const std::function<void(consolesim::Pty &)> &body)
    {
        expect_clean_child(consolesim::run_in_child([&] {
            const int before = failed_parts();
            consolesim::Pty pty = consolesim::attach_pty();
            body(pty);
            SDL_Quit();
            expect_no_leaks();
            std::fflush(stdout);
            return failed_parts() == before ? 0 : 1;
        }));
    }
    // The same for a child without a controlling terminal.
    static void without_terminal(const std::function<void()> &body)
    {
        expect_clean_child(consolesim::run_in_child([&] {
            const int before = failed_parts();
            consolesim::detach_controlling_terminal();
            body();
            SDL_Quit();
            expect_no_leaks();
            std::fflush(stdout);
            return failed_parts() == before ? 0 : 1;
        }));
    }

  private:
    // The child ends without the exit handlers that check for leaks.
    static void expect_no_leaks()
    {
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked (see above)";
#endif
    }
    static int failed_parts()
    {
        const ::testing::TestResult *result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i) {
            failed += result->GetTestPartResult(i).failed() ? 1 : 0;
        }
        return failed;
    }
    static void expect_clean_child(int status)
    {
        EXPECT_EQ(status, 0) << "the child on the simulated console failed (see above)";
    }

  private:
    std::unique_ptr<consolesim::Session> sim_;
};

} // namespace fbtest
