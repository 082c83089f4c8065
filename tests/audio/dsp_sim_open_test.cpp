// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The "dsp" audio driver on the simulated console's OSS device, reached
// through SDL's real audio core and real system calls: negotiation, device
// search and open errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include "SDL.h"
#include "consolesim/testapi.hpp"

extern "C" {
#include "SDL_audio_c.h"
#include "SDL_sysaudio.h"
}
#include "dsp/SDL_dspaudio.h"

#include "sim_audio_fixture.hpp"

using audiotest::ScopedEnv;
using audiotest::SimAudio;
using audiotest::want;

namespace {

// ---------------------------------------------------------------------------
// Negotiation through SDL_OpenAudio

struct Negotiation {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char *name;
    const char *profile;  // built-in name or JSON
    SDL_AudioSpec want;
    // Obtained, or the open's error.
    const char *error;
    // This field and those after it are compared only when error is null; a failing row never
    // reaches those checks.
    int freq;
    Uint16 format;
    Uint8 channels;
    // Bytes in one buffer: samples times channels times bytes per sample, so 1024 stereo 16-bit
    // samples give 1024 * 2 * 2 = 4096.
    Uint32 size;
    Uint8 silence;
    // What the device was given.
    Uint32 frag_size;
    bool fragments_requested;
    const char *warning;  // on standard error
};

// Fills the outcome fields with zeros, which are placeholders and not expectations: the test
// returns right after checking a non-null error.
Negotiation failing(const char *name, const char *profile, SDL_AudioSpec want, const char *error)
{
    return {name, profile, want, error, 0, 0, 0, 0, 0, 0, false, ""};
}

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in reports
// instead of a dump of the struct's bytes.
void PrintTo(const Negotiation &n, std::ostream *os) { *os << n.name; }

// The sizes follow the format and channels obtained, not those asked for. S8 in stereo opens as U8
// and gives 1024 * 2 * 1 = 2048 bytes with silence at the unsigned midpoint 0x80; a 16-bit request
// answered with one channel gives 1024 * 1 * 2 = 2048. The refused buffer of 1000 samples would be
// 1000 * 2 * 2 = 4000 bytes, which is no power of two.
const Negotiation negotiations[] = {
    {"ConsoleRequestGivesSixteenFragmentsOfOneBuffer", "console",
     want(22050, AUDIO_S16LSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, true, ""},
    failing("BufferThatIsNoPowerOfTwoIsRefused", "console",
            want(22050, AUDIO_S16LSB, 2, 1000), "Fragment size must be a power of two"),
    {"U8OnAnS16OnlyDeviceOpensAsS16", "oss-s16-only",
     want(22050, AUDIO_U8, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, true, ""},
    {"S8FallsBackToU8WithItsSilence", "console",
     want(22050, AUDIO_S8, 2, 1024), nullptr, 22050, AUDIO_U8, 2, 2048, 0x80, 2048, true, ""},
    {"U16MSBFallsBackToS16LSB", "console",
     want(22050, AUDIO_U16MSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, true, ""},
    failing("FormatOutsideSdlsListFindsNoCandidate", "console",
            want(22050, 0x8020, 2, 1024), "Couldn't find any hardware audio formats"),
    {"DeviceAnsweringOneChannelOpensMono", "oss-mono",
     want(22050, AUDIO_S16LSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 1, 2048, 0, 2048, true, ""},
    {"RefusedChannelRequestFallsBackToStereoSwitch", "oss-no-channels",
     want(22050, AUDIO_S16LSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, true, ""},
    {"RefusedChannelRequestFallsBackToMonoSwitch", "oss-no-channels",
     want(22050, AUDIO_S16LSB, 1, 1024), nullptr, 22050, AUDIO_S16LSB, 1, 2048, 0, 2048, true, ""},
    {"RefusedFragmentRequestWarnsAndGoesOn", "oss-no-fragments",
     want(22050, AUDIO_S16LSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, false,
     "Warning: Couldn't set audio fragment size\n"},
    {"RateIsRoundedByTheDevice", "console",
     want(22000, AUDIO_S16LSB, 2, 1024), nullptr, 22050, AUDIO_S16LSB, 2, 4096, 0, 4096, true, ""},
    failing("RefusedRateFails", R"({"base": "console", "oss": {"rates": {"rule": "refuse"}}})",
            want(22050, AUDIO_S16LSB, 2, 1024), "Couldn't set audio frequency"),
    {"SmallBufferGivesSmallFragments", "console",
     want(11025, AUDIO_U8, 1, 256), nullptr, 11025, AUDIO_U8, 1, 256, 0x80, 256, true, ""},
};

class SimNegotiation : public SimAudio, public ::testing::WithParamInterface<Negotiation> {};

TEST_P(SimNegotiation, ThroughSdlOpenAudio)
{
    const auto &n = GetParam();
    start(n.profile);
    start_sdl();
    SDL_AudioSpec desired = n.want;
    SDL_AudioSpec obtained{};
    // Capturing starts after SDL is up, so that only what the open itself prints is compared. It
    // ends before the first assertion, because an early return with the capture still active would
    // upset the next test that captures.
    testing::internal::CaptureStderr();
    const int result = SDL_OpenAudio(&desired, &obtained);
    const auto err = testing::internal::GetCapturedStderr();

    if (n.error != nullptr) {
        EXPECT_EQ(result, -1);
        EXPECT_STREQ(SDL_GetError(), n.error);
        expect_device_released();
        return;
    }
    ASSERT_EQ(result, 0) << SDL_GetError();
    EXPECT_EQ(obtained.freq, n.freq);
    EXPECT_EQ(obtained.format, n.format);
    EXPECT_EQ(obtained.channels, n.channels);
    EXPECT_EQ(obtained.size, n.size);
    EXPECT_EQ(obtained.silence, n.silence);
    // The sample count stays as asked even when format or channels change; only the size in bytes
    // moves.
    EXPECT_EQ(obtained.samples, n.want.samples);
    EXPECT_EQ(err, n.warning);

    // Taken while the device is still open, since the close below ends the state being checked.
    // One open descriptor means that the search's descriptor was closed and only the re-opened one
    // is left.
    const auto dev = sim->oss();
    EXPECT_EQ(dev.open_count, 1u);
    // Compared with the obtained rate: for the request of 22000 both SDL and the device must say
    // 22050.
    EXPECT_EQ(dev.rate, static_cast<uint32_t>(n.freq));
    EXPECT_EQ(dev.channels, n.channels);
    EXPECT_EQ(dev.frag_size, n.frag_size);
    // Sixteen holds for every successful row, also where the fragment request was refused. With
    // 4096-byte fragments that is 65536 bytes of queue, with 256-byte ones 4096.
    EXPECT_EQ(dev.frag_count, 16u);
    EXPECT_EQ(dev.fragments_requested, n.fragments_requested);

    SDL_CloseAudio();
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimNegotiation, ::testing::ValuesIn(negotiations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimAudio, ChannelFallbackUsesTheStereoSwitchAtOpenAndReopen)
{
    start("oss-no-channels");
    start_sdl();
    auto spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    const auto c = sim->counters("dsp");
    // One refused channel request and one stereo switch for each of the two opens. The counters
    // are not reset after SDL's start, so these totals also show that the start-up probe sends
    // neither request.
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_CHANNELS), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_STEREO), 2u);
}

TEST_F(SimAudio, OpenAsksForFormatsOnceAndSetsEverythingOnTheReopenedDevice)
{
    start("console");
    start_sdl();
    // Drops the open and close of the start-up probe, which would otherwise be added to the counts
    // below.
    sim->reset_counters();
    auto spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    const auto c = sim->counters("dsp");
    // The format list is read once and serves both opens, while format and channels are set on
    // each descriptor. Fragments and rate are set a single time.
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_GETFMTS), 1u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SETFMT), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_CHANNELS), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SETFRAGMENT), 1u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SPEED), 1u);
    // The search's descriptor has been closed and the blocking one is still in use, hence two
    // opens against one close.
    EXPECT_EQ(c.opens, 2u);
    EXPECT_EQ(c.closes, 1u);
    SDL_CloseAudio();
    // The total since reset_counters is one, so the close sends the reset and the open sends none.
    EXPECT_EQ(sim->counters("dsp").ioctl(SNDCTL_DSP_RESET), 1u);
    expect_device_released();
}

// ---------------------------------------------------------------------------
// Devices that fail the open half-way: the error, and every descriptor given
// back

struct OpenFault {
    const char *name;
    consolesim::OssAnswers answers;  // from_open 0: none
    std::vector<consolesim::CallFault> calls;
    const char *error;
};

void PrintTo(const OpenFault &f, std::ostream *os) { *os << f.name; }

using consolesim::CallFault;

// The first three rows let the calls succeed but change what the device answers, which the driver
// must notice by comparing the answer with its request. The others make a call fail with an errno;
// where the message names the path, it ends in the system's text for that errno.
const OpenFault open_faults[] = {
    // Opens are counted from SDL_OpenAudio: the search's open is the first,
    // the blocking re-open the second.
    {"FormatListedButAnotherTaken", {1, AFMT_U8, 0}, {}, "Couldn't set audio format"},
    {"FormatChangesAtTheReopen", {2, AFMT_U8, 0}, {}, "Couldn't set audio format"},
    {"ChannelsChangeAtTheReopen", {2, 0, 1}, {}, "Couldn't set audio channels"},
    {"ReopenFails", {0, 0, 0}, {{"dsp", CallFault::Open, 0, 2, 1, EIO}},
     "Couldn't open /dev/dsp: Input/output error"},
    {"BlockingReopenRefusedAsBusy", {0, 0, 0}, {{"dsp", CallFault::Open, 0, 2, 0, EBUSY}},
     "Couldn't open /dev/dsp: Device or resource busy"},
    {"FormatListUnreadable", {0, 0, 0}, {{"dsp", CallFault::Ioctl, SNDCTL_DSP_GETFMTS, 1, 0, EIO}},
     "Couldn't get audio format list"},
    {"RateRefusedAtTheReopen", {0, 0, 0}, {{"dsp", CallFault::Ioctl, SNDCTL_DSP_SPEED, 1, 0, EINVAL}},
     "Couldn't set audio frequency"},
};

class SimOpenFault : public SimAudio, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(SimOpenFault, FailsWithItsMessageAndReleasesTheDevice)
{
    const auto &f = GetParam();
    start("console");
    start_sdl();
    // The faults are armed only after SDL has started, so the start-up probe cannot use them up or
    // fail on them.
    sim->reset_counters();
    if (f.answers.from_open != 0) {
        sim->set_oss_answers(f.answers);
    }
    sim->set_call_faults(f.calls);
    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), f.error);
    expect_device_released();
    // A failed open must leave no half-made device behind in SDL's core, which would show here as
    // paused or playing.
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);

    // The device works again once it behaves.
    sim->set_oss_answers({});
    // Both kinds of fault must be cleared before the retry, because either would make it fail
    // again.
    sim->set_call_faults({});
    // A new spec is built because SDL_OpenAudio takes a non-const pointer and may fill in fields
    // of the one it was given.
    spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    SDL_CloseAudio();
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimOpenFault, ::testing::ValuesIn(open_faults),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Which device is opened

struct DeviceSearch {
    const char *name;
    const char *profile;
    // Value of SDL_PATH_DSP for the case; nullopt means unset. The next field does the same for
    // AUDIODEV.
    std::optional<std::string> path_dsp;
    std::optional<std::string> audiodev;
    const char *opened;
};

void PrintTo(const DeviceSearch &d, std::ostream *os) { *os << d.name; }

// In the last row AUDIODEV names a device that does not exist, so the expected path can only come
// from SDL_PATH_DSP. In the numbered row the named /dev/dsp is missing and the search moves on to
// /dev/dsp1.
const DeviceSearch searches[] = {
    {"DefaultIsDevDsp", "console", std::nullopt, std::nullopt, "/dev/dsp"},
    {"SoundFolderIsPreferredOverDevDsp", "sound-dir", std::nullopt, std::nullopt, "/dev/sound/dsp"},
    {"MissingNamedDeviceGivesItsNumberedVariant", "dsp-numbered", "/dev/dsp", std::nullopt, "/dev/dsp1"},
    {"AudiodevNamesTheDevice", "dsp-numbered", std::nullopt, "/dev/dsp1", "/dev/dsp1"},
    {"PathDspComesBeforeAudiodev", "dsp-numbered", "/dev/dsp1", "/dev/nonexistent-dsp", "/dev/dsp1"},
};

class SimDeviceSearch : public SimAudio, public ::testing::WithParamInterface<DeviceSearch> {};

TEST_P(SimDeviceSearch, OpensTheDeviceSdlsSearchFinds)
{
    const auto &d = GetParam();
    // Both variables must be in place before start_sdl, because the start-up probe already
    // searches for the device and its path is checked too.
    ScopedEnv path("SDL_PATH_DSP", d.path_dsp);
    ScopedEnv dev("AUDIODEV", d.audiodev);
    start(d.profile);
    start_sdl();
    auto spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();

    // The probe, the search at open and the blocking re-open.
    std::vector<consolesim::OpenRecord> opened;
    for (const auto &r : sim->open_log()) {
        // Failed attempts are part of a normal search, such as the one on a missing /dev/dsp, so
        // only opens that gave a descriptor are kept.
        if (r.device == "dsp" && r.result >= 0) {
            opened.push_back(r);
        }
    }
    // Fatal on purpose, as the checks below index the first three records.
    ASSERT_EQ(opened.size(), 3u);
    for (const auto &r : opened) {
        EXPECT_EQ(r.path, d.opened);
    }
    // The mask leaves just the access mode and O_NONBLOCK, so other open flags do not matter.
    // Probe and search open without blocking; the last open drops O_NONBLOCK, so that writes wait
    // for room in the queue.
    EXPECT_EQ(opened[0].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(opened[1].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(opened[2].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimDeviceSearch, ::testing::ValuesIn(searches),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimAudio, BusyDeviceNamesThePathTriedLast)
{
    start("console");
    // SDL starts before the device is taken, so its own probe meets a free device and only
    // SDL_OpenAudio meets the busy one.
    start_sdl();
    // Another program holds the console's single-open device.
    const int other = open("/dev/dsp", O_WRONLY);
    ASSERT_GE(other, 0);
    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    // The search does not stop at the busy /dev/dsp but tries /dev/dsp1 as well, and the message
    // reports that last attempt.
    EXPECT_STREQ(SDL_GetError(), "Couldn't open /dev/dsp1: No such file or directory");
    // The test's own descriptor has to go first, or it would count as one the driver had left
    // open.
    close(other);
    expect_device_released();
}

// ---------------------------------------------------------------------------
// The open record, driven directly

struct OpenedRecord {
    const char *name;
    bool noselect;
    SDL_AudioSpec want;
    // Milliseconds one buffer lasts, used by timer pacing; zero when the driver paces itself with
    // select.
    float frame_ticks;
    Uint8 silence;
};

void PrintTo(const OpenedRecord &o, std::ostream *os) { *os << o.name; }

// Both timer rows come to about 46.44 ms: 1024 * 1000 / 22050 and 512 * 1000 / 11025, since half
// the samples at half the rate last as long.
const OpenedRecord opened_records[] = {
    {"SelectPacing", false, want(22050, AUDIO_S16LSB, 2, 1024), 0.0f, 0},
    {"TimerPacingAt22050", true, want(22050, AUDIO_S16LSB, 2, 1024), 1024000.0f / 22050, 0},
    {"TimerPacingAt11025InU8", true, want(11025, AUDIO_U8, 1, 512), 512000.0f / 11025, 0x80},
};

class SimOpenedRecord : public SimAudio, public ::testing::WithParamInterface<OpenedRecord> {};

// Calls the driver's own functions without SDL_OpenAudio, so no audio thread runs and the private
// fields stay still while they are read.
TEST_P(SimOpenedRecord, IsReadyToPlay)
{
    const auto &o = GetParam();
    ScopedEnv pacing("SDL_DSP_NOSELECT", o.noselect ? std::optional<std::string>("1") : std::nullopt);
    start("console");
    SDL_AudioDevice *device = DSP_bootstrap.create(0);
    ASSERT_NE(device, nullptr);
    SDL_AudioSpec spec = o.want;
    // Fills in size and silence from the other fields, which the driver needs before its open.
    SDL_CalculateAudioSpec(&spec);

    // The two clock readings bracket the open, whose exact moment is not known to the test.
    const Uint32 before = SDL_GetTicks();
    ASSERT_EQ(device->OpenAudio(device, &spec), 0) << SDL_GetError();
    const Uint32 after = SDL_GetTicks();

    const DSP_PrivateData *hidden = device->hidden;
    EXPECT_GE(hidden->audio_fd, 0);
    EXPECT_EQ(hidden->parent, getpid());
    EXPECT_EQ(hidden->mixlen, static_cast<int>(spec.size));
    ASSERT_NE(device->GetAudioBuf(device), nullptr);
    EXPECT_EQ(device->GetAudioBuf(device), hidden->mixbuf);
    // The mix buffer must start as silence in the obtained format, which for U8 is 0x80 and not
    // zero.
    for (int i = 0; i < hidden->mixlen; ++i) {
        ASSERT_EQ(hidden->mixbuf[i], o.silence) << "byte " << i;
    }
    EXPECT_FLOAT_EQ(hidden->frame_ticks, o.frame_ticks);
    if (o.noselect) {
        EXPECT_NEAR(hidden->frame_ticks, o.want.samples * 1000.0 / o.want.freq, 0.01);
        // The first deadline is the moment of the open plus one buffer's time, so it must lie
        // between the two readings, each moved on by frame_ticks.
        EXPECT_GE(hidden->next_frame, static_cast<float>(before) + o.frame_ticks);
        EXPECT_LE(hidden->next_frame, static_cast<float>(after) + o.frame_ticks);
    }

    // The close gives up descriptor and buffer but keeps the private record, which is why it can
    // still be read until free is called.
    device->CloseAudio(device);
    EXPECT_EQ(hidden->audio_fd, -1);
    EXPECT_EQ(hidden->mixbuf, nullptr);
    EXPECT_EQ(sim->counters("dsp").ioctl(SNDCTL_DSP_RESET), 1u);
    device->free(device);
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimOpenedRecord, ::testing::ValuesIn(opened_records),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
