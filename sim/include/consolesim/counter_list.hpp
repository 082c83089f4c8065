// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Every counter the simulated devices keep, once: X(name, shown) for each,
// in the order the session state holds them. `shown` marks the counters
// session.json lists for every device (the others appear under their
// device's own entries). Expanded by the session state (the counters
// themselves), the test API (Counters and its snapshot), the session files
// (reset) and the report.
#pragma once

#define CONSOLESIM_COUNTERS(X)                                                                     \
  X(opens, true)                                                                                   \
  X(open_failures, true)    /* opens refused (absent device, busy, ...) */                         \
  X(closes, true)                                                                                  \
  X(reads, true)                                                                                   \
  X(writes, true)                                                                                  \
  X(selects, true)          /* select calls that named one of its descriptors */                   \
  X(polls, true)                                                                                   \
  X(ioctls, false)          /* all requests, known or not */                                       \
  X(tcgetattr, false)       /* terminal calls ("tty") */                                           \
  X(tcsetattr, false)                                                                              \
  X(tcflush, false)                                                                                \
  X(bytes_read, true)                                                                              \
  X(bytes_written, true)                                                                           \
  X(fb_put_test, false)     /* FBIOPUT_VSCREENINFO with FB_ACTIVATE_TEST */                        \
  X(fb_put_now, false)      /* ... with any other activation */                                    \
  X(fb_put_refused, false)                                                                         \
  X(fb_pans, false)                                                                                \
  X(fb_pans_refused, false)                                                                        \
  X(read_faults, false)     /* injected read faults handed out ("gpio") */                         \
  X(write_faults, false)    /* injected write faults handed out ("dsp") */                         \
  X(call_faults, false)     /* injected call failures handed out (set_call_faults) */              \
  X(bytes_requested, false) /* bytes asked for by reads ("gpio", "fb", "tty") */                   \
  X(unknown_requests, false) /* requests the device does not know (answered as its driver would) */
