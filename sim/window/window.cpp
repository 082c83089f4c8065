// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The live window (libconsolesim-window.so, loaded by consolesim --window):
// shows the simulated display as the device shows it, drives the GPIO
// buttons from the PC's keyboard and game controllers, types on the
// program's terminal, plays the sound device's output, takes screenshots
// and recordings. SDL 2 on the PC's side; nothing here reaches the program
// but the session state and the terminal.
#include "window.hpp"

namespace consolesim::window {

Window::~Window() {
  captures_.finish();
  watch_.reset();
  sound_.stop();
  for (SDL_GameController* c : pads_) SDL_GameControllerClose(c);
  test_pad_.close();
  if (win_) SDL_DestroyWindow(win_);
  settle_display();
  SDL_Quit();
}

bool Window::open(std::string& error) {
  if (!KeyMap::build(h_.keys, h_.key_count, keys_, error)) return false;
  separate_environment();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the launcher passes signals on
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's surface goes to the display server as it is (X11's shared
  // memory images), not through an OpenGL texture: where OpenGL is drawn in
  // software (no GPU, a virtual X server) that path costs a core or more.
  // CONSOLESIM_WINDOW_SDL_FRAMEBUFFER_ACCELERATION=1 asks for it anyway.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // X11 it is, unless the user chose a driver or runs Wayland: tried after
  // a failed X11, SDL 2's Wayland driver would only add a line of its own
  // to the no-display message below.
  const char* chosen = getenv("SDL_VIDEODRIVER");
  const bool driver_chosen = chosen && *chosen;
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (!driver_chosen && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // X errors are the window's to handle from the start (SDL 2 hands them on
  // to the handler it found, and puts it back when it shuts down).
  catch_display_errors();
  const char* display = getenv("DISPLAY");
  const std::string no_display =
      std::string("no display to open the window on (") +
      (display && *display ? "DISPLAY=" + std::string(display) + " cannot be reached" : "DISPLAY is not set") +
      "); set DISPLAY to a running X server, or choose SDL 2's video driver with "
      "CONSOLESIM_WINDOW_SDL_VIDEODRIVER";
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) < 0) {
    error = driver_chosen ? std::string("the window could not start SDL 2's video: ") + SDL_GetError() : no_display;
    return false;
  }
  // Without a display SDL 2 falls back to a driver that shows nothing: the
  // program would run unseen for ever. Only a user who chose the driver
  // gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !driver_chosen) {
    error = no_display;
    return false;
  }
  frame_.update(*h_.state, h_.fb, h_.fb_size);
  const uint32_t w = frame_.valid() ? frame_.width() : 320, hgt = frame_.valid() ? frame_.height() : 240;
  scale_ = h_.scale ? h_.scale : choose_scale(w, hgt);
  win_ = SDL_CreateWindow("consolesim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(w * scale_),
                          int(hgt * scale_), SDL_WINDOW_RESIZABLE);
  if (!win_) {
    error = std::string("the window could not be created: ") + SDL_GetError();
    return false;
  }
  shown_w_ = w;
  shown_h_ = hgt;
  asked_w_ = int(w * scale_);
  asked_h_ = int(hgt * scale_);
  watch_display(win_, [this] { display_lost(); });
  SDL_StartTextInput();
  if (const char* fifo = setting("TEST_PAD"); fifo && !test_pad_.open(fifo, error)) return false;
  display_event_ = SDL_RegisterEvents(1);
  if (display_event_ != Uint32(-1)) watch_.emplace(h_.state->fb, display_event_);
  stamps_ = setting("BENCH_STAMPS") != nullptr;
  log_.start();
  shown_changes_ = h_.state->fb.shown_changes.load(std::memory_order_acquire);
  stats_.start_ns = now_ns();
  fps_since_ = stats_.start_ns;
  set_title();
  return true;
}

// The largest integer scale that fits the screen's usable area, at most 2.
uint32_t Window::choose_scale(uint32_t w, uint32_t h) const {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return 2;
  uint32_t k = 2;
  while (k > 1 && (w * k > uint32_t(usable.w) || h * k > uint32_t(usable.h))) --k;
  return k;
}

// The picture at the window's scale, and the overlay's strip below it when
// shown; a window the user sized keeps its size.
void Window::size_window() {
  if (user_sized_) return;
  asked_w_ = int(shown_w_ * scale_);
  asked_h_ = int(shown_h_ * scale_) + (overlay_ ? overlay_height(asked_w_) : 0);
  SDL_SetWindowSize(win_, asked_w_, asked_h_);
}

void Window::set_clock(bool paused, uint32_t quarters) {
  if (paused != paused_ && running_) h_.pause(h_.ctx, paused);
  paused_ = paused;
  quarters_ = quarters;
  set_program_clock(h_.state->clock, now_ns(), quarters_, paused_);
  // Off real time the sound is muted: the PC's device plays at one speed.
  sound_.set_muted(quarters_ != 4);
  set_title();
}

void Window::step_speed(int by) {
  constexpr size_t n = std::size(kSpeedQuarters);
  size_t i = 0;
  while (i < n && kSpeedQuarters[i] != quarters_) ++i;
  const long to = std::clamp(long(i) + by, 0L, long(n) - 1);
  set_clock(paused_, kSpeedQuarters[to]);
}

// The X display went away: the session is finished as a close finishes
// it, from here (the display library never gets control back).
void Window::display_lost() {
  notice("the window's display went away; ending the program as closing the window does");
  if (paused_ || quarters_ != 4) set_clock(false, 4);
  captures_.finish();
  log_.close();
  write_stats();
  sound_.stop();
  h_.lost(h_.ctx);
}

namespace {

// The sound's state in the title: the program's side (does it play?) and
// the PC's (can it be heard?) in words that cannot be taken for each other.
const char* sound_words(const char* status) {
  if (std::strcmp(status, "on") == 0) return "sound on";
  if (std::strcmp(status, "none") == 0) return "no PC sound device";
  if (std::strcmp(status, "idle") == 0) return "program silent";
  return "sound format not playable here";
}

}  // namespace

// The title: one part after another, " - " between them.
void Window::set_title() {
  std::vector<std::string> parts;
  parts.push_back(std::filesystem::path(h_.program).filename().string());
  char text[64] = "no display";
  if (frame_.valid()) std::snprintf(text, sizeof text, "%ux%ux%u", frame_.width(), frame_.height(), frame_.depth());
  parts.emplace_back(text);
  std::snprintf(text, sizeof text, "%.0f fps", fps_);
  parts.emplace_back(text);
  parts.emplace_back(sound_words(sound_.status()));
  if (cpu_percent_ >= 0) {
    std::snprintf(text, sizeof text, "console CPU %.0f%%%s", cpu_percent_, cpu_behind_ ? " (PC behind)" : "");
    parts.emplace_back(text);
  }
  if (quarters_ != 4)
    parts.push_back((quarters_ < 4 ? "1/" + std::to_string(4 / quarters_) : std::to_string(quarters_ / 4)) +
                    "x (muted)");
  if (paused_) parts.emplace_back("PAUSED (F5)");
  if (terminal_mode_) parts.emplace_back("TERMINAL (F2: buttons)");
  if (captures_.recording()) parts.emplace_back("REC");
  if (!running_) parts.push_back("ended (" + std::to_string(status_) + ")");
  std::string t;
  for (const std::string& p : parts) t += (t.empty() ? "" : " - ") + p;
  if (t != title_) {
    title_ = t;
    SDL_SetWindowTitle(win_, t.c_str());
  }
}

// The pictures the program showed, for the title: every flip, pan, mode or
// palette it asked the display for, and a changed picture drawn into the
// shown page without one.
void Window::count_shown(bool fresh) {
  const uint32_t changes = h_.state->fb.shown_changes.load(std::memory_order_acquire);
  if (changes != shown_changes_) fps_frames_ += changes - shown_changes_;
  else if (fresh) fps_frames_++;
  shown_changes_ = changes;
}

// Takes the display as it stands and draws what changed.
void Window::show_display() {
  const int64_t now = now_ns();
  const bool fresh = frame_.update(*h_.state, h_.fb, h_.fb_size);
  count_shown(fresh);
  if (fresh) {
    stats_.frames++;
    if (frame_.valid() && (frame_.width() != shown_w_ || frame_.height() != shown_h_)) {
      shown_w_ = frame_.width();
      shown_h_ = frame_.height();
      size_window();
    }
    captures_.picture(frame_, now);
  }
  if (!fresh && !whole_ && !overlay_dirty_) return;
  PresentRequest req;
  req.scale = scale_;
  req.fit_window = user_sized_;
  req.whole = whole_;
  req.overlay = overlay_;
  req.buttons = h_.state->gpio.word.load(std::memory_order_relaxed);
  req.terminal_mode = terminal_mode_;
  presenter_.show(win_, frame_, req);
  whole_ = overlay_dirty_ = false;
  if (fresh && stamps_ && frame_.stamp() > 0) {
    const double ms = double(now_ns() - frame_.stamp()) / 1e6;
    if (ms >= 0 && ms < 10000) stats_.flip_ms.push_back(ms);
  }
}

void Window::refresh(int64_t now) {
  stats_.refreshes++;
  if (word_ != (key_bits_ | pad_bits_ | stick_)) set_buttons();  // taps the program has read since
  // A program that flips shows nothing new between its flips, and each flip
  // took the whole display already: the refresh looks again only when no
  // flip came since the last one (drawing into the shown page), or when the
  // window itself needs drawing.
  if (!woken_ || whole_ || overlay_dirty_) show_display();
  woken_ = false;
  captures_.sound(sound_, now);
  if (now - fps_since_ >= 1000000000LL) {
    fps_ = fps_frames_ * 1e9 / double(now - fps_since_);
    cpu_percent_ = cpu_live_.percent(h_.dir);
    cpu_behind_ = cpu_live_.behind();
    fps_frames_ = 0;
    fps_since_ = now;
  }
  sound_.update([this](const std::string& s) { notice(s); });
  set_title();
  // A window destroyed by another client says nothing until asked: asked
  // a few times a second, an idle program's window closes as soon.
  if (now - checked_ >= 250000000LL) {
    checked_ = now;
    check_window();
  }
}

void Window::write_stats() {
  const char* path = setting("STATS");
  if (!path) return;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  nlohmann::json j = {{"refreshes", stats_.refreshes},
                      {"frames", stats_.frames},
                      {"display_wakes", stats_.display_wakes},
                      {"wall_s", double(now_ns() - stats_.start_ns) / 1e9},
                      {"cpu_s", cpu},
                      {"refresh_hz", frame_.refresh_hz()},
                      {"sound_dropped_bytes", sound_.dropped()},
                      {"flip_ms", stats_.flip_ms}};
  std::ofstream(path) << j.dump(1) << "\n";
}

int Window::run(std::string& error) {
  if (!open(error)) return int(WindowEnd::Failed);
  int64_t next = now_ns();
  for (;;) {
    const int64_t now = now_ns();
    if (now >= next) {
      const int64_t period = int64_t(1e9 / frame_.refresh_hz());
      next += period;
      if (next < now) next = now + period;
      if (running_) {
        running_ = h_.tick(h_.ctx, &status_);
        if (!running_) set_title();
      }
      test_pad_.read();
      refresh(now);
      if (!running_ && (h_.close_on_exit || h_.interrupted(h_.ctx))) break;
    }
    if (quit_) break;
    // Sleeps to the next refresh (rounded up to whole milliseconds, SDL's
    // unit) unless an event comes first.
    SDL_Event e;
    const int wait_ms = int(std::max<int64_t>(0, (next - now_ns() + 999999) / 1000000));
    if (SDL_WaitEventTimeout(&e, wait_ms)) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
    if (std::string what; !quit_ && display_refused(what)) {
      notice("the display refused a request about the window: " + what +
             "; closing the window (the program ends as a close ends it)");
      quit_ = true;
    }
    if (quit_) break;
  }
  // The program goes on (to its end) in real time.
  if (paused_ || quarters_ != 4) set_clock(false, 4);
  if (!running_) sound_.drain(2000000000LL);
  // Buttons are let go when the window goes, taps the program never read
  // too.
  key_bits_ = pad_bits_ = stick_ = word_ = 0;
  held_.clear();
  set_buttons();
  captures_.finish();
  log_.close();
  write_stats();
  return int(quit_ ? WindowEnd::Closed : WindowEnd::ProgramEnded);
}

}  // namespace consolesim::window

extern "C" __attribute__((visibility("default"))) int consolesim_window_run(const consolesim::WindowHost* host,
                                                                            char* error, size_t error_size) {
  using namespace consolesim;
  auto fail = [&](const std::string& what) {
    if (error && error_size) std::snprintf(error, error_size, "%s", what.c_str());
    return int(WindowEnd::Failed);
  };
  if (!host || host->abi != kWindowAbi) return fail("the window library does not match this consolesim");
  try {
    std::string why;
    int r;
    {
      window::Window w(*host);
      r = w.run(why);
    }
    return r == int(WindowEnd::Failed) ? fail(why) : r;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
