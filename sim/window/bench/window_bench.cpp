// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Figures for the live window, on a real X server (Xvfb, started here):
//  - CPU: the same program (a full new picture at every 60 Hz flip) run
//    headless and in the window, consolesim and the program together, as
//    a share of one core from its first flip to its last (start-up and the
//    outputs written at the end are left out); the difference is the
//    window's cost. The X server's own share is printed beside it;
//  - flip to window: from the program's flip to the picture on the window;
//  - key to pad poll: from a key pressed on the X server to the changed
//    GPIO word seen by a program polling the pad.
// Prints figures only; nothing here passes or fails on timing.
//   window_bench [FLIPS]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// CPU time of a process so far (all its threads), in seconds.
double cpu_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) {
      stime = std::stoull(f);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Starts consolesim with `args`, its standard output on a pipe (`out`).
pid_t start(std::vector<std::string> args, FILE*& out) {
  int fds[2];
  if (pipe(fds) < 0) return -1;
  args.insert(args.begin(), CONSOLESIM_LAUNCHER);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(fds[1], 1);
    dup2(null, 2);
    close(fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  close(fds[1]);
  out = fdopen(fds[0], "r");
  return pid;
}

struct Run {
  double share = -1;   // consolesim and the program, of one core, first flip to last
  double xserver = 0;  // the X server's share over the same time
  int status = -1;
};

// Runs the stamps program in consolesim with `args`, measuring from the
// program's "start" line to its "end" line.
Run measure(const std::vector<std::string>& args, pid_t xserver) {
  Run r;
  FILE* out = nullptr;
  const pid_t pid = start(args, out);
  if (pid < 0) return r;
  char line[128];
  pid_t program = 0;
  double cpu0 = 0, x0 = 0;
  int64_t t0 = 0;
  while (std::fgets(line, sizeof line, out)) {
    if (std::strncmp(line, "start ", 6) == 0) {
      program = std::atoi(line + 6);
      t0 = now_ns();
      cpu0 = cpu_of(pid) + cpu_of(program);
      x0 = xserver > 0 ? cpu_of(xserver) : 0;
    } else if (std::strncmp(line, "end", 3) == 0 && program) {
      const double wall = double(now_ns() - t0) / 1e9;
      r.share = 100 * (cpu_of(pid) + cpu_of(program) - cpu0) / wall;
      r.xserver = xserver > 0 ? 100 * (cpu_of(xserver) - x0) / wall : 0;
    }
  }
  std::fclose(out);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int flips = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
  consolesim::testing::Xvfb xvfb;
  if (!xvfb.start()) {
    std::printf("window benchmark SKIPPED: no Xvfb (tools/setup.sh installs it)\n");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("consolesim-window-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string stats = (dir / "stats.json").string();
  setenv("CONSOLESIM_WINDOW_STATS", stats.c_str(), 1);
  setenv("CONSOLESIM_WINDOW_BENCH_STAMPS", "1", 1);
  setenv("CONSOLESIM_WINDOW_SDL_AUDIODRIVER", "dummy", 1);

  std::printf("window benchmark: %d flips at 60 Hz, a new full picture each, on Xvfb\n", flips);
  std::printf("%-12s %10s %10s %12s %8s %10s\n", "mode", "headless", "window", "window cost", "target",
              "X server");
  struct Mode {
    const char* name;
    uint32_t w, h;
    double target;
  } modes[] = {{"320x240x16", 320, 240, 5.0}, {"640x480x16", 640, 480, 10.0}};
  std::vector<double> flip_ms;
  double refresh_ms = 1000.0 / 60;
  for (const Mode& m : modes) {
    const std::vector<std::string> program = {"--profile", "any-size", "--out", (dir / "out").string(), "--",
                                              CONSOLESIM_WINDOW_HELPER, "stamps", std::to_string(flips),
                                              std::to_string(m.w), std::to_string(m.h)};
    std::vector<std::string> windowed = {"--window", "--window-close-on-exit", "--scale", "2"};
    windowed.insert(windowed.end(), program.begin(), program.end());
    const Run headless = measure(program, 0);
    const Run window = measure(windowed, xvfb.pid());
    if (headless.status != 0 || window.status != 0 || headless.share < 0 || window.share < 0) {
      std::printf("%-12s run failed (status %d headless, %d window)\n", m.name, headless.status, window.status);
      continue;
    }
    std::printf("%-12s %9.1f%% %9.1f%% %11.1f%% %7.0f%% %9.1f%%  (of one core)\n", m.name, headless.share,
                window.share, window.share - headless.share, m.target, window.xserver);
    std::ifstream in(stats);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_discarded() && m.w == 320) {
      for (double v : j.value("flip_ms", std::vector<double>{})) flip_ms.push_back(v);
      refresh_ms = 1000.0 / j.value("refresh_hz", 60.0);
    }
  }
  std::printf("flip to window (320x240): median %.2f ms, 95%% %.2f ms, max %.2f ms; one refresh %.2f ms "
              "(%zu flips)\n",
              percentile(flip_ms, 0.5), percentile(flip_ms, 0.95), percentile(flip_ms, 1.0), refresh_ms,
              flip_ms.size());

  // Key to pad poll: a key pressed through the X server's test extension,
  // to the GPIO word a polling program reads.
  unsetenv("CONSOLESIM_WINDOW_STATS");
  FILE* lines = nullptr;
  if (const pid_t pid = start({"--window", "--out", (dir / "out").string(), "--", CONSOLESIM_WINDOW_HELPER, "poll"},
                              lines);
      pid > 0) {
    char line[128];
    bool ready = false;
    while (!ready && std::fgets(line, sizeof line, lines)) ready = std::strncmp(line, "ready", 5) == 0;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* x = XOpenDisplay(nullptr);
    std::vector<double> key_ms;
    if (ready && x) {
      // The window has to be there and have the focus.
      const int64_t until = now_ns() + 60000000000LL;
      Window focus = 0;
      while (now_ns() < until) {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
        for (unsigned i = 0; i < n; ++i) {
          XWindowAttributes a{};
          XGetWindowAttributes(x, kids[i], &a);
          if (a.map_state == IsViewable) focus = kids[i];
        }
        if (kids) XFree(kids);
        if (focus) break;
        usleep(20000);
      }
      XSetInputFocus(x, focus, RevertToParent, CurrentTime);
      XSync(x, False);
      const KeyCode left = XKeysymToKeycode(x, XK_Left);
      for (int i = 0; i < 40 && focus; ++i) {
        const int64_t t0 = now_ns();
        XTestFakeKeyEvent(x, left, i % 2 == 0, 0);
        XFlush(x);
        if (!std::fgets(line, sizeof line, lines)) break;
        key_ms.push_back(double(std::atoll(line) - t0) / 1e6);
        usleep(30000);
      }
    }
    if (x) XCloseDisplay(x);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::fclose(lines);
    std::printf("key to pad poll: median %.2f ms, 95%% %.2f ms, max %.2f ms; one refresh %.2f ms (%zu presses "
                "and releases; the program polls every 0.5 ms)\n",
                percentile(key_ms, 0.5), percentile(key_ms, 0.95), percentile(key_ms, 1.0), refresh_ms,
                key_ms.size());
  }
  fs::remove_all(dir);
  return 0;
}
