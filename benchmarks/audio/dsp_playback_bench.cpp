// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Playback through SDL's audio thread for a stretch of sound, with the other
// core kept busy: buffers late or lost, CPU time of the audio thread per
// second of sound, and the latency from the callback to the device.  The
// console's "dsp" driver (select and timer pacing) on the simulated OSS
// device, beside SDL's own disk writer as a reference; then the driver with
// short buffers (512 samples) and 16, 4, 3 and 2 fragments (SDL_DSP_FRAGMENTS)
// side by side: how far the sound runs behind the game against the buffers
// that came too late.
//
//   dsp_playback_bench [SECONDS]      (default 30, for each run)
//
// Late: a buffer that reached the device after it had run dry (the device's
// queue was empty when the callback that made it ended).  For the disk
// writer, which has no device clock, a buffer whose callback ended later than
// a device playing in real time would have needed it (one buffer of slack;
// the count starts over from each late buffer, as a device would).  Lost: a produced buffer that
// the device (or the file) did not get, compared byte for byte.  Latency:
// the sound queued ahead of the buffer when it was made, i.e. how long after
// the callback the device plays it; the disk writer hands its buffer straight
// to a file, so it has none.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "SDL.h"
#include "consolesim/testapi.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 22050;
constexpr int channels = 2;
constexpr double bytes_per_ms = rate * channels * 2 / 1000.0;

// One playback: the driver, its pacing, the buffer and the fragments asked for.
struct Setup {
    std::string name;
    const char *driver = "dsp";
    bool noselect = false;
    Uint16 samples = 1024;
    int fragments = 0;  // SDL_DSP_FRAGMENTS; 0: unset (the driver's 16)

    int buffer_bytes() const { return samples * channels * 2; }
    double buffer_ms() const { return samples * 1000.0 / rate; }
};

int64_t thread_cpu_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct Run {
    consolesim::Session *sim = nullptr;  // null for the disk writer
    int wanted = 0;
    // Filled by the callback, on SDL's audio thread.
    std::vector<Uint8> produced;
    std::vector<double> made_ms;      // when each callback ended, from the first
    std::vector<double> latency_ms;   // sound queued ahead of each buffer
    int late = 0;
    Uint16 next = 1;
    Clock::time_point first;
    int64_t cpu_first = 0;
    int64_t cpu_last = 0;
    std::atomic<int> buffers{0};
};

void SDLCALL produce(void *userdata, Uint8 *stream, int len)
{
    auto *run = static_cast<Run *>(userdata);
    for (int i = 0; i + 1 < len; i += 2) {
        stream[i] = static_cast<Uint8>(run->next & 0xFF);
        stream[i + 1] = static_cast<Uint8>(run->next >> 8);
        run->next = (run->next == 0xFFFF) ? 1 : run->next + 1;
    }
    const int k = run->buffers.load();
    if (k < run->wanted) {
        run->produced.insert(run->produced.end(), stream, stream + len);
    }
    const auto now = Clock::now();
    if (k == 0) {
        run->first = now;
        run->cpu_first = thread_cpu_ns();
    }
    const double at = std::chrono::duration<double, std::milli>(now - run->first).count();
    if (k < run->wanted) {
        run->made_ms.push_back(at);
        if (run->sim != nullptr) {
            const auto queued = run->sim->oss().queued_bytes;
            run->latency_ms.push_back(static_cast<double>(queued) / bytes_per_ms);
            if (k > 0 && queued <= 0) {
                ++run->late;
            }
        }
        run->cpu_last = thread_cpu_ns();
    }
    run->buffers.store(k + 1);
}

struct Figures {
    std::string name;
    int buffers = 0;
    double seconds = 0;
    int late = 0;
    int lost = 0;
    double cpu_percent = 0;
    std::optional<double> latency_mean, latency_max;
    double buffer_ms = 0;
    int fragments = 0;  // as the device laid them out
    std::string error;
};

// Buffers of `produced` that `delivered` lacks, after the silence SDL plays
// while paused.
int lost_buffers(const std::vector<Uint8> &produced, const std::vector<Uint8> &delivered,
                 size_t buffer_bytes)
{
    size_t start = 0;
    while (start < delivered.size() && delivered[start] == 0) {
        ++start;
    }
    int lost = 0;
    for (size_t b = 0; b * buffer_bytes < produced.size(); ++b) {
        const size_t at = start + b * buffer_bytes;
        if (at >= delivered.size()) {
            break;  // still queued at the close, which throws the queue away
        }
        // The buffer playing at the close is cut there: what was played of it
        // has to match.
        const size_t got = std::min<size_t>(buffer_bytes, delivered.size() - at);
        if (!std::equal(produced.begin() + b * buffer_bytes, produced.begin() + b * buffer_bytes + got,
                        delivered.begin() + at)) {
            ++lost;
        }
        if (got < buffer_bytes) {
            break;
        }
    }
    return lost;
}

Figures play(const Setup &setup, double seconds)
{
    const char *driver = setup.driver;
    const double buffer_ms = setup.buffer_ms();
    const int buffer_bytes = setup.buffer_bytes();
    Figures f;
    f.name = setup.name;
    f.buffer_ms = buffer_ms;
    const std::string dir = (fs::temp_directory_path() / ("dsp-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    const std::string disk_file = dir + "/disk.raw";
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
    // The disk writer sleeps this long between buffers: one buffer's worth.
    setenv("SDL_DISKAUDIODELAY", std::to_string(static_cast<int>(buffer_ms)).c_str(), 1);
    if (setup.noselect) {
        setenv("SDL_DSP_NOSELECT", "1", 1);
    } else {
        unsetenv("SDL_DSP_NOSELECT");
    }
    if (setup.fragments != 0) {
        setenv("SDL_DSP_FRAGMENTS", std::to_string(setup.fragments).c_str(), 1);
    } else {
        unsetenv("SDL_DSP_FRAGMENTS");
    }
    unsetenv("SDL_PATH_DSP");
    unsetenv("AUDIODEV");

    std::unique_ptr<consolesim::Session> sim;
    if (std::string(driver) == "dsp") {
        sim = std::make_unique<consolesim::Session>("console");
    }
    Run run;
    run.sim = sim.get();
    run.wanted = static_cast<int>(seconds * 1000 / buffer_ms);
    run.produced.reserve(static_cast<size_t>(run.wanted) * buffer_bytes);
    run.made_ms.reserve(run.wanted);
    run.latency_ms.reserve(run.wanted);

    if (SDL_Init(SDL_INIT_AUDIO) < 0) {
        f.error = SDL_GetError();
        return f;
    }
    SDL_AudioSpec spec{};
    spec.freq = rate;
    spec.format = AUDIO_S16LSB;
    spec.channels = channels;
    spec.samples = setup.samples;
    spec.callback = produce;
    spec.userdata = &run;
    SDL_AudioSpec obtained{};
    if (SDL_OpenAudio(&spec, &obtained) < 0) {
        f.error = SDL_GetError();
        SDL_Quit();
        return f;
    }
    if (sim) {
        f.fragments = static_cast<int>(sim->oss().frag_count);
    }
    SDL_PauseAudio(0);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds * 3 + 10);
    while (run.buffers.load() < run.wanted && SDL_GetAudioStatus() == SDL_AUDIO_PLAYING &&
           Clock::now() < deadline) {
        SDL_Delay(20);
    }
    SDL_CloseAudio();
    SDL_Quit();

    f.buffers = std::min(run.buffers.load(), run.wanted);
    f.seconds = f.buffers * buffer_ms / 1000;
    const auto delivered = sim ? sim->audio_bytes() : [&] {
        std::ifstream in(disk_file, std::ios::binary);
        return std::vector<Uint8>{std::istreambuf_iterator<char>(in), {}};
    }();
    f.lost = lost_buffers(run.produced, delivered, buffer_bytes) + (run.wanted - f.buffers);
    if (sim) {
        f.late = run.late;
        double sum = 0;
        double most = 0;
        for (double l : run.latency_ms) {
            sum += l;
            most = std::max(most, l);
        }
        if (!run.latency_ms.empty()) {
            f.latency_mean = sum / run.latency_ms.size();
            f.latency_max = most;
        }
    } else {
        // A device fed at this pace would run dry whenever a buffer comes
        // later than one buffer after it was due, and start over from there.
        double start = 0;
        for (size_t k = 1; k < run.made_ms.size(); ++k) {
            const double due = start + (k + 1) * buffer_ms;
            if (run.made_ms[k] > due) {
                ++f.late;
                start = run.made_ms[k] - (k + 1) * buffer_ms;
            }
        }
    }
    if (f.seconds > 0) {
        f.cpu_percent = static_cast<double>(run.cpu_last - run.cpu_first) / 1e9 / f.seconds * 100;
    }
    fs::remove_all(dir);
    return f;
}

// Keeps one core busy for as long as it lives.
class BusyCore {
public:
    explicit BusyCore(std::optional<int> cpu)
        : thread_([this, cpu] {
              if (cpu) {
                  cpu_set_t set;
                  CPU_ZERO(&set);
                  CPU_SET(*cpu, &set);
                  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
              }
              volatile unsigned long spin = 0;
              while (!stop_.load(std::memory_order_relaxed)) {
                  spin = spin + 1;
              }
          })
    {
    }
    ~BusyCore()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char **argv)
{
    double seconds = 30;
    if (argc > 1) {
        seconds = std::atof(argv[1]);
        if (seconds < 1 || seconds > 600) {
            std::fprintf(stderr, "usage: dsp_playback_bench [SECONDS]  (1 to 600, default 30)\n");
            return 2;
        }
    }

    // The program on the first core, a busy loop on the other.
    std::optional<int> other_core;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2) {
        int cpus[2];
        int n = 0;
        for (int c = 0; c < CPU_SETSIZE && n < 2; ++c) {
            if (CPU_ISSET(c, &allowed)) {
                cpus[n++] = c;
            }
        }
        cpu_set_t mine;
        CPU_ZERO(&mine);
        CPU_SET(cpus[0], &mine);
        sched_setaffinity(0, sizeof mine, &mine);
        other_core = cpus[1];
    }
    BusyCore busy(other_core);

    std::printf("audio playback: %.0f s of 16-bit stereo at %d Hz per run, %s\n\n", seconds, rate,
                other_core ? "the other core busy" : "one core only, shared with a busy loop");

    // The driver's pacings beside SDL's own disk writer, 1024-sample buffers.
    const Setup drivers[] = {
        {"dsp, select pacing", "dsp", false},
        {"dsp, timer pacing", "dsp", true},
        {"disk writer (SDL's own)", "disk", false},
    };
    std::printf("1024-sample buffers (%.2f ms each)\n", drivers[0].buffer_ms());
    std::printf("%-26s %8s %8s %6s %6s %14s %20s\n", "driver", "sound s", "buffers", "late", "lost",
                "thread CPU %", "latency ms mean/max");
    bool failed = false;
    for (const Setup &setup : drivers) {
        const Figures f = play(setup, seconds);
        if (!f.error.empty()) {
            std::printf("%-26s did not run: %s\n", f.name.c_str(), f.error.c_str());
            failed = true;
            continue;
        }
        char latency[32] = "none (a file)";
        if (f.latency_mean) {
            std::snprintf(latency, sizeof latency, "%.1f / %.1f", *f.latency_mean, *f.latency_max);
        }
        std::printf("%-26s %8.1f %8d %6d %6d %14.3f %20s\n", f.name.c_str(), f.seconds, f.buffers, f.late,
                    f.lost, f.cpu_percent, latency);
    }
    std::printf("%-26s %8s %8s %6d %6d %14s %20s\n", "target", "", "", 0, 0, "< 1", "");
    std::printf("16 fragments of one buffer queue up to %.1f ms ahead of the device (select pacing "
                "keeps the queue full; timer pacing writes each buffer %d ms before it is due).\n\n",
                16 * drivers[0].buffer_ms(), 10);

    // Fewer fragments: the sound follows the game more closely, as long as
    // the audio thread keeps the shorter queue fed.
    const Setup short_queues[] = {
        {"16 fragments (default)", "dsp", false, 512, 0},
        {"SDL_DSP_FRAGMENTS=4", "dsp", false, 512, 4},
        {"SDL_DSP_FRAGMENTS=3", "dsp", false, 512, 3},
        {"SDL_DSP_FRAGMENTS=2", "dsp", false, 512, 2},
    };
    std::printf("select pacing, 512-sample buffers (%.2f ms each)\n", short_queues[0].buffer_ms());
    std::printf("%-26s %9s %8s %10s %6s %26s\n", "fragments asked", "granted", "buffers", "underruns",
                "lost", "behind the game ms mean/max");
    int fewest_clean = 0;
    for (const Setup &setup : short_queues) {
        const Figures f = play(setup, seconds);
        if (!f.error.empty()) {
            std::printf("%-26s did not run: %s\n", f.name.c_str(), f.error.c_str());
            failed = true;
            continue;
        }
        // Behind the game: the sound queued ahead of a buffer, and the buffer.
        char behind[40] = "-";
        if (f.latency_mean) {
            std::snprintf(behind, sizeof behind, "%.1f / %.1f", *f.latency_mean + f.buffer_ms,
                          *f.latency_max + f.buffer_ms);
        }
        std::printf("%-26s %9d %8d %10d %6d %26s\n", f.name.c_str(), f.fragments, f.buffers, f.late, f.lost,
                    behind);
        if (f.late == 0 && f.lost == 0) {
            fewest_clean = f.fragments;
        }
    }
    char most_behind[40];
    std::snprintf(most_behind, sizeof most_behind, "max <= %.1f (4 buffers)", 4 * short_queues[0].buffer_ms());
    std::printf("%-26s %9s %8s %10d %6d %26s\n", "target", "", "", 0, 0, most_behind);
    if (fewest_clean != 0) {
        std::printf("fewest fragments without an underrun in this run: %d\n", fewest_clean);
    } else {
        std::printf("every fragment count had underruns in this run\n");
    }
    return failed ? 1 : 0;
}
