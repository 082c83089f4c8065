// The "dsp" audio driver on the simulated console's OSS device, reached
// through SDL's real audio core and real system calls: negotiation, device
// search, open errors, and what SDL's audio thread plays.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

#include "audio_test_support.hpp"

using audiotest::ScopedEnv;
using consolesim::OssWriteFault;

namespace {

// A session of the simulated console and SDL's audio started on it, with
// none of the sound settings from the test's own environment.
class SimAudio : public ::testing::Test {
protected:
    // The profile must not be empty, because front() needs a first character. An opening brace
    // marks JSON text; any other string is taken as the name of a built-in profile. Call this
    // before start_sdl, so that SDL finds the simulated device.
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
        // Makes sure that SDL chose the "dsp" driver; on another driver the tests would say
        // nothing about this one.
        ASSERT_NE(SDL_AudioDriverName(name, sizeof name), nullptr);
        ASSERT_STREQ(name, "dsp");
    }
    void TearDown() override
    {
        // SDL goes down first, as a test may end with audio still open, and closing it needs the
        // simulated device to be there. Only then is the session destroyed.
        SDL_Quit();
        sim.reset();
    }
    // Every descriptor the driver opened on the device is closed again.
    void expect_device_released()
    {
        // Two views of the same rule: nothing is open now, and since the last counter reset each
        // open has had its close. The second holds only if the counters were reset while no
        // descriptor was open.
        EXPECT_EQ(sim->oss().open_count, 0u);
        const auto c = sim->counters("dsp");
        EXPECT_EQ(c.opens, c.closes);
    }

    // These members keep the four variables unset for as long as the fixture lives. A test that
    // needs a value puts its own ScopedEnv in its body, which ends before TearDown runs.
    ScopedEnv path_dsp{"SDL_PATH_DSP", std::nullopt};
    ScopedEnv audiodev{"AUDIODEV", std::nullopt};
    ScopedEnv noselect{"SDL_DSP_NOSELECT", std::nullopt};
    ScopedEnv audiodriver{"SDL_AUDIODRIVER", std::nullopt};
    std::unique_ptr<consolesim::Session> sim;
};

// ---------------------------------------------------------------------------
// Negotiation through SDL_OpenAudio

struct Negotiation {
    // GoogleTest appends this to the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores.
    const char *name;
    const char *profile;  // built-in name or JSON
    SDL_AudioSpec want;
    // Obtained, or the open's error.
    const char *error;
    // From here on the fields describe a successful open and are ignored when error is set.
    int freq;
    Uint16 format;
    Uint8 channels;
    // Buffer length in bytes, that is samples * channels * bytes per sample. For 256 mono U8
    // samples it is 256.
    Uint32 size;
    Uint8 silence;
    // What the device was given.
    Uint32 frag_size;
    bool fragments_requested;
    const char *warning;  // on standard error
};

// Builds a row that expects the open to fail. The zeros stand in for results nobody compares,
// because the test leaves as soon as it has checked the error.
Negotiation failing(const char *name, const char *profile, SDL_AudioSpec want, const char *error)
{
    return {name, profile, want, error, 0, 0, 0, 0, 0, 0, false, ""};
}

// Lets GoogleTest print the case's name, where it would otherwise dump the struct byte by byte.
void PrintTo(const Negotiation &n, std::ostream *os) { *os << n.name; }

// Starts from the console's usual spec so that the fields not set here, the callback among them,
// keep the values that spec gives them. Size and silence are left for SDL to work out.
SDL_AudioSpec want(int freq, Uint16 format, Uint8 channels, Uint16 samples)
{
    SDL_AudioSpec s = audiotest::console_spec();
    s.freq = freq;
    s.format = format;
    s.channels = channels;
    s.samples = samples;
    return s;
}

// Rows pair a request with what must come back. An unsupported format moves to another one, and
// size, silence and fragment size follow the new format: S8 to U8 halves nothing and gives 1024 *
// 2 * 1 = 2048 bytes, while U8 to S16 doubles 2048 to 4096. A buffer of 1000 samples makes 4000
// bytes and is refused.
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
    // Only the open is captured, and the capture is closed before any assertion can return early;
    // GoogleTest allows one capture of standard error at a time.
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
    // Negotiation may change format, channels and rate but must keep the number of samples per
    // buffer.
    EXPECT_EQ(obtained.samples, n.want.samples);
    EXPECT_EQ(err, n.warning);

    // A snapshot of the device while it is in use; it has to be taken before the close. The single
    // open descriptor is the blocking one, as the search's was closed.
    const auto dev = sim->oss();
    EXPECT_EQ(dev.open_count, 1u);
    // The device must run at the rate SDL reports, which may differ from the one asked for: 22000
    // becomes 22050 in both places.
    EXPECT_EQ(dev.rate, static_cast<uint32_t>(n.freq));
    EXPECT_EQ(dev.channels, n.channels);
    EXPECT_EQ(dev.frag_size, n.frag_size);
    EXPECT_EQ(dev.frag_count, 16u);
    EXPECT_EQ(dev.fragments_requested, n.fragments_requested);

    // Closed here and not left to TearDown, so that the release can be checked while the session
    // still exists.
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
    // Each of the two opens tries the channel request, is refused, and then uses the stereo
    // switch. Without a counter reset after start_sdl, the totals also rule out such requests from
    // the start-up probe.
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_CHANNELS), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_STEREO), 2u);
}

TEST_F(SimAudio, OpenAsksForFormatsOnceAndSetsEverythingOnTheReopenedDevice)
{
    start("console");
    start_sdl();
    // The start-up probe has already opened and closed the device once; without this reset the
    // open count below would be three.
    sim->reset_counters();
    auto spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    const auto c = sim->counters("dsp");
    // Formats are listed on the first descriptor alone. Settings do not carry over to a new
    // descriptor, so format and channels are sent again after the re-open, while fragments and
    // rate are sent once.
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_GETFMTS), 1u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SETFMT), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_CHANNELS), 2u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SETFRAGMENT), 1u);
    EXPECT_EQ(c.ioctl(SNDCTL_DSP_SPEED), 1u);
    // One close for two opens: the descriptor from the search is gone and the playing one remains.
    EXPECT_EQ(c.opens, 2u);
    EXPECT_EQ(c.closes, 1u);
    SDL_CloseAudio();
    // Counted since the reset above, so a reset sent during the open would make this two.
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

// The first three rows alter the device's answers from a given open on, and the driver has to see
// that the answer is not what it asked for. The remaining rows fail one kind of call with an
// errno. Which open is hit decides how much the driver must undo.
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
    // Counting starts anew after the probe, and the faults are set only now, so that they strike
    // SDL_OpenAudio and not SDL_Init.
    sim->reset_counters();
    if (f.answers.from_open != 0) {
        sim->set_oss_answers(f.answers);
    }
    sim->set_call_faults(f.calls);
    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), f.error);
    expect_device_released();
    // SDL must have dropped the device altogether; a leftover one would report paused or playing.
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);

    // The device works again once it behaves.
    sim->set_oss_answers({});
    // Answers and call faults are separate settings, so both are cleared before the second open.
    sim->set_call_faults({});
    // SDL_OpenAudio may write into the spec passed to it, so the retry does not reuse the first
    // one.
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
    // nullopt leaves the variable unset, which is a different case from setting it to some path.
    std::optional<std::string> path_dsp;
    std::optional<std::string> audiodev;
    const char *opened;
};

void PrintTo(const DeviceSearch &d, std::ostream *os) { *os << d.name; }

// Expected order of the search: SDL_PATH_DSP, then AUDIODEV, then /dev/sound/dsp, then /dev/dsp. A
// named device that is missing gives way to its numbered variant. The last row sets AUDIODEV to a
// path that does not exist, so it passes only if SDL_PATH_DSP wins.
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
    // Set before SDL starts, because the probe in SDL_Init follows the same variables and its
    // record is the first one checked.
    ScopedEnv path("SDL_PATH_DSP", d.path_dsp);
    ScopedEnv dev("AUDIODEV", d.audiodev);
    start(d.profile);
    start_sdl();
    auto spec = audiotest::console_spec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();

    // The probe, the search at open and the blocking re-open.
    std::vector<consolesim::OpenRecord> opened;
    for (const auto &r : sim->open_log()) {
        // Keeps successful opens only. Attempts on missing paths are logged as well and would
        // upset both the count and the positions used below.
        if (r.device == "dsp" && r.result >= 0) {
            opened.push_back(r);
        }
    }
    // Must stop the test on a mismatch, since the records are indexed from 0 to 2 further down.
    ASSERT_EQ(opened.size(), 3u);
    for (const auto &r : opened) {
        EXPECT_EQ(r.path, d.opened);
    }
    // Compares access mode and blocking mode alone. The probe and the search must not hang on the
    // device, so they use O_NONBLOCK; the descriptor used for playing lacks it, so a write can
    // wait for room.
    EXPECT_EQ(opened[0].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(opened[1].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(opened[2].flags & (O_ACCMODE | O_NONBLOCK), O_WRONLY);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimDeviceSearch, ::testing::ValuesIn(searches),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimAudio, BusyDeviceNamesThePathTriedLast)
{
    start("console");
    // Start SDL before taking the device, so that the start-up probe is not the one that finds it
    // busy.
    start_sdl();
    // Another program holds the console's single-open device.
    const int other = open("/dev/dsp", O_WRONLY);
    ASSERT_GE(other, 0);
    auto spec = audiotest::console_spec();
    EXPECT_EQ(SDL_OpenAudio(&spec, nullptr), -1);
    // After the busy /dev/dsp the search still tries /dev/dsp1, and the error kept is that of the
    // last path, not the busy one.
    EXPECT_STREQ(SDL_GetError(), "Couldn't open /dev/dsp1: No such file or directory");
    // The simulated device counts this descriptor too, so the release check would fail while it is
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
    // Expected length of a buffer in milliseconds under timer pacing, or zero under select pacing.
    float frame_ticks;
    Uint8 silence;
};

void PrintTo(const OpenedRecord &o, std::ostream *os) { *os << o.name; }

// Halving both samples and rate keeps the time per buffer: 1024000 / 22050 and 512000 / 11025 are
// both about 46.44 ms.
const OpenedRecord opened_records[] = {
    {"SelectPacing", false, want(22050, AUDIO_S16LSB, 2, 1024), 0.0f, 0},
    {"TimerPacingAt22050", true, want(22050, AUDIO_S16LSB, 2, 1024), 1024000.0f / 22050, 0},
    {"TimerPacingAt11025InU8", true, want(11025, AUDIO_U8, 1, 512), 512000.0f / 11025, 0x80},
};

class SimOpenedRecord : public SimAudio, public ::testing::WithParamInterface<OpenedRecord> {};

// Takes the driver through create, OpenAudio, CloseAudio and free by hand. SDL_OpenAudio is not
// involved, so no audio thread changes the private fields during the checks.
TEST_P(SimOpenedRecord, IsReadyToPlay)
{
    const auto &o = GetParam();
    ScopedEnv pacing("SDL_DSP_NOSELECT", o.noselect ? std::optional<std::string>("1") : std::nullopt);
    start("console");
    SDL_AudioDevice *device = DSP_bootstrap.create(0);
    ASSERT_NE(device, nullptr);
    SDL_AudioSpec spec = o.want;
    // Works out size and silence, which SDL's core would otherwise have done before calling the
    // driver.
    SDL_CalculateAudioSpec(&spec);

    // Read just before and just after the open, to bound the time the driver took from the same
    // clock.
    const Uint32 before = SDL_GetTicks();
    ASSERT_EQ(device->OpenAudio(device, &spec), 0) << SDL_GetError();
    const Uint32 after = SDL_GetTicks();

    const DSP_PrivateData *hidden = device->hidden;
    EXPECT_GE(hidden->audio_fd, 0);
    EXPECT_EQ(hidden->parent, getpid());
    EXPECT_EQ(hidden->mixlen, static_cast<int>(spec.size));
    // Checked before the loop, which reads through this pointer.
    ASSERT_NE(device->GetAudioBuf(device), nullptr);
    EXPECT_EQ(device->GetAudioBuf(device), hidden->mixbuf);
    // Whatever is sent before the mixer first writes must be silent, so each byte is compared:
    // zero for signed 16-bit, 0x80 for U8.
    for (int i = 0; i < hidden->mixlen; ++i) {
        ASSERT_EQ(hidden->mixbuf[i], o.silence) << "byte " << i;
    }
    EXPECT_FLOAT_EQ(hidden->frame_ticks, o.frame_ticks);
    if (o.noselect) {
        EXPECT_NEAR(hidden->frame_ticks, o.want.samples * 1000.0 / o.want.freq, 0.01);
        // next_frame must be the open's time plus one buffer. If the open ran between ticks 100
        // and 102, it has to lie from 146.44 to 148.44.
        EXPECT_GE(hidden->next_frame, static_cast<float>(before) + o.frame_ticks);
        EXPECT_LE(hidden->next_frame, static_cast<float>(after) + o.frame_ticks);
    }

    // CloseAudio leaves the private record allocated with its fields cleared, so hidden may be
    // read here but not after free.
    device->CloseAudio(device);
    EXPECT_EQ(hidden->audio_fd, -1);
    EXPECT_EQ(hidden->mixbuf, nullptr);
    EXPECT_EQ(sim->counters("dsp").ioctl(SNDCTL_DSP_RESET), 1u);
    device->free(device);
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimOpenedRecord, ::testing::ValuesIn(opened_records),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Nothing lost: what SDL's callback produced is what the device played

// Fills every buffer with a running count of 16-bit samples (never zero, so
// the silence SDL plays before the first unpaused buffer stands apart).
struct CountingSource {
    // Every byte handed to SDL, in callback order, to be compared with what the device received.
    std::vector<Uint8> produced;
    // Starts at 1 so that the first byte produced is not zero, which lets the test find where the
    // silence ends.
    Uint16 next = 1;
    // Written on the audio thread; the test reads it under SDL_LockAudio, or after the close has
    // ended that thread.
    int buffers = 0;
};

void SDLCALL count_into(void *userdata, Uint8 *stream, int len)
{
    auto *source = static_cast<CountingSource *>(userdata);
    // Writes whole samples, low byte first, so sample 1 becomes the bytes 01 00 and sample 256
    // becomes 00 01.
    for (int i = 0; i + 1 < len; i += 2) {
        stream[i] = static_cast<Uint8>(source->next & 0xFF);
        stream[i + 1] = static_cast<Uint8>(source->next >> 8);
        // Skips zero when the count wraps. This does happen in the test: 50 buffers of 2048
        // samples make 102400, more than 65535.
        source->next = (source->next == 0xFFFF) ? 1 : source->next + 1;
    }
    source->produced.insert(source->produced.end(), stream, stream + len);
    ++source->buffers;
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

// Both ways of pacing run with and without faults, as a retried or partial write must neither lose
// nor repeat bytes in either of them.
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
    // Armed before the open, so that the faults apply from the first write on.
    sim->set_oss_faults(p.faults);

    CountingSource source;
    // Room for 58 buffers, or 237568 bytes, so that the callback seldom or never has to allocate
    // on the audio thread.
    source.produced.reserve(4096 * (buffers_wanted + 8));
    SDL_AudioSpec spec = audiotest::console_spec();
    spec.callback = count_into;
    // The callback keeps using source until the close, so source must outlive the open audio.
    spec.userdata = &source;
    SDL_AudioSpec obtained{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(SDL_OpenAudio(&spec, &obtained), 0) << SDL_GetError();
    // The reserve above and the timing below both rest on 4096-byte buffers of 1024 samples.
    ASSERT_EQ(obtained.size, 4096u);

    const auto start_time = std::chrono::steady_clock::now();
    SDL_PauseAudio(0);
    int buffers = 0;
    // Ends when enough buffers are filled, when the driver gives up, or after 20 seconds, so a
    // stuck device cannot hang the test.
    while (buffers < buffers_wanted && SDL_GetAudioStatus() == SDL_AUDIO_PLAYING &&
           std::chrono::steady_clock::now() - start_time < std::chrono::seconds(20)) {
        SDL_Delay(10);
        // SDL holds this lock while it runs the callback, so the count is never read during an
        // update.
        SDL_LockAudio();
        buffers = source.buffers;
        SDL_UnlockAudio();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start_time;
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    // Waits for the audio thread to end; after this, source can be read without the lock.
    SDL_CloseAudio();
    const auto err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "");
    ASSERT_GE(source.buffers, buffers_wanted);
    // Shows that all the planned faults really happened; otherwise the run would prove less than
    // its name says.
    EXPECT_EQ(sim->counters("dsp").write_faults, p.faults.size());
    if (p.noselect) {
        // One buffer per frame time, from the open on.
        EXPECT_GE(elapsed, std::chrono::milliseconds(static_cast<int>((buffers_wanted - 2) * 46.44)));
        EXPECT_EQ(sim->counters("dsp").selects, 0u);
    } else {
        EXPECT_GT(sim->counters("dsp").selects, 0u);
    }

    // The device got whole buffers of silence while SDL was paused, then
    // every byte the callback produced, in order.
    const auto played = sim->audio_bytes();
    size_t first = 0;
    // Silence is zero in this format and the callback's first byte is 1, so the first nonzero byte
    // marks the start of the produced sound.
    while (first < played.size() && played[first] == 0) {
        ++first;
    }
    // SDL sends silence in whole buffers, so the sound must start on a multiple of 4096. A
    // remainder would mean bytes lost or added.
    EXPECT_EQ(first % obtained.size, 0u) << "silence of " << first << " bytes";
    // Equal lengths are needed before the comparison, which walks played for as many bytes as were
    // produced.
    ASSERT_EQ(played.size() - first, source.produced.size());
    EXPECT_TRUE(std::equal(source.produced.begin(), source.produced.end(), played.begin() + first))
        << "the played stream differs from the produced one";
}

INSTANTIATE_TEST_SUITE_P(Cases, SimPlayback, ::testing::ValuesIn(playbacks),
                         [](const auto &info) { return std::string(info.param.name); });

// A device that fails every write gives up the audio thread with the reason
// on standard error; SDL then reports audio stopped, and the close releases
// the device.
struct WriteFailure {
    const char *name;
    OssWriteFault fault;
    const char *message;
};

void PrintTo(const WriteFailure &w, std::ostream *os) { *os << w.name; }

// Both faults strike the third write. The first is an error the driver does not retry; the second
// is a refusal that would normally pass but here goes on for good.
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
    // Starts before the open because the message comes from the audio thread, at a moment the test
    // does not control.
    testing::internal::CaptureStderr();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
    SDL_PauseAudio(0);
    const auto start_time = std::chrono::steady_clock::now();
    // The failure happens on another thread, so the status is polled, for 20 seconds at most.
    while (SDL_GetAudioStatus() == SDL_AUDIO_PLAYING &&
           std::chrono::steady_clock::now() - start_time < std::chrono::seconds(20)) {
        SDL_Delay(10);
    }
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    SDL_CloseAudio();
    // Read after the close, when the audio thread has ended and can print nothing more. The whole
    // text must match, so the reason appears exactly once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), w.message);
    // Two whole buffers were played before the fault.
    EXPECT_EQ(sim->oss().bytes_played, 2u * 4096u);
    if (w.fault.lasting) {
        // The driver tries for a while, then stops trying: no endless loop.
        EXPECT_GE(sim->counters("dsp").write_faults, 1000u);
    } else {
        // An I/O error ends playback at once; a second fault would mean that the driver had tried
        // again.
        EXPECT_EQ(sim->counters("dsp").write_faults, 1u);
    }
    expect_device_released();
}

INSTANTIATE_TEST_SUITE_P(Cases, SimWriteFailure, ::testing::ValuesIn(write_failures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
