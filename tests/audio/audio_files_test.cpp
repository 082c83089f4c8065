// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// SDL's audio functions on what files hand them.  SDL_BuildAudioCVT: what
// SDL_AudioCVT holds is built exactly as SDL's own builder builds it; what
// it cannot hold (rates far apart, a rate or a channel count of 0, which ran
// past the filter list or never ended) is refused with an error and an empty
// conversion.  SDL_LoadWAV_RW: a format chunk too short for the format is
// refused (it was read past its end: the sanitizer build shows it), others
// load as before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SDL.h"

extern "C" int SDL_core_BuildAudioCVT(SDL_AudioCVT *cvt, Uint16 src_format, Uint8 src_channels,
                                      int src_rate, Uint16 dst_format, Uint8 dst_channels, int dst_rate);

namespace {

struct Conversion {
    const char *name;
    Uint16 src_format;
    Uint8 src_channels;
    int src_rate;
    Uint16 dst_format;
    Uint8 dst_channels;
    int dst_rate;
};

// A cleared structure with a guard after it: a builder that runs past the
// ten filters reaches the guard.
struct Guarded {
    SDL_AudioCVT cvt;
    unsigned char guard[256];
};

void expect_as_sdl_builds(const Conversion &c)
{
    Guarded ours{}, sdls{};
    std::memset(ours.guard, 0xA5, sizeof ours.guard);
    const int got = SDL_BuildAudioCVT(&ours.cvt, c.src_format, c.src_channels, c.src_rate, c.dst_format,
                                      c.dst_channels, c.dst_rate);
    const int want = SDL_core_BuildAudioCVT(&sdls.cvt, c.src_format, c.src_channels, c.src_rate,
                                            c.dst_format, c.dst_channels, c.dst_rate);
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(ours.cvt.needed, sdls.cvt.needed) << c.name;
    EXPECT_EQ(ours.cvt.filter_index, sdls.cvt.filter_index) << c.name;
    EXPECT_EQ(ours.cvt.len_mult, sdls.cvt.len_mult) << c.name;
    EXPECT_EQ(ours.cvt.len_ratio, sdls.cvt.len_ratio) << c.name;
    for (int i = 0; i <= ours.cvt.filter_index && i < 10; ++i) {
        EXPECT_EQ(ours.cvt.filters[i], sdls.cvt.filters[i]) << c.name << ", filter " << i;
    }
    for (unsigned char b : ours.guard) {
        ASSERT_EQ(b, 0xA5) << c.name << ": written past the structure";
    }
}

TEST(AudioCvt, WhatFitsIsBuiltAsSdlBuildsIt)
{
    const Conversion conversions[] = {
        {"nothing to do", AUDIO_S16SYS, 2, 22050, AUDIO_S16SYS, 2, 22050},
        {"8-bit mono 11025 Hz to 16-bit stereo 22050 Hz", AUDIO_U8, 1, 11025, AUDIO_S16SYS, 2, 22050},
        {"16-bit stereo 44100 Hz to 22050 Hz", AUDIO_S16SYS, 2, 44100, AUDIO_S16SYS, 2, 22050},
        {"byte order and 48000 Hz", AUDIO_S16MSB, 2, 48000, AUDIO_S16LSB, 2, 22050},
        {"six channels to stereo", AUDIO_S16SYS, 6, 22050, AUDIO_S16SYS, 2, 22050},
        {"stereo to six channels", AUDIO_S16SYS, 2, 22050, AUDIO_S16SYS, 6, 44100},
        {"8 kHz speech", AUDIO_U8, 1, 8000, AUDIO_S16SYS, 2, 44100},
        {"nine steps, the most it holds: 600 Hz", AUDIO_U8, 1, 600, AUDIO_S16SYS, 2, 44100},
        {"1 Hz apart in the same hundred", AUDIO_S16SYS, 2, 22000, AUDIO_S16SYS, 2, 22099},
        {"a negative rate (no step)", AUDIO_S16SYS, 2, -8000, AUDIO_S16SYS, 2, 22050},
        {"128 channels to 255", AUDIO_S16SYS, 128, 22050, AUDIO_S16SYS, 255, 22050},
        {"stereo to none", AUDIO_S16SYS, 2, 22050, AUDIO_S16SYS, 0, 22050},
    };
    for (const Conversion &c : conversions) {
        expect_as_sdl_builds(c);
    }
}

TEST(AudioCvt, WhatItCannotHoldIsRefused)
{
    const Conversion conversions[] = {
        {"ten steps: 300 Hz", AUDIO_U8, 1, 300, AUDIO_S16SYS, 2, 44100},
        {"1 Hz", AUDIO_S16SYS, 2, 1, AUDIO_S16SYS, 2, 22050},
        {"0 Hz (its doubling never ended)", AUDIO_U8, 1, 0, AUDIO_S16SYS, 2, 22050},
        {"the largest rate", AUDIO_S16SYS, 2, 2147483647, AUDIO_S16SYS, 2, 22050},
        {"no channels (their doubling never ended)", AUDIO_S16SYS, 0, 22050, AUDIO_S16SYS, 2, 22050},
        {"a rate change of 37 channels (SDL refused it without an error)", AUDIO_S16SYS, 74, 0, AUDIO_S16SYS, 2,
         22050},
    };
    for (const Conversion &c : conversions) {
        Guarded g{};
        std::memset(g.guard, 0xA5, sizeof g.guard);
        SDL_ClearError();
        EXPECT_EQ(SDL_BuildAudioCVT(&g.cvt, c.src_format, c.src_channels, c.src_rate, c.dst_format,
                                    c.dst_channels, c.dst_rate),
                  -1)
            << c.name;
        EXPECT_STRNE(SDL_GetError(), "") << c.name;
        EXPECT_EQ(g.cvt.needed, 0) << c.name;
        EXPECT_EQ(g.cvt.filter_index, 0) << c.name;
        EXPECT_EQ(g.cvt.filters[0], nullptr) << c.name;
        for (unsigned char b : g.guard) {
            ASSERT_EQ(b, 0xA5) << c.name << ": written past the structure";
        }
    }
}

// A PCM WAV: RIFF header, a format chunk of FORMAT_BYTES (16 in full, 14
// without the bits per sample), four bytes of 8-bit mono sound.
std::string wav(Uint32 format_bytes)
{
    auto le32 = [](Uint32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string format = std::string("\x01\x00\x01\x00", 4) + le32(22050) + le32(22050) +
                               std::string("\x01\x00\x08\x00", 4);
    std::string chunks = "fmt " + le32(format_bytes) + format.substr(0, format_bytes) + "data" + le32(4) + "\x80\x90\x70\x80";
    return "RIFF" + le32(Uint32(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WavFile, AFormatChunkTooShortIsRefused)
{
    const std::string file = wav(14);
    SDL_AudioSpec spec{};
    Uint8 *samples = nullptr;
    Uint32 bytes = 0;
    SDL_ClearError();
    EXPECT_EQ(SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1, &spec, &samples, &bytes), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
}

TEST(WavFile, AWholeOneLoadsAsBefore)
{
    const std::string file = wav(16);
    SDL_AudioSpec spec{};
    Uint8 *samples = nullptr;
    Uint32 bytes = 0;
    ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1, &spec, &samples, &bytes), nullptr)
        << SDL_GetError();
    EXPECT_EQ(spec.freq, 22050);
    EXPECT_EQ(spec.format, AUDIO_U8);
    EXPECT_EQ(spec.channels, 1);
    ASSERT_EQ(bytes, 4u);
    EXPECT_EQ(samples[1], 0x90);
    SDL_FreeWAV(samples);
}

}  // namespace
