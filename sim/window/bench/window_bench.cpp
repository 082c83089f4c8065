// Figures for the live window, on a real X server (Xvfb, started here):
//  - CPU: the same program (a full new picture at every 60 Hz flip) run
//    headless and in the window, consolesim and the program together, as
//    a share of one core; the difference is the window's cost;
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
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

pid_t start_xvfb() {
  int fds[2];
  if (pipe(fds) < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return -1;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

struct Result {
  double wall_s = 0;
  double cpu_s = 0;  // consolesim and the program
  int status = -1;
};

// Runs consolesim with `args` to the end; its standard output goes to
// `out` when given (a pipe's write end), else nowhere.
Result launch(std::vector<std::string> args, int out = -1, pid_t* child = nullptr) {
  args.insert(args.begin(), CONSOLESIM_LAUNCHER);
  const int64_t t0 = now_ns();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  if (child) {
    *child = pid;
    return {};
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Result r;
  r.wall_s = double(now_ns() - t0) / 1e9;
  r.cpu_s = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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
  const pid_t xvfb = start_xvfb();
  if (xvfb < 0) {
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
  std::printf("%-12s %10s %10s %12s %8s\n", "mode", "headless", "window", "window cost", "target");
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
    const Result headless = launch(program);
    const Result window = launch(windowed);
    if (headless.status != 0 || window.status != 0) {
      std::printf("%-12s run failed (status %d headless, %d window)\n", m.name, headless.status, window.status);
      continue;
    }
    const double h = 100 * headless.cpu_s / headless.wall_s, w = 100 * window.cpu_s / window.wall_s;
    std::printf("%-12s %9.1f%% %9.1f%% %11.1f%% %7.0f%%  (of one core)\n", m.name, h, w, w - h, m.target);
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
  int fds[2];
  if (pipe(fds) == 0) {
    pid_t pid = 0;
    launch({"--window", "--out", (dir / "out").string(), "--", CONSOLESIM_WINDOW_HELPER, "poll"}, fds[1], &pid);
    close(fds[1]);
    FILE* lines = fdopen(fds[0], "r");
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
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  fs::remove_all(dir);
  return 0;
}
