// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A conversion SDL_AudioCVT cannot hold is refused before it is built.
// SDL's own builder, compiled as SDL_core_BuildAudioCVT, puts one filter a
// step into the ten places of SDL_AudioCVT.filters without counting them:
// rates far apart (a WAV file that says 1 Hz: every doubling is a step)
// wrote past the array, and a rate or a channel count of 0 made a step
// that never ended.  Those come from files (SDL_LoadWAV_RW's spec, handed on
// by SDL_mixer and by games), so the steps are counted first, as SDL's
// builder takes them, and anything it can hold goes to it unchanged.

#include "SDL_audio.h"
#include "SDL_error.h"

extern "C" int SDL_core_BuildAudioCVT(SDL_AudioCVT *cvt, Uint16 src_format, Uint8 src_channels,
                                      int src_rate, Uint16 dst_format, Uint8 dst_channels, int dst_rate);

namespace {

// The last place holds the end of the list.
constexpr int most_steps = int(sizeof(SDL_AudioCVT::filters) / sizeof(SDL_AudioCVT::filters[0])) - 1;
static_assert(most_steps == 9);

// The filters SDL's builder adds for this conversion, counted until they
// are more than the structure holds (a step that never ends stops there).
int conversion_steps(Uint16 src_format, Uint8 src_channels, int src_rate, Uint16 dst_format,
                     Uint8 dst_channels, int dst_rate)
{
    int steps = 0;
    if ((src_format & 0x1000) != (dst_format & 0x1000) && (src_format & 0xFF) == 16 &&
        (dst_format & 0xFF) == 16) {
        ++steps;  // byte order
    }
    if ((src_format & 0x8000) != (dst_format & 0x8000)) {
        ++steps;  // sign
    }
    if ((src_format & 0xFF) != (dst_format & 0xFF)) {
        const Uint16 to = dst_format & 0x10FF;
        steps += to == AUDIO_U8 || to == AUDIO_U16LSB || to == AUDIO_U16MSB;  // 8 <-> 16 bits
    }
    Uint8 channels = src_channels;
    if (channels != dst_channels) {
        if (channels == 1 && dst_channels > 1) {
            ++steps;
            channels = 2;
        }
        if (channels == 2 && dst_channels == 6) {
            ++steps;
            channels = 6;
        }
        if (channels == 2 && dst_channels == 4) {
            ++steps;
            channels = 4;
        }
        while (channels * 2 <= dst_channels) {
            if (++steps > most_steps) {
                return steps;
            }
            channels = Uint8(channels * 2);
        }
        if (channels == 6 && dst_channels <= 2) {
            ++steps;
            channels = 2;
        }
        if (channels == 6 && dst_channels == 4) {
            ++steps;
            channels = 4;
        }
        while (channels % 2 == 0 && channels / 2 >= dst_channels) {
            if (++steps > most_steps) {
                return steps;
            }
            channels /= 2;
        }
    }
    const bool rate_filter = channels == 1 || channels == 2 || channels == 4 || channels == 6;
    if (src_rate / 100 != dst_rate / 100 && rate_filter) {
        const Uint32 hi = Uint32(src_rate > dst_rate ? src_rate : dst_rate);
        Uint32 lo = Uint32(src_rate > dst_rate ? dst_rate : src_rate);
        while (lo * 2 / 100 <= hi / 100) {
            if (++steps > most_steps) {
                return steps;
            }
            lo *= 2;
        }
    }
    return steps;
}

}  // namespace

extern "C" int SDL_BuildAudioCVT(SDL_AudioCVT *cvt, Uint16 src_format, Uint8 src_channels, int src_rate,
                                 Uint16 dst_format, Uint8 dst_channels, int dst_rate)
{
    const bool fits = conversion_steps(src_format, src_channels, src_rate, dst_format, dst_channels, dst_rate) <=
                      most_steps;
    const int built = fits ? SDL_core_BuildAudioCVT(cvt, src_format, src_channels, src_rate, dst_format,
                                                    dst_channels, dst_rate)
                           : -1;
    if (built < 0) {
        // An empty conversion, and an error (SDL's builder refuses a rate
        // change of channels other than 1, 2, 4 and 6 without one, half
        // built).
        cvt->needed = 0;
        cvt->filter_index = 0;
        cvt->filters[0] = nullptr;
        cvt->len_mult = 1;
        cvt->len_ratio = 1.0;
        SDL_SetError("Audio conversion from %d Hz, %d channels to %d Hz, %d channels is beyond SDL", src_rate,
                     int(src_channels), dst_rate, int(dst_channels));
    }
    return built;
}
