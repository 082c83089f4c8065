// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "readiness.hpp"

#include <algorithm>

#include "classify.hpp"
#include "libc_real.hpp"
#include "program_clock.hpp"
#include "sysutil.hpp"

namespace consolesim {

namespace {

// Answers select and poll calls whose descriptors are split between emulated devices and the
// kernel. Each engine sorts the caller's descriptors into a SimFd table and a remainder, then
// loops: ask the devices, make one real call with a bounded timeout, and return once either side
// is ready, the deadline passes or the real call fails. wait_for() sizes each sleep, and
// program_speed() lets it be converted to real time.
constexpr int64_t kRecheckNs = 20000000;  // outside changes (test API) seen within this

struct SimFd {
  int fd;
  Device* dev;
  bool r, w;
};

// Negative means none, both for the deadline and for a device's next change. With the deadline 50
// ms away and a device due in 5 ms the result is 5 ms; without that device it is the 20 ms cap.
int64_t wait_for(const SimFd* sims, int n, int64_t now, int64_t deadline) {
  int64_t wait = deadline < 0 ? kRecheckNs : std::min(deadline - now, kRecheckNs);
  for (int i = 0; i < n; ++i) {
    const int64_t next = sims[i].dev->next_change_ns();
    if (next >= 0) wait = std::min(wait, std::max<int64_t>(next - now, 0));
  }
  return std::max<int64_t>(wait, 0);
}

}  // namespace

// Whether a select call involves the session at all.
bool select_touches_session(int nfds, fd_set* rd, fd_set* wr, fd_set* ex) {
  if (!session()) return false;
  const int limit = std::min(nfds, FD_SETSIZE);
  for (int fd = 0; fd < limit; ++fd)
    if ((rd && FD_ISSET(fd, rd)) || (wr && FD_ISSET(fd, wr)) || (ex && FD_ISSET(fd, ex)))
      if (lookup(fd)) return true;
  return false;
}

bool poll_touches_session(const pollfd* fds, nfds_t nfds) {
  if (!session()) return false;
  for (nfds_t i = 0; i < nfds; ++i)
    if (lookup(fds[i].fd)) return true;
  return false;
}

int do_select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, int64_t timeout_ns, int64_t* remaining,
              SelectFn real_select) {
  SimFd sims[64];
  int nsims = 0;
  // One bit per device kind, so a call naming two descriptors of the same kind raises that kind's
  // counter once.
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
    if (d) seen |= 1u << static_cast<uint32_t>(d->kind());
    if (emulated(d) && nsims < 64) {
      sims[nsims++] = SimFd{fd, d, r, w};
      continue;
    }
    if (r) FD_SET(fd, &base_r);
    if (w) FD_SET(fd, &base_w);
    if (e) FD_SET(fd, &base_e);
    // fd rises through the loop, so the last kernel descriptor sets the bound; with none it stays
    // 0 and the real call is a plain sleep.
    real_nfds = fd + 1;
  }
  SharedState* st = session();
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
    // Judged before the real call, so a zero timeout still gets one non-blocking look at the
    // kernel's descriptors.
    const bool expired = deadline >= 0 && now >= deadline;
    const int64_t wait =
        sim_ready > 0 || expired ? 0 : to_real_span(wait_for(sims, nsims, now, deadline), program_speed());
    // The real call overwrites its sets, so each round needs fresh copies.
    fd_set rr = base_r, ww = base_w, ee = base_e;
    // Rounded up to microseconds: 1500 ns becomes 2, and a 1 ns wait does not turn into a zero
    // timeout that spins.
    timeval tv{static_cast<time_t>(wait / 1000000000LL), static_cast<suseconds_t>((wait % 1000000000LL + 999) / 1000)};
    const int n = real_select(real_nfds, rd ? &rr : nullptr, wr ? &ww : nullptr, ex ? &ee : nullptr, &tv);
    if (n < 0) return -1;
    const int64_t after = now_ns();
    if (n > 0 || sim_ready > 0 || expired || (deadline >= 0 && after >= deadline)) {
      for (int fd = 0; fd < limit; ++fd) {
        if (FD_ISSET(fd, &sr)) FD_SET(fd, &rr);
        if (FD_ISSET(fd, &sw)) FD_SET(fd, &ww);
      }
      if (rd) *rd = rr;
      if (wr) *wr = ww;
      if (ex) *ex = ee;
      if (remaining) *remaining = deadline < 0 ? -1 : std::max<int64_t>(deadline - after, 0);
      // Bits are counted, not descriptors: one that is both readable and writable adds 2, unlike
      // in do_poll().
      return n + sim_ready;
    }
  }
}

// The caller's own array goes to the kernel with the emulated entries masked, so each way out must
// put their descriptors back; slot[] holds their indexes.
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
      slot[nsims++] = static_cast<int>(i);
      fds[i].fd = -1;  // the kernel skips it; restored below
    }
  }
  SharedState* st = session();
  for (uint32_t k = 0; k < kDevCount; ++k)
    if (seen & (1u << k)) st->counters[k].polls.fetch_add(1, std::memory_order_relaxed);

  // Widened before multiplying: 3000 ms in nanoseconds already overflows a 32-bit int.
  const int64_t deadline = timeout_ms < 0 ? -1 : now_ns() + int64_t{timeout_ms} * 1000000;
  for (;;) {
    short rev[64];
    int sim_ready = 0;
    for (int i = 0; i < nsims; ++i) {
      rev[i] = 0;
      if (sims[i].r && sims[i].dev->can_read()) rev[i] |= POLLIN | POLLRDNORM;
      if (sims[i].w && sims[i].dev->can_write()) rev[i] |= POLLOUT | POLLWRNORM;
      if (rev[i]) ++sim_ready;
    }
    const int64_t now = now_ns();
    const bool expired = deadline >= 0 && now >= deadline;
    const int64_t wait =
        sim_ready > 0 || expired ? 0 : to_real_span(wait_for(sims, nsims, now, deadline), program_speed());
    // Rounded up to whole milliseconds: 300000 ns waits 1 ms, where truncation would loop without
    // sleeping.
    const int n = real().poll(fds, nfds, static_cast<int>((wait + 999999) / 1000000));
    // Kept because the clock read below may change errno before a failure is reported.
    const int saved = errno;
    const bool done = n != 0 || sim_ready > 0 || expired || (deadline >= 0 && now_ns() >= deadline);
    if (done || n < 0) {
      for (int i = 0; i < nsims; ++i) {
        fds[slot[i]].fd = sims[i].fd;
        fds[slot[i]].revents = n < 0 ? 0 : rev[i];
      }
      errno = saved;
      return n < 0 ? -1 : n + sim_ready;
    }
  }
}

uint32_t program_speed() {
  const SharedState* st = session();
  return st && program_clock_changed(st->clock) ? read_program_clock(st->clock, 0).quarters : 4;
}

}  // namespace consolesim
