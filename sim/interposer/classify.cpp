// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "classify.hpp"

#include <string.h>

namespace consolesim {

namespace {

// Null while no session is attached. These globals are constinit, so they are ready before any
// dynamic initializer runs, even for a call made that early.
constinit std::atomic<SharedState*> g_state{nullptr};
constinit std::atomic<Device*> g_fds[kMaxFd]{};
constinit FramebufferDevice g_fb;
constinit GpioDevice g_gpio;
constinit OssDevice g_oss;
constinit ConsoleDevice g_console;
constinit WatchedFile g_tty{Dev::Tty};
constinit WatchedFile g_fbmodes{Dev::FbModes};
constinit const std::array<Device*, 6> g_devices{&g_fb, &g_gpio, &g_oss, &g_console, &g_tty, &g_fbmodes};

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// `prefix` followed by nothing or by decimal digits only.
bool numbered(const char* s, const char* prefix) {
  if (!starts_with(s, prefix)) return false;
  // An empty rest passes too: "/dev/fb" and "/dev/fb12" match the prefix "/dev/fb", "/dev/fb1x"
  // does not.
  for (s += strlen(prefix); *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool listed(const char* path, const char (*paths)[kPathLen], uint32_t count) {
  // The second bound keeps the scan inside the table should `count` exceed kMaxPaths.
  for (uint32_t i = 0; i < count && i < kMaxPaths; ++i)
    if (strcmp(path, paths[i]) == 0) return true;
  return false;
}

PathMatch device(Device* d) { return PathMatch{PathKind::Device, d, d->kind()}; }
PathMatch absent(Dev which) { return PathMatch{PathKind::Absent, nullptr, which}; }
PathMatch dir(Dev which) { return PathMatch{PathKind::Dir, nullptr, which}; }

}  // namespace

// Acquire pairs with the release in set_session, so a caller that sees the pointer also sees what
// was written to the state before it was published.
SharedState* session() { return g_state.load(std::memory_order_acquire); }

void set_session(SharedState* st) { g_state.store(st, std::memory_order_release); }

// Dereferences the session unchecked, so one must be attached.
DevCounters& Device::counters() const { return session()->counters[static_cast<uint32_t>(kind_)]; }

const std::array<Device*, 6>& all_devices() { return g_devices; }

Device* lookup(int fd) {
  if (fd < 0 || fd >= kMaxFd) return nullptr;
  return g_fds[fd].load(std::memory_order_acquire);
}

bool track(int fd, Device* d) {
  if (fd < 0 || fd >= kMaxFd) return false;
  g_fds[fd].store(d, std::memory_order_release);
  return true;
}

void untrack(int fd, bool count_close) {
  Device* d = lookup(fd);
  if (!d) return;
  // The device hears of the close while the slot still names it; the slot is cleared last.
  d->closing(fd);
  if (count_close) d->counters().closes.fetch_add(1, std::memory_order_relaxed);
  g_fds[fd].store(nullptr, std::memory_order_release);
}

Device* forget(int fd) {
  if (fd < 0 || fd >= kMaxFd) return nullptr;
  // One atomic exchange, so of two racing callers only one gets the device.
  return g_fds[fd].exchange(nullptr);
}

PathMatch classify(const SharedState* st, const char* path) {
  if (!st || !path || path[0] != '/') return {};
  const Profile& p = st->profile;

  // The profile's own paths come first, since the numbered test below would also match them. With
  // only "/dev/fb0" listed, "/dev/fb1" is absent rather than passed to the C library.
  if (p.fb.present && listed(path, p.fb.paths, p.fb.path_count)) return device(&g_fb);
  if (numbered(path, "/dev/fb")) return absent(Dev::Fb);

  // "/dev/GPIO" stays claimed when the profile puts the device elsewhere, and is then absent.
  if (strcmp(path, p.gpio.path) == 0 || strcmp(path, "/dev/GPIO") == 0)
    return p.gpio.present && strcmp(path, p.gpio.path) == 0 ? device(&g_gpio) : absent(Dev::Gpio);

  if (p.oss.present && listed(path, p.oss.paths, p.oss.path_count)) return device(&g_oss);
  if (numbered(path, "/dev/dsp") || numbered(path, "/dev/sound/dsp") || numbered(path, "/dev/audio"))
    return absent(Dev::Dsp);
  if (strcmp(path, "/dev/sound") == 0 || strcmp(path, "/dev/sound/") == 0)
    return p.oss.sound_dir ? dir(Dev::Dsp) : absent(Dev::Dsp);

  if (strcmp(path, "/dev/tty0") == 0) return p.console.tty0 ? device(&g_console) : absent(Dev::Console);
  if (strcmp(path, "/dev/vc/0") == 0) return p.console.vc0 ? device(&g_console) : absent(Dev::Console);
  if (strcmp(path, "/dev/vc") == 0 || strcmp(path, "/dev/vc/") == 0)
    return p.console.vc0 ? dir(Dev::Console) : absent(Dev::Console);

  // No profile switch applies to these two: with a session they always match.
  if (strcmp(path, "/dev/tty") == 0) return device(&g_tty);
  if (strcmp(path, "/etc/fb.modes") == 0) return device(&g_fbmodes);
  return {};
}

}  // namespace consolesim
