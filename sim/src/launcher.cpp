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

#include "arm_program.hpp"
#include "outputs.hpp"
#include "profile.hpp"
#include "scripts.hpp"
#include "session.hpp"
#include "sysutil.hpp"
#include "window_api.hpp"

namespace fs = std::filesystem;
using namespace consolesim;

namespace {

// Stands for a failure of the launcher itself: a command line that does not parse, options that
// clash, or an exception caught in main. It lies below 128, so it cannot be mistaken for a death
// by signal.
constexpr int kLauncherError = 125;
// The signal handler reads this, hence volatile sig_atomic_t. Zero means there is no child to
// signal; start_program sets it in the parent and finish() clears it, so a signal that comes while
// the outputs are written is not sent to a pid already reaped.
volatile sig_atomic_t g_child = 0;
// Read by the window through host.interrupted. Without a window nothing polls it: the signal is
// passed on and the launcher keeps waiting for the program's end.
volatile sig_atomic_t g_interrupted = 0;

// Limited to a store and kill(), both allowed in a signal handler. The program runs in a session
// of its own, so a Ctrl+C on the launcher's terminal reaches it by this route and not from the
// kernel.
void forward_signal(int sig) {
  g_interrupted = 1;
  if (g_child > 0) kill(g_child, sig);
}

// Tries the launcher's own directory first, then two library directories beside its parent; the
// first file that exists wins. An empty result means none was found, which run() turns into an
// error.
std::string default_preload() {
  const fs::path dir = program_dir();
  for (const fs::path& p : {dir / "libconsolesim.so", dir.parent_path() / "lib/consolesim/libconsolesim.so",
                            dir.parent_path() / "lib/libconsolesim.so"})
    if (fs::exists(p)) return p.string();
  return {};
}

// Cuts to max input bytes before escaping, so 64 bytes can grow to 256 characters. A backslash is
// escaped too, which keeps the result unambiguous: the bytes 'a', 0x03, '\' become a\x03\x5c. The
// loop variable is unsigned because a negative char would be widened and print as more than two
// hex digits.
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

// Compares field by field, since a memcmp of the whole struct would take in padding as well.
// finish() reads an empty result as "restored".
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
  // With ICANON set, FIONREAD counts finished lines only; clearing it for a moment makes a line
  // without its newline count too. The settings are put back right after, and finish() takes its
  // own snapshot before calling this, so the switch does not show up as a change.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(slave, TCSANOW, &raw);
  int n = 0;
  ioctl(slave, FIONREAD, &n);
  tcsetattr(slave, TCSANOW, &t);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// Filled by the option parser in main, then completed there for an ARM program. Run holds a
// reference to it, so it must outlive the Run.
struct Options {
  std::string profile = "console";
  std::string out = "consolesim-out";
  std::string buttons;
  std::string keys;
  bool no_tty = false;
  std::string preload;
  // Empty means the program runs natively. This decides both the argument list and whether
  // LD_PRELOAD is set in the environment or handed over with -E.
  std::string qemu;
  std::string qemu_sysroot;
  std::vector<std::string> qemu_env;  // VAR=value for a foreign program (qemu -E)
  std::string sdk;
  bool window = false;
  uint32_t scale = 0;  // 0: the largest that fits the screen, at most 2
  bool close_on_exit = false;
  std::vector<std::string> command;
};

// The live window's library: beside the launcher, or installed with the
// interposer. Loaded only for --window.
using WindowRun = int (*)(const WindowHost*, char*, size_t);
// The first candidate that exists decides: if it does not load or lacks the entry point, that is
// an error and the next path is not tried. The library is never closed, because the returned
// pointer leads into it.
WindowRun load_window() {
  const fs::path dir = program_dir();
  std::string tried;
  for (const fs::path& p : {dir / kWindowLibrary, dir.parent_path() / "lib/consolesim" / kWindowLibrary}) {
    if (!fs::exists(p)) continue;
    // RTLD_NOW brings out unresolved functions here, before a session directory or a process
    // exists, and not in the middle of a run.
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("the window library did not load: ") + dlerror());
    if (auto run = reinterpret_cast<WindowRun>(dlsym(lib, kWindowEntry))) return run;
    throw std::runtime_error(p.string() + " has no " + kWindowEntry);
  }
  throw std::runtime_error(std::string("this consolesim has no live window (") + kWindowLibrary +
                           " is not beside it; build it with SDL 2 and FFmpeg's development files)");
}

// A raw string, so the backslash escapes in the examples are printed as the user has to type them.
const char* const kHelpFooter = R"(
Profiles: a name (built-in: see --list-profiles) or a .json file. A profile
  may say {"base": "console", ...} and override fields; a bad field is named
  in the error and nothing is run. See sim/README.md for every field.

Button script (--buttons), one step a line:  TIME_MS  WORD
  WORD: the 32-bit GPIO state word, decimal or 0x-hex (a leading 0 is still
  decimal; bit i = button i down, as numbered in SDL_console_buttons.h),
  from TIME_MS after the program's start until the next step.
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

The live window (--window), its keys:
  the arrows, Return, Space, A S Z X C V, Page Up/Down, the keypad and
  Right Ctrl: the console's buttons (a profile's "window" map changes them);
  F1 the buttons overlay   F2 terminal mode (typed keys go to the terminal)
  F5 or Pause: pause and resume   F6 / F7: slower / faster (1/4x .. 4x)
  F9 start or stop a recording   F12 a screenshot
  Escape or Ctrl+Q: close the window once the program has ended.
  Left in DIR: buttons.txt (and keys.txt after terminal mode), what was
  played, for --buttons and --keys; screenshot-NNN.png, recording-NNN.webm.

Exit status: the program's own; 128+N when signal N ended it; 125 when
  consolesim itself failed (bad profile or script, cannot start).
)";

// One run of a program on the simulated console: its session, its
// terminal, its process, its scripts, the window, and the report.
class Run {
 public:
  // The profile is loaded while the Run is constructed, before run() creates the session or forks.
  explicit Run(const Options& opt) : opt_(opt), profile_(load_profile(opt.profile)) {}
  int run();

 private:
  void read_scripts();
  void open_terminal();
  std::vector<std::string> program_argv() const;
  void start_program(int gate_read, int gate_write);
  bool terminal_raw() const;
  void play_buttons(int64_t elapsed_ms);
  void type_keys(int64_t elapsed_ms);
  void drain_master();
  bool step();
  // Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
  // Meaningful only once waitpid has filled status_.
  int ended_status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }
  // Runs the window; false when it failed before the program started.
  bool run_window(WindowRun window_run, int gate_write);
  void pause(bool paused);
  void end_program();
  int finish();
  [[noreturn]] void finish_and_exit();

  const Options& opt_;
  Profile profile_;
  std::vector<ButtonScriptStep> buttons_;
  std::vector<KeyStep> keys_;
  bool want_tty_ = false;
  bool play_buttons_here_ = false;
  std::string preload_;
  std::optional<SessionFiles> files_;
  // Both are -1 without a terminal. The launcher keeps the slave open for the whole run:
  // terminal_raw() and the final report read the settings through it, and the master does not see
  // a hangup when the program closes its side.
  int master_ = -1, slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  int status_ = 0;
  // Set by step() when the child is reaped. From then on pid_ must be neither waited for nor
  // signalled.
  bool ended_ = false;
  bool paused_ = false;
  bool closing_ = false;  // the window closed (or went) while the program ran
  // All that was read from the master. The report gives its full length but a sample of at most 64
  // bytes.
  std::string echoed_;
  size_t next_key_ = 0;
  int64_t keys_from_ms_ = 0;  // the times of key steps count from here
  size_t next_button_ = 0;
  int64_t buttons_from_ms_ = 0;
  // The GPIO read count at the time the last word was stored; 'wait read' is measured from it. It
  // starts at 0, so a wait before the first word counts reads from the start.
  uint32_t reads_at_word_ = 0;
};

// Runs first in run(), so a bad script or a script that needs a missing terminal is refused before
// anything is created or started.
void Run::read_scripts() {
  if (!opt_.buttons.empty()) buttons_ = parse_button_script(read_script_file(opt_.buttons), opt_.buttons);
  if (!opt_.keys.empty()) keys_ = parse_key_script(read_script_file(opt_.keys), opt_.keys);
  want_tty_ = profile_.terminal && !opt_.no_tty;
  if (!keys_.empty() && !want_tty_) throw ScriptError("--keys needs a terminal; the profile or --no-tty removed it");
  // Without a terminal terminal_raw() is false for good, and a 'wait raw' step would hold up the
  // rest of the script until the program ended. 'wait read' needs no terminal and passes.
  bool buttons_wait_raw = false;
  for (const ButtonScriptStep& b : buttons_) buttons_wait_raw |= b.wait == ScriptWait::Raw;
  if (buttons_wait_raw && !want_tty_)
    throw ScriptError("'wait raw' in --buttons needs a terminal; the profile or --no-tty removed it");
  // A button script that waits for events is played here; one without is
  // played by the interposer itself, at every read, unless it has more
  // steps than the session state holds (a long play recorded by the window).
  play_buttons_here_ = script_waits(buttons_) || buttons_.size() > kMaxScript;
}

void Run::open_terminal() {
  if (!want_tty_) return;
  // O_NOCTTY keeps the new terminal from becoming the launcher's own controlling terminal; the
  // child claims it later with TIOCSCTTY. The slave can be opened only after grantpt and unlockpt.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) < 0 || unlockpt(master_) < 0)
    throw std::runtime_error(std::string("cannot create a pseudo-terminal: ") + strerror(errno));
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error(std::string("cannot open the pseudo-terminal: ") + strerror(errno));
  if (profile_.terminal_serial) {
    // A serial line hangs up when closed and ignores the modem lines.
    termios t{};
    if (tcgetattr(slave_, &t) == 0) {
      t.c_cflag |= HUPCL | CLOCAL;
      tcsetattr(slave_, TCSANOW, &t);
    }
  }
  // Taken after the serial flags are set, so they belong to the baseline and are not reported as
  // the program's change.
  tcgetattr(slave_, &before_);
}

// Natively this is just the command. Under qemu the guest's variables go in as -E options, because
// the interposer is built for the guest and not for the host's qemu binary. With qemu "qemu-arm",
// sysroot "root" and command "./game -x" the result is: qemu-arm, -E with the preload, -E with the
// session, any extra -E pairs, -L root, -E with the absolute root, ./game -x. It reads files_,
// which must exist by then.
std::vector<std::string> Run::program_argv() const {
  std::vector<std::string> argv;
  if (!opt_.qemu.empty()) {
    argv = {opt_.qemu, "-E", "LD_PRELOAD=" + preload_, "-E", std::string(kSessionEnv) + "=" + files_->state_path()};
    for (const std::string& e : opt_.qemu_env) argv.insert(argv.end(), {"-E", e});
    if (!opt_.qemu_sysroot.empty()) {
      // The variable gets the absolute path, which still holds after the program changes its
      // directory.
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
  // An LD_PRELOAD the user already had is kept, but behind the interposer, whose symbols are then
  // found first. Under qemu the inherited value is left as it is for the host binary.
  if (const char* old = getenv("LD_PRELOAD"); old && *old && opt_.qemu.empty()) preload_env += std::string(":") + old;
  std::vector<std::string> argv = program_argv();
  std::vector<char*> cargv;
  // These pointers lead into argv's strings, so argv must not change between here and execvp.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  std::cerr.flush();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + strerror(errno));
  if (pid_ > 0) {
    g_child = pid_;
    return;
  }
  // Gives the program a new session without a controlling terminal, which TIOCSCTTY requires; with
  // --no-tty it stays without one. It also makes the child leader of its own process group, and
  // pause() relies on that when it signals -pid_.
  setsid();
  if (slave_ >= 0) {
    ioctl(slave_, TIOCSCTTY, 0);
    close(slave_);
    close(master_);
  }
  // The window's own settings are not the program's.
  for (bool again = true; again;) {
    // unsetenv shifts the entries of environ, so the walk starts over after each removal. It ends
    // because every further pass has one variable fewer.
    again = false;
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, kWindowEnvPrefix, std::strlen(kWindowEnvPrefix)) == 0) {
        unsetenv(std::string(*e, std::strcspn(*e, "=")).c_str());
        again = true;
        break;
      }
  }
  // The child has to close its copy of the write end before reading: while any write end is open,
  // read() waits and never reports the end of the pipe.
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
  // Set in the child after the fork, so the launcher's own environment stays unchanged. LD_PRELOAD
  // is left out under qemu, where program_argv() passes it to the guest.
  setenv(kSessionEnv, files_->state_path().c_str(), 1);
  if (opt_.qemu.empty()) setenv("LD_PRELOAD", preload_env.c_str(), 1);
  execvp(cargv[0], cargv.data());
  std::fprintf(stderr, "consolesim: cannot run %s: %s\n", cargv[0], strerror(errno));
  // 127 is what shells use for a command that cannot be run, and the parent takes it as the
  // program's status. _exit skips the exit handlers and destructors, which belong to the parent.
  _exit(127);
}

// Both line editing and echo must be off. A program that turns off echo alone, as for a password
// prompt, does not count as raw.
bool Run::terminal_raw() const {
  termios t{};
  return slave_ >= 0 && tcgetattr(slave_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Plays every step that is due and stops at the first that is not. A satisfied wait moves the time
// origin: if 'wait raw' is met at 1200 ms, a following step at 100 is played once 1300 ms have
// passed.
void Run::play_buttons(int64_t elapsed_ms) {
  GpioState& gpio = files_->state().gpio;
  const auto& gpio_reads = files_->state().counters[static_cast<uint32_t>(Dev::Gpio)].reads;
  while (play_buttons_here_ && next_button_ < buttons_.size()) {
    const ButtonScriptStep& b = buttons_[next_button_];
    if (b.wait == ScriptWait::Raw && !terminal_raw()) break;
    // One read more is not enough, as it may have been under way with the old word when the new
    // one was stored. If the word was set at count 7, the wait ends at count 9.
    if (b.wait == ScriptWait::Read && gpio_reads.load(std::memory_order_acquire) < reads_at_word_ + 2) break;
    if (b.wait != ScriptWait::None) {
      buttons_from_ms_ = elapsed_ms;
    } else {
      if (b.at_ms > elapsed_ms - buttons_from_ms_) break;
      gpio.word.store(b.word, std::memory_order_release);
      // Sampled after the store, so reads counted before the word was in place do not help to
      // satisfy the next 'wait read'.
      reads_at_word_ = gpio_reads.load(std::memory_order_acquire);
    }
    ++next_button_;
  }
}

// Keeps time as play_buttons() does, with an origin of its own. Needs a valid master_, which
// step() checks.
void Run::type_keys(int64_t elapsed_ms) {
  while (next_key_ < keys_.size()) {
    const KeyStep& k = keys_[next_key_];
    if (k.wait == ScriptWait::Raw) {
      if (!terminal_raw()) break;
      keys_from_ms_ = elapsed_ms;
    } else {
      if (k.at_ms > elapsed_ms - keys_from_ms_) break;
      // Bytes written to the master pass through the line discipline like typed keys, so "\x03"
      // raises SIGINT while the terminal has its usual settings and arrives as a plain byte once
      // it is raw. A failed write leaves next_key_ alone and the step is tried again in the next
      // round.
      if (write(master_, k.bytes.data(), k.bytes.size()) < 0) break;
    }
    ++next_key_;
  }
}

// The zero timeout means this never waits for output. It has to run regularly: if nobody reads the
// master, the terminal's buffer fills and the program blocks when it writes there.
void Run::drain_master() {
  char buf[512];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    echoed_.append(buf, static_cast<size_t>(n));
  }
}

// One round of the launcher's own work: the terminal, the scripts, the
// program's end. False once the program ended.
bool Run::step() {
  // The child is reaped once; another waitpid would fail with ECHILD and throw.
  if (ended_) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  // Records the end and returns false in one go.
  if (r == pid_) return !(ended_ = true);
  // Zero means still running, and EINTR comes from a forwarded signal; both go on with the round.
  if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + strerror(errno));
  const int64_t elapsed_ms = (now_ns() - files_->state().start_ns) / 1000000;
  play_buttons(elapsed_ms);
  if (master_ >= 0) {
    type_keys(elapsed_ms);
    drain_master();
  }
  return true;
}

// The negative pid addresses the whole process group, so children the program started in it stop
// and continue as well. A repeated request sends nothing.
void Run::pause(bool paused) {
  if (ended_ || paused == paused_) return;
  paused_ = paused;
  kill(-pid_, paused ? SIGSTOP : SIGCONT);
}

// The host's callbacks are plain function pointers, so the lambdas capture nothing and get their
// state through ctx. That struct, the key list and the error buffer live in this frame and have to
// last until window_run returns.
bool Run::run_window(WindowRun window_run, int gate_write) {
  struct Ctx {
    Run* run;
    int gate;
    // True once the start byte has been sent and the write end closed. The code that closes the
    // gate checks it, so the descriptor is closed once.
    bool gate_open = false;
  } ctx{this, gate_write};
  WindowHost host{};
  host.abi = kWindowAbi;
  host.state = &files_->state();
  host.fb = files_->fb_mapping();
  host.fb_size = files_->fb_mapping_size();
  host.dir = files_->dir().c_str();
  host.program = opt_.command.front().c_str();
  host.pty_master = master_;
  host.scale = opt_.scale;
  host.close_on_exit = opt_.close_on_exit;
  std::vector<WindowKey> window_keys;
  for (const auto& [name, bit] : profile_window_keys(opt_.profile)) {
    WindowKey k{};
    std::snprintf(k.name, sizeof k.name, "%s", name.c_str());
    k.bit = bit;
    window_keys.push_back(k);
  }
  // Taken after the last push_back, because a growing vector moves its elements.
  host.keys = window_keys.data();
  host.key_count = static_cast<uint32_t>(window_keys.size());
  host.ctx = &ctx;
  // The first call releases the waiting child; after that each call is one step(). The status is
  // written only when the program has ended.
  host.tick = [](void* c, int* st) {
    auto& x = *static_cast<Ctx*>(c);
    if (!x.gate_open) {
      // The window is up: the program starts.
      // (Were the byte lost, the program would end at once with 127.)
      if (write(x.gate, "g", 1) != 1) std::perror("consolesim: starting the program");
      close(x.gate);
      x.gate_open = true;
    }
    const bool running = x.run->step();
    if (!running) *st = x.run->ended_status();
    return running;
  };
  host.interrupted = [](void*) { return g_interrupted != 0; };
  host.pause = [](void* c, int paused) { static_cast<Ctx*>(c)->run->pause(paused != 0); };
  // Called when the display is gone, and does not return. Closing an unused gate makes the waiting
  // child exit with 127, so that end_program() can reap it.
  host.lost = [](void* c) {
    auto& x = *static_cast<Ctx*>(c);
    if (!x.gate_open) close(x.gate);
    x.run->finish_and_exit();
  };
  char error[512] = {};
  const int end = window_run(&host, error, sizeof error);
  // No tick ever ran: the closed pipe tells the child not to start.
  if (!ctx.gate_open) close(gate_write);
  if (end == static_cast<int>(WindowEnd::Failed)) {
    std::cerr << "consolesim: " << error << "\n";
    // A failure before the start kills and reaps the waiting child, and run() returns 125 without
    // outputs. After the start the message is printed, and run() still ends the program and writes
    // the report.
    if (!ctx.gate_open) {
      kill(pid_, SIGKILL);  // never started
      waitpid(pid_, &status_, 0);
      return false;
    }
  }
  return true;
}

// Closing the window ends the program as an interrupt from the console
// would: SIGINT, then SIGTERM, then SIGKILL, each after a grace period.
void Run::end_program() {
  // A stopped process does not act on SIGINT or SIGTERM until it is continued.
  pause(false);
  constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGKILL};
  constexpr int64_t kGraceNs = 3000000000LL;
  // Due at once, so the signals go out at about 0, 3 and 6 seconds. After SIGKILL the loop only
  // waits for the child to be reaped; step() keeps the scripts and the terminal going all the
  // while.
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
  // Speaks up only if all three signals were sent and SIGKILL is what ended the program, not if it
  // exited late by itself.
  if (sent == std::size(kEndSignals) && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL)
    std::cerr << "consolesim: the program ignored the interrupt and terminate signals of the close; it was killed"
              << std::endl;
}

// The terminal's report and the session's outputs; the program's status.
int Run::finish() {
  g_child = 0;
  std::optional<TerminalReport> report;
  if (master_ >= 0) {
    // Picks up what the program wrote just before it ended. The settings are read next, before
    // unread_input() switches them for a moment.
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
  // Goes to standard error, which keeps it out of the program's standard output.
  std::cerr << summary.line << std::endl;
  return exit_status;
}

// The window's display went away under it: the program ends as a close
// ends it, every output is written, and the launcher exits from here (the
// display library cannot be returned to).
void Run::finish_and_exit() {
  // No exception may pass through the display library's frames, so errors end here with the
  // launcher's own status. _exit flushes nothing, hence the explicit flushes.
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
  // Loaded before the session and the child exist, so a missing library fails with nothing to
  // undo.
  const WindowRun window_run = opt_.window ? load_window() : nullptr;
  preload_ = opt_.preload.empty() ? default_preload() : opt_.preload;
  if (preload_.empty() || !fs::exists(preload_))
    throw std::runtime_error("the interposer library was not found" +
                             (preload_.empty() ? std::string() : " at " + preload_) + "; give it with --preload");

  // Must come before the script, the framebuffer path and start_program, which all use files_.
  files_.emplace(opt_.out, profile_);
  // SDL 1.2's framebuffer driver opens the device named in SDL_FBDEV, so the session has to know
  // that path before the program starts.
  if (const char* fbdev = getenv("SDL_FBDEV"); fbdev && *fbdev) files_->register_fb_path(fbdev);
  if (!buttons_.empty() && !play_buttons_here_) files_->set_button_script(timed_button_steps(buttons_));
  open_terminal();

  // With the window, the program starts once the window is up.
  int gate[2] = {-1, -1};
  // Without a window both ends stay -1, and start_program runs the program without waiting.
  if (window_run && pipe2(gate, O_CLOEXEC) < 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  start_program(gate[0], gate[1]);
  // The read end belongs to the child; the launcher keeps the write end until the window is up.
  if (gate[0] >= 0) close(gate[0]);
  // Installed after the fork, so the child does not run with these handlers. There is no
  // SA_RESTART: a signal cuts poll() short and the loop simply goes round again.
  struct sigaction sa {};
  sa.sa_handler = forward_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);

  if (window_run) {
    if (!run_window(window_run, gate[1])) return kLauncherError;
    // The window was closed, or failed, while the program still ran. Afterwards ended_ is true and
    // the loop below does not run.
    if (!ended_) end_program();
  }
  // Watch the terminal, type the key script, play a button script that
  // waits for events, wait for the program.
  while (step()) {
    // The pause between rounds: 10 ms at most, less when the terminal has output. Script steps can
    // therefore be late by about that much. Without a terminal it is a plain sleep.
    pollfd p{master_, POLLIN, 0};
    poll(master_ >= 0 ? &p : nullptr, master_ >= 0 ? 1 : 0, 10);
  }
  return finish();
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
  app.add_option("--sdk", opt.sdk,
                 "the console SDK for an ARM program (default: $CONSOLE_SDK, the tree the program lies in, "
                 "this source tree's console-sdk/ or build-arm/sdk/)");
  app.add_flag("--window", opt.window, "show the display live in a window (SDL 2); keys and controllers drive the buttons");
  app.add_option("--scale", opt.scale,
                 "the window's integer scale (default: the largest that fits the screen, at most 2)")
      ->check(CLI::Range(1, 16));
  app.add_flag("--window-close-on-exit", opt.close_on_exit, "close the window when the program ends");
  app.add_flag("--list-profiles", list, "list the built-in profiles and exit");
  app.add_option("command", opt.command, "PROGRAM [ARGS...] (after --)");
  app.footer(kHelpFooter);
  app.allow_extras(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help as an exception too, with exit code 0; its other codes all become 125.
    return app.exit(e) == 0 ? 0 : kLauncherError;
  }
  // Comes before the check for a command, so the list needs no program.
  if (list) {
    for (const std::string& n : builtin_profile_names()) std::cout << n << "\n";
    return 0;
  }
  if (opt.command.empty()) {
    std::cerr << "consolesim: no program given; usage: consolesim [OPTIONS] -- PROGRAM [ARGS...]\n";
    return kLauncherError;
  }
  // --scale is checked by its count, so that it is noticed whatever its value.
  if ((opt.close_on_exit || app.count("--scale")) && !opt.window) {
    std::cerr << "consolesim: --scale and --window-close-on-exit need --window\n";
    return kLauncherError;
  }
  if (!opt.qemu_sysroot.empty() && opt.qemu.empty()) {
    std::cerr << "consolesim: --qemu-sysroot needs --qemu\n";
    return kLauncherError;
  }
  try {
    // An ARM program runs under qemu-user with the SDK's sysroot, libraries
    // and ARM interposer; what was given by hand stays.
    if (opt.qemu.empty() && is_arm_program(opt.command[0])) {
      const ForeignSetup arm = arm_program_setup(opt.command[0], opt.sdk);
      opt.qemu = arm.qemu;
      if (opt.qemu_sysroot.empty()) opt.qemu_sysroot = arm.root;
      // Set here, the ARM interposer takes the place of default_preload(), which looks for the
      // library beside the launcher.
      if (opt.preload.empty()) opt.preload = arm.preload;
      opt.qemu_env = arm.guest_env;
      std::cerr << "consolesim: an ARM program: " << opt.qemu << " -L " << opt.qemu_sysroot << ", libraries from "
                << arm.sdk << "/lib\n";
    }
    return Run(opt).run();
  } catch (const std::exception& e) {
    std::cerr << "consolesim: " << e.what() << "\n";
    return kLauncherError;
  }
}
