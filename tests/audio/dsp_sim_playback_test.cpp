// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The "dsp" audio driver on the simulated console's OSS device, reached
// through SDL's real audio core and real system calls: what SDL's audio
// thread plays, and a device whose writes fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SDL.h"
#include "consolesim/testapi.hpp"

#include "sim_audio_fixture.hpp"

using audiotest::ScopedEnv;
using audiotest::SimAudio;
using consolesim::OssWriteFault;

namespace {

// ---------------------------------------------------------------------------
// Nothing lost: what SDL's callback produced is what the device played

// Fills every buffer with a running count of 16-bit samples (never zero, so
// the silence SDL plays before the first unpaused buffer stands apart).
struct CountingSource {
    std::vector<Uint8> produced;
    Uint16 next = 1;
    int buffers = 0;
    std::mutex lock;               // for buffers, between the audio thread and the test
    std::condition_variable filled;
};

void SDLCALL count_into(void *userdata, Uint8 *stream, int len)
{
    auto *source = static_cast<CountingSource *>(userdata);
    for (int i = 0; i + 1 < len; i += 2) {
        stream[i] = static_cast<Uint8>(source->next & 0xFF);
        stream[i + 1] = static_cast<Uint8>(source->next >> 8);
        source->next = (source->next == 0xFFFF) ? 1 : source->next + 1;
    }
    source->produced.insert(source->produced.end(), stream, stream + len);
    {
        std::lock_guard<std::mutex> g(source->lock);
        ++source->buffers;
    }
    source->filled.notify_all();
}

// Waits until the callback has filled WANTED buffers, 20 s at the most (a
// device that stopped fills none); how many it filled.
int wait_for_buffers(CountingSource &source, int wanted)
{
    std::unique_lock<std::mutex> g(source.lock);
    source.filled.wait_for(g, std::chrono::seconds(20), [&] { return source.buffers >= wanted; });
    return source.buffers;
}

struct Playback {
    const char *name;
    bool noselect;
    std::vector<OssWriteFault> faults;
};

void PrintTo(const Playback &p, std::ostream *os) { *os << p.name; }

// Short writes, interrupted writes and refused writes, some back to back.
const std::vector<OssWriteFault> passing_faults = {
    {2, OssWriteFault::Short, 1000}, {4, OssWriteFault::Eintr},     {5, OssWriteFault::Eintr},
    {7, OssWriteFault::Eagain},      {8, OssWriteFault::Eagain},    {9, OssWriteFault::Short, 0},
    {12, OssWriteFault::Eagain},     {14, OssWriteFault::Short, 1}, {15, OssWriteFault::Eintr},
    {16, OssWriteFault::Short, 3},   {30, OssWriteFault::Eagain},   {31, OssWriteFault::Short, 4095},
};

const Playback playbacks[] = {
    {"SelectPacing", false, {}},
    {"TimerPacing", true, {}},
    {"SelectPacingWithPassingFaults", false, passing_faults},
    {"TimerPacingWithPassingFaults", true, passing_faults},
};

class SimPlayback : public SimAudio, public ::testing::WithParamInterface<Playback> {};

TEST_P(SimPlayback, DevicePlaysExactlyWhatTheCallbackProduced)
{
    const auto &p = GetParam();
    constexpr int buffers_wanted = 50;  // 2.3 s of sound
    ScopedEnv pacing("SDL_DSP_NOSELECT", p.noselect ? std::optional<std::string>("1") : std::nullopt);
    start("console");
    start_sdl();
    sim->set_oss_faults(p.faults);

    CountingSource source;
    source.produced.reserve(4096 * (buffers_wanted + 8));
    SDL_AudioSpec spec = audiotest::console_spec();
    spec.callback = count_into;
    spec.userdata = &source;
    SDL_AudioSpec obtained{};
    testing::internal::CaptureStderr();
    const auto opened_at = std::chrono::steady_clock::now();
    ASSERT_EQ(SDL_OpenAudio(&spec, &obtained), 0) << SDL_GetError();
    ASSERT_EQ(obtained.size, 4096u);

    SDL_PauseAudio(0);
    wait_for_buffers(source, buffers_wanted);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    SDL_CloseAudio();
    const auto open_for = std::chrono::steady_clock::now() - opened_at;
    const auto err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "");
    ASSERT_GE(source.buffers, buffers_wanted);
    EXPECT_EQ(sim->counters("dsp").write_faults, p.faults.size());
    if (p.noselect) {
        // One buffer per frame time, from the open on: never ahead of that
        // (a thread that fell behind catches up, and is not counted short).
        // Two buffers of room: the first goes out at the open, and the
        // millisecond clock may round every wait down.
        const auto written = sim->counters("dsp").bytes_written / obtained.size;
        EXPECT_GE(open_for, std::chrono::milliseconds(static_cast<int>((written - 3) * 46.44)))
            << written << " buffers";
        EXPECT_EQ(sim->counters("dsp").selects, 0u);
    } else {
        EXPECT_GT(sim->counters("dsp").selects, 0u);
    }

    // The device played whole buffers of silence while SDL was paused, then
    // what the callback produced, in order, up to the queue the close threw
    // away.
    const auto played = sim->audio_bytes();
    size_t first = 0;
    while (first < played.size() && played[first] == 0) {
        ++first;
    }
    EXPECT_EQ(first % obtained.size, 0u) << "silence of " << first << " bytes";
    ASSERT_LE(played.size() - first, source.produced.size());
    EXPECT_GE(played.size() - first + 17 * obtained.size, source.produced.size())
        << "more lost than the device's queue";
    EXPECT_TRUE(std::equal(played.begin() + first, played.end(), source.produced.begin()))
        << "the played stream differs from the produced one";
}

INSTANTIATE_TEST_SUITE_P(Cases, SimPlayback, ::testing::ValuesIn(playbacks),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// How far the sound runs ahead of the game: the device queues as many buffers
// as the driver asked fragments for, and SDL_DSP_FRAGMENTS asks for fewer.

struct QueueAhead {
    const char *name;
    std::optional<std::string> fragments;  // SDL_DSP_FRAGMENTS
    bool noselect;
    Uint32 granted;     // fragments the device laid out
    Uint32 most_ahead;  // buffers queued ahead of the ear at most
};

void PrintTo(const QueueAhead &q, std::ostream *os) { *os << q.name; }

const QueueAhead queues_ahead[] = {
    {"SixteenByDefault", std::nullopt, false, 16, 16},
    {"EmptyIsTheDefault", std::string(""), false, 16, 16},
    {"ThreeKeepFourBuffersAtMost", std::string("3"), false, 3, 4},
    {"ThreeUnderTimerPacing", std::string("3"), true, 3, 4},
    {"TwoAtLeast", std::string("2"), false, 2, 2},
    {"SixteenAtMost", std::string("16"), false, 16, 16},
};

class SimQueueAhead : public SimAudio, public ::testing::WithParamInterface<QueueAhead> {};

TEST_P(SimQueueAhead, FollowsTheFragmentsAskedFor)
{
    const auto &q = GetParam();
    ScopedEnv fragments("SDL_DSP_FRAGMENTS", q.fragments);
    ScopedEnv pacing("SDL_DSP_NOSELECT", q.noselect ? std::optional<std::string>("1") : std::nullopt);
    start("console");
    start_sdl();

    // 22050 Hz, 512 samples of 16-bit stereo: 2048-byte buffers of 23.2 ms.
    CountingSource source;
    SDL_AudioSpec spec = audiotest::want(22050, AUDIO_S16LSB, 2, 512);
    spec.callback = count_into;
    spec.userdata = &source;
    SDL_AudioSpec obtained{};
    ASSERT_EQ(SDL_OpenAudio(&spec, &obtained), 0) << SDL_GetError();
    ASSERT_EQ(obtained.size, 2048u);
    const auto dev = sim->oss();
    EXPECT_TRUE(dev.fragments_requested);
    EXPECT_EQ(dev.frag_size, 2048u);
    EXPECT_EQ(dev.frag_count, q.granted);

    // Long enough for the queue to fill whatever its length (16 buffers).
    SDL_PauseAudio(0);
    const int buffers = wait_for_buffers(source, 40);
    const Uint32 peak = sim->oss().queued_peak;
    SDL_CloseAudio();
    ASSERT_GE(buffers, 40);
    EXPECT_LE(peak, q.most_ahead * obtained.size) << peak / double(obtained.size) << " buffers ahead";
    if (!q.noselect) {
        // Select pacing keeps the queue full (but for what played while it
        // was written).
        EXPECT_GT(peak, (q.granted - 1) * obtained.size) << peak / double(obtained.size) << " buffers ahead";
    }
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimQueueAhead, ::testing::ValuesIn(queues_ahead),
                         [](const auto &info) { return std::string(info.param.name); });

// A fragment count the driver cannot ask for fails the open with a message
// naming the variable, and leaves the device closed.
TEST_F(SimAudio, BadFragmentCountFailsTheOpen)
{
    start("console");
    start_sdl();
    for (const char *bad : {"0", "1", "17", "100000000000", "three", "3x", "-3", " 3", "+3"}) {
        ScopedEnv fragments("SDL_DSP_FRAGMENTS", std::string(bad));
        auto spec = audiotest::console_spec();
        EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1) << bad;
        EXPECT_EQ(std::string(SDL_GetError()),
                  "SDL_DSP_FRAGMENTS: bad value '" + std::string(bad) +
                      "': give a whole number of fragments from 2 to 16");
        expect_device_released();
    }
}

// A device that fails every write gives up the audio thread with the reason
// on standard error; SDL then reports audio stopped, and the close releases
// the device.
struct WriteFailure {
    const char *name;
    OssWriteFault fault;
    const char *message;
};

void PrintTo(const WriteFailure &w, std::ostream *os) { *os << w.name; }

const WriteFailure write_failures[] = {
    {"IoError", {3, OssWriteFault::Eio}, "audio: Input/output error\n"},
    {"LastingRefusal", {3, OssWriteFault::Eagain, 0, true}, "audio: Resource temporarily unavailable\n"},
};

class SimWriteFailure : public SimAudio, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(SimWriteFailure, DisablesAudioWithTheReason)
{
    const auto &w = GetParam();
    start("console");
    start_sdl();
    sim->set_oss_faults({w.fault});
    auto spec = audiotest::console_spec();
    testing::internal::CaptureStderr();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    SDL_PauseAudio(0);
    const auto start_time = std::chrono::steady_clock::now();
    while (SDL_GetAudioStatus() == SDL_AUDIO_PLAYING &&
           std::chrono::steady_clock::now() - start_time < std::chrono::seconds(20)) {
        SDL_Delay(10);
    }
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    SDL_CloseAudio();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), w.message);
    // Two whole buffers went to the device before the fault; the close may
    // throw away what of them was still queued.
    EXPECT_EQ(sim->counters("dsp").bytes_written, 2u * 4096u);
    EXPECT_LE(sim->oss().bytes_played, 2u * 4096u);
    if (w.fault.lasting) {
        // The driver tries for a while, then stops trying: no endless loop.
        EXPECT_GE(sim->counters("dsp").write_faults, 1000u);
    } else {
        EXPECT_EQ(sim->counters("dsp").write_faults, 1u);
    }
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimWriteFailure, ::testing::ValuesIn(write_failures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
