// The live window (libconsolesim-window.so, loaded by consolesim --window):
// shows the simulated display as the device shows it, drives the GPIO
// buttons from the PC's keyboard and game controllers, types on the
// program's terminal, plays the sound device's output, takes screenshots
// and recordings. SDL 2 on the PC's side; nothing here reaches the program
// but the session state and the terminal.
#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame.hpp"
#include "keymap.hpp"
#include "outputs.hpp"
#include "overlay.hpp"
#include "record.hpp"
#include "sound.hpp"
#include "sysutil.hpp"
#include "window_api.hpp"

extern char** environ;

namespace consolesim::window {

namespace fs = std::filesystem;

namespace {

// Window keys (README: "The live window").
constexpr SDL_Keycode kOverlayKey = SDLK_F1;
constexpr SDL_Keycode kTerminalKey = SDLK_F2;
constexpr SDL_Keycode kRecordKey = SDLK_F9;
constexpr SDL_Keycode kScreenshotKey = SDLK_F12;

// The window's SDL 2 reads only the settings meant for it: every SDL_*
// variable of the launcher's environment (the program's) is dropped here,
// after the program was started, and CONSOLESIM_WINDOW_SDL_* become SDL_*.
void separate_environment() {
  std::vector<std::string> drop, take;
  const std::string prefix = kWindowEnvPrefix;
  for (char** e = environ; e && *e; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    if (name.rfind("SDL_", 0) == 0) drop.push_back(name);
    else if (name.rfind(prefix + "SDL_", 0) == 0) take.push_back(kv.substr(prefix.size()));
  }
  for (const std::string& n : drop) unsetenv(n.c_str());
  for (const std::string& kv : take) {
    const size_t eq = kv.find('=');
    setenv(kv.substr(0, eq).c_str(), eq == std::string::npos ? "" : kv.c_str() + eq + 1, 1);
  }
}

const char* env(const char* name) {
  const char* v = getenv((std::string(kWindowEnvPrefix) + name).c_str());
  return v && *v ? v : nullptr;
}

// The bytes a key types on the terminal in terminal mode (text comes from
// SDL's text input; these are the keys that give no text).
std::string key_bytes(const SDL_Keysym& k) {
  const bool ctrl = k.mod & KMOD_CTRL;
  if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) return std::string(1, static_cast<char>(k.sym - SDLK_a + 1));
  if (ctrl && k.sym == SDLK_SPACE) return std::string(1, '\0');
  switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return "\r";
    case SDLK_BACKSPACE: return "\x7f";
    case SDLK_TAB: return "\t";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_UP: return "\x1b[A";
    case SDLK_DOWN: return "\x1b[B";
    case SDLK_RIGHT: return "\x1b[C";
    case SDLK_LEFT: return "\x1b[D";
    case SDLK_HOME: return "\x1b[H";
    case SDLK_END: return "\x1b[F";
    case SDLK_DELETE: return "\x1b[3~";
    default: return {};
  }
}

std::string numbered(const std::string& dir, const char* stem, const char* ext) {
  for (int i = 1;; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.%s", stem, i, ext);
    const fs::path p = fs::path(dir) / name;
    if (!fs::exists(p)) return p.string();
  }
}

struct Stats {
  uint64_t refreshes = 0;
  uint64_t frames = 0;
  std::vector<double> flip_ms;  // flip stamp to the picture on the window
  int64_t start_ns = 0;
};

class Window {
 public:
  explicit Window(const WindowHost& h) : h_(h), sound_(*h.state, std::string(h.dir) + "/" + kAudioRawFileName) {}
  ~Window();
  int run(std::string& error);

 private:
  bool open(std::string& error);
  void handle(const SDL_Event& e);
  void refresh(int64_t now);
  void present();
  void set_buttons();
  void set_title();
  void type(const std::string& bytes);
  void screenshot();
  void toggle_recording();
  void open_controller(int index);
  void read_test_pad();
  void notice(const std::string& text) { std::fprintf(stderr, "consolesim: window: %s\n", text.c_str()); }
  void write_stats();

  const WindowHost& h_;
  SDL_Window* win_ = nullptr;
  Frame frame_;
  KeyMap keys_;
  HostSound sound_;
  std::unique_ptr<Recorder> rec_;
  uint64_t rec_sound_pos_ = 0;
  std::vector<SDL_GameController*> pads_;
  SDL_Joystick* test_pad_ = nullptr;
  int test_fifo_ = -1;
  std::string test_line_;
  uint32_t key_bits_ = 0;
  std::vector<std::pair<SDL_Keycode, int>> held_;  // keys down and their bits
  uint32_t pad_bits_ = 0;
  uint32_t stick_ = 0;
  bool terminal_mode_ = false;
  bool overlay_ = false;
  bool quit_ = false;
  bool running_ = true;
  int status_ = 0;
  bool dirty_ = true;
  bool user_sized_ = false;
  uint32_t shown_w_ = 0, shown_h_ = 0;
  uint32_t fps_frames_ = 0;
  int64_t fps_since_ = 0;
  double fps_ = 0;
  std::string title_;
  Stats stats_;
};

Window::~Window() {
  if (rec_) rec_->finish();
  sound_.stop();
  for (SDL_GameController* c : pads_) SDL_GameControllerClose(c);
  if (test_pad_) SDL_JoystickClose(test_pad_);
  if (test_fifo_ >= 0) close(test_fifo_);
  if (win_) SDL_DestroyWindow(win_);
  SDL_Quit();
}

bool Window::open(std::string& error) {
  if (!KeyMap::build(h_.keys, h_.key_count, keys_, error)) return false;
  separate_environment();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the launcher passes signals on
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) < 0) {
    error = std::string("the window could not start SDL 2's video: ") + SDL_GetError() +
            " (is there a display? DISPLAY, or CONSOLESIM_WINDOW_SDL_VIDEODRIVER, chooses one)";
    return false;
  }
  frame_.update(*h_.state, h_.fb, h_.fb_size);
  const uint32_t w = frame_.valid() ? frame_.width() : 320, hgt = frame_.valid() ? frame_.height() : 240;
  win_ = SDL_CreateWindow("consolesim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(w * h_.scale),
                          int(hgt * h_.scale), SDL_WINDOW_RESIZABLE);
  if (!win_) {
    error = std::string("the window could not be created: ") + SDL_GetError();
    return false;
  }
  shown_w_ = w;
  shown_h_ = hgt;
  SDL_StartTextInput();
  if (const char* fifo = env("TEST_PAD")) {
    // A test hook: a virtual game controller, driven by lines read from a
    // FIFO ("a down", "dpup up", "leftx -32768").
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    test_pad_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    test_fifo_ = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (!test_pad_ || test_fifo_ < 0) {
      error = std::string("the test controller could not be attached: ") + SDL_GetError();
      return false;
    }
  }
  stats_.start_ns = now_ns();
  fps_since_ = stats_.start_ns;
  set_title();
  return true;
}

void Window::open_controller(int index) {
  if (!SDL_IsGameController(index)) return;
  if (SDL_GameController* c = SDL_GameControllerOpen(index)) pads_.push_back(c);
}

void Window::read_test_pad() {
  char buf[256];
  for (;;) {
    const ssize_t n = read(test_fifo_, buf, sizeof buf);
    if (n <= 0) break;
    test_line_.append(buf, size_t(n));
  }
  size_t nl;
  while ((nl = test_line_.find('\n')) != std::string::npos) {
    const std::string line = test_line_.substr(0, nl);
    test_line_.erase(0, nl + 1);
    char name[64] = {}, what[64] = {};
    if (std::sscanf(line.c_str(), "%63s %63s", name, what) != 2) continue;
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
    if (b != SDL_CONTROLLER_BUTTON_INVALID) {
      SDL_JoystickSetVirtualButton(test_pad_, b, std::strcmp(what, "down") == 0);
      continue;
    }
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name);
    if (a != SDL_CONTROLLER_AXIS_INVALID) SDL_JoystickSetVirtualAxis(test_pad_, a, Sint16(std::atoi(what)));
  }
}

void Window::set_buttons() {
  const uint32_t word = key_bits_ | pad_bits_ | stick_;
  GpioState& g = h_.state->gpio;
  g.word.store(word, std::memory_order_relaxed);
  if (overlay_) dirty_ = true;
}

void Window::type(const std::string& bytes) {
  if (h_.pty_master < 0 || bytes.empty()) return;
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = write(h_.pty_master, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += size_t(n);
  }
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_RESIZED) user_sized_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED)
        dirty_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode k = e.key.keysym.sym;
      if (e.key.repeat == 0) {
        if (k == kTerminalKey) {
          terminal_mode_ = !terminal_mode_;
          // Buttons held when the mode changes are let go.
          held_.clear();
          key_bits_ = 0;
          set_buttons();
          set_title();
          dirty_ = true;
          return;
        }
        if (k == kOverlayKey) {
          overlay_ = !overlay_;
          dirty_ = true;
          return;
        }
        if (k == kScreenshotKey) return screenshot();
        if (k == kRecordKey) return toggle_recording();
      }
      if (terminal_mode_) {
        type(key_bytes(e.key.keysym));
        return;
      }
      if (e.key.repeat) return;
      if (const int bit = keys_.bit(k); bit >= 0) {
        held_.emplace_back(k, bit);
        key_bits_ |= 1u << bit;
        set_buttons();
      }
      break;
    }
    case SDL_KEYUP: {
      const SDL_Keycode k = e.key.keysym.sym;
      const auto it = std::find_if(held_.begin(), held_.end(), [&](const auto& p) { return p.first == k; });
      if (it == held_.end()) return;
      held_.erase(it);
      key_bits_ = 0;
      for (const auto& p : held_) key_bits_ |= 1u << p.second;
      set_buttons();
      break;
    }
    case SDL_TEXTINPUT:
      if (terminal_mode_ && !(SDL_GetModState() & KMOD_CTRL)) type(e.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      open_controller(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads_.begin(); it != pads_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads_.erase(it);
          break;
        }
      [[fallthrough]];
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
      // The buttons of every controller, taken whole.
      uint32_t bits = 0, stick = 0;
      for (SDL_GameController* c : pads_) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
          const int bit = controller_bit(SDL_GameControllerButton(b));
          if (bit >= 0 && SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) bits |= 1u << bit;
        }
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000) bits |= 1u << 16;
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16000) bits |= 1u << 17;
        stick |= stick_bits(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                            SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
      }
      if (bits != pad_bits_ || stick != stick_) {
        pad_bits_ = bits;
        stick_ = stick;
        set_buttons();
      }
      break;
    }
    default:
      break;
  }
}

void Window::set_title() {
  char mode[64] = "no display";
  if (frame_.valid())
    std::snprintf(mode, sizeof mode, "%ux%ux%u", frame_.width(), frame_.height(), frame_.depth());
  const char* s = sound_.status();
  const std::string sound = std::strcmp(s, "on") == 0     ? "sound on"
                            : std::strcmp(s, "none") == 0 ? "no sound device"
                            : std::strcmp(s, "idle") == 0 ? "no sound"
                                                          : "sound not playable";
  char fps[32];
  std::snprintf(fps, sizeof fps, "%.0f fps", fps_);
  std::string t = fs::path(h_.program).filename().string() + " - " + mode + " - " + fps + " - " + sound;
  if (terminal_mode_) t += " - TERMINAL (F2: buttons)";
  if (rec_) t += " - REC";
  if (!running_) t += " - ended (" + std::to_string(status_) + ")";
  if (t != title_) {
    title_ = t;
    SDL_SetWindowTitle(win_, t.c_str());
  }
}

void Window::present() {
  SDL_Surface* s = SDL_GetWindowSurface(win_);
  if (!s) return;
  const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
  if (!frame_.valid()) SDL_FillRect(s, nullptr, black);
  if (frame_.valid()) {
    const uint32_t fw = frame_.width(), fh = frame_.height();
    // The largest integer scale that fits (the asked one unless resized);
    // the rest is a black border.
    const uint32_t fit = std::max<uint32_t>(1, std::min(uint32_t(s->w) / fw, uint32_t(s->h) / fh));
    const uint32_t k = user_sized_ ? fit : std::min(h_.scale, fit);
    const int ox = (s->w - int(fw * k)) / 2, oy = (s->h - int(fh * k)) / 2;
    if (ox > 0 || oy > 0 || int(fw * k) < s->w || int(fh * k) < s->h) {
      const int pw = int(fw * k), ph = int(fh * k);
      const SDL_Rect borders[4] = {{0, 0, s->w, std::max(oy, 0)},
                                   {0, oy + ph, s->w, s->h - oy - ph},
                                   {0, oy, std::max(ox, 0), ph},
                                   {ox + pw, oy, s->w - ox - pw, ph}};
      for (const SDL_Rect& r : borders)
        if (r.w > 0 && r.h > 0) SDL_FillRect(s, &r, black);
    }
    const bool fast = s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    SDL_LockSurface(s);
    const std::vector<uint32_t>& px = frame_.pixels();
    for (uint32_t y = 0; y < fh; ++y) {
      const int dy = oy + int(y * k);
      if (dy < 0 || dy + int(k) > s->h) continue;
      auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(dy) * s->pitch);
      const uint32_t* src = &px[size_t(y) * fw];
      for (uint32_t x = 0; x < fw; ++x) {
        const int dx = ox + int(x * k);
        if (dx < 0 || dx + int(k) > s->w) continue;
        uint32_t v = src[x];
        if (!fast) v = SDL_MapRGB(s->format, Uint8(v >> 16), Uint8(v >> 8), Uint8(v));
        for (uint32_t i = 0; i < k; ++i) dst[dx + int(i)] = v;
      }
      for (uint32_t r = 1; r < k; ++r)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(dy + int(r)) * s->pitch + size_t(ox > 0 ? ox : 0) * 4,
                    reinterpret_cast<uint8_t*>(dst) + size_t(ox > 0 ? ox : 0) * 4, size_t(fw * k) * 4);
    }
    SDL_UnlockSurface(s);
  }
  if (overlay_) draw_overlay(s, h_.state->gpio.word.load(std::memory_order_relaxed), terminal_mode_);
  SDL_UpdateWindowSurface(win_);
}

void Window::refresh(int64_t now) {
  stats_.refreshes++;
  if (frame_.update(*h_.state, h_.fb, h_.fb_size)) {
    dirty_ = true;
    stats_.frames++;
    fps_frames_++;
    if (frame_.valid() && (frame_.width() != shown_w_ || frame_.height() != shown_h_)) {
      shown_w_ = frame_.width();
      shown_h_ = frame_.height();
      if (!user_sized_) SDL_SetWindowSize(win_, int(shown_w_ * h_.scale), int(shown_h_ * h_.scale));
    }
    if (rec_ && frame_.valid()) rec_->video(frame_.pixels(), frame_.width(), frame_.height(), now);
  }
  if (dirty_) {
    present();
    dirty_ = false;
    if (env("BENCH_STAMPS") && frame_.stamp() > 0) {
      const double ms = double(now_ns() - frame_.stamp()) / 1e6;
      if (ms >= 0 && ms < 10000) stats_.flip_ms.push_back(ms);
    }
  }
  if (rec_) {
    const uint64_t played = sound_.device_played();
    if (played > rec_sound_pos_) {
      const DeviceSound d = device_sound(*h_.state, now);
      std::vector<uint8_t> bytes(static_cast<size_t>(played - rec_sound_pos_));
      std::ifstream in(std::string(h_.dir) + "/" + kAudioRawFileName, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(rec_sound_pos_));
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<size_t>(in.gcount()));
      rec_sound_pos_ += bytes.size();
      rec_->sound(bytes, d.format, d.channels, d.rate);
    }
  }
  if (now - fps_since_ >= 1000000000LL) {
    fps_ = fps_frames_ * 1e9 / double(now - fps_since_);
    fps_frames_ = 0;
    fps_since_ = now;
  }
  sound_.update([this](const std::string& s) { notice(s); });
  set_title();
}

void Window::screenshot() {
  if (!frame_.valid()) return notice("no picture on the display to save");
  const std::string path = numbered(h_.dir, "screenshot", "png");
  std::vector<uint8_t> rgb(size_t(frame_.width()) * frame_.height() * 3);
  const auto& px = frame_.pixels();
  for (size_t i = 0; i < px.size(); ++i) {
    rgb[3 * i] = uint8_t(px[i] >> 16);
    rgb[3 * i + 1] = uint8_t(px[i] >> 8);
    rgb[3 * i + 2] = uint8_t(px[i]);
  }
  try {
    write_png(path, rgb, frame_.width(), frame_.height());
    notice("screenshot saved: " + path);
  } catch (const std::exception& e) {
    notice(e.what());
  }
}

void Window::toggle_recording() {
  if (rec_) {
    const std::string path = rec_->path();
    rec_->finish();
    rec_.reset();
    notice("recording saved: " + path);
  } else {
    if (!frame_.valid()) return notice("no picture on the display to record");
    std::string error;
    const std::string path = numbered(h_.dir, "recording", "webm");
    rec_ = Recorder::start(path, frame_.width(), frame_.height(), device_sound(*h_.state, now_ns()), error);
    if (!rec_) return notice("cannot record: " + error);
    rec_sound_pos_ = sound_.device_played();
    rec_->video(frame_.pixels(), frame_.width(), frame_.height(), now_ns());
    notice("recording to " + path + " (F9 stops)");
  }
  set_title();
}

void Window::write_stats() {
  const char* path = env("STATS");
  if (!path) return;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  nlohmann::json j = {{"refreshes", stats_.refreshes},
                      {"frames", stats_.frames},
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
      const double hz = frame_.refresh_hz();
      const int64_t period = int64_t(1e9 / hz);
      next += period;
      if (next < now) next = now + period;
      if (running_) {
        running_ = h_.tick(h_.ctx, &status_);
        if (!running_) set_title();
      }
      if (test_fifo_ >= 0) read_test_pad();
      refresh(now);
      if (!running_ && (h_.close_on_exit || h_.interrupted(h_.ctx))) break;
    }
    if (quit_) break;
    SDL_Event e;
    const int wait_ms = int(std::max<int64_t>(0, (next - now_ns()) / 1000000));
    if (SDL_WaitEventTimeout(&e, wait_ms)) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
    if (quit_) break;
  }
  if (!running_) sound_.drain(2000000000LL);
  // Buttons are let go when the window goes.
  key_bits_ = pad_bits_ = stick_ = 0;
  held_.clear();
  set_buttons();
  if (rec_) {
    const std::string path = rec_->path();
    rec_->finish();
    rec_.reset();
    notice("recording saved: " + path);
  }
  write_stats();
  return int(quit_ ? WindowEnd::Closed : WindowEnd::ProgramEnded);
}

}  // namespace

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
