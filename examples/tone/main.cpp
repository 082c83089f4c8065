// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// tone: plays a sine tone through SDL's audio output and waits until the
// sound device has played it out.
//
//   tone [FREQUENCY_HZ [DURATION_MS]]     (defaults: 440 Hz, 1000 ms)
//
// The tone is 16-bit stereo at 22050 Hz with 1024-sample buffers, faded in
// and out over 5 ms so that it starts and stops without a click.  SDL
// converts it when the device takes another format.  Exit status: 0 played,
// 1 audio did not open or stopped before the tone was out, 2 bad arguments.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "SDL.h"

namespace {

constexpr int rate = 22050;
constexpr int channels = 2;
constexpr Uint16 buffer_samples = 1024;
constexpr double amplitude = 0.3 * 32767.0;
constexpr int fade_frames = rate * 5 / 1000;
// The driver asks the sound device for 16 fragments of one buffer each, but
// a device may queue more than it was asked for (a kernel's OSS emulation
// keeps about a second whatever the request): closing drops what is still
// queued, so the tone is followed by this much silence first.
constexpr Uint32 play_out_ms = 2000;

struct Tone {
    double step;  // phase advance per frame, in turns
    double phase;
    int frames_total;
    int frames_done;
};

Tone tone;

void SDLCALL fill(void *userdata, Uint8 *stream, int len)
{
    auto *t = static_cast<Tone *>(userdata);
    auto *out = reinterpret_cast<Sint16 *>(stream);
    const int frames = len / static_cast<int>(sizeof(Sint16) * channels);
    for (int i = 0; i < frames && t->frames_done < t->frames_total; ++i) {
        const int from_end = t->frames_total - t->frames_done;
        double gain = 1.0;
        if (t->frames_done < fade_frames) {
            gain = static_cast<double>(t->frames_done) / fade_frames;
        } else if (from_end < fade_frames) {
            gain = static_cast<double>(from_end) / fade_frames;
        }
        const auto sample = static_cast<Sint16>(std::lround(
            amplitude * gain * std::sin(2.0 * M_PI * t->phase)));
        for (int c = 0; c < channels; ++c) {
            out[i * channels + c] = sample;
        }
        t->phase += t->step;
        t->phase -= std::floor(t->phase);
        ++t->frames_done;
    }
}

// A whole number within [low, high], or -1.
long parse(const char *text, long low, long high)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        return -1;
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    long hz = 440;
    long ms = 1000;
    if (argc > 3 || (argc > 1 && (hz = parse(argv[1], 20, rate / 2)) < 0) ||
        (argc > 2 && (ms = parse(argv[2], 1, 60000)) < 0)) {
        std::fprintf(stderr, "usage: tone [FREQUENCY_HZ [DURATION_MS]]\n"
                             "  FREQUENCY_HZ from 20 to %d, DURATION_MS from 1 to 60000\n",
                     rate / 2);
        return 2;
    }

    if (SDL_Init(SDL_INIT_AUDIO) < 0) {
        std::fprintf(stderr, "tone: SDL could not start its audio: %s\n", SDL_GetError());
        return 1;
    }

    tone = Tone{static_cast<double>(hz) / rate, 0.0, static_cast<int>(rate * ms / 1000), 0};
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = channels;
    want.samples = buffer_samples;
    want.callback = fill;
    want.userdata = &tone;
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        std::fprintf(stderr, "tone: Couldn't open audio: %s\n"
                             "  (is the sound device there? SDL_PATH_DSP names another one)\n",
                     SDL_GetError());
        SDL_Quit();
        return 1;
    }
    char driver[32] = "?";
    SDL_AudioDriverName(driver, sizeof driver);
    std::printf("tone: %ld Hz for %ld ms through the \"%s\" audio driver\n", hz, ms, driver);

    SDL_PauseAudio(0);
    for (;;) {
        SDL_LockAudio();
        const bool done = tone.frames_done >= tone.frames_total;
        SDL_UnlockAudio();
        if (done || SDL_GetAudioStatus() != SDL_AUDIO_PLAYING) {
            break;
        }
        SDL_Delay(10);
    }
    // Closing drops what the device still holds: let it play that out first.
    if (SDL_GetAudioStatus() == SDL_AUDIO_PLAYING) {
        SDL_Delay(play_out_ms);
    }
    const bool played = SDL_GetAudioStatus() == SDL_AUDIO_PLAYING;
    SDL_CloseAudio();
    SDL_Quit();
    if (!played) {
        std::fprintf(stderr, "tone: the audio output stopped before the tone was played\n");
        return 1;
    }
    return 0;
}
