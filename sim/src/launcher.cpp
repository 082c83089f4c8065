// consolesim: runs a program on the simulated console.
//
// Sets up a session directory from a profile, starts the program with the
// interposer preloaded and a fresh pseudo-terminal as its controlling
// terminal (its standard input, output and error stay ours), types the key
// script, and after the program ends writes the picture, the audio and the
// session's counts into the directory. The program's exit status is ours.
#include <CLI/CLI.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "outputs.hpp"
#include "profile.hpp"
#include "scripts.hpp"
#include "session.hpp"
#include "sysutil.hpp"
#include "window_api.hpp"

namespace fs = std::filesystem;
using namespace consolesim;

namespace {

constexpr int kLauncherError = 125;
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_interrupted = 0;

void forward_signal(int sig) {
  g_interrupted = 1;
  if (g_child > 0) kill(g_child, sig);
}

std::string default_preload() {
  const fs::path dir = program_dir();
  for (const fs::path& p : {dir / "libconsolesim.so", dir.parent_path() / "lib/consolesim/libconsolesim.so",
                            dir.parent_path() / "lib/libconsolesim.so"})
    if (fs::exists(p)) return p.string();
  return {};
}

std::string escape(const std::string& s, size_t max) {
  std::string out;
  for (unsigned char c : s.substr(0, max)) {
    if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::vector<std::string> termios_changes(const termios& a, const termios& b) {
  std::vector<std::string> out;
  if (a.c_iflag != b.c_iflag) out.push_back("c_iflag");
  if (a.c_oflag != b.c_oflag) out.push_back("c_oflag");
  if (a.c_cflag != b.c_cflag) out.push_back("c_cflag");
  if (a.c_lflag != b.c_lflag) out.push_back("c_lflag");
  if (std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0) out.push_back("c_cc");
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) out.push_back("speed");
  return out;
}

// Bytes waiting on the terminal's input queue, partial lines included.
uint64_t unread_input(int slave) {
  termios t{};
  if (tcgetattr(slave, &t) < 0) return 0;
  termios raw = t;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(slave, TCSANOW, &raw);
  int n = 0;
  ioctl(slave, FIONREAD, &n);
  tcsetattr(slave, TCSANOW, &t);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

struct Options {
  std::string profile = "console";
  std::string out = "consolesim-out";
  std::string buttons;
  std::string keys;
  bool no_tty = false;
  std::string preload;
  std::string qemu;
  std::string qemu_sysroot;
  bool window = false;
  uint32_t scale = 2;
  bool close_on_exit = false;
  std::vector<std::string> command;
};

// The live window's library: beside the launcher, or installed with the
// interposer. Loaded only for --window.
using WindowRun = int (*)(const WindowHost*, char*, size_t);
WindowRun load_window() {
  const fs::path dir = program_dir();
  std::string tried;
  for (const fs::path& p : {dir / kWindowLibrary, dir.parent_path() / "lib/consolesim" / kWindowLibrary}) {
    if (!fs::exists(p)) continue;
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("the window library did not load: ") + dlerror());
    if (auto run = reinterpret_cast<WindowRun>(dlsym(lib, kWindowEntry))) return run;
    throw std::runtime_error(p.string() + " has no " + kWindowEntry);
  }
  throw std::runtime_error(std::string("this consolesim has no live window (") + kWindowLibrary +
                           " is not beside it; build it with SDL 2 and FFmpeg's development files)");
}

const char* const kHelpFooter = R"(
Profiles: a name (built-in: see --list-profiles) or a .json file. A profile
  may say {"base": "console", ...} and override fields; a bad field is named
  in the error and nothing is run. See sim/README.md for every field.

Button script (--buttons), one step a line:  TIME_MS  WORD
  WORD: the 32-bit GPIO state word, decimal or 0x-hex (bit i = button i
  down), from TIME_MS after the program's start until the next step.
      0     0x0
      500   0x5     # buttons 0 and 2
      900   0

Key script (--keys), one step a line:  TIME_MS  TEXT
  TEXT is typed on the program's terminal at TIME_MS; it may be quoted (then
  a # comment may follow) and takes \n \r \t \e \\ \" and \xHH escapes.
      200   a
      400   "\x03"  # Ctrl+C

Either script may wait for an event:  wait raw  (the terminal is in raw
  mode) or, for buttons, wait read  (the program has read the GPIO device
  twice since the last word was set). Later times count from the event.
      wait  raw
      100   "\x03"  # Ctrl+C, 100 ms after the program made its terminal raw

Left in DIR: screen.png (the screen as shown: mode, pan offset, palette),
  framebuffer.raw and framebuffer.json (the shown bytes and their mode),
  audio.wav (when anything was played), session.json (per device: opens,
  requests by kind, reads, writes, bytes played; the terminal: restored or
  not, echoed bytes, unread input), and the session's own files
  (session.state, fbmem.bin, audio.raw).

Exit status: the program's own; 128+N when signal N ended it; 125 when
  consolesim itself failed (bad profile or script, cannot start).
)";

int run(const Options& opt) {
  Profile profile = load_profile(opt.profile);
  std::vector<ButtonScriptStep> buttons;
  std::vector<KeyStep> keys;
  if (!opt.buttons.empty()) buttons = parse_button_script(read_script_file(opt.buttons), opt.buttons);
  if (!opt.keys.empty()) keys = parse_key_script(read_script_file(opt.keys), opt.keys);
  const bool want_tty = profile.terminal && !opt.no_tty;
  if (!keys.empty() && !want_tty) throw ScriptError("--keys needs a terminal; the profile or --no-tty removed it");
  bool buttons_wait_raw = false;
  for (const ButtonScriptStep& b : buttons) buttons_wait_raw |= b.wait == ScriptWait::Raw;
  if (buttons_wait_raw && !want_tty)
    throw ScriptError("'wait raw' in --buttons needs a terminal; the profile or --no-tty removed it");
  // A button script that waits for events is played here; one without is
  // played by the interposer itself, at every read.
  const bool play_buttons_here = script_waits(buttons);

  const WindowRun window_run = opt.window ? load_window() : nullptr;
  const std::string preload = opt.preload.empty() ? default_preload() : opt.preload;
  if (preload.empty() || !fs::exists(preload))
    throw std::runtime_error("the interposer library was not found" +
                             (preload.empty() ? std::string() : " at " + preload) + "; give it with --preload");

  SessionFiles files(opt.out, profile);
  if (const char* fbdev = getenv("SDL_FBDEV"); fbdev && *fbdev) files.register_fb_path(fbdev);
  if (!buttons.empty() && !play_buttons_here) files.set_button_script(timed_button_steps(buttons));

  int master = -1, slave = -1;
  termios before{};
  if (want_tty) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0)
      throw std::runtime_error(std::string("cannot create a pseudo-terminal: ") + strerror(errno));
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error(std::string("cannot open the pseudo-terminal: ") + strerror(errno));
    if (profile.terminal_serial) {
      // A serial line hangs up when closed and ignores the modem lines.
      termios t{};
      if (tcgetattr(slave, &t) == 0) {
        t.c_cflag |= HUPCL | CLOCAL;
        tcsetattr(slave, TCSANOW, &t);
      }
    }
    tcgetattr(slave, &before);
  }

  std::string preload_env = preload;
#ifdef CONSOLESIM_ASAN_RUNTIME
  preload_env = std::string(CONSOLESIM_ASAN_RUNTIME) + ":" + preload_env;
#endif
  if (const char* old = getenv("LD_PRELOAD"); old && *old && opt.qemu.empty()) preload_env += std::string(":") + old;

  std::vector<std::string> argv;
  if (!opt.qemu.empty()) {
    argv = {opt.qemu, "-E", "LD_PRELOAD=" + preload, "-E", std::string(kSessionEnv) + "=" + files.state_path()};
    if (!opt.qemu_sysroot.empty()) {
      argv.push_back("-L");
      argv.push_back(opt.qemu_sysroot);
    }
  }
  argv.insert(argv.end(), opt.command.begin(), opt.command.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // With the window, the program starts once the window is up.
  int gate[2] = {-1, -1};
  if (window_run && pipe2(gate, O_CLOEXEC) < 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + strerror(errno));
  if (pid == 0) {
    setsid();
    if (slave >= 0) {
      ioctl(slave, TIOCSCTTY, 0);
      close(slave);
      close(master);
    }
    // The window's own settings are not the program's.
    for (bool again = true; again;) {
      again = false;
      for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kWindowEnvPrefix, std::strlen(kWindowEnvPrefix)) == 0) {
          unsetenv(std::string(*e, std::strcspn(*e, "=")).c_str());
          again = true;
          break;
        }
    }
    if (gate[0] >= 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      close(gate[0]);
    }
    setenv(kSessionEnv, files.state_path().c_str(), 1);
    if (opt.qemu.empty()) setenv("LD_PRELOAD", preload_env.c_str(), 1);
    execvp(cargv[0], cargv.data());
    std::fprintf(stderr, "consolesim: cannot run %s: %s\n", cargv[0], strerror(errno));
    _exit(127);
  }
  g_child = pid;
  if (gate[0] >= 0) close(gate[0]);
  struct sigaction sa {};
  sa.sa_handler = forward_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);

  // Watch the terminal, type the key script, play a button script that
  // waits for events, wait for the program.
  TerminalReport term;
  std::string echoed;
  size_t next_key = 0;
  int64_t keys_from_ms = 0;  // the times of key steps count from here
  size_t next_button = 0;
  int64_t buttons_from_ms = 0;
  uint32_t reads_at_word = 0;
  GpioState& gpio = files.state().gpio;
  const auto& gpio_reads = files.state().counters[static_cast<uint32_t>(Dev::Gpio)].reads;
  int status = 0;
  const int64_t start = files.state().start_ns;
  auto terminal_raw = [&] {
    termios t{};
    return slave >= 0 && tcgetattr(slave, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
  };
  auto play_buttons = [&](int64_t elapsed_ms) {
    while (play_buttons_here && next_button < buttons.size()) {
      const ButtonScriptStep& b = buttons[next_button];
      if (b.wait == ScriptWait::Raw && !terminal_raw()) break;
      if (b.wait == ScriptWait::Read && gpio_reads.load(std::memory_order_acquire) < reads_at_word + 2) break;
      if (b.wait != ScriptWait::None) {
        buttons_from_ms = elapsed_ms;
      } else {
        if (b.at_ms > elapsed_ms - buttons_from_ms) break;
        gpio.word.store(b.word, std::memory_order_release);
        reads_at_word = gpio_reads.load(std::memory_order_acquire);
      }
      ++next_button;
    }
  };
  auto drain_master = [&] {
    char buf[512];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      echoed.append(buf, static_cast<size_t>(n));
    }
  };
  // One round of the launcher's own work; false once the program ended.
  bool ended = false;
  auto step = [&] {
    if (ended) return false;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return !(ended = true);
    if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + strerror(errno));
    const int64_t elapsed_ms = (now_ns() - start) / 1000000;
    play_buttons(elapsed_ms);
    if (master >= 0) {
      while (next_key < keys.size()) {
        const KeyStep& k = keys[next_key];
        if (k.wait == ScriptWait::Raw) {
          if (!terminal_raw()) break;
          keys_from_ms = elapsed_ms;
        } else {
          if (k.at_ms > elapsed_ms - keys_from_ms) break;
          if (write(master, k.bytes.data(), k.bytes.size()) < 0) break;
        }
        ++next_key;
      }
      drain_master();
    }
    return true;
  };
  auto ended_status = [&] { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); };

  // Closing the window ends the program as an interrupt from the console
  // would: SIGINT, then SIGTERM, then SIGKILL, each after a grace period.
  int64_t next_signal = 0;
  size_t signals_sent = 0;
  constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGKILL};
  constexpr int64_t kGraceNs = 3000000000LL;
  if (window_run) {
    struct Ctx {
      std::function<bool()> step;
      std::function<int()> status;
      bool gate_open = false;
      int gate;
    } ctx{step, ended_status, false, gate[1]};
    WindowHost host{};
    host.abi = kWindowAbi;
    host.state = &files.state();
    host.fb = files.fb_mapping();
    host.fb_size = files.fb_mapping_size();
    host.dir = files.dir().c_str();
    host.program = opt.command.front().c_str();
    host.pty_master = master;
    host.scale = opt.scale;
    host.close_on_exit = opt.close_on_exit;
    std::vector<WindowKey> window_keys;
    for (const auto& [name, bit] : profile_window_keys(opt.profile)) {
      WindowKey k{};
      std::snprintf(k.name, sizeof k.name, "%s", name.c_str());
      k.bit = bit;
      window_keys.push_back(k);
    }
    host.keys = window_keys.data();
    host.key_count = static_cast<uint32_t>(window_keys.size());
    host.ctx = &ctx;
    host.tick = [](void* c, int* st) {
      auto& x = *static_cast<Ctx*>(c);
      if (!x.gate_open) {
        close(x.gate);  // the window is up: the program starts
        x.gate_open = true;
      }
      const bool running = x.step();
      if (!running) *st = x.status();
      return running;
    };
    host.interrupted = [](void*) { return g_interrupted != 0; };
    char error[512] = {};
    const int end = window_run(&host, error, sizeof error);
    if (!ctx.gate_open) close(gate[1]);
    if (end == static_cast<int>(WindowEnd::Failed)) {
      std::cerr << "consolesim: " << error << "\n";
      if (!ctx.gate_open) {
        kill(pid, SIGKILL);  // never started
        waitpid(pid, &status, 0);
        return kLauncherError;
      }
    }
    if (!ended) next_signal = now_ns();
  }
  while (step()) {
    if (next_signal && now_ns() >= next_signal && signals_sent < std::size(kEndSignals)) {
      kill(pid, kEndSignals[signals_sent++]);
      next_signal = now_ns() + kGraceNs;
    }
    pollfd p{master, POLLIN, 0};
    poll(master >= 0 ? &p : nullptr, master >= 0 ? 1 : 0, 10);
  }
  g_child = 0;

  std::optional<TerminalReport> report;
  if (master >= 0) {
    drain_master();
    termios after{};
    tcgetattr(slave, &after);
    term.changed = termios_changes(before, after);
    term.restored = term.changed.empty();
    term.echoed_bytes = echoed.size();
    term.echoed_sample = escape(echoed, 64);
    term.unread_bytes = unread_input(slave);
    report = term;
    close(slave);
    close(master);
  }

  const int exit_status = ended_status();
  const OutputSummary summary = write_outputs(files, files.dir(), report, exit_status);
  std::cerr << summary.line << std::endl;
  return exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"consolesim: run a program on the simulated handheld console"};
  Options opt;
  bool list = false;
  app.add_option("--profile", opt.profile, "device profile: a built-in name or a .json file")
      ->default_val("console");
  app.add_option("--out", opt.out, "directory for the session's files and outputs")->default_val("consolesim-out");
  app.add_option("--buttons", opt.buttons, "button script: timed GPIO state words (format below)");
  app.add_option("--keys", opt.keys, "key script: timed bytes typed on the terminal (format below)");
  app.add_flag("--no-tty", opt.no_tty, "run the program without a controlling terminal");
  app.add_option("--preload", opt.preload, "the interposer library (default: the one beside consolesim)");
  app.add_option("--qemu", opt.qemu, "run a foreign program under this qemu-user binary");
  app.add_option("--qemu-sysroot", opt.qemu_sysroot, "the foreign program's root (qemu -L)");
  app.add_flag("--window", opt.window, "show the display live in a window (SDL 2); keys and controllers drive the buttons");
  app.add_option("--scale", opt.scale, "the window's integer scale (default 2)")->check(CLI::Range(1, 16));
  app.add_flag("--window-close-on-exit", opt.close_on_exit, "close the window when the program ends");
  app.add_flag("--list-profiles", list, "list the built-in profiles and exit");
  app.add_option("command", opt.command, "PROGRAM [ARGS...] (after --)");
  app.footer(kHelpFooter);
  app.allow_extras(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kLauncherError;
  }
  if (list) {
    for (const std::string& n : builtin_profile_names()) std::cout << n << "\n";
    return 0;
  }
  if (opt.command.empty()) {
    std::cerr << "consolesim: no program given; usage: consolesim [OPTIONS] -- PROGRAM [ARGS...]\n";
    return kLauncherError;
  }
  if ((opt.close_on_exit || app.count("--scale")) && !opt.window) {
    std::cerr << "consolesim: --scale and --window-close-on-exit need --window\n";
    return kLauncherError;
  }
  if (!opt.qemu_sysroot.empty() && opt.qemu.empty()) {
    std::cerr << "consolesim: --qemu-sysroot needs --qemu\n";
    return kLauncherError;
  }
  try {
    return run(opt);
  } catch (const std::exception& e) {
    std::cerr << "consolesim: " << e.what() << "\n";
    return kLauncherError;
  }
}
