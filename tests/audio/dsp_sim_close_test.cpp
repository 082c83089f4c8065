// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A sound device that stops taking sound, and SDL's close: SDL_CloseAudio
// returns about one buffer's time after it is called and gives back every
// descriptor on the device, whatever the device does, with either pacing.
//
// Each case runs SDL in a forked child, so a close that never returns is
// reported as such instead of holding the test run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "SDL.h"
#include "consolesim/child.hpp"
#include "consolesim/testapi.hpp"

#include "sim_audio_fixture.hpp"

using audiotest::ScopedEnv;
using audiotest::SimAudio;
using consolesim::OssWriteFault;
using namespace std::chrono_literals;

namespace {

// The driver needs about one buffer (46 ms here) and a wait slice (100 ms);
// the bound leaves a loaded machine, the sanitizers and qemu-user ample room
// and still tells a close that sits out the device's 10-second time-out.
constexpr auto close_bound = 5s;
// A child that has not reported by then is taken to hang in the close.
constexpr auto hang_bound = 30s;
// Generous room for any of the waits on the device below.
constexpr auto event_bound = 20s;

enum class Stall {
    NeverWritable,  // the device stops draining: no room, select never ready
    RefusesWrites,  // every write fails with EAGAIN
};

struct StuckDevice {
    const char *name;
    bool noselect;
    Stall stall;
    bool from_open;  // stalled before the first write, else after some playing
};

void PrintTo(const StuckDevice &d, std::ostream *os) { *os << d.name; }

const StuckDevice stuck_devices[] = {
    {"SelectPacingDeviceStopsDraining", false, Stall::NeverWritable, false},
    {"TimerPacingDeviceStopsDraining", true, Stall::NeverWritable, false},
    {"SelectPacingDeviceNeverDrains", false, Stall::NeverWritable, true},
    {"TimerPacingDeviceNeverDrains", true, Stall::NeverWritable, true},
    {"SelectPacingDeviceRefusesEveryWrite", false, Stall::RefusesWrites, false},
    {"TimerPacingDeviceRefusesEveryWrite", true, Stall::RefusesWrites, false},
};

class SimStuckDevice : public SimAudio, public ::testing::WithParamInterface<StuckDevice> {
protected:
    void stall(Stall how)
    {
        if (how == Stall::NeverWritable) {
            sim->set_oss_never_writable(true);
        } else {
            sim->set_oss_faults({{1, OssWriteFault::Eagain, 0, true}});
        }
    }
    // Waits until the device has seen `n` writes in all; false when they
    // never came.
    bool wait_for_writes(uint32_t n) const
    {
        const auto deadline = std::chrono::steady_clock::now() + event_bound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (sim->counters("dsp").writes >= n) {
                return true;
            }
            SDL_Delay(5);
        }
        return false;
    }

    // In the child: SDL plays until the device is stuck with the audio
    // thread in it, then closes.  Answers the close's time in milliseconds,
    // or a negative step number when it did not get that far.
    long play_until_stuck_then_close(const StuckDevice &d)
    {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            return -1;
        }
        if (d.from_open) {
            stall(d.stall);
        }
        auto spec = audiotest::console_spec();
        if (SDL_OpenAudio(&spec, nullptr) != 0) {
            return -2;
        }
        SDL_PauseAudio(0);
        if (!d.from_open) {
            if (!wait_for_writes(3)) {
                return -3;
            }
            stall(d.stall);
        }
        // The audio thread meets the stalled device: with select pacing its
        // next wait does, whatever it is doing now; with timer pacing, a
        // write begun after the stall.
        if (d.noselect && !wait_for_writes(sim->counters("dsp").writes + 1)) {
            return -4;
        }
        const auto start = std::chrono::steady_clock::now();
        SDL_CloseAudio();
        const auto took = std::chrono::steady_clock::now() - start;
        SDL_Quit();
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    }
};

TEST_P(SimStuckDevice, CloseReturnsSoonAndReleasesTheDevice)
{
    const auto &d = GetParam();
    ScopedEnv pacing("SDL_DSP_NOSELECT", d.noselect ? std::optional<std::string>("1") : std::nullopt);
    start("console");

    // The child reports the close's time on its standard output.
    consolesim::ChildOptions child;
    child.body = [&] {
        std::printf("CLOSE %ld\n", play_until_stuck_then_close(d));
        return 0;
    };
    child.capture = true;
    child.timeout = hang_bound;
    const consolesim::ChildResult ran = consolesim::run_child(child);
    const size_t line = ran.out.find("CLOSE ");
    const bool reported = !ran.timed_out && line != std::string::npos;
    const long result = reported ? std::stol(ran.out.substr(line + 6)) : 0;
    if (!ran.err.empty()) {
        std::fputs(ran.err.c_str(), stderr);
    }

    ASSERT_TRUE(reported) << "SDL_CloseAudio did not return within " << hang_bound.count() << " s";
    ASSERT_GE(result, 0) << "the child stopped at step " << -result << " (see play_until_stuck_then_close)";
    std::printf("[ close took %ld ms ]\n", result);
    EXPECT_LT(result, std::chrono::milliseconds(close_bound).count());
    EXPECT_EQ(ran.status(), 0) << ran.out;
    // Released by the driver: the child's exit closes nothing the device sees.
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimStuckDevice, ::testing::ValuesIn(stuck_devices),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
