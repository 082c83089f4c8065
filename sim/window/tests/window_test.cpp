// The live window on a real X server (Xvfb, started here) with SDL 2's X11
// driver: what it shows, read back from the server; keys sent through the
// server's input extension (xdotool); a virtual game controller; the sound
// it hands to SDL 2's file-writing audio driver; closing it.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outputs.hpp"
#include "state.hpp"

// Xlib last: its macros would rename words of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool
#undef None

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bounds only: every wait ends as soon as what it waits for happens.
constexpr auto kLong = 90s;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool on_path(const char* tool) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "";
  size_t at = 0;
  while (at <= p.size()) {
    const size_t end = p.find(':', at);
    const std::string dir = p.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// Runs a command and waits for it; its output is dropped.
int run_tool(std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + kLong;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A consolesim run with its standard input and output on pipes.
class Launch {
 public:
  Launch(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    int in[2], out[2];
    if (pipe(in) < 0 || pipe(out) < 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      for (const std::string& kv : env) putenv(strdup(kv.c_str()));
      args.insert(args.begin(), CONSOLESIM_LAUNCHER);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(126);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Launch() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    close(out_);
  }

  pid_t pid() const { return pid_; }

  // Waits for a whole line of output equal to `line`; false at the bound.
  bool wait_line(const std::string& line) {
    const auto until = std::chrono::steady_clock::now() + kLong;
    for (;;) {
      size_t nl;
      while ((nl = buf_.find('\n')) != std::string::npos) {
        const std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        lines_.push_back(l);
        if (l == line) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return false;
      char b[256];
      const ssize_t n = read(out_, b, sizeof b);
      if (n <= 0) return false;
      buf_.append(b, size_t(n));
    }
  }
  std::string lines() const {
    std::string s;
    for (const std::string& l : lines_) s += l + "\n";
    return s + buf_;
  }

  // Waits for consolesim to end; its exit status, or -1 at the bound.
  int wait_exit() {
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void close_input() {
    close(in_);
    in_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
  std::vector<std::string> lines_;
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("Xvfb") || !on_path("xdotool")) return;
    int fds[2];
    if (pipe(fds) < 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Windows come and go while the tests look at them: a request about
    // one that just went fails, and the search goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    xvfb_ = -1;
  }

  void SetUp() override {
    if (!x_) GTEST_SKIP() << "no Xvfb or xdotool here (tools/setup.sh installs them)";
    dir_ = fs::path(::testing::TempDir()) /
           ("consolesim-window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }

  std::string out() const { return (dir_ / "out").string(); }

  // The window of the consolesim with process id `pid`, once it is shown.
  static Window find_window(pid_t pid) {
    const Atom net_pid = XInternAtom(x_, "_NET_WM_PID", False);
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until) {
      Window root, parent, *kids = nullptr;
      unsigned n = 0;
      XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &kids, &n);
      Window found = 0;
      for (unsigned i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, kids[i], net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
          XWindowAttributes a{};
          XGetWindowAttributes(x_, kids[i], &a);
          if (a.map_state == IsViewable) found = kids[i];
        }
        if (data) XFree(data);
      }
      if (kids) XFree(kids);
      if (found) return found;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // The window's pixels as 0xRRGGBB, row by row.
  static std::vector<uint32_t> grab(Window w, int& width, int& height) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, w, &a);
    width = a.width;
    height = a.height;
    XImage* img = XGetImage(x_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    std::vector<uint32_t> px;
    if (!img) return px;
    px.reserve(size_t(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) px.push_back(uint32_t(XGetPixel(img, x, y)) & 0xffffff);
    XDestroyImage(img);
    return px;
  }

  // The simulated display as the session holds it now (the same picture
  // screen.png gets), scaled by `k`.
  std::vector<uint32_t> expected(uint32_t k, int& width, int& height) {
    const std::string state = slurp(fs::path(out()) / consolesim::kStateFileName);
    const std::string fb = slurp(fs::path(out()) / consolesim::kFbMemFileName);
    if (state.size() < sizeof(consolesim::SharedState)) return {};
    const auto& st = *reinterpret_cast<const consolesim::SharedState*>(state.data());
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb =
        consolesim::render_rgb(st, reinterpret_cast<const uint8_t*>(fb.data()), fb.size(), w, h);
    width = int(w * k);
    height = int(h * k);
    std::vector<uint32_t> px(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[(size_t(y / k) * w + x / k) * 3];
        px[size_t(y) * width + x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      }
    return px;
  }

  // Waits until the window shows the display scaled by `k`; at the bound,
  // says where they differ.
  ::testing::AssertionResult shows_display(Window w, uint32_t k) {
    int ew = 0, eh = 0, gw = 0, gh = 0;
    std::vector<uint32_t> want, got;
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until) {
      want = expected(k, ew, eh);
      got = grab(w, gw, gh);
      if (!want.empty() && gw == ew && gh == eh && got == want) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(50ms);
    }
    if (want.empty()) return ::testing::AssertionFailure() << "the display shows nothing";
    if (gw != ew || gh != eh)
      return ::testing::AssertionFailure() << "window " << gw << "x" << gh << ", display scaled " << ew << "x" << eh;
    size_t diff = 0;
    while (diff < got.size() && got[diff] == want[diff]) ++diff;
    return ::testing::AssertionFailure() << "first difference at x=" << diff % size_t(gw) << " y="
                                         << diff / size_t(gw) << ": window 0x" << std::hex << got[diff]
                                         << ", display 0x" << want[diff];
  }

  // Keys through the X server's test extension, as a keyboard gives them,
  // to the window that has the focus.
  static void send_keys(Window w, std::vector<std::string> args) {
    XSetInputFocus(x_, w, RevertToParent, CurrentTime);
    XSync(x_, False);
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(run_tool(args), 0) << "xdotool failed";
  }

  // Asks the window to close, as a window manager's close button does.
  static void close_window(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XFlush(x_);
  }

  static Display* x_;
  static pid_t xvfb_;
  fs::path dir_;
};

Display* WindowTest::x_ = nullptr;
pid_t WindowTest::xvfb_ = -1;

struct Picture {
  const char* name;
  const char* profile;
  const char* mode;  // the helper's
  uint32_t scale;
};

class WindowPicture : public WindowTest, public ::testing::WithParamInterface<Picture> {};

// The window shows the display pixel for pixel, scaled: the mode, the
// palette, the page the display was panned to.
TEST_P(WindowPicture, EqualsTheDisplayScaled) {
  const Picture& c = GetParam();
  Launch run({"--window", "--scale", std::to_string(c.scale), "--profile", c.profile, "--out", out(), "--",
           CONSOLESIM_WINDOW_HELPER, c.mode});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u) << "no window appeared";
  ASSERT_TRUE(shows_display(w, c.scale));
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 130) << "closing the window interrupts the program";
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPicture,
                         ::testing::Values(Picture{"Rgb565", "console", "paint16", 2},
                                           Picture{"Palette8", "pseudo8", "paint8", 3},
                                           Picture{"AfterFlip", "console", "flip", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys held on the PC's keyboard are the mapped buttons, down and up, in
// the order they happen.
TEST_F(WindowTest, KeysReachThePadAsButtons) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  struct Step {
    const char* xdotool;
    const char* key;
    const char* line;
  } steps[] = {
      {"keydown", "Left", "button 2 down"}, {"keydown", "z", "button 12 down"}, {"keyup", "Left", "button 2 up"},
      {"keydown", "Return", "button 8 down"}, {"keyup", "z", "button 12 up"}, {"keyup", "Return", "button 8 up"},
      {"keydown", "Up", "button 0 down"},   {"keyup", "Up", "button 0 up"},
  };
  for (const Step& s : steps) {
    send_keys(w, {s.xdotool, s.key});
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.xdotool << " " << s.key << ":\n" << run.lines();
  }
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.lines().find("button 2 down\nbutton 12 down\nbutton 2 up\nbutton 8 down\nbutton 12 up\n"
                             "button 8 up\nbutton 0 down\nbutton 0 up\n"),
            run.lines().find("button 2 down"))
      << "no other button events between them:\n"
      << run.lines();
}

// A profile's "window" section changes the key map: a key moved to another
// button, a key that drives none, a new key; a key name SDL does not know
// stops the run before the program starts.
TEST_F(WindowTest, ProfileChangesTheKeyMap) {
  const fs::path profile = dir_ / "keys.json";
  std::ofstream(profile) << R"({"base": "console", "window": {"keys": {"Left": 13, "Z": null, "Q": 12}}})";
  Launch run({"--window", "--profile", profile.string(), "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  // Held keys, as a player holds them: a press and release between two of
  // the pad's polls leaves the state word as it was, as on the console.
  send_keys(w, {"keydown", "z"});
  send_keys(w, {"keyup", "z"});
  send_keys(w, {"keydown", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 down")) << run.lines();
  send_keys(w, {"keyup", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 up")) << run.lines();
  send_keys(w, {"keydown", "q"});
  ASSERT_TRUE(run.wait_line("button 12 down")) << run.lines();
  send_keys(w, {"keyup", "q"});
  ASSERT_TRUE(run.wait_line("button 12 up")) << run.lines();
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.lines().find("button 2 "), std::string::npos) << "Left no longer drives button 2";
  EXPECT_EQ(run.lines().find("button 13 up\nbutton 12 down"), run.lines().find("button 13 up"))
      << "z drives nothing:\n" << run.lines();

  std::ofstream(profile) << R"({"base": "console", "window": {"keys": {"NoSuchKey": 3}}})";
  Launch bad({"--window", "--profile", profile.string(), "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "paint16"});
  EXPECT_EQ(bad.wait_exit(), 125);
  EXPECT_FALSE(fs::exists(fs::path(out()) / "screen.png")) << "the program never ran";
}

// In terminal mode (F2) typed keys are bytes on the program's terminal,
// and the buttons stay still.
TEST_F(WindowTest, TerminalModeTypesOnTheTerminal) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "echo"});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  send_keys(w, {"key", "F2"});
  send_keys(w, {"type", "hi"});
  ASSERT_TRUE(run.wait_line("68")) << run.lines();
  ASSERT_TRUE(run.wait_line("69")) << run.lines();
  send_keys(w, {"key", "Return", "ctrl+c", "Left"});
  ASSERT_TRUE(run.wait_line("0d")) << run.lines();
  ASSERT_TRUE(run.wait_line("03")) << run.lines();
  ASSERT_TRUE(run.wait_line("1b")) << run.lines();
  ASSERT_TRUE(run.wait_line("5b")) << run.lines();
  ASSERT_TRUE(run.wait_line("44")) << run.lines();
  send_keys(w, {"type", "q"});
  ASSERT_TRUE(run.wait_line("done")) << run.lines();
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string session = slurp(fs::path(out()) / "session.json");
  EXPECT_NE(session.find("\"restored\": true"), std::string::npos) << session;
}

// A game controller (SDL 2's virtual one, driven through the test hook)
// reaches the program as the mapped buttons.
TEST_F(WindowTest, ControllerReachesThePad) {
  const std::string fifo = (dir_ / "pad").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"},
          {"CONSOLESIM_WINDOW_TEST_PAD=" + fifo});
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  const int pad = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(pad, 0);
  struct Step {
    const char* command;
    const char* line;
  } steps[] = {{"a down", "button 12 down"},     {"a up", "button 12 up"},       {"dpup down", "button 0 down"},
               {"start down", "button 8 down"},  {"dpup up", "button 0 up"},     {"start up", "button 8 up"},
               {"leftx 32767", "button 6 down"}, {"leftx 0", "button 6 up"},
               {"righttrigger 32767", "button 16 down"}, {"righttrigger -32768", "button 16 up"}};
  for (const Step& s : steps) {
    const std::string line = std::string(s.command) + "\n";
    ASSERT_EQ(write(pad, line.data(), line.size()), ssize_t(line.size()));
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.command << ":\n" << run.lines();
  }
  close(pad);
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
}

// What the window hands the PC's audio device is what the device played,
// sample for sample (SDL 2's disk driver writes it to a file).
TEST_F(WindowTest, SoundIsWhatTheDevicePlayed) {
  const std::string file = (dir_ / "host.raw").string();
  Launch run({"--window", "--window-close-on-exit", "--out", out(), "--", CONSOLESIM_TONE, "440", "700"},
          {"CONSOLESIM_WINDOW_SDL_AUDIODRIVER=disk", "CONSOLESIM_WINDOW_SDL_DISKAUDIOFILE=" + file,
           "SDL_AUDIODRIVER=dsp"});
  ASSERT_EQ(run.wait_exit(), 0) << run.lines();
  const std::string played = slurp(fs::path(out()) / consolesim::kAudioRawFileName);
  const std::string host = slurp(file);
  ASSERT_GE(played.size(), size_t(22050 * 4 * 7 / 10)) << "the tone was played";
  ASSERT_GE(host.size(), played.size() / 2) << "the window passed the sound on";
  const size_t n = std::min(host.size(), played.size());
  size_t diff = 0;
  while (diff < n && host[diff] == played[diff]) ++diff;
  EXPECT_EQ(diff, n) << "first difference at byte " << diff << " of " << n;
  EXPECT_GE(n, size_t(22050 * 4 * 7 / 10)) << "the whole tone went out";
  for (size_t i = n; i < host.size(); ++i)
    ASSERT_EQ(host[i], 0) << "only silence follows, at byte " << i;
}

// Closing the window ends even a program that ignores interrupt and
// terminate signals, and the session keeps its outputs and the recording.
TEST_F(WindowTest, ClosingEndsAStubbornProgram) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "stubborn"});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_display(w, 2));
  send_keys(w, {"key", "F9"});  // recording on
  send_keys(w, {"key", "F12"});  // a screenshot
  const auto until = std::chrono::steady_clock::now() + kLong;
  while (!fs::exists(fs::path(out()) / "screenshot-001.png") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 128 + SIGKILL) << "SIGINT and SIGTERM were ignored; SIGKILL ended it";
  for (const char* f : {"screen.png", "session.json", "screenshot-001.png", "recording-001.webm"})
    EXPECT_TRUE(fs::exists(fs::path(out()) / f)) << f;
  const std::string webm = slurp(fs::path(out()) / "recording-001.webm");
  ASSERT_GE(webm.size(), 4u);
  EXPECT_EQ(webm.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4)) << "a Matroska/WebM file";
  EXPECT_NE(webm.find("V_VP8"), std::string::npos);
  EXPECT_NE(webm.find("A_VORBIS"), std::string::npos);
  // The screenshot is the picture as shown: the same as screen.png.
  auto read_png = [](const fs::path& p) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> px;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return px;
    img.format = PNG_FORMAT_RGB;
    px.resize(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    return px;
  };
  const auto shot = read_png(fs::path(out()) / "screenshot-001.png");
  EXPECT_FALSE(shot.empty());
  EXPECT_TRUE(shot == read_png(fs::path(out()) / "screen.png"));
}

}  // namespace
