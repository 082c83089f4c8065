#include "display_lost.hpp"

#include <unistd.h>

#include <atomic>
#include <cstring>

#ifdef CONSOLESIM_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace consolesim::window {

namespace {
std::function<void()> g_lost;
}

void on_display_lost(const char* video_driver, std::function<void()> lost) {
#ifdef CONSOLESIM_WINDOW_X11
  if (!video_driver || std::strcmp(video_driver, "x11") != 0) return;
  g_lost = std::move(lost);
  // Set after SDL 2 opened the display, so that it is the handler in force.
  // Every thread using the display meets the broken connection (SDL 2
  // wakes its event loop from others): the first finishes the session,
  // the others wait for the process to end.
  XSetIOErrorHandler([](Display*) -> int {
    static std::atomic<bool> taken{false};
    if (taken.exchange(true))
      for (;;) pause();
    if (g_lost) g_lost();
    _exit(1);
  });
#else
  (void)video_driver;
  (void)lost;
#endif
}

}  // namespace consolesim::window
