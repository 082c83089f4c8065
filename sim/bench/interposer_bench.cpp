// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What a call costs through the interposer, side by side with the same
// call made straight to the kernel, with a session attached:
//   - a read of a file the session does not know (the pass-through path),
//   - a 4-byte read of the simulated GPIO device,
//   - FBIOGET_VSCREENINFO on the simulated framebuffer,
//   - a zero-timeout select on the simulated sound device.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "consolesim/testapi.hpp"

namespace {

double ns_per_call(int n, const std::function<void()>& call) {
  for (int i = 0; i < n / 10; ++i) call();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) call();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

void row(const char* what, double ours, double peer, const char* peer_name) {
  std::printf("%-44s %9.1f ns   %-28s %9.1f ns   ratio %5.2f\n", what, ours, peer_name, peer, ours / peer);
}

}  // namespace

int main() {
  consolesim::Session sim;
  constexpr int kCalls = 200000;
  char buf[8];

  const int zero = open("/dev/zero", O_RDONLY);
  const double libc_zero = ns_per_call(kCalls, [&] { syscall(SYS_read, zero, buf, 4); });
  const double ours_zero = ns_per_call(kCalls, [&] { (void)!read(zero, buf, 4); });
  row("read(/dev/zero), passed through", ours_zero, libc_zero, "syscall(SYS_read)");

  const int gpio = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
  const double ours_gpio = ns_per_call(kCalls, [&] { (void)!read(gpio, buf, 4); });
  row("read(/dev/GPIO), simulated", ours_gpio, libc_zero, "syscall(SYS_read) /dev/zero");

  const int fb = open("/dev/fb0", O_RDWR);
  fb_var_screeninfo var{};
  const double ours_fb = ns_per_call(kCalls, [&] { ioctl(fb, FBIOGET_VSCREENINFO, &var); });
  const double libc_ioctl = ns_per_call(kCalls, [&] { syscall(SYS_ioctl, zero, FIONREAD, buf); });
  row("ioctl(FBIOGET_VSCREENINFO), simulated", ours_fb, libc_ioctl, "syscall(SYS_ioctl) FIONREAD");

  const int dsp = open("/dev/dsp", O_WRONLY | O_NONBLOCK);
  const double ours_sel = ns_per_call(kCalls / 10, [&] {
    fd_set w;
    FD_ZERO(&w);
    FD_SET(dsp, &w);
    timeval tv{0, 0};
    select(dsp + 1, nullptr, &w, nullptr, &tv);
  });
  const double libc_sel = ns_per_call(kCalls / 10, [&] {
    fd_set w;
    FD_ZERO(&w);
    FD_SET(zero, &w);
    timeval tv{0, 0};
    syscall(SYS_select, zero + 1, nullptr, &w, nullptr, &tv);
  });
  row("select(/dev/dsp, 0 s), simulated", ours_sel, libc_sel, "syscall(SYS_select) /dev/zero");

  close(dsp);
  close(fb);
  close(gpio);
  close(zero);
  return 0;
}
