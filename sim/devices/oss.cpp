// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The OSS sound device (/dev/dsp and its variants).
//
// It negotiates format, channels, rate and fragments by the profile's rules
// and plays in real time: the granted fragments form a queue that drains at
// the negotiated byte rate, so select() for writing and blocking writes pace
// the program as the hardware would. What is played goes to the session's
// file of played sound (audio.raw).
#include <errno.h>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "consolesim/oss_formats.hpp"
#include "devices.hpp"
#include "libc_real.hpp"
#include "sysutil.hpp"

namespace consolesim {

static_assert(SNDCTL_DSP_GETFMTS == 0x8004500B);
static_assert(SNDCTL_DSP_SETFMT == 0xC0045005);
static_assert(SNDCTL_DSP_CHANNELS == 0xC0045006);
static_assert(SNDCTL_DSP_STEREO == 0xC0045003);
static_assert(SNDCTL_DSP_SETFRAGMENT == 0xC004500A);
static_assert(SNDCTL_DSP_SPEED == 0xC0045002);
static_assert(SNDCTL_DSP_RESET == 0x00005000);

namespace {

uint32_t bytes_per_sample(uint32_t format) {
  const OssFormat* f = oss_format(format);
  return f ? f->sample_bytes : 1;
}

int64_t byte_rate(const OssState& o) {
  return int64_t{o.rate} * o.channels * bytes_per_sample(o.format);
}

// The bytes the queue holds: the granted fragments, and on a device that
// collects one fragment before it queues it, that one too.
int64_t ring(const OssState& o) { return int64_t{o.frag_size} * o.frag_count; }
int64_t capacity(const OssState& o, const OssProfile& p) { return ring(o) + (p.staging_fragment ? o.frag_size : 0); }

// Brings the queue up to date with the time that has passed (lock held).
void drain(OssState& o, int64_t now) {
  const int64_t rate = byte_rate(o);
  if (o.queued <= 0 || rate <= 0) {
    o.queued = 0;
    o.last_ns = now;
    return;
  }
  const int64_t played = (now - o.last_ns) * rate / 1000000000LL;
  if (played >= o.queued) {
    o.queued = 0;
    o.last_ns = now;
  } else if (played > 0) {
    o.queued -= played;
    o.last_ns += played * 1000000000LL / rate;
  }
}

// When the queue will have dropped to `level` bytes (lock held).
int64_t when_queue_at(const OssState& o, int64_t level) {
  const int64_t rate = byte_rate(o);
  if (o.queued <= level || rate <= 0) return o.last_ns;
  return o.last_ns + ((o.queued - level) * 1000000000LL + rate - 1) / rate;
}

int64_t free_bytes(const OssState& o, const OssProfile& p) {
  return o.never_writable.load(std::memory_order_relaxed) ? 0 : capacity(o, p) - o.queued;
}

// The format a fresh open starts in: U8 when the device has it, else its
// first format.
uint32_t default_format(const OssProfile& p) {
  if (p.formats & kOssDefaultFormat || p.formats == 0) return kOssDefaultFormat;
  return p.formats & (~p.formats + 1);
}

// Lays out the fragments for the stream as it stands and the request made
// (lock held). A layout the profile lists for both wins; otherwise the
// device's defaults without a request, and with one the profile's rule: the
// request clamped to the limits ("accept"), or a hint the device fits into
// the buffer it keeps ("hint").
void lay_out(OssState& o, const OssProfile& p) {
  if (o.data_written) return;  // fixed once sound is queued
  const uint32_t req = o.frag_set ? o.frag_request : 0;
  for (uint32_t i = 0; i < p.layout_count && i < kMaxLayouts; ++i) {
    const FragLayout& l = p.layouts[i];
    if ((l.format && l.format != o.format) || (l.channels && l.channels != o.channels) ||
        (l.rate && l.rate != o.rate) || l.request != req)
      continue;
    o.frag_count = l.count;
    o.frag_size = l.size;
    return;
  }
  o.frag_count = p.default_frag_count;
  o.frag_size = p.default_frag_size;
  if (!o.frag_set) return;
  const uint32_t size_log = std::clamp(frag_request_size_log(req), p.min_frag_log, p.max_frag_log);
  const uint32_t asked = std::clamp(frag_request_count(req), 2u, p.max_frag_count);
  if (p.frag_rule == FragRule::Hint) {
    const uint64_t total = uint64_t{p.default_frag_count} * p.default_frag_size;
    const uint64_t size = std::clamp<uint64_t>(uint64_t{1} << size_log, 16, std::max<uint64_t>(total / 2, 16));
    o.frag_size = static_cast<uint32_t>(size);
    o.frag_count = static_cast<uint32_t>(std::clamp<uint64_t>(total / size, 2, asked));
    return;
  }
  o.frag_size = 1u << size_log;
  o.frag_count = asked;
}

void reset_stream(OssState& o, const OssProfile& p) {
  o.format = default_format(p);
  o.channels = kOssDefaultChannels;
  o.rate = kOssDefaultRate;
  o.frag_set = 0;
  o.frag_request = 0;
  o.data_written = 0;
  lay_out(o, p);
  o.queued = 0;
  o.queued_peak = 0;
  o.last_ns = now_ns();
}

// How long a blocked write sleeps between looks at a device that never
// takes sound (a test's stuck device), and at least between two looks at a
// full queue, however soon room is due.
constexpr int64_t kStuckDevicePollNs = 10000000;  // 10 ms
constexpr int64_t kMinRoomWaitNs = 100000;        // 0.1 ms

// Sleeps for `ns` nanoseconds; false when a signal cut the sleep short.
bool sleep_for_ns(int64_t ns) {
  if (ns <= 0) return true;
  timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  return clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr) != EINTR;
}

// When a blocked write may find room for a fragment again (lock held).
int64_t when_fragment_free(const OssState& o, const OssProfile& p) {
  return when_queue_at(o, capacity(o, p) - o.frag_size);
}

// How long a blocked write sleeps before it looks at the queue again (lock held).
int64_t wait_for_room(const OssState& o, const OssProfile& p, int64_t now) {
  if (o.never_writable.load(std::memory_order_relaxed)) return kStuckDevicePollNs;
  return std::max<int64_t>(when_fragment_free(o, p) - now, kMinRoomWaitNs);
}

uint32_t grant_channels(const OssProfile& p, int asked) {
  if (p.channel_rule == ChannelRule::Force) return p.forced_channels;
  const uint32_t n = asked < 1 ? 1u : static_cast<uint32_t>(asked);
  return std::clamp(n, p.min_channels, p.max_channels);
}

// Rates below the device's least are raised to it, as the kernel does even
// for 0 and negative requests.
long grant_rate(const OssProfile& p, int asked) {
  if (p.rate_rule == RateRule::Refuse) return -EINVAL;
  if (asked > 0 && static_cast<uint32_t>(asked) > p.max_rate && p.rate_above_max == AboveMax::Enomem)
    return -ENOMEM;
  const uint32_t r = asked <= 0 ? p.min_rate : std::clamp(static_cast<uint32_t>(asked), p.min_rate, p.max_rate);
  if (p.rate_rule == RateRule::Any || p.rate_count == 0) return r;
  uint32_t best = p.rates[0];
  for (uint32_t i = 1; i < p.rate_count; ++i) {
    const uint32_t c = p.rates[i];
    const uint32_t d = c > r ? c - r : r - c;
    const uint32_t bd = best > r ? best - r : r - best;
    if (d < bd) best = c;
  }
  return best;
}

// The answers a test set apply to this open (lock held).
bool answers_apply(const OssState& o) { return o.answers_from && o.open_ordinal >= o.answers_from; }

// The opening every request shares: the session's device state, the
// profile it answers by, and the device's lock held to the end of scope.
struct Locked {
  SharedState* s = session();
  const OssProfile& p = s->profile.oss;
  OssState& o = s->oss;
  Guard g{o.lock};
};

}  // namespace

void OssDevice::attach(const SharedState& st) {
  char played_file[600];
  snprintf(played_file, sizeof played_file, "%s/%s", st.dir, kAudioRawFileName);
  played_fd_ = real().open64(played_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void OssDevice::detach() {
  if (played_fd_ >= 0) real().close(played_fd_);
  played_fd_ = -1;
}

int OssDevice::check_open(int flags) {
  SharedState* s = session();
  Guard g(s->oss.lock);
  if ((flags & O_ACCMODE) == O_RDONLY) return -EINVAL;  // playback only
  if (s->profile.oss.exclusive && s->oss.open_count > 0) return -EBUSY;
  return 0;
}

void OssDevice::opened(int, int) {
  SharedState* s = session();
  Guard g(s->oss.lock);
  s->oss.open_count++;
  s->oss.open_ordinal++;
  reset_stream(s->oss, s->profile.oss);
}

// Sleeps until what is queued has played: 0, -EIO when the device never
// plays it, -EINTR when a signal cut the wait short. The kernel's SYNC and
// its blocking close both wait so.
long OssDevice::wait_played_out() {
  OssState& o = session()->oss;
  for (;;) {
    int64_t wait;
    {
      Guard g(o.lock);
      const int64_t now = now_ns();
      drain(o, now);
      if (o.queued <= 0) return 0;
      if (o.never_writable.load(std::memory_order_relaxed)) return -EIO;
      wait = when_queue_at(o, 0) - now;
    }
    if (!sleep_for_ns(wait)) return -EINTR;
  }
}

void OssDevice::closing(int fd) {
  OssState& o = session()->oss;
  // A blocking close lets what is queued play out, as the kernel does.
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0 && !(fl & O_NONBLOCK)) wait_played_out();
  Guard g(o.lock);
  if (o.open_count > 0) o.open_count--;
  discard_queue(o);
}

// What is still queued is thrown away, never played: it leaves the count of
// played bytes and the end of the file of played sound (lock held).
void OssDevice::discard_queue(OssState& o) {
  const int64_t now = now_ns();
  drain(o, now);
  const int64_t unplayed = std::min<int64_t>(o.queued, static_cast<int64_t>(o.played));
  if (unplayed > 0) {
    o.played -= static_cast<uint64_t>(unplayed);
    if (played_fd_ >= 0) {
      const off_t end = lseek(played_fd_, 0, SEEK_END);
      if (end >= unplayed && ftruncate(played_fd_, end - unplayed) != 0) {
        // the file keeps its tail; the count above is still right
      }
    }
  }
  o.queued = 0;
  o.last_ns = now;
}

long OssDevice::ioctl(int fd, unsigned long request, void* arg) {
  count_ioctl(counters(), request);
  int* val = static_cast<int*>(arg);
  const bool no_arg = arg == nullptr;
  switch (request) {
    case SNDCTL_DSP_RESET: return reset();
    case SNDCTL_DSP_SYNC: return wait_played_out();
    case SNDCTL_DSP_POST: return 0;
    case SNDCTL_DSP_NONBLOCK: return set_nonblocking(fd);
    case SNDCTL_DSP_GETFMTS: return no_arg ? -EFAULT : get_formats(val);
    case SNDCTL_DSP_SETFMT: return no_arg ? -EFAULT : set_format(val);
    case SNDCTL_DSP_CHANNELS: return no_arg ? -EFAULT : set_channels(val);
    case SNDCTL_DSP_STEREO: return no_arg ? -EFAULT : set_stereo(val);
    case SNDCTL_DSP_SPEED: return no_arg ? -EFAULT : set_rate(val);
    case SNDCTL_DSP_SETFRAGMENT: return no_arg ? -EFAULT : set_fragments(val);
    case SNDCTL_DSP_GETBLKSIZE: return no_arg ? -EFAULT : get_block_size(val);
    case SNDCTL_DSP_GETODELAY: return no_arg ? -EFAULT : get_delay(val);
    case SNDCTL_DSP_GETOSPACE: return no_arg ? -EFAULT : get_space(static_cast<audio_buf_info*>(arg));
    case SNDCTL_DSP_GETCAPS: return no_arg ? -EFAULT : get_caps(val);
    default: return unknown_request(counters(), request, -EINVAL);
  }
}

long OssDevice::reset() {
  Locked d;
  discard_queue(d.o);
  return 0;
}

long OssDevice::set_nonblocking(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  return fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0 ? -errno : 0;
}

long OssDevice::get_formats(int* val) {
  *val = static_cast<int>(session()->profile.oss.formats);
  return 0;
}

long OssDevice::set_format(int* val) {
  Locked d;
  const uint32_t want = static_cast<uint32_t>(*val);
  if (want != AFMT_QUERY) {
    if ((want & d.p.formats) && (want & (want - 1)) == 0) d.o.format = want;
    else if (d.p.setfmt_rule == SetfmtRule::Refuse) return -EINVAL;
    else if (d.p.setfmt_rule == SetfmtRule::U8 && (d.p.formats & AFMT_U8)) d.o.format = AFMT_U8;
    if (answers_apply(d.o) && d.o.answer_format) d.o.format = d.o.answer_format;
    lay_out(d.o, d.p);
  }
  *val = static_cast<int>(d.o.format);
  return 0;
}

uint32_t OssDevice::grant_and_lay_out(int asked) {
  Locked d;
  d.o.channels = answers_apply(d.o) && d.o.answer_channels ? d.o.answer_channels : grant_channels(d.p, asked);
  lay_out(d.o, d.p);
  return d.o.channels;
}

long OssDevice::set_channels(int* val) {
  if (session()->profile.oss.channel_rule == ChannelRule::Refuse) return -EINVAL;
  *val = static_cast<int>(grant_and_lay_out(*val));
  return 0;
}

long OssDevice::set_stereo(int* val) {
  *val = grant_and_lay_out(*val ? 2 : 1) >= 2 ? 1 : 0;
  return 0;
}

long OssDevice::set_rate(int* val) {
  SharedState* s = session();
  const long r = grant_rate(s->profile.oss, *val);
  if (r < 0) return r;
  OssState& o = s->oss;
  Guard g(o.lock);
  o.rate = static_cast<uint32_t>(r);
  lay_out(o, s->profile.oss);
  *val = static_cast<int>(r);
  return 0;
}

long OssDevice::set_fragments(int* val) {
  Locked d;
  // Taken once per open, and only before sound is queued.
  if (d.p.frag_rule == FragRule::Refuse || d.o.frag_set || d.o.data_written) return -EINVAL;
  d.o.frag_request = static_cast<uint32_t>(*val);
  d.o.frag_set = 1;
  lay_out(d.o, d.p);
  return 0;
}

long OssDevice::get_block_size(int* val) {
  Locked d;
  *val = static_cast<int>(d.o.frag_size);
  return 0;
}

long OssDevice::get_delay(int* val) {
  Locked d;
  drain(d.o, now_ns());
  *val = static_cast<int>(d.o.queued);
  return 0;
}

long OssDevice::get_space(audio_buf_info* out) {
  Locked d;
  drain(d.o, now_ns());
  // The queue's own fragments; a fragment collected ahead is not counted.
  const int64_t room = std::clamp<int64_t>(free_bytes(d.o, d.p) - (capacity(d.o, d.p) - ring(d.o)), 0, ring(d.o));
  audio_buf_info info{};
  info.fragsize = static_cast<int>(d.o.frag_size);
  info.fragstotal = static_cast<int>(d.o.frag_count);
  info.fragments = static_cast<int>(room / d.o.frag_size);
  info.bytes = static_cast<int>(room);
  std::memcpy(out, &info, sizeof(info));
  return 0;
}

long OssDevice::get_caps(int* val) {
  *val = static_cast<int>(session()->profile.oss.caps);
  return 0;
}

long OssDevice::read(int, void*, size_t) {
  counters().reads.fetch_add(1, std::memory_order_relaxed);
  return -EINVAL;  // no recording on this device
}

// A write fault a test set for this write (lock held): 0 to go on with at
// most `limit` bytes, or the negative errno the write fails with.
long OssDevice::injected_write_fault(OssState& o, size_t n, size_t& limit) {
  const uint32_t ordinal = ++o.write_ordinal;
  limit = n;
  for (uint32_t i = 0; i < o.fault_count && i < kMaxFaults; ++i) {
    const WriteFault& f = o.faults[i];
    if (f.lasting ? ordinal < f.write_no : f.write_no != ordinal) continue;
    counters().write_faults.fetch_add(1, std::memory_order_relaxed);
    switch (f.kind) {
      case OssFault::Eintr: return -EINTR;
      case OssFault::Eagain: return -EAGAIN;
      case OssFault::Eio: return -EIO;
      case OssFault::Short: limit = std::max<size_t>(1, f.arg ? std::min<size_t>(f.arg, n) : n / 2); break;
      case OssFault::None: break;
    }
  }
  return 0;
}

// Queues `n` bytes of sound, as the device plays them, and keeps them in the
// file of played sound (lock held). The first sound of an open fixes the
// stream's format, which the file follows.
void OssDevice::queue_sound(OssState& o, const unsigned char* bytes, size_t n, int64_t now) {
  if (!o.data_written) {
    if (o.played > 0 && (o.cap_format != o.format || o.cap_channels != o.channels || o.cap_rate != o.rate))
      o.cap_changes++;
    o.cap_format = o.format;
    o.cap_channels = o.channels;
    o.cap_rate = o.rate;
    o.data_written = 1;
  }
  if (played_fd_ >= 0) {
    size_t off = 0;
    while (off < n) {
      const ssize_t w = real().write(played_fd_, bytes + off, n - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
  }
  if (o.queued == 0) o.last_ns = now;
  o.queued += static_cast<int64_t>(n);
  o.played += n;
  o.queued_peak = std::max(o.queued_peak, static_cast<uint32_t>(o.queued));
}

long OssDevice::write(int fd, const void* buf, size_t n) {
  SharedState* s = session();
  const OssProfile& p = s->profile.oss;
  OssState& o = s->oss;
  DevCounters& c = counters();
  c.writes.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) return 0;
  if (!buf) return -EFAULT;
  const int fl = fcntl(fd, F_GETFL);
  const bool nonblock = fl >= 0 && (fl & O_NONBLOCK);
  const auto* bytes = static_cast<const unsigned char*>(buf);

  size_t limit = n;
  {
    Guard g(o.lock);
    if (const long fault = injected_write_fault(o, n, limit); fault < 0) return fault;
  }
  size_t done = 0;
  bool interrupted = false;
  while (done < limit && !interrupted) {
    int64_t wait = 0;
    {
      Guard g(o.lock);
      const int64_t now = now_ns();
      drain(o, now);
      const int64_t room = free_bytes(o, p);
      if (room > 0) {
        const size_t chunk = std::min<size_t>(static_cast<size_t>(room), limit - done);
        queue_sound(o, bytes + done, chunk, now);
        done += chunk;
        continue;
      }
      if (nonblock) break;
      wait = wait_for_room(o, p, now);
    }
    interrupted = !sleep_for_ns(wait);
  }
  c.bytes_written.fetch_add(static_cast<uint32_t>(done), std::memory_order_relaxed);
  if (done == 0) return interrupted ? -EINTR : -EAGAIN;
  return static_cast<long>(done);
}

bool OssDevice::can_write() {
  Locked d;
  drain(d.o, now_ns());
  return free_bytes(d.o, d.p) >= std::min<int64_t>(d.o.frag_size, capacity(d.o, d.p));
}

int64_t OssDevice::next_change_ns() {
  Locked d;
  if (d.o.never_writable.load(std::memory_order_relaxed)) return -1;
  drain(d.o, now_ns());
  return when_fragment_free(d.o, d.p);
}

}  // namespace consolesim
