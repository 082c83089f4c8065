#include "display_lost.hpp"

#include <unistd.h>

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
  XSetIOErrorHandler([](Display*) -> int {
    if (g_lost) g_lost();
    _exit(1);
  });
#else
  (void)video_driver;
  (void)lost;
#endif
}

}  // namespace consolesim::window
