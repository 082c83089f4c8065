// The interposer: the C library's entry points for simulated device paths.
//
// Loaded ahead of the C library (LD_PRELOAD, or linked into a test binary),
// it takes the calls that name a simulated path or a descriptor opened on
// one and hands them to the device objects; every other call goes straight
// to the C library. It is a thin table from descriptors to devices: no
// allocation on the read, write, ioctl and select paths, and nothing at all
// happens while no session is attached.
#include <dlfcn.h>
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
#include <atomic>
#include <climits>

#include "devices.hpp"
#include "interposer_api.h"
#include "libc_real.hpp"
#include "sysutil.hpp"

// C linkage and default visibility let the dynamic linker bind the program's own calls to these
// definitions, even when the library is built with hidden symbols.
#define CS_EXPORT extern "C" __attribute__((visibility("default")))

// The C library's abort for fortified calls. __read_chk and __poll_chk call it once their own
// bounds test has failed.
extern "C" void __chk_fail(void) __attribute__((noreturn));

namespace consolesim {

namespace {

// Descriptors from this number up are not tracked. lookup() returns null for them, so open_known
// refuses to hand out an emulated descriptor that large, while a watched real file simply goes
// untracked.
constexpr int kMaxFd = 4096;

// Null means no session is attached. The globals marked constinit hold valid values before any
// constructor runs, which matters because another library's constructor may open a file first. The
// release store in consolesim_attach pairs with the acquire loads, so whoever sees the pointer
// also sees the paths and the capture descriptor set before it.
constinit std::atomic<SharedState*> g_state{nullptr};
// Indexed by descriptor number; null marks a descriptor the session has no part in. Duplicated
// descriptors hold the same Device pointer in several slots.
constinit std::atomic<Device*> g_fds[kMaxFd]{};
constinit FramebufferDevice g_fb;
constinit GpioDevice g_gpio;
constinit OssDevice g_oss;
constinit ConsoleDevice g_console;
constinit WatchedFile g_tty{Dev::Tty};
constinit WatchedFile g_fbmodes{Dev::FbModes};
constinit char g_fbmem_path[600]{};
int g_capture_fd = -1;
size_t g_state_size = 0;

RealLibc g_real;
std::atomic<int> g_real_state{0};  // 0 unresolved, 1 resolving, 2 ready

template <typename T>
void resolve(T& slot, const char* name) {
  // RTLD_NEXT searches the objects after this one. A plain lookup could find the wrapper defined
  // here, and the wrapper would then call itself without end.
  slot = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// Runs once, from real(). A name the C library lacks leaves its slot null, so the callers of the
// less common entries (the _2, statx and time64 ones) test the slot before using it.
void resolve_all() {
  RealLibc& r = g_real;
  resolve(r.open, "open");
  resolve(r.open64, "open64");
  resolve(r.openat, "openat");
  resolve(r.openat64, "openat64");
  resolve(r.open_2, "__open_2");
  resolve(r.open64_2, "__open64_2");
  resolve(r.openat_2, "__openat_2");
  resolve(r.openat64_2, "__openat64_2");
  resolve(r.close, "close");
  resolve(r.ioctl, "ioctl");
  resolve(r.read, "read");
  resolve(r.read_chk, "__read_chk");
  resolve(r.write, "write");
  resolve(r.select, "select");
  resolve(r.poll, "poll");
  resolve(r.poll_chk, "__poll_chk");
  resolve(r.stat, "stat");
  resolve(r.stat64, "stat64");
  resolve(r.lstat, "lstat");
  resolve(r.lstat64, "lstat64");
  resolve(r.fstatat, "fstatat");
  resolve(r.fstatat64, "fstatat64");
  resolve(r.statx, "statx");
  resolve(r.access, "access");
  resolve(r.faccessat, "faccessat");
  resolve(r.tcgetattr, "tcgetattr");
  resolve(r.tcsetattr, "tcsetattr");
  resolve(r.tcflush, "tcflush");
  resolve(r.dup2, "dup2");
  resolve(r.dup3, "dup3");
  resolve(r.fopen, "fopen");
  resolve(r.fopen64, "fopen64");
  resolve(r.fclose, "fclose");
  resolve(r.mmap, "mmap");
  resolve(r.mmap64, "mmap64");
#if __SIZEOF_POINTER__ == 4
  resolve(r.ioctl_time64, "__ioctl_time64");
  resolve(r.select64, "__select64");
  resolve(r.stat64_time64, "__stat64_time64");
  resolve(r.lstat64_time64, "__lstat64_time64");
  resolve(r.fstatat64_time64, "__fstatat64_time64");
#endif
}

// Priority 101 is the first one not reserved for the implementation, so the session is attached
// before constructors of ordinary priority in this object run. A failed attach is reported on
// standard error and the program continues with every call passed through.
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
      // snprintf returns the length the whole message would have had. Clamping to 799 keeps the
      // write inside the buffer when a long path has truncated the text.
      if (n > 0) g_real.write(2, msg, std::min<size_t>(static_cast<size_t>(n), sizeof msg - 1));
    }
  }
}

// ------------------------------------------------------------- the table --

Device* lookup(int fd) {
  // The bounds test lets callers pass whatever the program gave them, including -1, without
  // checking it first.
  if (fd < 0 || fd >= kMaxFd) return nullptr;
  return g_fds[fd].load(std::memory_order_acquire);
}

bool emulated(const Device* d) { return d && !d->real_descriptor(); }

// Callers run this before the real close. Once the kernel has freed the number, another thread may
// be given it for a new file, and clearing the slot then would drop that thread's entry.
// `count_close` is false when the program never received the descriptor.
void untrack(int fd, bool count_close) {
  Device* d = lookup(fd);
  if (!d) return;
  d->closing(fd);
  if (count_close) d->counters().closes.fetch_add(1, std::memory_order_relaxed);
  g_fds[fd].store(nullptr, std::memory_order_release);
}

// Turns the devices' kernel-style results into the C library's convention: -EINVAL becomes errno
// EINVAL with a return of -1, while zero and positive results pass unchanged.
long fail(long r) {
  if (r < 0) {
    errno = static_cast<int>(-r);
    return -1;
  }
  return r;
}

// ------------------------------------------------------------- the paths --

enum class PathKind { None, Device, Absent, Dir };

// `dev` is set only for PathKind::Device. With kind None, `which` stays Dev::Count, one past the
// last counter, so callers must deal with None before they use it as an index.
struct PathMatch {
  PathKind kind = PathKind::None;
  Device* dev = nullptr;
  Dev which = Dev::Count;
};

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// `prefix` followed by nothing or by decimal digits only.
bool numbered(const char* s, const char* prefix) {
  if (!starts_with(s, prefix)) return false;
  for (s += strlen(prefix); *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Exact paths from the profile are tried before the general device patterns, and that order
// decides the outcome. If the profile lists /dev/fb0, that path gives the device, /dev/fb1 gives
// Absent and /dev/fbx gives None. A null or relative path, or no session, also gives None.
PathMatch classify(const SharedState* st, const char* path) {
  PathMatch m;
  if (!st || !path || path[0] != '/') return m;
  const Profile& p = st->profile;
  auto device = [&m](Device* d) {
    m.kind = PathKind::Device;
    m.dev = d;
    m.which = d->kind();
    return m;
  };
  auto absent = [&m](Dev which) {
    m.kind = PathKind::Absent;
    m.which = which;
    return m;
  };
  auto dir = [&m](Dev which) {
    m.kind = PathKind::Dir;
    m.which = which;
    return m;
  };

  if (p.fb.present)
    for (uint32_t i = 0; i < p.fb.path_count && i < kMaxPaths; ++i)
      if (strcmp(path, p.fb.paths[i]) == 0) return device(&g_fb);
  // Device names the profile does not list are reported as missing instead of passed on, so the
  // program cannot reach the host's own framebuffer. The sound and console names below follow the
  // same rule.
  if (numbered(path, "/dev/fb")) return absent(Dev::Fb);

  // /dev/GPIO is covered even when the profile places the device elsewhere. It is then Absent, and
  // only the profile's own path opens the device.
  if (strcmp(path, p.gpio.path) == 0 || strcmp(path, "/dev/GPIO") == 0)
    return p.gpio.present && strcmp(path, p.gpio.path) == 0 ? device(&g_gpio) : absent(Dev::Gpio);

  if (p.oss.present)
    for (uint32_t i = 0; i < p.oss.path_count && i < kMaxPaths; ++i)
      if (strcmp(path, p.oss.paths[i]) == 0) return device(&g_oss);
  if (numbered(path, "/dev/dsp") || numbered(path, "/dev/sound/dsp") || numbered(path, "/dev/audio"))
    return absent(Dev::Dsp);
  // The directory depends on sound_dir alone, so it can exist in a profile that has no sound
  // device inside it.
  if (strcmp(path, "/dev/sound") == 0 || strcmp(path, "/dev/sound/") == 0)
    return p.oss.sound_dir ? dir(Dev::Dsp) : absent(Dev::Dsp);

  if (strcmp(path, "/dev/tty0") == 0) return p.console.tty0 ? device(&g_console) : absent(Dev::Console);
  if (strcmp(path, "/dev/vc/0") == 0) return p.console.vc0 ? device(&g_console) : absent(Dev::Console);
  if (strcmp(path, "/dev/vc") == 0 || strcmp(path, "/dev/vc/") == 0)
    return p.console.vc0 ? dir(Dev::Console) : absent(Dev::Console);

  // These two match in every session whatever the profile says. They are watched, so open_known
  // opens the real path and the device object only follows the descriptor.
  if (strcmp(path, "/dev/tty") == 0) return device(&g_tty);
  if (strcmp(path, "/etc/fb.modes") == 0) return device(&g_fbmodes);
  return m;
}

void log_open(SharedState* st, const char* path, int flags, int result, Dev which) {
  // The count keeps rising while the index wraps, so the 129th open (i = 128) overwrites entry 0
  // and a count above 128 shows that older entries are gone. The atomic increment gives concurrent
  // openers different slots until the ring wraps.
  const uint32_t i = st->open_log_count.fetch_add(1, std::memory_order_relaxed) % kOpenLogSize;
  OpenLogEntry& r = st->open_log[i];
  // Paths longer than 95 characters are cut to fit, and the entry stays terminated.
  snprintf(r.path, sizeof r.path, "%s", path);
  r.flags = flags;
  r.result = result;
  r.dev = static_cast<uint32_t>(which);
}

// Descriptors on simulated devices are real descriptors of a stand-in file:
// the framebuffer's backing file, or /dev/null for the character devices.
// Flags that could change the stand-in (creation, truncation) are dropped.
constexpr int kStandInFlags = O_ACCMODE | O_NONBLOCK | O_CLOEXEC | O_SYNC | O_NOCTTY;

using RealOpen = int (*)();

// Opens a path the session knows. `pass` opens the real path for watched
// files. Returns the descriptor or -1 with errno.
template <typename Pass>
int open_known(SharedState* st, const PathMatch& m, const char* path, int flags, Pass pass) {
  // Forming this reference relies on the kind not being None; the open wrappers and fopen return
  // before calling here in that case.
  DevCounters& c = st->counters[static_cast<uint32_t>(m.which)];
  int fd = -1;
  int err = 0;
  switch (m.kind) {
    case PathKind::None:
      return pass();
    case PathKind::Absent:
      err = ENOENT;
      break;
    case PathKind::Dir:
      // The access mode is kept, so opening the directory for writing fails with EISDIR as it
      // would on a real one. The descriptor is not entered in the table, and later calls on it go
      // to the C library.
      fd = g_real.open64("/", flags & kStandInFlags);
      err = fd < 0 ? errno : 0;
      break;
    case PathKind::Device:
      // Tested before anything is opened, so an injected failure leaves no descriptor to release.
      if (const long rc = injected_fault(m.which, FaultCall::Open); rc < 0) {
        err = static_cast<int>(-rc);
        break;
      }
      // A watched file is opened through the caller's own function with the original flags.
      // Neither check_open nor the flag mask applies to it.
      if (m.dev->real_descriptor() && m.dev != &g_fb) {
        fd = pass();
        err = fd < 0 ? errno : 0;
        break;
      }
      if (const int rc = m.dev->check_open(flags); rc < 0) {
        err = -rc;
        break;
      }
      // Using the backing file for the framebuffer is what makes a later mmap of this descriptor
      // reach the simulated video memory. The other devices need only a valid descriptor number,
      // which /dev/null supplies.
      fd = g_real.open64(m.dev == &g_fb ? g_fbmem_path : "/dev/null", flags & kStandInFlags);
      if (fd < 0) {
        err = errno;
        break;
      }
      if (fd >= kMaxFd) {
        g_real.close(fd);
        fd = -1;
        err = EMFILE;
      }
      break;
  }
  if (fd >= 0 && m.kind == PathKind::Device) {
    if (fd < kMaxFd) {
      // The device hears of the descriptor before the table shows it, so a thread that finds the
      // slot filled never reaches a device that has not yet handled the open.
      m.dev->opened(fd, flags);
      g_fds[fd].store(m.dev, std::memory_order_release);
    }
    c.opens.fetch_add(1, std::memory_order_relaxed);
  } else if (fd < 0) {
    c.open_failures.fetch_add(1, std::memory_order_relaxed);
  }
  // Failures are logged as -errno, absent paths included. errno is set only after this call,
  // because the logging could change it.
  log_open(st, path, flags, fd >= 0 ? fd : -err, m.which);
  if (fd < 0) errno = err;
  return fd;
}

mode_t mode_arg(int flags, va_list ap) {
  // The third argument of open exists only when a file may be created, and reading it otherwise is
  // undefined. O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a simple bit
  // test would take a plain directory open for one that carries a mode.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Substitute path for the stat family: a simulated character device looks
// like /dev/null, a simulated directory like /.
template <typename Fn>
int stat_known(const char* path, Fn call) {
  // `call` receives the path to ask about and runs the real function with the caller's other
  // arguments, so one routine serves stat, statx and access alike. Nothing is counted here and no
  // injected fault applies.
  SharedState* st = g_state.load(std::memory_order_acquire);
  const PathMatch m = classify(st, path);
  switch (m.kind) {
    case PathKind::None:
      return call(path);
    case PathKind::Absent:
      errno = ENOENT;
      return -1;
    case PathKind::Dir:
      return call("/");
    case PathKind::Device:
      // Without the exception for g_fb, the framebuffer could be looked up under its real path on
      // the host. /dev/null makes it appear as a character device.
      return m.dev->real_descriptor() && m.dev != &g_fb ? call(path) : call("/dev/null");
  }
  return call(path);
}

// The caller must rule out a null mode. An empty mode or an unknown first letter gives -1, which
// fopen reports as EINVAL.
int flags_from_mode(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  for (const char* p = mode + 1; *p; ++p) {
    // Only the access bits are replaced, so "w+" becomes O_RDWR with O_CREAT and O_TRUNC kept.
    // Other letters, such as the b in "wb+", have no effect.
    if (*p == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*p == 'e') flags |= O_CLOEXEC;
  }
  return flags;
}

// -------------------------------------------------------- select and poll --

constexpr int64_t kRecheckNs = 20000000;  // outside changes (test API) seen within this

// An emulated descriptor taken out of the kernel's set for the length of one select or poll call,
// with the conditions the program asked about.
struct SimFd {
  int fd;
  Device* dev;
  bool r, w;
};

// Picks the shortest of the time to the deadline, the recheck interval and each device's next
// expected change. With 50 ms to the deadline and a device due in 3 ms the result is 3 ms; with no
// deadline and no expected change (a negative next_change_ns) it is 20 ms. A moment already past
// gives 0.
int64_t wait_for(const SimFd* sims, int n, int64_t now, int64_t deadline) {
  int64_t wait = deadline < 0 ? kRecheckNs : std::min(deadline - now, kRecheckNs);
  for (int i = 0; i < n; ++i) {
    const int64_t next = sims[i].dev->next_change_ns();
    if (next >= 0) wait = std::min(wait, std::max<int64_t>(next - now, 0));
  }
  return std::max<int64_t>(wait, 0);
}

// Splits the request in two: emulated descriptors are asked through their device objects, the rest
// through `real_select`, which also does the sleeping. The loop repeats in short waits until
// either side is ready or the time is up. A negative `timeout_ns` waits without limit, and
// `remaining` is written only on success.
int do_select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, int64_t timeout_ns, int64_t* remaining,
              int (*real_select)(int, fd_set*, fd_set*, fd_set*, timeval*)) {
  SimFd sims[64];
  int nsims = 0;
  uint32_t seen = 0;
  int real_nfds = 0;
  fd_set base_r, base_w, base_e;
  FD_ZERO(&base_r);
  FD_ZERO(&base_w);
  FD_ZERO(&base_e);
  const int limit = std::min(nfds, FD_SETSIZE);
  for (int fd = 0; fd < limit; ++fd) {
    const bool r = rd && FD_ISSET(fd, rd);
    const bool w = wr && FD_ISSET(fd, wr);
    const bool e = ex && FD_ISSET(fd, ex);
    if (!r && !w && !e) continue;
    Device* d = lookup(fd);
    // One bit per kind of device, so a call naming several descriptors of one device raises its
    // select count by one.
    if (d) seen |= 1u << static_cast<uint32_t>(d->kind());
    if (emulated(d) && nsims < 64) {
      // The exceptional condition is not carried over, so a descriptor handled here is never
      // reported in that set.
      sims[nsims++] = SimFd{fd, d, r, w};
      continue;
    }
    if (r) FD_SET(fd, &base_r);
    if (w) FD_SET(fd, &base_w);
    if (e) FD_SET(fd, &base_e);
    // Descriptors are visited in rising order, so the last one kept gives the highest number plus
    // one. It stays 0 when all are emulated, and select then serves purely as a sleep.
    real_nfds = fd + 1;
  }
  SharedState* st = g_state.load(std::memory_order_acquire);
  for (uint32_t k = 0; k < kDevCount; ++k)
    if (seen & (1u << k)) st->counters[k].selects.fetch_add(1, std::memory_order_relaxed);

  const int64_t start = now_ns();
  const int64_t deadline = timeout_ns < 0 ? -1 : start + timeout_ns;
  for (;;) {
    fd_set sr, sw;
    FD_ZERO(&sr);
    FD_ZERO(&sw);
    int sim_ready = 0;
    for (int i = 0; i < nsims; ++i) {
      if (sims[i].r && sims[i].dev->can_read()) {
        FD_SET(sims[i].fd, &sr);
        ++sim_ready;
      }
      if (sims[i].w && sims[i].dev->can_write()) {
        FD_SET(sims[i].fd, &sw);
        ++sim_ready;
      }
    }
    const int64_t now = now_ns();
    // Judged after the devices have been asked, so a zero timeout still gets one full check of
    // both sides.
    const bool expired = deadline >= 0 && now >= deadline;
    // When a device is already ready, the kernel is still asked with no wait, so that ready real
    // descriptors are reported in the same call.
    const int64_t wait = sim_ready > 0 || expired ? 0 : wait_for(sims, nsims, now, deadline);
    // select overwrites its sets with the result, so each round starts from fresh copies of the
    // original request.
    fd_set rr = base_r, ww = base_w, ee = base_e;
    // Rounded up, so a wait of 1 ns becomes 1 µs. Rounding down would give 0 and make the loop
    // spin until the moment arrives. wait_for caps the wait at 20 ms, so the microseconds stay
    // below one second.
    timeval tv{static_cast<time_t>(wait / 1000000000LL), static_cast<suseconds_t>((wait % 1000000000LL + 999) / 1000)};
    const int n = real_select(real_nfds, rd ? &rr : nullptr, wr ? &ww : nullptr, ex ? &ee : nullptr, &tv);
    // The program's sets are not yet touched, so they keep their contents when a signal or a bad
    // descriptor ends the wait.
    if (n < 0) return -1;
    const int64_t after = now_ns();
    if (n > 0 || sim_ready > 0 || expired || (deadline >= 0 && after >= deadline)) {
      for (int fd = 0; fd < limit; ++fd) {
        // `sr` and `sw` hold only bits the program asked for, so merging them cannot report an
        // unrequested descriptor.
        if (FD_ISSET(fd, &sr)) FD_SET(fd, &rr);
        if (FD_ISSET(fd, &sw)) FD_SET(fd, &ww);
      }
      if (rd) *rd = rr;
      if (wr) *wr = ww;
      if (ex) *ex = ee;
      if (remaining) *remaining = deadline < 0 ? -1 : std::max<int64_t>(deadline - after, 0);
      // Counts one per bit set, as select does: a device that is both readable and writable adds
      // 2.
      return n + sim_ready;
    }
  }
}

// Whether a select call involves the session at all.
bool select_touches_session(int nfds, fd_set* rd, fd_set* wr, fd_set* ex) {
  // Lets a program with no session skip the scan of its sets.
  if (!g_state.load(std::memory_order_relaxed)) return false;
  const int limit = std::min(nfds, FD_SETSIZE);
  for (int fd = 0; fd < limit; ++fd)
    if ((rd && FD_ISSET(fd, rd)) || (wr && FD_ISSET(fd, wr)) || (ex && FD_ISSET(fd, ex)))
      if (lookup(fd)) return true;
  return false;
}

// The same scheme as do_select, applied to the caller's own array. Emulated entries are masked in
// place, so every way out of the loop has to put their descriptors back.
int do_poll(pollfd* fds, nfds_t nfds, int timeout_ms) {
  SimFd sims[64];
  int slot[64];
  int nsims = 0;
  uint32_t seen = 0;
  for (nfds_t i = 0; i < nfds; ++i) {
    Device* d = lookup(fds[i].fd);
    if (!d) continue;
    seen |= 1u << static_cast<uint32_t>(d->kind());
    if (emulated(d) && nsims < 64) {
      sims[nsims] = SimFd{fds[i].fd, d, (fds[i].events & (POLLIN | POLLRDNORM)) != 0,
                          (fds[i].events & (POLLOUT | POLLWRNORM)) != 0};
      // Remembers the position in the caller's array, since the entries of `sims` are packed and
      // their indexes differ.
      slot[nsims++] = static_cast<int>(i);
      fds[i].fd = -1;  // the kernel skips it; restored below
    }
  }
  SharedState* st = g_state.load(std::memory_order_acquire);
  for (uint32_t k = 0; k < kDevCount; ++k)
    if (seen & (1u << k)) st->counters[k].polls.fetch_add(1, std::memory_order_relaxed);

  const int64_t deadline = timeout_ms < 0 ? -1 : now_ns() + int64_t{timeout_ms} * 1000000;
  for (;;) {
    short rev[64];
    int sim_ready = 0;
    for (int i = 0; i < nsims; ++i) {
      rev[i] = 0;
      if (sims[i].r && sims[i].dev->can_read()) rev[i] |= POLLIN | POLLRDNORM;
      if (sims[i].w && sims[i].dev->can_write()) rev[i] |= POLLOUT | POLLWRNORM;
      // poll counts descriptors, not conditions, so an entry that is both readable and writable
      // adds 1 here where select would add 2.
      if (rev[i]) ++sim_ready;
    }
    const int64_t now = now_ns();
    const bool expired = deadline >= 0 && now >= deadline;
    const int64_t wait = sim_ready > 0 || expired ? 0 : wait_for(sims, nsims, now, deadline);
    // Rounded up to whole milliseconds: a wait of 0.2 ms becomes 1 ms instead of a 0 that would
    // spin.
    const int n = g_real.poll(fds, nfds, static_cast<int>((wait + 999999) / 1000000));
    const int saved = errno;
    const bool done = n != 0 || sim_ready > 0 || expired || (deadline >= 0 && now_ns() >= deadline);
    if (done || n < 0) {
      for (int i = 0; i < nsims; ++i) {
        fds[slot[i]].fd = sims[i].fd;
        // The kernel skipped these entries, so their results come from the devices; after a failed
        // poll they are cleared.
        fds[slot[i]].revents = n < 0 ? 0 : rev[i];
      }
      errno = saved;
      return n < 0 ? -1 : n + sim_ready;
    }
  }
}

}  // namespace

// ------------------------------------------------------------ shared bits --

const RealLibc& real() {
  // The first caller to move the state from 0 to 1 fills the table, and others yield until it
  // reads 2. Wrappers call this first because they can run before init_interposer, for instance
  // from another library's constructor. Acquiring the value 2 guarantees a completely filled
  // table.
  int s = g_real_state.load(std::memory_order_acquire);
  if (s == 2) return g_real;
  s = 0;
  if (g_real_state.compare_exchange_strong(s, 1)) {
    resolve_all();
    g_real_state.store(2, std::memory_order_release);
  } else {
    while (g_real_state.load(std::memory_order_acquire) != 2) sched_yield();
  }
  return g_real;
}

SharedState* session() { return g_state.load(std::memory_order_acquire); }

// Needs an attached session, since the counters live in its mapping. Code that got its device from
// the descriptor table meets this, because the table is filled only while a session is attached.
DevCounters& Device::counters() const { return session()->counters[static_cast<uint32_t>(kind_)]; }

// Returns 0 to let the call proceed, or the negated errno to fail with. The lock is needed because
// the `seen` counts are plain integers that several processes may share.
long injected_fault(Dev dev, FaultCall call, uint32_t request) {
  SharedState* st = session();
  if (!st) return 0;
  CallFaults& f = st->call_faults;
  Guard g(f.lock);
  long result = 0;
  for (uint32_t i = 0; i < f.count && i < kMaxCallFaults; ++i) {
    CallFaultEntry& e = f.entries[i];
    if (e.dev != static_cast<uint32_t>(dev) || e.call != call || (call == FaultCall::Ioctl && e.request != request))
      continue;
    // Every matching entry advances, even after an earlier one has already supplied the error, so
    // overlapping entries keep their own positions. With from = 3 and times = 2, the third and
    // fourth matching calls fail and the fifth succeeds.
    const uint32_t n = ++e.seen;
    if (n >= e.from && (e.times == 0 || n < e.from + e.times) && result == 0) result = -e.error;
  }
  if (result != 0) st->counters[static_cast<uint32_t>(dev)].call_faults.fetch_add(1, std::memory_order_relaxed);
  return result;
}

// Once all 32 slots belong to other requests, a new request number is counted only in the total.
void count_ioctl(DevCounters& c, unsigned long request) {
  c.ioctls.fetch_add(1, std::memory_order_relaxed);
  const uint32_t req = static_cast<uint32_t>(request);
  for (IoctlSlot& s : c.ioctl_by_request) {
    uint32_t cur = s.request.load(std::memory_order_acquire);
    // Claims a free slot, marked by 0. If another thread wins the race, `cur` receives that
    // thread's request, so the test below still counts here when both made the same request.
    if (cur == 0 && s.request.compare_exchange_strong(cur, req)) cur = req;
    if (cur == req) {
      s.count.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

}  // namespace consolesim

using namespace consolesim;

// --------------------------------------------------------- attach / detach --

CS_EXPORT int consolesim_attach(const char* path) {
  real();
  // Only one session can be attached at a time; detach must come before another attach. Failures
  // are returned as negative errno values.
  if (g_state.load()) return -EEXIST;
  const int fd = g_real.open64(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat sb {};
  // Checked before mapping, because touching a mapped page beyond the end of a short file raises
  // SIGBUS.
  if (fstat(fd, &sb) < 0 || static_cast<size_t>(sb.st_size) < sizeof(SharedState)) {
    g_real.close(fd);
    return -EINVAL;
  }
  void* mem = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  g_real.close(fd);
  if (mem == MAP_FAILED) return -errno;
  auto* st = static_cast<SharedState*>(mem);
  // A state file laid out by a differently built launcher is rejected here, before any field past
  // the header is read.
  if (st->magic != kStateMagic || st->version != kStateVersion || st->size != sizeof(SharedState)) {
    munmap(mem, sizeof(SharedState));
    return -EINVAL;
  }
  snprintf(g_fbmem_path, sizeof g_fbmem_path, "%s/%s", st->dir, kFbMemFileName);
  char capture[600];
  snprintf(capture, sizeof capture, "%s/%s", st->dir, kAudioRawFileName);
  // Append mode puts each write at the current end of the file, even when several processes hold
  // it open. Attaching still succeeds when this open fails.
  g_capture_fd = g_real.open64(capture, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  g_oss.set_capture_fd(g_capture_fd);
  g_state_size = sizeof(SharedState);
  // Published last, since from this moment other threads' calls may use the paths and the capture
  // descriptor.
  g_state.store(st, std::memory_order_release);
  return 0;
}

CS_EXPORT void consolesim_detach(void) {
  SharedState* st = g_state.load();
  if (!st) return;
  for (int fd = 0; fd < kMaxFd; ++fd) {
    Device* d = g_fds[fd].exchange(nullptr);
    if (d && !d->real_descriptor()) g_real.close(fd);
    else if (d == &g_fb) g_real.close(fd);
  }
  // The pointer is cleared before the capture file is closed and the state unmapped, so calls that
  // start afterwards pass straight through.
  g_state.store(nullptr, std::memory_order_release);
  g_oss.set_capture_fd(-1);
  if (g_capture_fd >= 0) g_real.close(g_capture_fd);
  g_capture_fd = -1;
  munmap(st, g_state_size);
}

CS_EXPORT int consolesim_attached(void) { return g_state.load() ? 1 : 0; }

// -------------------------------------------------------------- open family --

#define CS_OPEN_BODY(pass_expr)                                            \
  SharedState* st = g_state.load(std::memory_order_acquire);               \
  const PathMatch m = classify(st, path);                                  \
  if (m.kind == PathKind::None) return pass_expr;                          \
  return open_known(st, m, path, flags, [&] { return pass_expr; });

CS_EXPORT int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  real();
  // The lambda made by this macro carries the original arguments, so a watched path is opened
  // exactly as the program asked.
  CS_OPEN_BODY(g_real.open(path, flags, mode))
}

CS_EXPORT int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  real();
  CS_OPEN_BODY(g_real.open64(path, flags, mode))
}

// The session matches only absolute paths, for which the kernel ignores `dirfd`, so the directory
// plays no part in the match.
CS_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  real();
  CS_OPEN_BODY(g_real.openat(dirfd, path, flags, mode))
}

CS_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  real();
  CS_OPEN_BODY(g_real.openat64(dirfd, path, flags, mode))
}

// Fortified programs call this form when they pass no mode. A C library without it is served
// through plain open.
CS_EXPORT int __open_2(const char* path, int flags) {
  real();
  CS_OPEN_BODY(g_real.open_2 ? g_real.open_2(path, flags) : g_real.open(path, flags))
}

CS_EXPORT int __open64_2(const char* path, int flags) {
  real();
  CS_OPEN_BODY(g_real.open64_2 ? g_real.open64_2(path, flags) : g_real.open64(path, flags))
}

CS_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  real();
  CS_OPEN_BODY(g_real.openat_2 ? g_real.openat_2(dirfd, path, flags) : g_real.openat(dirfd, path, flags))
}

CS_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  real();
  CS_OPEN_BODY(g_real.openat64_2 ? g_real.openat64_2(dirfd, path, flags) : g_real.openat64(dirfd, path, flags))
}

CS_EXPORT FILE* fopen(const char* path, const char* mode) {
  real();
  SharedState* st = g_state.load(std::memory_order_acquire);
  const PathMatch m = classify(st, path);
  if (m.kind == PathKind::None) return g_real.fopen(path, mode);
  const int flags = mode ? flags_from_mode(mode) : -1;
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  FILE* watched = nullptr;
  const int fd = open_known(st, m, path, flags, [&] {
    watched = g_real.fopen(path, mode);
    return watched ? fileno(watched) : -1;
  });
  if (fd < 0 || watched) return watched;
  FILE* f = fdopen(fd, mode);
  if (!f) {
    const int saved = errno;
    // The program never received this descriptor, so no close is counted. The saved errno keeps
    // the reason fdopen failed.
    untrack(fd, false);
    g_real.close(fd);
    errno = saved;
  }
  return f;
}

CS_EXPORT FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

CS_EXPORT int fclose(FILE* f) {
  real();
  // Done first because the stream is freed by the real fclose, which may close the descriptor
  // inside the C library without passing through close() here.
  if (f && g_state.load(std::memory_order_relaxed)) untrack(fileno(f), true);
  return g_real.fclose(f);
}

CS_EXPORT int close(int fd) {
  real();
  untrack(fd, true);
  return g_real.close(fd);
}

CS_EXPORT int dup2(int oldfd, int newfd) {
  real();
  // The kernel silently closes `newfd` when it is in use, so that counts as a close. Equal numbers
  // make dup2 do nothing, and the tracking has to survive that.
  if (oldfd != newfd) untrack(newfd, true);
  const int r = g_real.dup2(oldfd, newfd);
  if (r >= 0 && r < kMaxFd && oldfd != newfd) {
    // The copy refers to the same device as the original, whether emulated or watched.
    if (Device* d = lookup(oldfd)) g_fds[r].store(d, std::memory_order_release);
  }
  return r;
}

CS_EXPORT int dup3(int oldfd, int newfd, int flags) {
  real();
  if (oldfd != newfd) untrack(newfd, true);
  const int r = g_real.dup3(oldfd, newfd, flags);
  // No test for equal numbers is needed here: dup3 fails with EINVAL for them, so `r` is negative.
  if (r >= 0 && r < kMaxFd) {
    if (Device* d = lookup(oldfd)) g_fds[r].store(d, std::memory_order_release);
  }
  return r;
}

// ------------------------------------------------------ read, write, ioctl --

CS_EXPORT ssize_t read(int fd, void* buf, size_t n) {
  Device* d = lookup(fd);
  if (!d) return real().read(fd, buf, n);
  return fail(d->read(fd, buf, n));
}

CS_EXPORT ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen) {
  // `buflen` is the size of the destination as the compiler knew it, so a longer read is stopped
  // before the device or the kernel can write past it.
  if (n > buflen) __chk_fail();
  return read(fd, buf, n);
}

CS_EXPORT ssize_t write(int fd, const void* buf, size_t n) {
  Device* d = lookup(fd);
  if (!d) return real().write(fd, buf, n);
  return fail(d->write(fd, buf, n));
}

namespace {

// Requests the kernel answers for any descriptor; they go to the stand-in.
bool generic_request(unsigned long request) {
  return request == FIONBIO || request == FIOCLEX || request == FIONCLEX || request == FIOASYNC;
}

// `pass` is the real function for descriptors outside the session, which lets the 64-bit time
// entry share this routine.
int ioctl_common(int fd, unsigned long request, void* arg, int (*pass)(int, unsigned long, ...)) {
  Device* d = lookup(fd);
  if (!d || generic_request(request)) return pass(fd, request, arg);
  if (const long rc = injected_fault(d->kind(), FaultCall::Ioctl, static_cast<uint32_t>(request)); rc < 0) {
    // The device's own ioctl is skipped on an injected failure, so the request is recorded here.
    count_ioctl(d->counters(), request);
    return static_cast<int>(fail(rc));
  }
  return static_cast<int>(fail(d->ioctl(fd, request, arg)));
}

}  // namespace

CS_EXPORT int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return ioctl_common(fd, request, arg, real().ioctl);
}

// ---------------------------------------------------------------------- mmap --

namespace {

// The framebuffer maps as the kernel's framebuffer layer maps it: the
// device's memory, from the page boundary below smem_start, rounded up to
// whole pages; a mapping that reaches past it, or starts past it, is refused.
long fb_mmap_check(int fd, size_t length, uint64_t offset) {
  // Returns 0 for every descriptor but the framebuffer's, so the mmap wrappers can call it for
  // whatever they are given.
  Device* d = lookup(fd);
  if (d != &g_fb) return 0;
  if (const long rc = injected_fault(Dev::Fb, FaultCall::Mmap); rc < 0) return rc;
  const FbProfile& p = session()->profile.fb;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, a smem_start 512 bytes past a boundary and 8192 bytes of memory, this
  // gives (8192 + 512 + 4095) / 4096 = 3 pages. Offset 8192 then leaves one page, so a length of
  // 4097, which needs two, is refused.
  const uint64_t pages = (p.smem_len + (p.smem_start & (page - 1)) + page - 1) / page;
  const uint64_t first = offset / page;
  const uint64_t count = (uint64_t{length} + page - 1) / page;
  // The first test keeps the subtraction from wrapping below zero, and comparing against what is
  // left avoids a sum of two caller-supplied values.
  if (first > pages || count > pages - first) return -EINVAL;
  return 0;
}

}  // namespace

CS_EXPORT void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  real();
  // Anonymous mappings normally pass -1 as the descriptor and skip the check. An accepted
  // framebuffer mapping goes on to the real mmap, which maps the backing file.
  if (fd >= 0 && g_state.load(std::memory_order_relaxed)) {
    if (const long rc = fb_mmap_check(fd, length, static_cast<uint64_t>(offset)); rc < 0) {
      errno = static_cast<int>(-rc);
      return MAP_FAILED;
    }
  }
  return g_real.mmap(addr, length, prot, flags, fd, offset);
}

CS_EXPORT void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
  real();
  if (fd >= 0 && g_state.load(std::memory_order_relaxed)) {
    if (const long rc = fb_mmap_check(fd, length, static_cast<uint64_t>(offset)); rc < 0) {
      errno = static_cast<int>(-rc);
      return MAP_FAILED;
    }
  }
  return g_real.mmap64(addr, length, prot, flags, fd, offset);
}

// ----------------------------------------------------------- select, poll --

CS_EXPORT int select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, struct timeval* tv) {
  real();
  if (!select_touches_session(nfds, rd, wr, ex)) return g_real.select(nfds, rd, wr, ex, tv);
  // A null timeout becomes -1, which do_select takes as waiting without limit.
  const int64_t timeout = tv ? int64_t{tv->tv_sec} * 1000000000LL + int64_t{tv->tv_usec} * 1000 : -1;
  int64_t remaining = -1;
  const int r = do_select(nfds, rd, wr, ex, timeout, &remaining, g_real.select);
  // Linux select leaves the unslept time in the caller's timeout, and programs that loop on it
  // rely on that. `remaining` is still -1 after an error, so the timeout is then left as it was.
  if (tv && remaining >= 0) {
    tv->tv_sec = static_cast<time_t>(remaining / 1000000000LL);
    tv->tv_usec = static_cast<suseconds_t>(remaining % 1000000000LL / 1000);
  }
  return r;
}

CS_EXPORT int poll(struct pollfd* fds, nfds_t nfds, int timeout) {
  real();
  bool touches = false;
  if (g_state.load(std::memory_order_relaxed))
    for (nfds_t i = 0; i < nfds && !touches; ++i) touches = lookup(fds[i].fd) != nullptr;
  if (!touches) return g_real.poll(fds, nfds, timeout);
  return do_poll(fds, nfds, timeout);
}

CS_EXPORT int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen) {
  // Dividing the buffer size avoids the overflow that multiplying a huge `nfds` by the entry size
  // could cause.
  if (fdslen / sizeof(*fds) < nfds) __chk_fail();
  return poll(fds, nfds, timeout);
}

// ---------------------------------------------------------------- terminal --

namespace {

// Counts a terminal call on a watched descriptor; false when the descriptor
// is a simulated device, which is no terminal.
bool count_term(int fd, std::atomic<uint32_t> DevCounters::*which) {
  // Untracked descriptors return true so that the real call decides. `which` selects the counter,
  // which also rises for calls that are then refused with ENOTTY.
  Device* d = lookup(fd);
  if (!d) return true;
  (d->counters().*which).fetch_add(1, std::memory_order_relaxed);
  if (emulated(d) || d == &g_fb) {
    errno = ENOTTY;
    return false;
  }
  return true;
}

// A failure a test asked for on a terminal call of a watched descriptor.
bool term_fault(int fd, FaultCall call) {
  // An untracked descriptor never fails here, and a fault leaves errno set for the caller to
  // return -1 at once.
  Device* d = lookup(fd);
  if (!d) return false;
  const long rc = injected_fault(d->kind(), call);
  if (rc == 0) return false;
  errno = static_cast<int>(-rc);
  return true;
}

}  // namespace

CS_EXPORT int tcgetattr(int fd, struct termios* t) {
  real();
  // The order matters: the call is counted even when a fault makes it fail, while a simulated
  // device is refused first and so does not use up a step of the fault's count.
  if (!count_term(fd, &DevCounters::tcgetattr) || term_fault(fd, FaultCall::Tcgetattr)) return -1;
  return g_real.tcgetattr(fd, t);
}

CS_EXPORT int tcsetattr(int fd, int how, const struct termios* t) {
  real();
  if (!count_term(fd, &DevCounters::tcsetattr) || term_fault(fd, FaultCall::Tcsetattr)) return -1;
  return g_real.tcsetattr(fd, how, t);
}

CS_EXPORT int tcflush(int fd, int queue) {
  real();
  // FaultCall has no entry for tcflush, so it is counted but cannot be made to fail on request.
  if (!count_term(fd, &DevCounters::tcflush)) return -1;
  return g_real.tcflush(fd, queue);
}

// -------------------------------------------------------------- stat family --

extern "C" {
int __xstat(int, const char*, struct stat*);
int __xstat64(int, const char*, struct stat64*);
int __lxstat(int, const char*, struct stat*);
int __lxstat64(int, const char*, struct stat64*);
int __fxstatat(int, int, const char*, struct stat*, int);
int __fxstatat64(int, int, const char*, struct stat64*, int);
}

CS_EXPORT int stat(const char* path, struct stat* sb) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.stat(p, sb); });
}

CS_EXPORT int stat64(const char* path, struct stat64* sb) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.stat64(p, sb); });
}

CS_EXPORT int lstat(const char* path, struct stat* sb) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.lstat(p, sb); });
}

CS_EXPORT int lstat64(const char* path, struct stat64* sb) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.lstat64(p, sb); });
}

// The substitutes /dev/null and / are absolute, so `dirfd` has no effect on them and can be passed
// along unchanged.
CS_EXPORT int fstatat(int dirfd, const char* path, struct stat* sb, int flag) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.fstatat(dirfd, p, sb, flag); });
}

CS_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* sb, int flag) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.fstatat64(dirfd, p, sb, flag); });
}

// The versioned entries of older C libraries; their buffers are the same
// records as those of stat() and stat64().
CS_EXPORT int __xstat(int, const char* path, struct stat* sb) { return stat(path, sb); }
CS_EXPORT int __xstat64(int, const char* path, struct stat64* sb) { return stat64(path, sb); }
CS_EXPORT int __lxstat(int, const char* path, struct stat* sb) { return lstat(path, sb); }
CS_EXPORT int __lxstat64(int, const char* path, struct stat64* sb) { return lstat64(path, sb); }
// The first argument is the record version the caller was built for; it is ignored and the call is
// treated like fstatat.
CS_EXPORT int __fxstatat(int, int dirfd, const char* path, struct stat* sb, int flag) {
  return fstatat(dirfd, path, sb, flag);
}
CS_EXPORT int __fxstatat64(int, int dirfd, const char* path, struct stat64* sb, int flag) {
  return fstatat64(dirfd, path, sb, flag);
}

CS_EXPORT int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* sb) {
  real();
  // Tested before the path is classified, so without a real statx even simulated paths give
  // ENOSYS. Callers commonly take that as a sign to fall back to the older stat calls.
  if (!g_real.statx) {
    errno = ENOSYS;
    return -1;
  }
  return stat_known(path, [&](const char* p) { return g_real.statx(dirfd, p, flags, mask, sb); });
}

CS_EXPORT int access(const char* path, int how) {
  real();
  // For a simulated device the answer is that of /dev/null, whose permissions stand for the
  // device's.
  return stat_known(path, [&](const char* p) { return g_real.access(p, how); });
}

CS_EXPORT int faccessat(int dirfd, const char* path, int how, int flag) {
  real();
  return stat_known(path, [&](const char* p) { return g_real.faccessat(dirfd, p, how, flag); });
}

#if __SIZEOF_POINTER__ == 4
// ------------------------------------ 32-bit targets with 64-bit time_t --

namespace {
// The timeout record of programs built with 64-bit time on a 32-bit target. Both fields are 64
// bits wide, unlike the native timeval.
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
  real();
  // Falling back to plain ioctl keeps the call working on a C library that lacks the 64-bit time
  // entry.
  return ioctl_common(fd, request, arg, g_real.ioctl_time64 ? g_real.ioctl_time64 : g_real.ioctl);
}

CS_EXPORT int __select64(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, void* tvp) {
  real();
  auto* tv = static_cast<Timeval64*>(tvp);
  if (!select_touches_session(nfds, rd, wr, ex)) {
    // There is no fallback to plain select, because `tvp` points to the wider record and would be
    // misread.
    if (g_real.select64) return g_real.select64(nfds, rd, wr, ex, tvp);
    errno = ENOSYS;
    return -1;
  }
  const int64_t timeout = tv ? tv->tv_sec * 1000000000LL + tv->tv_usec * 1000 : -1;
  int64_t remaining = -1;
  // The caller's timeout is already in nanoseconds and do_select builds its own native timeval for
  // each short wait, so plain select serves here.
  const int r = do_select(nfds, rd, wr, ex, timeout, &remaining, g_real.select);
  if (tv && remaining >= 0) {
    tv->tv_sec = remaining / 1000000000LL;
    tv->tv_usec = remaining % 1000000000LL / 1000;
  }
  return r;
}

CS_EXPORT int __stat64_time64(const char* path, void* sb) {
  real();
  // The record's layout belongs to the C library's 64-bit time interface, so `sb` is handed on
  // untouched and no other stat call can fill it in its place.
  if (!g_real.stat64_time64) {
    errno = ENOSYS;
    return -1;
  }
  return stat_known(path, [&](const char* p) { return g_real.stat64_time64(p, sb); });
}

CS_EXPORT int __lstat64_time64(const char* path, void* sb) {
  real();
  if (!g_real.lstat64_time64) {
    errno = ENOSYS;
    return -1;
  }
  return stat_known(path, [&](const char* p) { return g_real.lstat64_time64(p, sb); });
}

CS_EXPORT int __fstatat64_time64(int dirfd, const char* path, void* sb, int flag) {
  real();
  if (!g_real.fstatat64_time64) {
    errno = ENOSYS;
    return -1;
  }
  return stat_known(path, [&](const char* p) { return g_real.fstatat64_time64(dirfd, p, sb, flag); });
}
#endif
