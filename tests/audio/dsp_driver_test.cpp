// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The "dsp" audio driver against real kernel objects: SDL's real audio core
// choosing it, its record, its probe and the open errors on plain files, and
// its wait and play operations driven directly on pipes and /dev/full.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SDL.h"

extern "C" {
#include "SDL_sysaudio.h"
}
#include "dsp/SDL_dspaudio.h"

#include "audio_test_support.hpp"
#include "consolesim/child.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using audiotest::ScopedEnv;

namespace {

int open_descriptor_count()
{
    int n = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// A scratch directory holding stand-ins for the sound device.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string templ = (fs::temp_directory_path() / "dsp-test-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~ScratchDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string &name) const { return path_ / name; }
    static void touch(const fs::path &p) { std::ofstream(p).put('\0'); }

private:
    fs::path path_;
};

// ---------------------------------------------------------------------------
// SDL's choice of driver

struct DriverChoice {
    const char *name;
    std::optional<std::string> audiodriver;  // SDL_AUDIODRIVER
    bool device_present;
    const char *chosen;                       // nullptr: no driver at all
};

void PrintTo(const DriverChoice &c, std::ostream *os) { *os << c.name; }

class SdlChoosesDriver : public ::testing::TestWithParam<DriverChoice> {};

TEST_P(SdlChoosesDriver, AsItsListAndTheProbesSay)
{
    const auto &c = GetParam();
    ScratchDir dir;
    const auto dsp = dir / "dsp";
    if (c.device_present) {
        ScratchDir::touch(dsp);
    }
    ScopedEnv path("SDL_PATH_DSP", dsp.string());
    ScopedEnv driver("SDL_AUDIODRIVER", c.audiodriver);
    ScopedEnv disk_file("SDL_DISKAUDIOFILE", (dir / "disk.raw").string());

    const int before = open_descriptor_count();
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    char name[32] = {};
    const char *chosen = SDL_AudioDriverName(name, sizeof name);
    // The probe opens and closes the device; nothing stays open.
    EXPECT_EQ(open_descriptor_count(), before);
    SDL_Quit();

    if (c.chosen == nullptr) {
        EXPECT_EQ(chosen, nullptr) << name;
    } else {
        ASSERT_NE(chosen, nullptr);
        EXPECT_STREQ(name, c.chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlChoosesDriver,
    ::testing::Values(
        DriverChoice{"FirstWithADevice", std::nullopt, true, "dsp"},
        DriverChoice{"NoneWithoutADevice", std::nullopt, false, nullptr},
        DriverChoice{"ByName", "dsp", true, "dsp"},
        DriverChoice{"ByNameInAnyCase", "DSP", true, "dsp"},
        // SDL 1.2.15 compares whole names: a prefix chooses nothing.
        DriverChoice{"NotByPrefix", "ds", true, nullptr},
        DriverChoice{"DiskWriterWhenAskedFor", "disk", true, "disk"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DspRecord, CreatorFillsTheDriverSlotsOnly)
{
    EXPECT_STREQ(DSP_bootstrap.name, "dsp");
    EXPECT_STREQ(DSP_bootstrap.desc, "OSS /dev/dsp standard audio");

    SDL_AudioDevice *device = DSP_bootstrap.create(0);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->OpenAudio, nullptr);
    EXPECT_NE(device->WaitAudio, nullptr);
    EXPECT_NE(device->PlayAudio, nullptr);
    EXPECT_NE(device->GetAudioBuf, nullptr);
    EXPECT_NE(device->CloseAudio, nullptr);
    EXPECT_NE(device->free, nullptr);
    // SDL's own hooks stay empty: no thread start, no drain, SDL's mixer lock.
    EXPECT_EQ(device->ThreadInit, nullptr);
    EXPECT_EQ(device->WaitDone, nullptr);
    EXPECT_EQ(device->LockAudio, nullptr);
    EXPECT_EQ(device->UnlockAudio, nullptr);
    EXPECT_EQ(device->enabled, 0);

    const DSP_PrivateData *hidden = device->hidden;
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->audio_fd, -1);
    EXPECT_EQ(hidden->parent, 0);
    EXPECT_EQ(hidden->mixbuf, nullptr);
    EXPECT_EQ(hidden->frame_ticks, 0.0f);
    EXPECT_EQ(device->GetAudioBuf(device), nullptr);
    device->free(device);
}

// ---------------------------------------------------------------------------
// Open errors on things that are not sound devices

TEST(DspOpen, DeviceGoneSinceTheProbeNamesThePathTriedLast)
{
    ScratchDir dir;
    const auto dsp = dir / "dsp";
    ScratchDir::touch(dsp);
    ScopedEnv path("SDL_PATH_DSP", dsp.string());
    ScopedEnv driver("SDL_AUDIODRIVER", std::nullopt);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    fs::remove(dsp);

    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    // The search went on to the numbered name, which does not exist either.
    EXPECT_EQ(std::string(SDL_GetError()),
              "Couldn't open " + (dir / "dsp1").string() + ": No such file or directory");
    SDL_Quit();
}

TEST(DspOpen, FileThatIsNoSoundDeviceFailsAndIsClosedAgain)
{
    ScratchDir dir;
    const auto dsp = dir / "dsp";
    ScratchDir::touch(dsp);
    ScopedEnv path("SDL_PATH_DSP", dsp.string());
    ScopedEnv driver("SDL_AUDIODRIVER", std::nullopt);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);

    const int before = open_descriptor_count();
    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), "Couldn't get audio format list");
    EXPECT_EQ(open_descriptor_count(), before);
    SDL_Quit();
}

// ---------------------------------------------------------------------------
// Wait and play, driven directly on an opened record

// A record as a successful open leaves it, with the device descriptor being
// one end of a real kernel object chosen by the test.
class DspOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = DSP_bootstrap.create(0);
        ASSERT_NE(device, nullptr);
        device->enabled = 1;
    }
    void TearDown() override
    {
        device->CloseAudio(device);
        device->free(device);
        for (int fd : extra_fds) {
            close(fd);
        }
    }

    void use_descriptor(int fd, std::vector<Uint8> contents)
    {
        device->hidden->audio_fd = fd;
        device->hidden->mixlen = static_cast<int>(contents.size());
        device->hidden->mixbuf = static_cast<Uint8 *>(SDL_malloc(contents.size()));
        std::copy(contents.begin(), contents.end(), device->hidden->mixbuf);
        device->hidden->parent = getpid();
    }

    // A pipe whose write end is the device; the read end stays with the test.
    int pipe_device(std::vector<Uint8> contents, int write_flags)
    {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | write_flags);
        use_descriptor(fds[1], std::move(contents));
        extra_fds.push_back(fds[0]);
        return fds[0];
    }

    static std::vector<Uint8> counting_bytes(size_t n)
    {
        std::vector<Uint8> v(n);
        for (size_t i = 0; i < n; ++i) {
            v[i] = static_cast<Uint8>(i * 7 + i / 251);
        }
        return v;
    }

    SDL_AudioDevice *device = nullptr;
    std::vector<int> extra_fds;
};

// Reads a pipe slowly, as a device plays, until `total` bytes came.
std::vector<Uint8> drain_slowly(int fd, size_t total)
{
    std::vector<Uint8> got;
    Uint8 chunk[4096];
    while (got.size() < total) {
        std::this_thread::sleep_for(1ms);
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

TEST_F(DspOperations, ShortAndRefusedWritesLoseNothing)
{
    // A non-blocking pipe far smaller than the buffer: writes come back short
    // and then refused (EAGAIN) until the reader makes room.
    const auto sent = counting_bytes(256 * 1024);
    const int reader = pipe_device(sent, O_NONBLOCK);
    std::vector<Uint8> got;
    std::thread player([&] { got = drain_slowly(reader, sent.size()); });
    testing::internal::CaptureStderr();
    device->PlayAudio(device);
    const auto err = testing::internal::GetCapturedStderr();
    player.join();
    EXPECT_EQ(device->enabled, 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(got == sent) << "got " << got.size() << " of " << sent.size() << " bytes";
}

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

TEST_F(DspOperations, InterruptedWritesLoseNothing)
{
    // A blocking pipe and a signal every 2 ms without SA_RESTART: writes come
    // back short or fail with EINTR.
    struct sigaction sa = {};
    sa.sa_handler = count_interruption;
    struct sigaction old = {};
    sigaction(SIGUSR1, &sa, &old);
    interruptions = 0;

    const auto sent = counting_bytes(512 * 1024);
    const int reader = pipe_device(sent, 0);
    std::atomic<bool> done{false};
    const pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(2ms);
        }
    });
    std::vector<Uint8> got;
    std::thread player([&] { got = drain_slowly(reader, sent.size()); });
    testing::internal::CaptureStderr();
    device->PlayAudio(device);
    const auto err = testing::internal::GetCapturedStderr();
    done = true;
    interrupter.join();
    player.join();
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_GT(interruptions.load(), 10);
    EXPECT_EQ(device->enabled, 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(got == sent) << "got " << got.size() << " of " << sent.size() << " bytes";
}

TEST_F(DspOperations, RealWriteErrorIsReportedAndDisablesAudio)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    use_descriptor(full, counting_bytes(4096));
    testing::internal::CaptureStderr();
    device->PlayAudio(device);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: No space left on device\n");
    EXPECT_EQ(device->enabled, 0);
}

TEST_F(DspOperations, DeviceThatNeverTakesDataGivesUpInsteadOfHanging)
{
    // A full non-blocking pipe nobody reads refuses every write for ever.
    const auto sent = counting_bytes(4096);
    pipe_device(sent, O_NONBLOCK);
    const std::vector<Uint8> filler(1 << 20, 0);
    while (write(device->hidden->audio_fd, filler.data(), filler.size()) > 0) {
    }
    testing::internal::CaptureStderr();
    device->PlayAudio(device);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: Resource temporarily unavailable\n");
    EXPECT_EQ(device->enabled, 0);
}

pid_t finished_process()
{
    consolesim::ChildOptions child;
    child.body = [] { return 0; };
    return consolesim::run_child(child).pid;
}

TEST_F(DspOperations, AudioStopsWithinTenWaitsOnceTheOpenerIsGone)
{
    pipe_device(counting_bytes(4096), 0);
    device->hidden->parent = finished_process();
    int waits = 0;
    while (device->enabled && waits < 10) {
        device->WaitAudio(device);
        ++waits;
    }
    EXPECT_EQ(device->enabled, 0) << "still enabled after " << waits << " waits";
    // Only the check stopped audio: the device itself is kept.
    EXPECT_GE(device->hidden->audio_fd, 0);
}

TEST_F(DspOperations, AudioGoesOnWhileTheOpenerLives)
{
    pipe_device(counting_bytes(4096), 0);
    for (int i = 0; i < 30; ++i) {
        device->WaitAudio(device);
    }
    EXPECT_EQ(device->enabled, 1);
}

TEST_F(DspOperations, TimerPacingWakesTenMillisecondsBeforeTheBufferIsDue)
{
    const auto sent = counting_bytes(4096);
    const int reader = pipe_device(sent, 0);
    constexpr float frame_ticks = 1024 * 1000 / 22050.0f;
    device->hidden->frame_ticks = frame_ticks;
    device->hidden->next_frame = static_cast<float>(SDL_GetTicks()) + frame_ticks;
    const float first_due = device->hidden->next_frame;
    std::thread player([&] { drain_slowly(reader, 5 * sent.size()); });
    for (int i = 0; i < 5; ++i) {
        const float due = device->hidden->next_frame;
        device->WaitAudio(device);
        // Never woken earlier than 10 ms before the buffer is due (SDL's clock
        // counts whole milliseconds).
        EXPECT_GE(static_cast<float>(SDL_GetTicks()), due - 10.0f - 1.0f) << "buffer " << i;
        device->PlayAudio(device);
        EXPECT_FLOAT_EQ(device->hidden->next_frame, first_due + frame_ticks * (i + 1));
    }
    player.join();
    EXPECT_EQ(device->enabled, 1);
}

std::atomic<int> select_interruptions{0};
void count_select_interruption(int) { select_interruptions.fetch_add(1); }

TEST_F(DspOperations, NeverWritableDeviceTimesOutAfterTenSecondsDespiteSignals)
{
    // A full pipe nobody reads never becomes writable.  A signal during the
    // wait does not cut it short.
    struct sigaction sa = {};
    sa.sa_handler = count_select_interruption;
    struct sigaction old = {};
    sigaction(SIGUSR1, &sa, &old);
    select_interruptions = 0;

    pipe_device(counting_bytes(4096), O_NONBLOCK);
    const int fd = device->hidden->audio_fd;
    const std::vector<Uint8> filler(1 << 20, 0);
    while (write(fd, filler.data(), filler.size()) > 0) {
    }
    const pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        std::this_thread::sleep_for(1s);
        pthread_kill(waiter, SIGUSR1);
    });
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    device->WaitAudio(device);
    const auto waited = std::chrono::steady_clock::now() - start;
    const auto err = testing::internal::GetCapturedStderr();
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(select_interruptions.load(), 1);
    EXPECT_GE(waited, 10s);
    EXPECT_EQ(err, "SDL: Audio timeout - buggy audio driver? (disabled)\n");
    EXPECT_EQ(device->enabled, 0);
    // The device is kept for the close, which gives it back at once.
    EXPECT_EQ(device->hidden->audio_fd, fd);
    device->CloseAudio(device);
    EXPECT_EQ(device->hidden->audio_fd, -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

} // namespace
