// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "sound.hpp"

#include <fcntl.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "program_clock.hpp"
#include "sysutil.hpp"

namespace consolesim::window {

namespace {

// The audio library's own complaints (ALSA's lines about cards it cannot
// find) go to standard error before SDL 2 gives up; the window says once
// itself what happened. Standard error goes nowhere meanwhile.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

uint32_t sample_bytes(uint32_t afmt) {
  switch (afmt) {
    case AFMT_S16_LE: case AFMT_S16_BE: case AFMT_U16_LE: case AFMT_U16_BE: return 2;
    case 0x40000: return 3;
    case 0x1000: case 0x2000: case 0x4000: case 0x8000: case 0x10000: return 4;
    default: return 1;
  }
}

SDL_AudioFormat sdl_format(uint32_t afmt) {
  switch (afmt) {
    case AFMT_U8: return AUDIO_U8;
    case AFMT_S8: return AUDIO_S8;
    case AFMT_S16_LE: return AUDIO_S16LSB;
    case AFMT_S16_BE: return AUDIO_S16MSB;
    case AFMT_U16_LE: return AUDIO_U16LSB;
    case AFMT_U16_BE: return AUDIO_U16MSB;
    case 0x1000: return AUDIO_S32LSB;  // S32_LE
    case 0x2000: return AUDIO_S32MSB;  // S32_BE
    default: return 0;
  }
}

DeviceSound device_sound(SharedState& st, int64_t real_now) {
  const int64_t now = read_program_clock(st.clock, real_now).program;
  OssState& o = st.oss;
  DeviceSound d;
  Guard g(o.lock);
  d.written = o.played;
  d.open = o.open_count > 0;
  d.frag_size = o.frag_size;
  if (!o.data_written && o.played == 0) return d;
  d.format = o.cap_format;
  d.channels = o.cap_channels;
  d.rate = o.cap_rate;
  // The queue drains at the stream's byte rate since it was last brought
  // up to date; what has left it has been played.
  const int64_t rate = int64_t{o.rate} * o.channels * sample_bytes(o.format);
  int64_t queued = o.queued;
  if (queued > 0 && rate > 0 && now > o.last_ns) queued -= std::min<int64_t>(queued, (now - o.last_ns) * rate / 1000000000LL);
  d.played = o.played - static_cast<uint64_t>(std::max<int64_t>(queued, 0));
  return d;
}

HostSound::HostSound(SharedState& st, const std::string& capture) : st_(st) {
  fd_ = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
}

HostSound::~HostSound() {
  stop();
  if (fd_ >= 0) ::close(fd_);
}

uint64_t HostSound::device_played() { return device_sound(st_, now_ns()).played; }

void HostSound::stop() {
  stopping_ = true;
  close_device();
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void HostSound::drain(int64_t max_ns) {
  if (!dev_) return;
  const int64_t until = now_ns() + max_ns;
  const DeviceSound d = device_sound(st_, now_ns());
  if (!started_ && d.played > pos_.load()) {
    SDL_PauseAudioDevice(dev_, 0);
    started_ = true;
  }
  while (started_ && pos_.load() < d.played && now_ns() < until) SDL_Delay(5);
}

void HostSound::close_device() {
  if (dev_) SDL_CloseAudioDevice(dev_);
  dev_ = 0;
  started_ = false;
}

void HostSound::update(const std::function<void(const std::string&)>& notice) {
  if (stopping_ || no_device_) return;
  const DeviceSound d = device_sound(st_, now_ns());
  if (d.format == 0) return;  // no sound yet
  if (dev_ && (d.format != format_ || d.channels != channels_ || d.rate != rate_)) close_device();
  if (!dev_) {
    if (d.format == format_ && d.channels == channels_ && d.rate == rate_ && status_[0] == 'u') return;
    format_ = d.format;
    channels_ = d.channels;
    rate_ = d.rate;
    std::optional<QuietStderr> quiet(std::in_place);
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
      quiet.reset();
      no_device_ = true;
      status_ = "none";
      notice(std::string("no audio device on this PC (") + SDL_GetError() + "); the window plays no sound");
      return;
    }
    const SDL_AudioFormat f = sdl_format(d.format);
    if (f == 0) {
      quiet.reset();
      status_ = "unplayable";
      notice("the program's sound format cannot be played on this PC; the window plays no sound");
      return;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(d.rate);
    want.format = f;
    want.channels = static_cast<Uint8>(d.channels);
    // A host buffer of about 10 ms, so that the host stays within a
    // fragment of the device.
    uint16_t samples = 64;
    while (samples < 4096 && samples * 100u < d.rate) samples *= 2;
    want.samples = samples;
    want.callback = callback;
    want.userdata = this;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, 0);
    quiet.reset();
    if (!dev_) {
      no_device_ = true;
      status_ = "none";
      notice(std::string("no audio device on this PC (") + SDL_GetError() + "); the window plays no sound");
      return;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    exact_ = driver && std::strcmp(driver, "disk") == 0;
    // A paused device still writes silence; a file-writing one starts at
    // once and waits for the device's sound in its callback instead.
    if (exact_) {
      SDL_PauseAudioDevice(dev_, 0);
      started_ = true;
    }
    // A new stream starts where the device is now.
    if (pos_.load() > d.played) pos_ = d.played;
    status_ = "on";
  }
  // Start once a host buffer's worth has been played, so that the host
  // does not run dry at its first callbacks; pause when the program's
  // stream has stopped and everything was handed over.
  const uint64_t buffer = uint64_t{have_.samples} * d.channels * sample_bytes(d.format);
  const uint64_t pos = pos_.load();
  if (!started_ && (d.played >= pos + buffer || (!d.open && d.played > pos))) {
    SDL_PauseAudioDevice(dev_, 0);
    started_ = true;
  } else if (started_ && !d.open && d.played == d.written && pos >= d.written &&
             SDL_GetAudioDeviceStatus(dev_) == SDL_AUDIO_PLAYING) {
    SDL_PauseAudioDevice(dev_, 1);
    started_ = false;
  }
}

void SDLCALL HostSound::callback(void* self, Uint8* out, int len) { static_cast<HostSound*>(self)->fill(out, len); }

void HostSound::fill(Uint8* out, int len) {
  const uint32_t frame = std::max<uint32_t>(channels_, 1) * sample_bytes(format_);
  size_t done = 0;
  const int64_t give_up = now_ns() + 2000000000LL;
  while (done < size_t(len)) {
    const DeviceSound d = device_sound(st_, now_ns());
    uint64_t pos = pos_.load();
    if (muted_) {
      // Keeps up with the device, to whole frames, and plays nothing.
      if (d.played > pos) pos_ = d.played / frame * frame;
      break;
    }
    // A real-time device stays within a fragment of the device's queue:
    // behind by more (a stall), it skips ahead to whole frames.
    if (!exact_ && d.frag_size && d.played > pos + d.frag_size + size_t(len)) {
      const uint64_t to = (d.played - d.frag_size / 2) / frame * frame;
      dropped_ += to - pos;
      pos = to;
    }
    const size_t avail = d.played > pos ? static_cast<size_t>(std::min<uint64_t>(d.played - pos, len - done)) : 0;
    if (avail > 0) {
      const ssize_t n = pread(fd_, out + done, avail, static_cast<off_t>(pos));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      pos_ = pos + static_cast<uint64_t>(n);
      continue;
    }
    // Nothing played yet: a file-writing driver waits for the device while
    // it still holds sound; a real-time one plays silence.
    if (!exact_ || stopping_ || d.played >= d.written || now_ns() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (done < size_t(len)) std::memset(out + done, have_.silence, len - done);
}

}  // namespace consolesim::window
