// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// consolesim test API: run the simulated console inside a test process.
//
// A test binary that links `consolesim::testapi` also links the interposer
// (libconsolesim.so) ahead of the C library, so every open, ioctl, read,
// write and select the code under test makes - SDL's own included - reaches
// the simulated devices once a Session is started, and the C library
// otherwise.
//
//   #include <consolesim/testapi.hpp>
//
//   TEST(Pad, ReadsTheStateWord) {
//     consolesim::Session sim;                 // profile "console"
//     sim.set_buttons(0x5);
//     int fd = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
//     uint32_t word = 0;
//     ASSERT_EQ(read(fd, &word, 4), 4);       // 0x5, little-endian
//     close(fd);
//     EXPECT_EQ(sim.counters("gpio").reads, 1u);
//   }
//
//   consolesim::Session sim("one-mode");             // built-in profile by name
//   consolesim::Session sim("/path/to/mine.json");   // a profile file
//   auto sim = consolesim::Session::from_json(R"({"base": "console",
//                                                "gpio": {"present": false}})");
//
// One Session at a time per process. The destructor stops the simulation
// (descriptors still open on simulated devices are closed) and removes the
// session directory unless `keep_dir` was asked for.
//
// Terminal tests. The driver opens "/dev/tty", the process's controlling
// terminal, which a test binary run by ctest may not have. Run such a test
// in a forked child that gets a fresh pseudo-terminal:
//
//   TEST(Keyboard, IdlePumpMakesOneSelect) {
//     consolesim::Session sim;
//     int status = consolesim::run_in_child([&] {
//       consolesim::Pty pty = consolesim::attach_pty();  // setsid + TIOCSCTTY
//       ... start SDL, sim.reset_counters(), pump once ...
//       return sim.counters("tty").selects == 1 && sim.counters("tty").reads == 0 ? 0 : 1;
//     });
//     EXPECT_EQ(status, 0);
//   }
//
// The child shares the session with the parent (the state is a shared
// file), so the parent can check counters after the child ended. For "no
// terminal" tests call `detach_controlling_terminal()` in the child instead.
// Type bytes with `pty.type("a")`; read what was echoed with `pty.drain()`.
#pragma once

#include <linux/fb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "consolesim/child.hpp"
#include "consolesim/counter_list.hpp"
#include "consolesim/profile_error.hpp"

namespace consolesim {

class SessionFiles;

// A snapshot of one device's counters.
struct Counters {
  // One field per counter (consolesim/counter_list.hpp says what each counts).
#define CONSOLESIM_COUNTER_FIELD(name, shown) uint32_t name = 0;
  CONSOLESIM_COUNTERS(CONSOLESIM_COUNTER_FIELD)
#undef CONSOLESIM_COUNTER_FIELD
  std::vector<std::pair<uint32_t, uint32_t>> by_request;

  // Count of one request number, e.g. ioctl(FBIOPUT_VSCREENINFO).
  uint32_t ioctl(unsigned long request) const;
};

// One open of a path the session knows, in order.
struct OpenRecord {
  std::string path;
  int flags = 0;
  int result = 0;  // the descriptor, or -errno
  std::string device;
};

struct FramebufferView {
  fb_var_screeninfo var{};      // the mode as the device holds it
  fb_fix_screeninfo fix{};
  uint32_t xoffset = 0;         // the shown pan offset
  uint32_t yoffset = 0;
  uint32_t cmap_len = 0;
  std::array<uint16_t, 256> red{}, green{}, blue{}, transp{};
  uint32_t modes_applied = 0;   // mode sets that reached the display
  uint32_t display_changes = 0; // modes, pans and palettes applied (what wakes the live window)
};

enum class GpioReadFault { None, Eagain, Eio, Short };

struct OssWriteFault {
  enum Kind { Short, Eintr, Eagain, Eio };
  uint32_t write_no;   // 1-based, counted from the set_oss_faults call
  Kind kind;
  uint32_t bytes = 0;  // for Short: bytes accepted (0: half the write)
  bool lasting = false;  // every write from write_no on gets the fault
};

// What the sound device hands back, from one of the next opens on,
// whatever was asked: a device that lists formats it does not keep, or one
// whose channel count changes between opens.
struct OssAnswers {
  uint32_t from_open = 1;  // 1-based, counted from the set_oss_answers call
  uint32_t format = 0;     // SNDCTL_DSP_SETFMT answer (AFMT_*); 0: as the device would
  uint32_t channels = 0;   // SNDCTL_DSP_CHANNELS (and _STEREO) answer; 0: as the device would
};

// A call that fails with `error`: the `from`-th matching call (counted from
// the set_call_faults call) and the following ones, `times` in all (0: all
// from then on).
struct CallFault {
  enum Call {
    Open,       // open of the device's path
    Ioctl,      // the request `request`
    Mmap,       // mmap of the framebuffer
    Tcgetattr,  // on a descriptor of "/dev/tty" (device "tty")
    Tcsetattr,
    FbPutNow,   // FBIOPUT_VSCREENINFO with an activation other than FB_ACTIVATE_TEST
  };
  std::string device;  // "fb", "gpio", "dsp", "console", "tty"
  Call call;
  unsigned long request = 0;
  uint32_t from = 1;
  uint32_t times = 0;
  int error = 5;  // EIO
};

struct OssStatus {
  uint32_t open_count, format, channels, rate, frag_size, frag_count;
  bool fragments_requested;
  uint64_t bytes_played;
  int64_t queued_bytes;
  uint32_t stream_format, stream_channels, stream_rate;  // of the played bytes
  // The most sound queued ahead of what has been played, right after a
  // write, since the last open: how far the program runs ahead of the ear.
  uint32_t queued_peak = 0;
};

struct SessionOptions {
  std::string dir;        // session directory; empty: a fresh one under $TMPDIR
  bool keep_dir = false;  // leave the directory (and its files) after the session
};

class Session {
 public:
  // Starts a session from a built-in profile name or a profile file.
  // Throws ProfileError (a std::runtime_error) for a bad profile, and
  // std::runtime_error when the session cannot start.
  explicit Session(const std::string& profile = "console", SessionOptions options = {});
  static std::unique_ptr<Session> from_json(const std::string& json_text, SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& dir() const;

  // A further framebuffer path. The path in SDL_FBDEV, when set at the
  // session's start, is registered already.
  void register_fb_path(const std::string& path);

  // -- framebuffer
  FramebufferView framebuffer() const;
  // The framebuffer memory from smem_start on (smem_len bytes), live.
  uint8_t* fb_memory() const;
  size_t fb_memory_size() const;
  std::vector<uint8_t> fb_copy() const;
  // The picture as shown (mode, pan, palette) as RGB triples.
  std::vector<uint8_t> screen_rgb(uint32_t* width, uint32_t* height) const;
  // FBIOGET_FSCREENINFO answers this type and visual (FB_TYPE_*, FB_VISUAL_*)
  // instead of the device's; -1 keeps the device's.
  void set_fb_fix_override(int64_t type, int64_t visual);

  // -- buttons
  void set_buttons(uint32_t word);
  // Timed steps from the session start: {milliseconds, word}.
  void set_button_script(const std::vector<std::pair<uint32_t, uint32_t>>& steps);
  void set_gpio_fault(GpioReadFault fault, uint32_t short_bytes = 2);

  // -- sound
  void set_oss_faults(const std::vector<OssWriteFault>& faults);
  void set_oss_never_writable(bool never);
  void set_oss_answers(const OssAnswers& answers);
  OssStatus oss() const;
  std::vector<uint8_t> audio_bytes() const;  // everything played so far

  // -- failing calls (replaces the faults set before; an empty list clears them)
  void set_call_faults(const std::vector<CallFault>& faults);

  // -- counters
  Counters counters(std::string_view device) const;  // "fb", "gpio", "dsp", "console", "tty", "fbmodes"
  void reset_counters();
  std::vector<OpenRecord> open_log() const;

  // Writes screen.png, framebuffer.raw/.json, audio.wav and session.json
  // into `out_dir` (default: the session directory), as the launcher does.
  // The console's (cross) build has no libpng nor libsndfile and writes no
  // screen.png nor audio.wav; framebuffer.raw and audio.raw hold the bytes.
  void write_outputs(const std::string& out_dir = "") const;

 private:
  Session(std::unique_ptr<SessionFiles> files, SessionOptions options);
  std::unique_ptr<SessionFiles> files_;
  SessionOptions options_;
  bool temp_dir_ = false;
};

// A pseudo-terminal made the calling process's controlling terminal.
struct Pty {
  int master = -1;
  std::string slave_name;
  void type(std::string_view bytes) const;  // as if typed on the console
  std::string drain() const;                // what the terminal echoed or was written, without waiting
};

// setsid() and a fresh pseudo-terminal as controlling terminal. The calling
// process must not be a process group leader: call it in a forked child.
// Throws std::runtime_error on failure.
Pty attach_pty();

// setsid() without a terminal: "/dev/tty" then fails to open.
void detach_controlling_terminal();

// Runs `body` in a forked child and returns its exit status (or 128 + the
// signal that ended it). Exceptions in the child give status 125. A child
// still running after `timeout` is killed (status 128 + SIGKILL); by default
// the test's own time limit applies. (run_child in consolesim/child.hpp does
// the work and offers more.)
int run_in_child(const std::function<int()>& body,
                 std::chrono::milliseconds timeout = std::chrono::minutes(10));

}  // namespace consolesim
