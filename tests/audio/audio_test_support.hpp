// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Small helpers shared by the audio driver's tests.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "SDL.h"

namespace audiotest {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name)
    {
        if (const char *old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::optional<std::string> old_;
};

inline void SDLCALL quiet_callback(void *, Uint8 *, int) {}

// The console's usual request: 22050 Hz, signed 16-bit little-endian stereo,
// 1024-sample buffers (4096 bytes).
inline SDL_AudioSpec console_spec(SDL_AudioSpec spec = {})
{
    spec.freq = 22050;
    spec.format = AUDIO_S16LSB;
    spec.channels = 2;
    spec.samples = 1024;
    spec.callback = quiet_callback;
    return spec;
}

} // namespace audiotest
