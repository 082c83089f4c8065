/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The interposer's own entry points, for the in-process test API. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Maps the session state file at `path` and starts simulating its devices in
 * this process. Returns 0, or a negative errno (-EEXIST when a session is
 * already attached, -EINVAL for a file that is no session state). */
int consolesim_attach(const char* path);

/* Stops simulating: closes every descriptor still open on a simulated
 * device, forgets the watched ones and unmaps the state. */
void consolesim_detach(void);

/* 1 while a session is attached. */
int consolesim_attached(void);

#ifdef __cplusplus
}
#endif
