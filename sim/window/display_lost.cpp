// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "display_lost.hpp"

#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef CONSOLESIM_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace consolesim::window {

namespace {
std::function<void()> g_lost;
std::atomic<bool> g_refused{false};
char g_refusal[256];
#ifdef CONSOLESIM_WINDOW_X11
Display* g_display = nullptr;
::Window g_window = 0;
#endif
}  // namespace

void catch_display_errors() {
#ifdef CONSOLESIM_WINDOW_X11
  // An error comes back from inside whatever call met it: only noted here
  // (the first one), and the window's loop closes. Later ones, from
  // tearing the window down, are expected.
  XSetErrorHandler([](Display* d, XErrorEvent* e) -> int {
    if (g_refused.load()) return 0;
    char text[160] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::snprintf(g_refusal, sizeof g_refusal, "%s (X error %u, request %u.%u, resource 0x%lx)", text,
                  unsigned(e->error_code), unsigned(e->request_code), unsigned(e->minor_code),
                  static_cast<unsigned long>(e->resourceid));
    g_refused.store(true);
    return 0;
  });
#endif
}

void watch_display(SDL_Window* window, std::function<void()> lost) {
#ifdef CONSOLESIM_WINDOW_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_display = info.info.x11.display;
  g_window = info.info.x11.window;
  g_lost = std::move(lost);
  // Set after SDL 2 opened the display, so that it is the handler in
  // force. Every thread using the display meets a broken connection (SDL 2
  // wakes its event loop from others): the first finishes the session, the
  // others wait for the process to end.
  XSetIOErrorHandler([](Display*) -> int {
    static std::atomic<bool> taken{false};
    if (taken.exchange(true))
      for (;;) pause();
    if (g_lost) g_lost();
    _exit(1);
  });
#else
  (void)window;
  (void)lost;
#endif
}

bool display_refused(std::string& what) {
  if (!g_refused.load()) return false;
  what = g_refusal;
  return true;
}

void check_window() {
#ifdef CONSOLESIM_WINDOW_X11
  if (!g_display || g_refused.load()) return;
  XWindowAttributes a;
  XGetWindowAttributes(g_display, g_window, &a);
#endif
}

void settle_display() {
#ifdef CONSOLESIM_WINDOW_X11
  if (g_display) XSync(g_display, False);
#endif
}

}  // namespace consolesim::window
