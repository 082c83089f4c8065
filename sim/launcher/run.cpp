// The run: the session's files, the program started under the interposer
// (or qemu-user), the scripts played, the program's end and the outputs.
#include "run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "outputs.hpp"
#include "sysutil.hpp"
#include "terminal.hpp"

namespace fs = std::filesystem;

namespace consolesim {

namespace {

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

}  // namespace

bool launcher_interrupted() { return g_interrupted != 0; }

void Run::read_scripts() {
  if (!opt_.buttons.empty()) buttons_ = parse_button_script(read_script_file(opt_.buttons), opt_.buttons);
  if (!opt_.keys.empty()) keys_ = parse_key_script(read_script_file(opt_.keys), opt_.keys);
  want_tty_ = profile_.terminal && !opt_.no_tty;
  if (!keys_.empty() && !want_tty_) throw ScriptError("--keys needs a terminal; the profile or --no-tty removed it");
  bool buttons_wait_raw = false;
  for (const ButtonScriptStep& b : buttons_) buttons_wait_raw |= b.wait == ScriptWait::Raw;
  if (buttons_wait_raw && !want_tty_)
    throw ScriptError("'wait raw' in --buttons needs a terminal; the profile or --no-tty removed it");
  // A button script that waits for events is played here; one without is
  // played by the interposer itself, at every read, unless it has more
  // steps than the session state holds (a long play recorded by the window).
  play_buttons_here_ = script_waits(buttons_) || buttons_.size() > kMaxScript;
}

std::vector<std::string> Run::program_argv() const {
  std::vector<std::string> argv;
  if (!opt_.qemu.empty()) {
    argv = {opt_.qemu, "-E", "LD_PRELOAD=" + preload_, "-E", std::string(kSessionEnv) + "=" + files_->state_path()};
    for (const std::string& e : opt_.qemu_env) argv.insert(argv.end(), {"-E", e});
    if (!opt_.qemu_sysroot.empty()) {
      argv.insert(argv.end(), {"-L", opt_.qemu_sysroot, "-E",
                               std::string(kGuestRootEnv) + "=" + fs::absolute(opt_.qemu_sysroot).string()});
    }
  }
  argv.insert(argv.end(), opt_.command.begin(), opt_.command.end());
  return argv;
}

void Run::start_program(int gate_read, int gate_write) {
  std::string preload_env = preload_;
#ifdef CONSOLESIM_ASAN_RUNTIME
  preload_env = std::string(CONSOLESIM_ASAN_RUNTIME) + ":" + preload_env;
#endif
  if (const char* old = getenv("LD_PRELOAD"); old && *old && opt_.qemu.empty()) preload_env += std::string(":") + old;
  std::vector<std::string> argv = program_argv();
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::cout.flush();
  std::cerr.flush();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + strerror(errno));
  if (pid_ > 0) {
    g_child = pid_;
    return;
  }
  setsid();
  if (slave_ >= 0) {
    ioctl(slave_, TIOCSCTTY, 0);
    close(slave_);
    close(master_);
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
  if (gate_read >= 0) {
    // The window sends one byte once it is up; the end of the pipe without
    // it (the window failed, or the launcher died) means: do not start.
    close(gate_write);
    char c = 0;
    ssize_t n;
    while ((n = read(gate_read, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) _exit(127);
    close(gate_read);
  }
  setenv(kSessionEnv, files_->state_path().c_str(), 1);
  if (opt_.qemu.empty()) setenv("LD_PRELOAD", preload_env.c_str(), 1);
  execvp(cargv[0], cargv.data());
  std::fprintf(stderr, "consolesim: cannot run %s: %s\n", cargv[0], strerror(errno));
  _exit(127);
}

void Run::play_buttons(int64_t elapsed_ms) {
  GpioState& gpio = files_->state().gpio;
  const auto& gpio_reads = files_->state().counters[static_cast<uint32_t>(Dev::Gpio)].reads;
  while (play_buttons_here_ && next_button_ < buttons_.size()) {
    const ButtonScriptStep& b = buttons_[next_button_];
    if (b.wait == ScriptWait::Raw && !terminal_raw()) break;
    if (b.wait == ScriptWait::Read && gpio_reads.load(std::memory_order_acquire) < reads_at_word_ + 2) break;
    if (b.wait != ScriptWait::None) {
      buttons_from_ms_ = elapsed_ms;
    } else {
      if (b.at_ms > elapsed_ms - buttons_from_ms_) break;
      gpio.word.store(b.word, std::memory_order_release);
      reads_at_word_ = gpio_reads.load(std::memory_order_acquire);
    }
    ++next_button_;
  }
}

void Run::type_keys(int64_t elapsed_ms) {
  while (next_key_ < keys_.size()) {
    const KeyStep& k = keys_[next_key_];
    if (k.wait == ScriptWait::Raw) {
      if (!terminal_raw()) break;
      keys_from_ms_ = elapsed_ms;
    } else {
      if (k.at_ms > elapsed_ms - keys_from_ms_) break;
      if (write(master_, k.bytes.data(), k.bytes.size()) < 0) break;
    }
    ++next_key_;
  }
}

// One round of the launcher's own work: the terminal, the scripts, the
// program's end. False once the program ended.
bool Run::step() {
  if (ended_) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) return !(ended_ = true);
  if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + strerror(errno));
  const int64_t elapsed_ms = (now_ns() - files_->state().start_ns) / 1000000;
  play_buttons(elapsed_ms);
  if (master_ >= 0) {
    type_keys(elapsed_ms);
    drain_master();
  }
  return true;
}

// Closing the window ends the program as an interrupt from the console
// would: SIGINT, then SIGTERM, then SIGKILL, each after a grace period.
void Run::end_program() {
  pause(false);
  constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGKILL};
  constexpr int64_t kGraceNs = 3000000000LL;
  int64_t next_signal = now_ns();
  size_t sent = 0;
  while (step()) {
    if (now_ns() >= next_signal && sent < std::size(kEndSignals)) {
      kill(pid_, kEndSignals[sent++]);
      next_signal = now_ns() + kGraceNs;
    }
    pollfd p{master_, POLLIN, 0};
    poll(master_ >= 0 ? &p : nullptr, master_ >= 0 ? 1 : 0, 10);
  }
  if (sent == std::size(kEndSignals) && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL)
    std::cerr << "consolesim: the program ignored the interrupt and terminate signals of the close; it was killed"
              << std::endl;
}

// The terminal's report and the session's outputs; the program's status.
int Run::finish() {
  g_child = 0;
  std::optional<TerminalReport> report;
  if (master_ >= 0) {
    drain_master();
    TerminalReport term;
    termios after{};
    tcgetattr(slave_, &after);
    term.changed = termios_changes(before_, after);
    term.restored = term.changed.empty();
    term.echoed_bytes = echoed_.size();
    term.echoed_sample = escape(echoed_, 64);
    term.unread_bytes = unread_input(slave_);
    report = term;
    close(slave_);
    close(master_);
    slave_ = master_ = -1;
  }
  const int exit_status = ended_status();
  const OutputSummary summary = write_outputs(*files_, files_->dir(), report, exit_status);
  std::cerr << summary.line << std::endl;
  return exit_status;
}

// The window's display went away under it: the program ends as a close
// ends it, every output is written, and the launcher exits from here (the
// display library cannot be returned to).
void Run::finish_and_exit() {
  try {
    if (!ended_) end_program();
    const int status = finish();
    std::cout.flush();
    std::cerr.flush();
    _exit(status);
  } catch (const std::exception& e) {
    std::cerr << "consolesim: " << e.what() << std::endl;
    _exit(kLauncherError);
  }
}

int Run::run() {
  read_scripts();
  const WindowRun window_run = opt_.window ? load_window() : nullptr;
  preload_ = opt_.preload.empty() ? default_preload() : opt_.preload;
  if (preload_.empty() || !fs::exists(preload_))
    throw std::runtime_error("the interposer library was not found" +
                             (preload_.empty() ? std::string() : " at " + preload_) + "; give it with --preload");

  files_.emplace(opt_.out, profile_);
  if (const char* fbdev = getenv("SDL_FBDEV"); fbdev && *fbdev) files_->register_fb_path(fbdev);
  if (!buttons_.empty() && !play_buttons_here_) files_->set_button_script(timed_button_steps(buttons_));
  open_terminal();

  // With the window, the program starts once the window is up.
  int gate[2] = {-1, -1};
  if (window_run && pipe2(gate, O_CLOEXEC) < 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  start_program(gate[0], gate[1]);
  if (gate[0] >= 0) close(gate[0]);
  struct sigaction sa {};
  sa.sa_handler = forward_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);

  if (window_run) {
    if (!run_window(window_run, gate[1])) return kLauncherError;
    if (!ended_) end_program();
  }
  // Watch the terminal, type the key script, play a button script that
  // waits for events, wait for the program.
  while (step()) {
    pollfd p{master_, POLLIN, 0};
    poll(master_ >= 0 ? &p : nullptr, master_ >= 0 ? 1 : 0, 10);
  }
  return finish();
}

}  // namespace consolesim
