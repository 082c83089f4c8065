// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The select and poll engine: descriptors on emulated devices are asked
// for readiness by their device, the others by the kernel, and the wait
// ends at whichever comes first.
#pragma once

#include <poll.h>
#include <sys/select.h>

#include <cstdint>

namespace consolesim {

using SelectFn = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);

// Whether a call names any descriptor the session tracks.
bool select_touches_session(int nfds, fd_set* rd, fd_set* wr, fd_set* ex);
bool poll_touches_session(const pollfd* fds, nfds_t nfds);

// select() with a timeout in nanoseconds (-1: none); `remaining` gets the
// time left, as Linux's select updates its timeval.
int do_select(int nfds, fd_set* rd, fd_set* wr, fd_set* ex, int64_t timeout_ns, int64_t* remaining,
              SelectFn real_select);

int do_poll(pollfd* fds, nfds_t nfds, int timeout_ms);

// The program's speed in quarters of real time (program_clock.hpp): 4
// while the clock was never changed. Waits in the program's time last
// to_real_span() of real time.
uint32_t program_speed();

}  // namespace consolesim
