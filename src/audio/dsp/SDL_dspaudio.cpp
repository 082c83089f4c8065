// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's OSS audio output, SDL's audio driver "dsp".
//
// It opens the Open Sound System device (/dev/dsp, /dev/sound/dsp or a
// numbered variant, as SDL's device search finds it), negotiates sample
// format, channel count and rate, asks the device for 16 fragments of one
// SDL buffer each (SDL_DSP_FRAGMENTS asks for fewer, for sound that follows
// the game more closely), and writes the buffers that SDL's audio thread
// mixes.  The thread is paced either by `select` on the device or, with
// SDL_DSP_NOSELECT set, by SDL's clock.
//
// Whatever the device does, closing never waits on it for long: SDL closes
// by clearing its enabled flag and then waiting for the audio thread, so the
// thread's waits look at the flag at least every wait_slice_ms, and its
// writes never block (a device that stops draining refuses them instead).

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "SDL_audio.h"
#include "SDL_error.h"
#include "SDL_stdinc.h"
#include "SDL_timer.h"

extern "C" {
#include "SDL_audio_c.h"
#include "SDL_audiodev_c.h"
#include "SDL_audiomem.h"
#include "SDL_sysaudio.h"
}

#include "SDL_dspaudio.h"

// The requests as the Linux OSS interface numbers them.
static_assert(SNDCTL_DSP_GETFMTS == 0x8004500B);
static_assert(SNDCTL_DSP_SETFMT == 0xC0045005);
static_assert(SNDCTL_DSP_CHANNELS == 0xC0045006);
static_assert(SNDCTL_DSP_STEREO == 0xC0045003);
static_assert(SNDCTL_DSP_SETFRAGMENT == 0xC004500A);
static_assert(SNDCTL_DSP_SPEED == 0xC0045002);
static_assert(SNDCTL_DSP_RESET == 0x00005000);

namespace {

constexpr int open_flags = O_WRONLY | O_NONBLOCK;
static_assert(open_flags == 0x801);

// Each buffer is one fragment; the device queues this many of them, as many
// buffers as the sound runs ahead of the game.  SDL_DSP_FRAGMENTS asks for
// another count within the limits.
// 16 on purpose, late as it is: the console's games were timed against it; fewer is opt-in.
constexpr int fragment_count = 16;
constexpr const char *fragments_variable = "SDL_DSP_FRAGMENTS";
constexpr int min_fragments = 2;
constexpr int max_fragments = 16;

// Scheduling allowance of timer pacing: wake this long before a buffer is due.
constexpr int pacing_allowance_ms = 10;

// How long select pacing waits for room before it gives the device up.
constexpr Uint32 writable_timeout_ms = 10000;

// The longest the audio thread waits on the device before it looks whether
// SDL is closing it.
constexpr Uint32 wait_slice_ms = 100;

// The parent process is looked for on every this many waits.
constexpr int parent_check_interval = 10;

// Writes that make no progress (interrupted, refused for now, or writing
// nothing) in a row before a buffer is given up and audio disabled.  With
// the 1 ms pause after each refusal this is a second or more of a stuck
// device.
constexpr int max_stalled_writes = 1000;

// Calls of the wait, counted across every open.
int wait_count = 0;

struct FormatPair {
    Uint16 sdl;
    int oss;
};

constexpr std::array<FormatPair, 6> format_pairs = {{
    {AUDIO_U8, AFMT_U8},
    {AUDIO_S8, AFMT_S8},
    {AUDIO_S16LSB, AFMT_S16_LE},
    {AUDIO_S16MSB, AFMT_S16_BE},
    {AUDIO_U16LSB, AFMT_U16_LE},
    {AUDIO_U16MSB, AFMT_U16_BE},
}};

// The OSS format of an SDL format, 0 for one without a counterpart.
int oss_format(Uint16 sdl_format)
{
    for (const auto &pair : format_pairs) {
        if (pair.sdl == sdl_format) {
            return pair.oss;
        }
    }
    return 0;
}

// Asks for `channels` channels and answers the count the device took; a
// device that does not know the channel request gets the older stereo switch.
int set_channels(int fd, int channels)
{
    int value = channels;
    if (ioctl(fd, SNDCTL_DSP_CHANNELS, &value) < 0) {
        value = (channels > 1) ? 1 : 0;
        ioctl(fd, SNDCTL_DSP_STEREO, &value);
        value = (value != 0) ? 2 : 1;
    }
    return value;
}

// Sets the OSS format; false when the device refuses it or takes another.
bool set_format(int fd, int format)
{
    int value = format;
    return ioctl(fd, SNDCTL_DSP_SETFMT, &value) >= 0 && value == format;
}

// SDL clears the device's enabled flag from another thread to stop the
// audio thread; a close is waiting on us once it is 0.
bool still_enabled(const SDL_AudioDevice *device)
{
    return __atomic_load_n(&device->enabled, __ATOMIC_RELAXED) != 0;
}

// The monotonic clock in microseconds: the device waits are measured finer
// than SDL's millisecond ticks, so that slices add up to the whole wait.
Sint64 now_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Sint64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Waits until the device can take a write or the clock reaches `until_us`.
// A signal is no reason to stop early.  Answers select's count: 1 ready, 0
// not yet, -1 failed.
int wait_writable(int fd, Sint64 until_us)
{
    int ready;
    do {
        const Sint64 left = SDL_max(until_us - now_us(), Sint64{0});
        timeval timeout{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        fd_set fdset;
        FD_ZERO(&fdset);
        FD_SET(fd, &fdset);
        ready = select(fd + 1, nullptr, &fdset, nullptr, &timeout);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// The fragment count to ask for: SDL_DSP_FRAGMENTS when set and not empty,
// else the default.  -1, with the message set, for a value that is not a
// whole number within the limits.
int wanted_fragments()
{
    const char *text = SDL_getenv(fragments_variable);
    if (text == nullptr || *text == '\0') {
        return fragment_count;
    }
    int count = 0;
    const char *c = text;
    while (*c >= '0' && *c <= '9' && count <= max_fragments) {
        count = count * 10 + (*c - '0');
        ++c;
    }
    if (c == text || *c != '\0' || count < min_fragments || count > max_fragments) {
        SDL_SetError("%s: bad value '%s': give a whole number of fragments from %d to %d",
                     fragments_variable, text, min_fragments, max_fragments);
        return -1;
    }
    return count;
}

// Gives up the device on a failed open: nothing else will close it, since
// SDL closes only the devices whose open succeeded.
int fail_open(SDL_PrivateAudioData *hidden)
{
    if (hidden->audio_fd >= 0) {
        close(hidden->audio_fd);
        hidden->audio_fd = -1;
    }
    return -1;
}

} // namespace

extern "C" {

static void DSP_CloseAudio(SDL_AudioDevice *device)
{
    SDL_PrivateAudioData *hidden = device->hidden;
    if (hidden->mixbuf != nullptr) {
        SDL_FreeAudioMem(hidden->mixbuf);
        hidden->mixbuf = nullptr;
    }
    if (hidden->audio_fd >= 0) {
        // Drop what is still queued rather than play it out; the descriptor
        // does not block, so the close does not wait on the device either.
        ioctl(hidden->audio_fd, SNDCTL_DSP_RESET, 0);
        close(hidden->audio_fd);
        hidden->audio_fd = -1;
    }
}

static int DSP_ReopenAudio(SDL_AudioDevice *device, const char *path, int format,
                           SDL_AudioSpec *spec)
{
    SDL_PrivateAudioData *hidden = device->hidden;

    // The search opened the device without blocking; the device is opened
    // again as a blocking open (which may wait for a device in use).  Its
    // writes are then made non-blocking: a device that stops draining must
    // not hold the audio thread, and with it SDL's close, in a write.
    close(hidden->audio_fd);
    hidden->audio_fd = open(path, O_WRONLY, 0);
    if (hidden->audio_fd < 0) {
        SDL_SetError("Couldn't open %s: %s", path, std::strerror(errno));
        return -1;
    }
    const int status_flags = fcntl(hidden->audio_fd, F_GETFL);
    if (status_flags < 0 || fcntl(hidden->audio_fd, F_SETFL, status_flags | O_NONBLOCK) < 0) {
        SDL_SetError("Couldn't set up %s: %s", path, std::strerror(errno));
        return fail_open(hidden);
    }

    SDL_CalculateAudioSpec(spec);

    // One buffer is one fragment, and fragments come in powers of two.
    int frag_spec = 0;
    while ((0x01U << frag_spec) < spec->size) {
        ++frag_spec;
    }
    if ((0x01U << frag_spec) != spec->size) {
        SDL_SetError("Fragment size must be a power of two");
        return fail_open(hidden);
    }
    const int count = wanted_fragments();
    if (count < 0) {
        return fail_open(hidden);
    }
    int fragments = (count << 16) | frag_spec;
    if (ioctl(hidden->audio_fd, SNDCTL_DSP_SETFRAGMENT, &fragments) < 0) {
        std::fprintf(stderr, "Warning: Couldn't set audio fragment size\n");
    }

    if (!set_format(hidden->audio_fd, format)) {
        SDL_SetError("Couldn't set audio format");
        return fail_open(hidden);
    }
    if (set_channels(hidden->audio_fd, spec->channels) != spec->channels) {
        SDL_SetError("Couldn't set audio channels");
        return fail_open(hidden);
    }
    int rate = spec->freq;
    if (ioctl(hidden->audio_fd, SNDCTL_DSP_SPEED, &rate) < 0) {
        SDL_SetError("Couldn't set audio frequency");
        return fail_open(hidden);
    }
    spec->freq = rate;
    return 0;
}

static int DSP_OpenAudio(SDL_AudioDevice *device, SDL_AudioSpec *spec)
{
    SDL_PrivateAudioData *hidden = device->hidden;
    char audiodev[1024];

    hidden->frame_ticks = 0.0f;

    hidden->audio_fd = SDL_OpenAudioPath(audiodev, sizeof audiodev, open_flags, 0);
    if (hidden->audio_fd < 0) {
        SDL_SetError("Couldn't open %s: %s", audiodev, std::strerror(errno));
        return -1;
    }
    hidden->mixbuf = nullptr;

    int supported = 0;
    if (ioctl(hidden->audio_fd, SNDCTL_DSP_GETFMTS, &supported) < 0) {
        SDL_SetError("Couldn't get audio format list");
        return fail_open(hidden);
    }
    // SDL's order of preference for the requested format, first supported wins.
    int format = 0;
    Uint16 test_format = SDL_FirstAudioFormat(spec->format);
    while (format == 0 && test_format != 0) {
        const int candidate = oss_format(test_format);
        if (candidate != 0 && (supported & candidate) != 0) {
            format = candidate;
        } else {
            test_format = SDL_NextAudioFormat();
        }
    }
    if (format == 0) {
        SDL_SetError("Couldn't find any hardware audio formats");
        return fail_open(hidden);
    }
    spec->format = test_format;

    if (!set_format(hidden->audio_fd, format)) {
        SDL_SetError("Couldn't set audio format");
        return fail_open(hidden);
    }
    spec->channels = static_cast<Uint8>(set_channels(hidden->audio_fd, spec->channels));

    if (DSP_ReopenAudio(device, audiodev, format, spec) < 0) {
        return -1;
    }

    hidden->mixlen = static_cast<int>(spec->size);
    hidden->mixbuf = static_cast<Uint8 *>(SDL_AllocAudioMem(hidden->mixlen));
    if (hidden->mixbuf == nullptr) {
        return fail_open(hidden);
    }
    SDL_memset(hidden->mixbuf, spec->silence, hidden->mixlen);

    if (SDL_getenv("SDL_DSP_NOSELECT") != nullptr) {
        hidden->frame_ticks = static_cast<float>(spec->samples * 1000) / spec->freq;
        hidden->next_frame = static_cast<float>(SDL_GetTicks()) + hidden->frame_ticks;
    }

    hidden->parent = getpid();
    return 0;
}

static void DSP_WaitAudio(SDL_AudioDevice *device)
{
    SDL_PrivateAudioData *hidden = device->hidden;

    // Stop when the process that opened audio is gone.
    if (hidden->parent != 0) {
        ++wait_count;
        if (wait_count % parent_check_interval == 0 && kill(hidden->parent, 0) < 0) {
            device->enabled = 0;
        }
    }

    if (hidden->frame_ticks != 0.0f) {
        // Timer pacing: sleep until shortly before the next buffer is due.
        const int ticks = static_cast<int>(hidden->next_frame - static_cast<float>(SDL_GetTicks()))
                          - pacing_allowance_ms;
        if (ticks > 0) {
            SDL_Delay(ticks);
        }
        return;
    }

    // Select pacing: sleep until the device has room for the next buffer, in
    // slices, so that a close need not wait for the whole time-out.
    const Sint64 deadline = now_us() + Sint64{writable_timeout_ms} * 1000;
    for (;;) {
        if (!still_enabled(device)) {
            return;
        }
        const Sint64 slice_end = SDL_min(now_us() + Sint64{wait_slice_ms} * 1000, deadline);
        const int ready = wait_writable(hidden->audio_fd, slice_end);
        if (ready > 0) {
            return;
        }
        if (ready < 0 || slice_end == deadline) {
            break;
        }
    }
    std::fprintf(stderr, "SDL: %s\n", "Audio timeout - buggy audio driver? (disabled)");
    device->enabled = 0;
    // The descriptor stays with the record: the close resets the device and
    // closes it without waiting on it.
}

static void DSP_PlayAudio(SDL_AudioDevice *device)
{
    SDL_PrivateAudioData *hidden = device->hidden;

    // The whole buffer goes to the device: a short write goes on with the
    // rest, an interrupted or refused one is tried again.  Only a real error,
    // or a device that takes nothing for too long, gives up; a close drops
    // the rest of the buffer with what the device still queues.
    const Uint8 *rest = hidden->mixbuf;
    int left = hidden->mixlen;
    int stalled = 0;
    while (left > 0 && still_enabled(device)) {
        const ssize_t written = write(hidden->audio_fd, rest, left);
        if (written > 0) {
            rest += written;
            left -= static_cast<int>(written);
            stalled = 0;
            continue;
        }
        const int error = (written < 0) ? errno : 0;
        if (error != 0 && error != EAGAIN && error != EINTR) {
            std::perror("audio");
            device->enabled = 0;
            break;
        }
        if (++stalled >= max_stalled_writes) {
            // A device that keeps refusing would hold the audio thread for ever.
            errno = (error != 0) ? error : EIO;
            std::perror("audio");
            device->enabled = 0;
            break;
        }
        if (error != EINTR) {
            SDL_Delay(1);
        }
    }

    if (hidden->frame_ticks != 0.0f) {
        hidden->next_frame += hidden->frame_ticks;
    }
}

static Uint8 *DSP_GetAudioBuf(SDL_AudioDevice *device)
{
    return device->hidden->mixbuf;
}

static int Audio_Available(void)
{
    const int fd = SDL_OpenAudioPath(nullptr, 0, open_flags, 0);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
}

static void Audio_DeleteDevice(SDL_AudioDevice *device)
{
    SDL_free(device->hidden);
    SDL_free(device);
}

static SDL_AudioDevice *Audio_CreateDevice(int /*devindex*/)
{
    auto *device = static_cast<SDL_AudioDevice *>(SDL_malloc(sizeof(SDL_AudioDevice)));
    if (device != nullptr) {
        SDL_memset(device, 0, sizeof(SDL_AudioDevice));
        device->hidden = static_cast<SDL_PrivateAudioData *>(SDL_malloc(sizeof(SDL_PrivateAudioData)));
    }
    if (device == nullptr || device->hidden == nullptr) {
        SDL_OutOfMemory();
        SDL_free(device);
        return nullptr;
    }
    SDL_memset(device->hidden, 0, sizeof(SDL_PrivateAudioData));
    device->hidden->audio_fd = -1;

    // The driver's operations; SDL fills in its own mixer lock.
    device->OpenAudio = DSP_OpenAudio;
    device->WaitAudio = DSP_WaitAudio;
    device->PlayAudio = DSP_PlayAudio;
    device->GetAudioBuf = DSP_GetAudioBuf;
    device->CloseAudio = DSP_CloseAudio;

    device->free = Audio_DeleteDevice;
    return device;
}

AudioBootStrap DSP_bootstrap = {
    "dsp", "OSS /dev/dsp standard audio",
    Audio_Available, Audio_CreateDevice,
};

} // extern "C"
