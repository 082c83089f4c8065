// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the interposer knows about a call before any device sees it: the
// attached session, the device models, which descriptor is open on which
// device, and which device (if any) a path names.
#pragma once

#include <array>
#include <atomic>

#include "devices.hpp"

namespace consolesim {

inline constexpr int kMaxFd = 4096;

// Starts and stops using a session (null: none attached).
void set_session(SharedState* st);

// Every device model, once each.
const std::array<Device*, 6>& all_devices();

// -------------------------------------------------------------- descriptors --

// The device a descriptor is open on, or null.
Device* lookup(int fd);

// A descriptor on a device that is no real file: select and poll ask the
// device, not the kernel.
inline bool emulated(const Device* d) { return d && !d->real_descriptor(); }

// Records `fd` as open on `d`; false for a descriptor past the table.
bool track(int fd, Device* d);

// Forgets `fd` (after telling its device, and counting the close when asked).
void untrack(int fd, bool count_close);

// Forgets `fd` without telling anyone; returns the device it was open on.
Device* forget(int fd);

// -------------------------------------------------------------------- paths --

enum class PathKind {
  None,    // not the session's: the C library answers
  Device,  // a device present in the profile
  Absent,  // a device path the profile leaves out: ENOENT
  Dir,     // a device folder the profile has (/dev/sound, /dev/vc)
};

struct PathMatch {
  PathKind kind = PathKind::None;
  Device* dev = nullptr;
  Dev which = Dev::Count;
};

PathMatch classify(const SharedState* st, const char* path);

}  // namespace consolesim
