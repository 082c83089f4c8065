// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The simulated console's sound device with SDL's audio started on it: the
// fixture shared by the "dsp" driver's tests on the simulated console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "SDL.h"
#include "consolesim/testapi.hpp"

#include "audio_test_support.hpp"

namespace audiotest {

// A session of the simulated console and SDL's audio started on it, with
// none of the sound settings from the test's own environment.
class SimAudio : public ::testing::Test {
protected:
    void start(const std::string &profile)
    {
        if (profile.front() == '{') {
            sim = consolesim::Session::from_json(profile);
        } else {
            sim = std::make_unique<consolesim::Session>(profile);
        }
    }
    void start_sdl()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        char name[16] = {};
        ASSERT_NE(SDL_AudioDriverName(name, sizeof name), nullptr);
        ASSERT_STREQ(name, "dsp");
    }
    void TearDown() override
    {
        SDL_Quit();
        sim.reset();
    }
    // Every descriptor the driver opened on the device is closed again.
    void expect_device_released()
    {
        EXPECT_EQ(sim->oss().open_count, 0u);
        const auto c = sim->counters("dsp");
        EXPECT_EQ(c.opens, c.closes);
    }

    ScopedEnv path_dsp{"SDL_PATH_DSP", std::nullopt};
    ScopedEnv audiodev{"AUDIODEV", std::nullopt};
    ScopedEnv noselect{"SDL_DSP_NOSELECT", std::nullopt};
    ScopedEnv fragments{"SDL_DSP_FRAGMENTS", std::nullopt};
    ScopedEnv audiodriver{"SDL_AUDIODRIVER", std::nullopt};
    std::unique_ptr<consolesim::Session> sim;
};

// The console's request with another rate, format, channel count or buffer.
inline SDL_AudioSpec want(int freq, Uint16 format, Uint8 channels, Uint16 samples)
{
    SDL_AudioSpec s = console_spec();
    s.freq = freq;
    s.format = format;
    s.channels = channels;
    s.samples = samples;
    return s;
}

} // namespace audiotest
