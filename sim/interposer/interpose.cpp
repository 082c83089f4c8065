// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The interposer: the C library's entry points for simulated device paths.
//
// Loaded ahead of the C library (LD_PRELOAD, or linked into a test binary),
// it takes the calls that name a simulated path or a descriptor opened on
// one and hands them to the device objects; every other call goes straight
// to the C library. It is a thin table from descriptors to devices
// (classify.cpp): no allocation on the read, write, ioctl and select paths,
// and nothing at all happens while no session is attached. Each family of
// entry points (open, stat, select, mmap, dup) shares one body.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "entry_bodies.hpp"
#include "program_clock.hpp"
#include "interposer_api.h"

// Decides for each C library call it takes whether a simulated device or the C library answers.
// Calls that name a path go to a shared body together with a lambda holding the real call, so the
// body decides if and how that call is made; read and write look their descriptor up and go to the
// device found there. consolesim_attach maps the session state and publishes it through
// set_session, the pointer session() hands back, and consolesim_detach undoes this in the opposite
// order. Descriptors are untracked before they are really closed, because the kernel may hand out
// the number again at once.
#define CS_EXPORT extern "C" __attribute__((visibility("default")))

// The C library's handler for a failed buffer check. It ends the program, so the callers below
// need no return path after it.
extern "C" void __chk_fail(void) __attribute__((noreturn));

namespace consolesim {

namespace {

// Priorities up to 100 are reserved for the implementation; 101 puts this ahead of constructors
// without a priority in the same linked image, so their device calls already find the session. A
// failed attach is reported but does not stop the program.
__attribute__((constructor(101))) void init_interposer() {
  real();
  if (const char* path = getenv(kSessionEnv); path && *path) {
    const int rc = consolesim_attach(path);
    if (rc < 0) {
      char msg[800];
      const int n = snprintf(msg, sizeof msg,
                             "consolesim: cannot attach to the session state %s: %s; the program runs without "
                             "simulated devices (start it through consolesim)\n",
                             path, strerror(-rc));
      // snprintf returns the length it wanted, not what it stored: for a 900-character message n
      // is 900 while msg holds 799 and the terminator, so the length is cut to 799. The real write
      // keeps the message out of this file's own write().
      if (n > 0) real().write(2, msg, std::min<size_t>(static_cast<size_t>(n), sizeof msg - 1));
    }
  }
}

}  // namespace

}  // namespace consolesim

using namespace consolesim;

// --------------------------------------------------------- attach / detach --

CS_EXPORT int consolesim_attach(const char* path) {
  real();
  // One session at a time: the second attach is refused before anything is opened, so the mapping
  // in use stays as it is.
  if (session()) return -EEXIST;
  // The descriptor is needed only until the state is mapped; O_CLOEXEC keeps it from leaking into
  // a program started meanwhile.
  const int fd = real().open64(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat sb {};
  // The length is checked before mapping, since touching a mapped page beyond the end of the file
  // raises SIGBUS instead of returning an error.
  if (fstat(fd, &sb) < 0 || static_cast<size_t>(sb.st_size) < sizeof(SharedState)) {
    real().close(fd);
    return -EINVAL;
  }
  // MAP_SHARED makes the counters and state written here visible to other processes that map the
  // same file. The mapping outlives the descriptor.
  void* mem = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  real().close(fd);
  if (mem == MAP_FAILED) return -errno;
  auto* st = static_cast<SharedState*>(mem);
  // The struct is laid directly over the file, so a state with another layout would be misread. A
  // longer file passes the length check above, but the size recorded inside it must match exactly.
  if (st->magic != kStateMagic || st->version != kStateVersion || st->size != sizeof(SharedState)) {
    munmap(mem, sizeof(SharedState));
    return -EINVAL;
  }
  // The devices get the state before the session is published: once session() is non-null, entry
  // points start sending calls to them.
  for (Device* d : all_devices()) d->attach(*st);
  set_session(st);
  return 0;
}

// Without a session this returns at once, so a second detach does nothing.
CS_EXPORT void consolesim_detach(void) {
  SharedState* st = session();
  if (!st) return;
  for (int fd = 0; fd < kMaxFd; ++fd) {
    Device* d = forget(fd);
    if (d && d->stand_in()) real().close(fd);
  }
  // The session is cleared first so that new calls go to the C library, then the devices let go of
  // the state, and only then is the memory unmapped.
  set_session(nullptr);
  for (Device* d : all_devices()) d->detach();
  munmap(st, sizeof(SharedState));
}

CS_EXPORT int consolesim_attached(void) { return session() ? 1 : 0; }

// -------------------------------------------------------------- open family --

CS_EXPORT int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  // A caller passes a mode only when the flags can create a file, so mode_arg needs the flags to
  // know whether there is an argument to read.
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_entry(path, flags, [&] { return real().open(path, flags, mode); });
}

CS_EXPORT int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_entry(path, flags, [&] { return real().open64(path, flags, mode); });
}

CS_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  // dirfd reaches only the C library's call; open_entry is given just the path and the flags.
  return open_entry(path, flags, [&] { return real().openat(dirfd, path, flags, mode); });
}

CS_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_entry(path, flags, [&] { return real().openat64(dirfd, path, flags, mode); });
}

// The fortified variants, for a C library that lacks one: the plain call.
CS_EXPORT int __open_2(const char* path, int flags) {
  // The fortified form carries no mode, so the fallback passes none either.
  return open_entry(path, flags, [&] { return real().open_2 ? real().open_2(path, flags) : real().open(path, flags); });
}

CS_EXPORT int __open64_2(const char* path, int flags) {
  return open_entry(path, flags,
                    [&] { return real().open64_2 ? real().open64_2(path, flags) : real().open64(path, flags); });
}

CS_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  return open_entry(path, flags, [&] {
    return real().openat_2 ? real().openat_2(dirfd, path, flags) : real().openat(dirfd, path, flags);
  });
}

CS_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  return open_entry(path, flags, [&] {
    return real().openat64_2 ? real().openat64_2(dirfd, path, flags) : real().openat64(dirfd, path, flags);
  });
}

// A path that classify does not know goes straight to the C library. For a known one, open_known
// yields a descriptor, and a stream is put around it unless the C library has already made one.
CS_EXPORT FILE* fopen(const char* path, const char* mode) {
  real();
  SharedState* st = session();
  const PathMatch m = classify(st, path);
  if (m.kind == PathKind::None) return real().fopen(path, mode);
  // A null or unusable mode ends as -1 and is refused with EINVAL before anything is opened.
  const int flags = mode ? flags_from_mode(mode) : -1;
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Set only if open_known runs the lambda: the C library then opens the stream itself, and its
  // descriptor is reported back for tracking.
  FILE* watched = nullptr;
  const int fd = open_known(st, m, path, flags, [&] {
    watched = real().fopen(path, mode);
    return watched ? fileno(watched) : -1;
  });
  // Leaves with the C library's own stream, or with null after a failure. What remains is a
  // descriptor that has no stream yet.
  if (fd < 0 || watched) return watched;
  FILE* f = fdopen(fd, mode);
  if (!f) {
    // The cleanup may change errno, so fdopen's reason is kept for the caller. Untracking comes
    // before closing, or a reused number could still lead to the device.
    const int saved = errno;
    untrack(fd, false);
    real().close(fd);
    errno = saved;
  }
  return f;
}

CS_EXPORT FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

CS_EXPORT int fclose(FILE* f) {
  real();
  // Must come before the real fclose, which frees the stream and closes its descriptor inside the
  // C library without passing through close() below.
  if (f && session()) untrack(fileno(f), true);
  return real().fclose(f);
}

CS_EXPORT int close(int fd) {
  real();
  // Untracked first: after the real close another thread may receive the same number, and its new
  // entry would be the one removed.
  untrack(fd, true);
  return real().close(fd);
}

// dup2 silently closes what newfd held and makes it a copy of oldfd, so both numbers matter to the
// descriptor table.
CS_EXPORT int dup2(int oldfd, int newfd) {
  return dup_entry(oldfd, newfd, [&] { return real().dup2(oldfd, newfd); });
}

CS_EXPORT int dup3(int oldfd, int newfd, int flags) {
  return dup_entry(oldfd, newfd, [&] { return real().dup3(oldfd, newfd, flags); });
}

// ------------------------------------------------------ read, write, ioctl --

CS_EXPORT ssize_t read(int fd, void* buf, size_t n) {
  Device* d = lookup(fd);
  if (!d) return real().read(fd, buf, n);
  return fail(d->read(fd, buf, n));
}

CS_EXPORT ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen) {
  // Stops the program before a device or the kernel can write past the buffer, as with n 64 and
  // buflen 32. After that the plain read() serves both kinds of descriptor.
  if (n > buflen) __chk_fail();
  return read(fd, buf, n);
}

CS_EXPORT ssize_t write(int fd, const void* buf, size_t n) {
  Device* d = lookup(fd);
  if (!d) return real().write(fd, buf, n);
  return fail(d->write(fd, buf, n));
}

CS_EXPORT int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  // Taken as one pointer-sized value whatever the request, and passed on uninterpreted.
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return ioctl_entry(fd, request, arg, real().ioctl);
}

// ------------------------------------------------------------ mmap, select --

CS_EXPORT void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  // The offset is widened so that mmap and mmap64 share one body; the real call still gets the
  // caller's own type.
  return mmap_entry(fd, length, static_cast<uint64_t>(offset),
                    [&] { return real().mmap(addr, length, prot, flags, fd, offset); });
}

CS_EXPORT void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
  return mmap_entry(fd, length, static_cast<uint64_t>(offset),
                    [&] { return real().mmap64(addr, length, prot, flags, fd, offset); });
}

CS_EXPORT int select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, struct timeval* tv) {
  return select_entry(nfds, rd, wr, ex, tv, [&] { return real().select(nfds, rd, wr, ex, tv); });
}

CS_EXPORT int poll(struct pollfd* fds, nfds_t nfds, int timeout) {
  real();
  if (!poll_touches_session(fds, nfds)) {
    // The kernel's wait, in the program's time.
    const uint32_t speed = program_speed();
    // The speed counts quarters, so 4 is real time; at 8, twice as fast, 100 ms becomes 50. Zero
    // (return at once) and negative (wait for ever) timeouts are left alone, and a scaled wait
    // stays at least 1 ms so that it cannot turn into a poll that returns at once.
    if (speed != 4 && timeout > 0) timeout = static_cast<int>(std::max<int64_t>(to_real_span(timeout, speed), 1));
    return real().poll(fds, nfds, timeout);
  }
  return do_poll(fds, nfds, timeout);
}

CS_EXPORT int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen) {
  // fdslen is in bytes: 20 bytes hold two 8-byte entries, so nfds 3 fails. Dividing avoids the
  // overflow that multiplying nfds could bring.
  if (fdslen / sizeof(*fds) < nfds) __chk_fail();
  return poll(fds, nfds, timeout);
}

// ---------------------------------------------------------------- terminal --

CS_EXPORT int tcgetattr(int fd, struct termios* t) {
  real();
  // Counting comes first, so a call that an injected fault fails is still counted. If count_term
  // refuses, no fault is looked up.
  if (!count_term(fd, &DevCounters::tcgetattr) || term_fault(fd, FaultCall::Tcgetattr)) return -1;
  return real().tcgetattr(fd, t);
}

CS_EXPORT int tcsetattr(int fd, int how, const struct termios* t) {
  real();
  if (!count_term(fd, &DevCounters::tcsetattr) || term_fault(fd, FaultCall::Tcsetattr)) return -1;
  return real().tcsetattr(fd, how, t);
}

CS_EXPORT int tcflush(int fd, int queue) {
  real();
  // Counted like the other two, but with no injected fault to ask for.
  if (!count_term(fd, &DevCounters::tcflush)) return -1;
  return real().tcflush(fd, queue);
}

// -------------------------------------------------------------- stat family --

extern "C" {
// Declared here because not every C library's headers still offer them; repeating a matching
// declaration is allowed.
int __xstat(int, const char*, struct stat*);
int __xstat64(int, const char*, struct stat64*);
int __lxstat(int, const char*, struct stat*);
int __lxstat64(int, const char*, struct stat64*);
int __fxstatat(int, int, const char*, struct stat*, int);
int __fxstatat64(int, int, const char*, struct stat64*, int);
}

CS_EXPORT int stat(const char* path, struct stat* sb) {
  // The lambda uses the path it is given, not the caller's, so stat_entry chooses which file the C
  // library is asked about.
  return stat_entry(path, [&](const char* p) { return real().stat(p, sb); });
}

CS_EXPORT int stat64(const char* path, struct stat64* sb) {
  return stat_entry(path, [&](const char* p) { return real().stat64(p, sb); });
}

CS_EXPORT int lstat(const char* path, struct stat* sb) {
  return stat_entry(path, [&](const char* p) { return real().lstat(p, sb); });
}

CS_EXPORT int lstat64(const char* path, struct stat64* sb) {
  return stat_entry(path, [&](const char* p) { return real().lstat64(p, sb); });
}

CS_EXPORT int fstatat(int dirfd, const char* path, struct stat* sb, int flag) {
  return stat_entry(path, [&](const char* p) { return real().fstatat(dirfd, p, sb, flag); });
}

CS_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* sb, int flag) {
  return stat_entry(path, [&](const char* p) { return real().fstatat64(dirfd, p, sb, flag); });
}

// The versioned entries of older C libraries; their buffers are the same
// records as those of stat() and stat64().
CS_EXPORT int __xstat(int, const char* path, struct stat* sb) { return stat(path, sb); }
CS_EXPORT int __xstat64(int, const char* path, struct stat64* sb) { return stat64(path, sb); }
CS_EXPORT int __lxstat(int, const char* path, struct stat* sb) { return lstat(path, sb); }
CS_EXPORT int __lxstat64(int, const char* path, struct stat64* sb) { return lstat64(path, sb); }
// The unnamed first number is the record version and is dropped; the second is the folder
// descriptor.
CS_EXPORT int __fxstatat(int, int dirfd, const char* path, struct stat* sb, int flag) {
  return fstatat(dirfd, path, sb, flag);
}
CS_EXPORT int __fxstatat64(int, int dirfd, const char* path, struct stat64* sb, int flag) {
  return fstatat64(dirfd, path, sb, flag);
}

CS_EXPORT int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* sb) {
  // The pointer is null where the C library has no statx, so the body receives it as well as the
  // call.
  return stat_entry_if(real().statx, path, [&](const char* p) { return real().statx(dirfd, p, flags, mask, sb); });
}

CS_EXPORT int access(const char* path, int how) {
  return stat_entry(path, [&](const char* p) { return real().access(p, how); });
}

CS_EXPORT int faccessat(int dirfd, const char* path, int how, int flag) {
  return stat_entry(path, [&](const char* p) { return real().faccessat(dirfd, p, how, flag); });
}

#if __SIZEOF_POINTER__ == 4
// ------------------------------------ 32-bit targets with 64-bit time_t --

namespace {
// The 16-byte record of programs built with 64-bit time; a timeval with 32-bit time_t takes 8
// bytes.
struct Timeval64 {
  int64_t tv_sec;
  int64_t tv_usec;
};
}  // namespace

CS_EXPORT int __ioctl_time64(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return ioctl_entry(fd, request, arg, real().ioctl_time64 ? real().ioctl_time64 : real().ioctl);
}

CS_EXPORT int __select64(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, void* tvp) {
  // The cast gives the body the record's layout, while the real call gets the untouched pointer.
  return select_entry(nfds, rd, wr, ex, static_cast<Timeval64*>(tvp), [&] {
    if (real().select64) return real().select64(nfds, rd, wr, ex, tvp);
    // Plain select is no substitute: it would read the two 64-bit fields as 32-bit ones, on a
    // little-endian target taking 1 s 500000 us for 1 s 0 us.
    errno = ENOSYS;
    return -1;
  });
}

CS_EXPORT int __stat64_time64(const char* path, void* sb) {
  // The record stays a void pointer, since this code only passes it through to the C library.
  return stat_entry_if(real().stat64_time64, path, [&](const char* p) { return real().stat64_time64(p, sb); });
}

CS_EXPORT int __lstat64_time64(const char* path, void* sb) {
  return stat_entry_if(real().lstat64_time64, path, [&](const char* p) { return real().lstat64_time64(p, sb); });
}

CS_EXPORT int __fstatat64_time64(int dirfd, const char* path, void* sb, int flag) {
  return stat_entry_if(real().fstatat64_time64, path,
                       [&](const char* p) { return real().fstatat64_time64(dirfd, p, sb, flag); });
}
#endif
