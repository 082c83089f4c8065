// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The program's time: the clocks it reads and the sleeps it takes follow
// the program's clock in the session state (program_clock.hpp), which the
// live window pauses, speeds up and slows down. While the clock was never
// changed every call goes straight to the C library. The devices read the
// same clock (now_ns() calls clock_gettime, which resolves here), so the
// sound device drains, and a button script plays, in the program's time.
//
// Taken: clock_gettime, gettimeofday, time, nanosleep, clock_nanosleep,
// usleep, sleep (and the timeouts of select and poll, in their entry
// points). Not taken: epoll's, pselect's and ppoll's timeouts, timers
// (timer_create, alarm, setitimer), and on 32-bit targets the 64-bit time
// variants (__clock_gettime64...) of programs built with _TIME_BITS=64.
#include <errno.h>
#include <time.h>
#include <sys/time.h>
#include <unistd.h>

#include "devices.hpp"
#include "libc_real.hpp"
#include "program_clock.hpp"

#define CS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace consolesim;

namespace {

constexpr int64_t kBillion = 1000000000LL;

int64_t ns_of(const timespec& t) { return int64_t{t.tv_sec} * kBillion + t.tv_nsec; }
timespec timespec_of(int64_t ns) {
  if (ns < 0) ns = 0;
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / kBillion);
  t.tv_nsec = static_cast<long>(ns % kBillion);
  return t;
}

// The clock, when it differs from real time; nullptr otherwise.
const ProgramClock* changed_clock() {
  const SharedState* st = session();
  return st && program_clock_changed(st->clock) ? &st->clock : nullptr;
}

int64_t real_monotonic() {
  timespec t{};
  real().clock_gettime(CLOCK_MONOTONIC, &t);
  return ns_of(t);
}

bool follows_program(clockid_t id) {
  switch (id) {
    case CLOCK_REALTIME: case CLOCK_MONOTONIC: case CLOCK_MONOTONIC_RAW: case CLOCK_REALTIME_COARSE:
    case CLOCK_MONOTONIC_COARSE: case CLOCK_BOOTTIME:
      return true;
    default:
      return false;
  }
}

// How far the program's clock is from the real one now.
int64_t program_offset(const ProgramClock& c) {
  const int64_t mono = real_monotonic();
  return read_program_clock(c, mono).program - mono;
}

// Sleeps a program's span: the real span at the clock's speed. An
// interrupted sleep hands back what is left, in the program's time.
int sleep_span(int64_t ns, const ProgramClock& c, timespec* rem) {
  const uint32_t q = read_program_clock(c, real_monotonic()).quarters;
  const timespec real_req = timespec_of(to_real_span(ns, q));
  timespec real_rem{};
  const int r = real().nanosleep(&real_req, &real_rem);
  if (r < 0 && errno == EINTR && rem) *rem = timespec_of(to_program_span(ns_of(real_rem), q));
  return r;
}

}  // namespace

CS_EXPORT int clock_gettime(clockid_t id, timespec* tp) {
  const int r = real().clock_gettime(id, tp);
  const ProgramClock* c = changed_clock();
  if (r != 0 || !c || !follows_program(id)) return r;
  *tp = timespec_of(ns_of(*tp) + program_offset(*c));
  return r;
}

CS_EXPORT int gettimeofday(timeval* tv, void* tz) {
  const int r = real().gettimeofday(tv, tz);
  const ProgramClock* c = changed_clock();
  if (r != 0 || !c) return r;
  const int64_t us = int64_t{tv->tv_sec} * 1000000 + tv->tv_usec + program_offset(*c) / 1000;
  tv->tv_sec = static_cast<time_t>(us / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
  return r;
}

CS_EXPORT time_t time(time_t* out) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  if (out) *out = t.tv_sec;
  return t.tv_sec;
}

CS_EXPORT int nanosleep(const timespec* req, timespec* rem) {
  const ProgramClock* c = changed_clock();
  if (!c || !req || req->tv_nsec < 0 || req->tv_nsec >= kBillion) return real().nanosleep(req, rem);
  return sleep_span(ns_of(*req), *c, rem);
}

CS_EXPORT int clock_nanosleep(clockid_t id, int flags, const timespec* req, timespec* rem) {
  const ProgramClock* c = changed_clock();
  if (!c || !req || !follows_program(id) || req->tv_nsec < 0 || req->tv_nsec >= kBillion)
    return real().clock_nanosleep(id, flags, req, rem);
  int64_t span = ns_of(*req);
  if (flags & TIMER_ABSTIME) {
    timespec now{};
    clock_gettime(id, &now);  // the program's
    span -= ns_of(now);
    if (span <= 0) return 0;
    rem = nullptr;  // an absolute sleep hands nothing back
  }
  return sleep_span(span, *c, rem) < 0 ? errno : 0;
}

CS_EXPORT int usleep(useconds_t us) {
  const timespec t = timespec_of(int64_t{us} * 1000);
  return nanosleep(&t, nullptr);
}

CS_EXPORT unsigned int sleep(unsigned int seconds) {
  timespec t{static_cast<time_t>(seconds), 0}, rem{};
  if (nanosleep(&t, &rem) < 0) return static_cast<unsigned int>(rem.tv_sec + (rem.tv_nsec > 0));
  return 0;
}
