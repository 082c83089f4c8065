// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's SDL brought up and shut down over and over on the simulated
// console, as a program that restarts its game would: what the process holds
// (descriptors, memory mappings, resident memory, threads) after the first
// cycle and after the last, side by side.  The target is no growth.
//
// One cycle: SDL_Init (video, audio, joystick); a software, a hardware and a
// double-buffered 320x240x16 screen, each filled and flipped; the pad opened
// and polled; audio opened and played for PLAYBACK_MS; SDL_Quit.
//
//   lifecycle_soak [CYCLES [PLAYBACK_MS [PROFILE]]]   (defaults: 10000 cycles, 3000 ms, console)
//
// Growth counts from the end of a warm-up (the first tenth of the cycles,
// at least two), which pays for what is set up once.  Also printed: the
// descriptors each simulated device was left with.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "SDL.h"
#include "consolesim/testapi.hpp"

namespace fs = std::filesystem;

namespace {

// What the process holds at one moment.
struct Holdings {
    long descriptors = 0;
    long mappings = 0;
    long resident_kb = 0;
    long threads = 0;
};

long status_field(const std::string &name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return -1;
}

Holdings holdings()
{
    Holdings h;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        ++h.descriptors;
    }
    --h.descriptors;  // the iterator's own
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        ++h.mappings;
    }
    h.resident_kb = status_field("VmRSS");
    h.threads = status_field("Threads");
    return h;
}

// A quiet 440 Hz square wave; counts the buffers SDL asked for.
std::atomic<int> buffers_made{0};

void SDLCALL square_wave(void *, Uint8 *stream, int len)
{
    static int phase = 0;
    auto *out = reinterpret_cast<Sint16 *>(stream);
    for (int i = 0; i + 1 < len / 2; i += 2) {
        const Sint16 v = (phase++ / 25) % 2 != 0 ? 2000 : -2000;
        out[i] = v;
        out[i + 1] = v;
    }
    buffers_made.fetch_add(1, std::memory_order_relaxed);
}

bool show(SDL_Surface *screen, Uint32 colour)
{
    return screen != nullptr && SDL_FillRect(screen, nullptr, colour) == 0 && SDL_Flip(screen) == 0;
}

// One cycle; false, with the reason on standard error, when a call failed.
bool cycle(int playback_ms)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    const struct {
        const char *name;
        Uint32 flags;
    } modes[] = {{"software", SDL_SWSURFACE},
                 {"hardware", SDL_HWSURFACE},
                 {"double-buffered", SDL_HWSURFACE | SDL_DOUBLEBUF}};
    for (const auto &m : modes) {
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, m.flags);
        if (!show(screen, 0xAA00) || !show(screen, 0x0055)) {
            std::fprintf(stderr, "%s screen: %s\n", m.name, SDL_GetError());
            SDL_Quit();
            return false;
        }
    }
    if (SDL_JoystickOpen(0) == nullptr) {
        std::fprintf(stderr, "SDL_JoystickOpen: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    SDL_PumpEvents();

    SDL_AudioSpec spec{};
    spec.freq = 22050;
    spec.format = AUDIO_S16LSB;
    spec.channels = 2;
    spec.samples = 1024;
    spec.callback = square_wave;
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        std::fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    // Plays until SDL has asked for the sound of PLAYBACK_MS: a wait for the
    // device to take it, not for the clock.
    const int wanted = buffers_made.load() + (playback_ms * 22050 / 1000 + 1023) / 1024;
    SDL_PauseAudio(0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(playback_ms) +
                         std::chrono::seconds(30);
    while (buffers_made.load() < wanted) {
        if (std::chrono::steady_clock::now() > give_up || SDL_GetAudioStatus() != SDL_AUDIO_PLAYING) {
            std::fprintf(stderr, "audio stopped playing\n");
            SDL_Quit();
            return false;
        }
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    SDL_Quit();
    return true;
}

void print_row(const char *what, long first, long warm, long last, int cycles, int warm_cycles)
{
    const long growth = last - warm;
    std::printf("  %-22s %16ld %16ld %16ld %8ld %16.1f %7s\n", what, first, warm, last, growth,
                growth * 1000.0 / (cycles - warm_cycles), "0");
}

int soak(int cycles, int playback_ms, const std::string &profile, consolesim::Session &sim)
{
    std::printf("lifecycle soak: %d cycles of SDL_Init, software/hardware/double-buffered "
                "320x240x16 screens, pad open, %d ms of audio, SDL_Quit (simulated console, profile %s)\n",
                cycles, playback_ms, profile.c_str());
    std::fflush(stdout);
    // The report goes to standard output as it was; the pad driver's line at
    // each start goes nowhere.
    std::FILE *report = fdopen(dup(STDOUT_FILENO), "w");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (report == nullptr || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        std::perror("lifecycle soak: standard output");
        return 1;
    }
    close(null);

    const auto started = std::chrono::steady_clock::now();
    // What SDL, the C library and the simulator set up once is paid for in
    // the first cycles: growth counts from the end of the warm-up.
    const int warm_cycles = std::max(2, cycles / 10);
    const int report_every = std::max(1, cycles / 10);
    Holdings first, warm;
    for (int n = 1; n <= cycles; ++n) {
        const bool ok = cycle(playback_ms);
        std::fflush(stdout);
        if (!ok) {
            std::fprintf(stderr, "lifecycle soak: cycle %d failed\n", n);
            return 1;
        }
        if (n == 1) {
            first = holdings();
        }
        if (n == warm_cycles) {
            warm = holdings();
        }
        if (n % report_every == 0 && n != cycles) {
            const Holdings h = holdings();
            std::fprintf(report, "  cycle %d of %d: %ld descriptors, %ld mappings, %ld kB resident, %ld threads\n",
                         n, cycles, h.descriptors, h.mappings, h.resident_kb, h.threads);
            std::fflush(report);
        }
    }
    const Holdings last = holdings();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

    std::fprintf(report, "\n");
    std::fflush(report);
    dup2(fileno(report), STDOUT_FILENO);
    std::fclose(report);
    char after_warm[32];
    std::snprintf(after_warm, sizeof after_warm, "after cycle %d", warm_cycles);
    std::printf("  %-22s %16s %16s %16s %8s %16s %7s\n", "", "after cycle 1", after_warm, "after the last",
                "growth", "per 1000 cycles", "target");
    print_row("descriptors", first.descriptors, warm.descriptors, last.descriptors, cycles, warm_cycles);
    print_row("memory mappings", first.mappings, warm.mappings, last.mappings, cycles, warm_cycles);
    print_row("resident memory (kB)", first.resident_kb, warm.resident_kb, last.resident_kb, cycles, warm_cycles);
    print_row("threads", first.threads, warm.threads, last.threads, cycles, warm_cycles);

    std::printf("\n  simulated device   opens   closes   left open\n");
    for (const char *device : {"fb", "dsp", "gpio", "tty", "console"}) {
        const auto c = sim.counters(device);
        std::printf("  %-16s %7u %8u %11ld\n", device, c.opens, c.closes,
                    static_cast<long>(c.opens) - static_cast<long>(c.closes));
    }
    std::printf("\n  %.1f s in all, %.1f ms per cycle\n", took.count(), took.count() * 1000 / cycles);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int playback_ms = argc > 2 ? std::atoi(argv[2]) : 3000;
    const std::string profile = argc > 3 ? argv[3] : "console";
    if (cycles < 3 || playback_ms < 1 || argc > 4) {
        std::fprintf(stderr, "usage: %s [CYCLES >= 3 [PLAYBACK_MS >= 1 [PROFILE]]]  (defaults: 10000, 3000, console)\n",
                     argv[0]);
        return 2;
    }
    consolesim::Session sim(profile);
    // The video driver needs a controlling terminal: SDL runs in a child that has one.
    return consolesim::run_in_child([&] {
        consolesim::Pty pty = consolesim::attach_pty();
        const int status = soak(cycles, playback_ms, profile, sim);
        std::fflush(stdout);
        return status;
    });
}
