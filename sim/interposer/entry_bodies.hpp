// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The bodies the interposer's entry points share: one per family (open,
// stat, select, mmap, dup, ioctl, terminal calls), each taking the C
// library's own call as `pass` or `call`. Only interpose.cpp includes it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include "classify.hpp"
#include "libc_real.hpp"
#include "program_clock.hpp"
#include "readiness.hpp"

namespace consolesim {
namespace {

long fail(long r) {
  if (r < 0) {
    errno = static_cast<int>(-r);
    return -1;
  }
  return r;
}

void log_open(SharedState* st, const char* path, int flags, int result, Dev which) {
  const uint32_t i = st->open_log_count.fetch_add(1, std::memory_order_relaxed) % kOpenLogSize;
  OpenLogEntry& r = st->open_log[i];
  snprintf(r.path, sizeof r.path, "%s", path);
  r.flags = flags;
  r.result = result;
  r.dev = static_cast<uint32_t>(which);
}

// ------------------------------------------------------------------ open --

// A call's result as a descriptor or a negative errno.
int or_errno(int r) { return r < 0 ? -errno : r; }

// Flags that could change a stand-in (creation, truncation) are dropped.
constexpr int kStandInFlags = O_ACCMODE | O_NONBLOCK | O_CLOEXEC | O_SYNC | O_NOCTTY;

// Opens a device's stand-in: the descriptor, or a negative errno.
int open_stand_in(Device* d, int flags) {
  if (const int rc = d->check_open(flags); rc < 0) return rc;
  const int fd = or_errno(real().open64(d->stand_in(), flags & kStandInFlags));
  if (fd >= kMaxFd) {
    real().close(fd);
    return -EMFILE;
  }
  return fd;
}

// Opens a path the session knows; `pass` opens the real path (watched
// files). Returns the descriptor or -1 with errno.
template <typename Pass>
int open_known(SharedState* st, const PathMatch& m, const char* path, int flags, Pass pass) {
  DevCounters& c = st->counters[static_cast<uint32_t>(m.which)];
  int fd = -ENOENT;
  if (m.kind == PathKind::Dir) {
    fd = or_errno(real().open64("/", flags & kStandInFlags));
  } else if (m.kind == PathKind::Device) {
    if (const long rc = injected_fault(m.which, FaultCall::Open); rc < 0) fd = static_cast<int>(rc);
    else if (m.dev->stand_in()) fd = open_stand_in(m.dev, flags);
    else fd = or_errno(pass());
  }
  if (fd >= 0 && m.kind == PathKind::Device) {
    if (track(fd, m.dev)) m.dev->opened(fd, flags);
    c.opens.fetch_add(1, std::memory_order_relaxed);
  } else if (fd < 0) {
    c.open_failures.fetch_add(1, std::memory_order_relaxed);
  }
  log_open(st, path, flags, fd, m.which);
  if (fd < 0) {
    errno = -fd;
    return -1;
  }
  return fd;
}

// The one body of the open family; `pass` is the C library's own call.
template <typename Pass>
int open_entry(const char* path, int flags, Pass pass) {
  real();
  SharedState* st = session();
  const PathMatch m = classify(st, path);
  if (m.kind == PathKind::None) return pass();
  return open_known(st, m, path, flags, pass);
}

mode_t mode_arg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

int flags_from_mode(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*p == 'e') flags |= O_CLOEXEC;
  }
  return flags;
}

// ------------------------------------------------------------------ stat --

// The one body of the stat family: a simulated device looks like the
// character device /dev/null, a simulated folder like /; `call` is the C
// library's own call on the path it is given.
// Under qemu-user with a guest root (its -L), qemu looks an absolute path up
// under the root first for open and most calls, but not for statx, which the
// C library's stat() uses: a program found its data with open() and not
// with stat(). The launcher names the root (kGuestRootEnv), and the stat
// family looks there first too, as qemu does.
template <typename Call>
int call_in_guest_root(const char* path, Call call) {
  const char* root = getenv(kGuestRootEnv);
  if (path && path[0] == '/' && root && root[0] == '/') {
    char rooted[PATH_MAX];
    const int n = snprintf(rooted, sizeof rooted, "%s%s", root, path);
    if (n > 0 && static_cast<size_t>(n) < sizeof rooted) {
      const int saved = errno;
      const int r = call(rooted);
      if (r == 0 || (errno != ENOENT && errno != ENOTDIR)) return r;
      errno = saved;
    }
  }
  return call(path);
}

template <typename Call>
int stat_entry(const char* path, Call call) {
  const PathMatch m = classify(session(), path);
  switch (m.kind) {
    case PathKind::None:
      return call_in_guest_root(path, call);
    case PathKind::Absent:
      errno = ENOENT;
      return -1;
    case PathKind::Dir:
      return call("/");
    case PathKind::Device:
      return call(m.dev->stand_in() ? "/dev/null" : path);
  }
  return call(path);
}

// The same for an entry the C library may lack (ENOSYS then).
template <typename Fn, typename Call>
int stat_entry_if(Fn fn, const char* path, Call call) {
  if (!fn) {
    errno = ENOSYS;
    return -1;
  }
  return stat_entry(path, call);
}

// ---------------------------------------------------------------- select --

// The one body of select and its 64-bit-time variant: `Tv` is the record
// of either (tv_sec, tv_usec), updated with the time left as Linux does.
template <typename Tv, typename Pass>
int select_entry(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, Tv* tv, Pass pass) {
  real();
  if (!select_touches_session(nfds, rd, wr, ex)) {
    // The kernel's wait, in the program's time: scaled to real time and
    // the time left back.
    const uint32_t speed = program_speed();
    if (speed == 4 || !tv || tv->tv_sec < 0 || tv->tv_usec < 0) return pass();
    const auto set = [&](int64_t ns) {
      tv->tv_sec = static_cast<decltype(tv->tv_sec)>(ns / 1000000000LL);
      tv->tv_usec = static_cast<decltype(tv->tv_usec)>(ns % 1000000000LL / 1000);
    };
    set(to_real_span(int64_t{tv->tv_sec} * 1000000000LL + int64_t{tv->tv_usec} * 1000, speed));
    const int r = pass();
    const int saved = errno;
    set(to_program_span(int64_t{tv->tv_sec} * 1000000000LL + int64_t{tv->tv_usec} * 1000, speed));
    errno = saved;
    return r;
  }
  const int64_t timeout = tv ? int64_t{tv->tv_sec} * 1000000000LL + int64_t{tv->tv_usec} * 1000 : -1;
  int64_t remaining = -1;
  const int r = do_select(nfds, rd, wr, ex, timeout, &remaining, real().select);
  if (tv && remaining >= 0) {
    tv->tv_sec = static_cast<decltype(tv->tv_sec)>(remaining / 1000000000LL);
    tv->tv_usec = static_cast<decltype(tv->tv_usec)>(remaining % 1000000000LL / 1000);
  }
  return r;
}

// ------------------------------------------------------------- the rest --

template <typename Pass>
void* mmap_entry(int fd, size_t length, uint64_t offset, Pass pass) {
  real();
  if (fd >= 0 && session()) {
    if (Device* d = lookup(fd)) {
      if (const long rc = d->check_mmap(length, offset); rc < 0) {
        errno = static_cast<int>(-rc);
        return MAP_FAILED;
      }
    }
  }
  return pass();
}

// dup2 and dup3: `newfd` is closed first, then follows `oldfd`'s device.
template <typename Pass>
int dup_entry(int oldfd, int newfd, Pass pass) {
  real();
  if (oldfd == newfd) return pass();
  untrack(newfd, true);
  const int r = pass();
  if (r >= 0) {
    if (Device* d = lookup(oldfd)) track(r, d);
  }
  return r;
}

// Requests the kernel answers for any descriptor; they go to the stand-in.
bool generic_request(unsigned long request) {
  return request == FIONBIO || request == FIOCLEX || request == FIONCLEX || request == FIOASYNC;
}

int ioctl_entry(int fd, unsigned long request, void* arg, int (*pass)(int, unsigned long, ...)) {
  Device* d = lookup(fd);
  if (!d || generic_request(request)) return pass(fd, request, arg);
  if (const long rc = injected_fault(d->kind(), FaultCall::Ioctl, static_cast<uint32_t>(request)); rc < 0) {
    count_ioctl(d->counters(), request);
    return static_cast<int>(fail(rc));
  }
  return static_cast<int>(fail(d->ioctl(fd, request, arg)));
}

// Counts a terminal call on a tracked descriptor; false (ENOTTY) when the
// descriptor is a device's stand-in, which is no terminal.
bool count_term(int fd, std::atomic<uint32_t> DevCounters::*which) {
  Device* d = lookup(fd);
  if (!d) return true;
  (d->counters().*which).fetch_add(1, std::memory_order_relaxed);
  if (d->stand_in()) {
    errno = ENOTTY;
    return false;
  }
  return true;
}

// A failure a test asked for on a terminal call of a watched descriptor.
bool term_fault(int fd, FaultCall call) {
  Device* d = lookup(fd);
  if (!d) return false;
  const long rc = injected_fault(d->kind(), call);
  if (rc == 0) return false;
  errno = static_cast<int>(-rc);
  return true;
}

}  // namespace
}  // namespace consolesim
