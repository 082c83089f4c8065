// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the window's tests stand on: consolesim runs with their input and
// output on pipes, the X server (Xvfb, started once for the suite) and
// what it shows, keys through xdotool.
#pragma once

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
#include <nlohmann/json.hpp>

#include "outputs.hpp"
#include "state.hpp"
#include "xvfb.hpp"

// Xlib last: its macros would rename words of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool
#undef None

namespace window_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bounds only: every wait ends as soon as what it waits for happens.
inline constexpr auto kLong = 90s;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool on_path(const char* tool) {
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
inline int run_tool(std::vector<std::string> args) {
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
  // `err`: a file for its standard error (default: the test's own).
  Launch(std::vector<std::string> args, const std::vector<std::string>& env = {}, const std::string& err = {}) {
    int in[2], out[2];
    if (pipe(in) < 0 || pipe(out) < 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (!err.empty()) {
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e >= 0) dup2(e, 2);
      }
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
  // The next whole line of output; false at the bound or the end.
  bool next_line(std::string& line) {
    const auto until = std::chrono::steady_clock::now() + kLong;
    for (;;) {
      if (const size_t nl = buf_.find('\n'); nl != std::string::npos) {
        line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        lines_.push_back(line);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
      char b[256];
      const ssize_t n = read(out_, b, sizeof b);
      if (n <= 0) return false;
      buf_.append(b, size_t(n));
    }
  }
  // Takes what output is there now, without waiting.
  void read_available() {
    pollfd p{out_, POLLIN, 0};
    char b[256];
    ssize_t n;
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && (n = read(out_, b, sizeof b)) > 0) buf_.append(b, size_t(n));
  }
  // Takes what output is there now and counts it as seen: the next line
  // is one written from now on.
  void skip_to_now() {
    read_available();
    const size_t nl = buf_.rfind('\n');
    if (nl == std::string::npos) return;
    std::string line;
    while (buf_.find('\n') != std::string::npos && next_line(line)) {
    }
  }
  // Reads the rest of the output, to its end (every writer gone); the
  // whole output so far.
  std::string read_all() {
    const auto until = std::chrono::steady_clock::now() + kLong;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
      char b[256];
      const ssize_t n = read(out_, b, sizeof b);
      if (n <= 0) break;
      buf_.append(b, size_t(n));
    }
    return lines();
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
  void send(const std::string& bytes) {
    ASSERT_EQ(write(in_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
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
    xvfb_ = new consolesim::testing::Xvfb;
    if (!xvfb_->start()) return;
    // Windows come and go while the tests look at them: a request about
    // one that just went fails, and the search goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (!x_) GTEST_SKIP() << "no Xvfb or xdotool here (tools/setup.sh installs them)";
    dir_ = fs::path(::testing::TempDir()) /
           ("consolesim-window-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }

  std::string out() const { return (dir_ / "out").string(); }

  // The shown window of the consolesim with process id `pid` now, or 0.
  static Window window_of(pid_t pid) {
    const Atom net_pid = XInternAtom(x_, "_NET_WM_PID", False);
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
    return found;
  }

  // The window of the consolesim with process id `pid`, once it is shown.
  static Window find_window(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until) {
      if (const Window w = window_of(pid)) return w;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // The start of most tests: waits for the program's `ready` line (none
  // when empty), then for the window. 0, with the failure recorded, when
  // either never came.
  static Window shown(Launch& run, const std::string& ready = "ready") {
    if (!ready.empty() && !run.wait_line(ready)) {
      ADD_FAILURE() << "no '" << ready << "' line:\n" << run.lines();
      return 0;
    }
    const Window w = find_window(run.pid());
    if (!w) ADD_FAILURE() << "no window appeared";
    return w;
  }

  // Closes the window as a window manager's close button does and waits
  // for consolesim to end: its exit status.
  static int close_and_wait(Launch& run, Window w) {
    close_window(w);
    return run.wait_exit();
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

  // Waits until the window shows the display scaled by `k` (with
  // `below`, above a strip of that many rows: the overlay's); at the
  // bound, says where they differ.
  ::testing::AssertionResult shows_display(Window w, uint32_t k, int below = 0) {
    int ew = 0, eh = 0, gw = 0, gh = 0;
    std::vector<uint32_t> want, got;
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until) {
      want = expected(k, ew, eh);
      got = grab(w, gw, gh);
      if (gh == eh + below) {
        got.resize(size_t(gw) * size_t(eh));
        gh = eh;
      }
      if (!want.empty() && gw == ew && gh == eh && got == want) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(50ms);
    }
    if (want.empty()) return ::testing::AssertionFailure() << "the display shows nothing";
    if (gw != ew || gh != eh)
      return ::testing::AssertionFailure() << "window " << gw << "x" << gh << ", display scaled " << ew << "x" << eh
                                           << (below ? " above a strip of " + std::to_string(below) : std::string());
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

  // The window's title (SDL 2 sets it as UTF-8).
  static std::string title(Window w) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string t;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x_, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
        data)
      t.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return t;
  }
  // Waits until the title holds (or, with `holds` false, no longer holds)
  // `part`.
  static ::testing::AssertionResult title_says(Window w, const std::string& part, bool holds = true) {
    const auto until = std::chrono::steady_clock::now() + kLong;
    std::string t;
    while (std::chrono::steady_clock::now() < until) {
      t = title(w);
      if ((t.find(part) != std::string::npos) == holds) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure() << "the title is '" << t << "'";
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

  static inline Display* x_ = nullptr;
  static inline consolesim::testing::Xvfb* xvfb_ = nullptr;
  fs::path dir_;
};

}  // namespace window_testing
