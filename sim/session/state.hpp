// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The session state shared by the launcher (or the in-process test API) and
// the interposer inside the simulated program.
//
// It lives in one file, DIR/session.state, mapped shared by every party, so
// it survives the program's exit or crash and the launcher can read it
// afterwards. The layout uses fixed-width fields only (no pointers, no
// `long`, no libc lock types), so an x86-64 launcher and a 32-bit ARM program
// under qemu-user agree on it.
#pragma once

#include <linux/fb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "consolesim/counter_list.hpp"

namespace consolesim {

inline constexpr uint32_t kStateMagic = 0x4d495343;  // "CSIM"
inline constexpr uint32_t kStateVersion = 8;
inline constexpr const char* kStateFileName = "session.state";
inline constexpr const char* kFbMemFileName = "fbmem.bin";
inline constexpr const char* kAudioRawFileName = "audio.raw";
inline constexpr const char* kSessionEnv = "CONSOLESIM_SESSION";
// A foreign program's root under qemu-user (qemu's -L), set by the launcher.
inline constexpr const char* kGuestRootEnv = "CONSOLESIM_GUEST_ROOT";

static_assert(sizeof(fb_var_screeninfo) == 160, "fb_var_screeninfo is all 32-bit fields");
// Lock-free, so the counters work across processes; on ARMv5 the compiler
// reaches them through the kernel's atomic helpers, not a lock.
static_assert(ATOMIC_INT_LOCK_FREE > 0);
static_assert(sizeof(std::atomic<uint32_t>) == 4);

// Devices the session knows. `Tty` is the real controlling terminal (passed
// through, only counted); `FbModes` is the mode database file, also only
// counted.
enum class Dev : uint32_t { Fb, Gpio, Dsp, Console, Tty, FbModes, Count };
inline constexpr uint32_t kDevCount = static_cast<uint32_t>(Dev::Count);
inline constexpr const char* kDevNames[kDevCount] = {"fb", "gpio", "dsp", "console", "tty", "fbmodes"};

// ---------------------------------------------------------------- profile --

enum class SizeRule : uint32_t { Any, Exact, RoundUp };
enum class VirtualRule : uint32_t { Bounded, Clamp, Single };
enum class ChannelRule : uint32_t { Grant, Force, Refuse };
enum class RateRule : uint32_t { Nearest, Any, Refuse };
enum class GpioFault : uint32_t { None, Eagain, Eio, Short };
enum class ButtonSource : uint32_t { Direct, Script, File };
enum class OssFault : uint32_t { None, Short, Eintr, Eagain, Eio };
enum class CmapRule : uint32_t { Stored, WriteOnly };
enum class SetfmtRule : uint32_t { Keep, Refuse, U8 };
enum class FragRule : uint32_t { Accept, Refuse, Hint };
enum class AboveMax : uint32_t { Clamp, Enomem };
// Calls a test can make fail (see CallFault).
enum class FaultCall : uint32_t { Open, Ioctl, Mmap, Tcgetattr, Tcsetattr, FbPutNow };

inline constexpr uint32_t kPathLen = 128;
inline constexpr uint32_t kMaxPaths = 4;
inline constexpr uint32_t kMaxSizes = 64;
inline constexpr uint32_t kMaxRates = 16;
inline constexpr uint32_t kMaxLayouts = 16;

struct Size2 {
  uint32_t w;
  uint32_t h;
};

constexpr uint32_t depth_bit(uint32_t bpp) { return 1u << (bpp - 1); }

struct FbProfile {
  uint32_t present;
  uint32_t path_count;
  char paths[kMaxPaths][kPathLen];
  char id[16];
  fb_var_screeninfo mode;  // the mode shown when the session starts
  uint64_t smem_start;
  uint32_t smem_len;
  uint32_t depth_mask;  // depth_bit(n) set: depth n is accepted
  SizeRule size_rule;
  uint32_t size_count;
  Size2 sizes[kMaxSizes];
  uint32_t max_xres;
  uint32_t max_yres;
  VirtualRule virtual_rule;
  uint32_t fixed_mode;   // every request hands back the current mode
  uint32_t refuse_modes;
  uint32_t refuse_pan;
  uint32_t refuse_cmap;
  uint32_t line_align;   // line length rounded up to a multiple of this
  uint32_t line_length;  // reported whatever the mode (a hostile driver); 0: the computed one
  uint32_t refuse_blank;  // FBIOBLANK: EINVAL (a driver without blanking)
  CmapRule truecolour_cmap;
};

// The framebuffer's memory file starts, as the kernel maps the device, at
// the page boundary below smem_start and holds whole pages.
inline constexpr uint64_t kPageSize = 4096;  // the console's (ARM) and the PC's

constexpr uint32_t fb_page_offset(const FbProfile& p) { return static_cast<uint32_t>(p.smem_start & (kPageSize - 1)); }
constexpr uint64_t fb_mapping_size(const FbProfile& p) {
  return (p.smem_len + fb_page_offset(p) + kPageSize - 1) / kPageSize * kPageSize;
}

struct GpioProfile {
  uint32_t present;
  char path[kPathLen];
  GpioFault fault;
  uint32_t short_bytes;
  uint32_t initial_word;
  char state_file[256];
};

// A fragment layout the device grants for a stream and a fragment request;
// 0 in format, channels or rate matches any, request 0 means none made.
struct FragLayout {
  uint32_t format;
  uint32_t channels;
  uint32_t rate;
  uint32_t request;
  uint32_t count;
  uint32_t size;
};

struct OssProfile {
  uint32_t present;
  uint32_t path_count;
  char paths[kMaxPaths][kPathLen];
  uint32_t sound_dir;      // /dev/sound exists as a directory
  uint32_t formats;        // AFMT_* mask
  SetfmtRule setfmt_rule;  // what an unsupported format in SNDCTL_DSP_SETFMT gets
  uint32_t caps;           // SNDCTL_DSP_GETCAPS
  ChannelRule channel_rule;
  uint32_t min_channels;
  uint32_t max_channels;
  uint32_t forced_channels;
  RateRule rate_rule;
  uint32_t min_rate;
  uint32_t max_rate;
  uint32_t rate_count;
  uint32_t rates[kMaxRates];
  AboveMax rate_above_max;
  FragRule frag_rule;
  uint32_t default_frag_count;
  uint32_t default_frag_size;
  uint32_t max_frag_count;
  uint32_t min_frag_log;
  uint32_t max_frag_log;
  uint32_t staging_fragment;  // writes also fill one fragment held back before the queue
  uint32_t layout_count;
  FragLayout layouts[kMaxLayouts];
  uint32_t exclusive;      // a second open while one is open: EBUSY
};

struct ConsoleProfile {
  uint32_t tty0;
  uint32_t vc0;
};

struct Profile {
  char name[64];
  FbProfile fb;
  GpioProfile gpio;
  OssProfile oss;
  ConsoleProfile console;
  uint32_t terminal;  // the program gets a controlling terminal
  uint32_t terminal_serial;  // the terminal carries a serial line's control flags
};

// ---------------------------------------------------------------- devices --

// A small futex lock that works across processes sharing the mapping.
struct SharedLock {
  std::atomic<uint32_t> word{0};
};

inline constexpr uint32_t kOverrideFixType = 1u << 0;
inline constexpr uint32_t kOverrideFixVisual = 1u << 1;

struct FbState {
  SharedLock lock;
  uint32_t visual;
  uint32_t line_length;
  uint32_t ypanstep;
  uint32_t cmap_len;
  uint32_t mode_sets;  // modes applied (FB_ACTIVATE_NOW) that reached the display
  uint32_t fix_override;  // kOverrideFixType, kOverrideFixVisual: these replace the device's
  uint32_t fix_type;
  uint32_t fix_visual;
  // Counts the requests that change what the display shows (a mode, a pan,
  // a palette): a shared futex word that a watcher of the display (the live
  // window) sleeps on instead of polling for flips.
  std::atomic<uint32_t> shown_changes;
  fb_var_screeninfo var;  // the mode as shown, with the pan offset
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
  uint16_t transp[256];
};

inline constexpr uint32_t kMaxScript = 1024;

struct ButtonStep {
  uint32_t at_ms;
  uint32_t word;
};

struct GpioState {
  std::atomic<uint32_t> word;
  std::atomic<uint32_t> source;  // ButtonSource
  std::atomic<uint32_t> fault;   // GpioFault
  std::atomic<uint32_t> short_bytes;
  uint32_t script_count;
  std::atomic<uint32_t> script_given;  // steps of the script a read has handed out
  ButtonStep script[kMaxScript];
  char state_file[256];
};

inline constexpr uint32_t kMaxFaults = 64;

struct WriteFault {
  uint32_t write_no;  // 1-based, counted from when the faults were set
  OssFault kind;
  uint32_t arg;       // bytes accepted for a short write
  uint32_t lasting;   // the fault repeats at every write from write_no on
};

struct OssState {
  SharedLock lock;
  uint32_t open_count;
  uint32_t format;
  uint32_t channels;
  uint32_t rate;
  uint32_t frag_size;
  uint32_t frag_count;
  uint32_t frag_set;
  uint32_t data_written;  // since open; fragments can no longer change
  int64_t queued;         // bytes not yet played
  int64_t last_ns;        // when `queued` was last brought up to date
  uint64_t played;        // bytes accepted in all, less what a reset or close threw away
  uint32_t cap_format;    // format of the captured bytes (last stream)
  uint32_t cap_channels;
  uint32_t cap_rate;
  uint32_t cap_changes;   // the stream format changed while data was captured
  std::atomic<uint32_t> never_writable;
  uint32_t fault_count;
  uint32_t write_ordinal;
  uint32_t open_ordinal;      // opens since the answers were set
  uint32_t answers_from;      // answers below apply from this open on (0: never)
  uint32_t answer_format;     // SNDCTL_DSP_SETFMT hands this back (0: as the device would)
  uint32_t answer_channels;   // SNDCTL_DSP_CHANNELS hands this back (0: as the device would)
  uint32_t frag_request;      // the SNDCTL_DSP_SETFRAGMENT value of this open
  uint32_t queued_peak;       // the most bytes queued right after a write, this open
  WriteFault faults[kMaxFaults];
};

struct CallFaultEntry {
  uint32_t dev;      // Dev
  FaultCall call;
  uint32_t request;  // for FaultCall::Ioctl
  uint32_t from;     // 1-based, counted from when the faults were set
  uint32_t times;    // 0: every call from `from` on
  int32_t error;
  uint32_t seen;     // matching calls so far
};

inline constexpr uint32_t kMaxCallFaults = 16;

struct CallFaults {
  SharedLock lock;
  uint32_t count;
  CallFaultEntry entries[kMaxCallFaults];
};

// ---------------------------------------------------------------- counters --

inline constexpr uint32_t kIoctlSlots = 32;

struct IoctlSlot {
  std::atomic<uint32_t> request;
  std::atomic<uint32_t> count;
};

// The first distinct unknown request numbers a device saw, for the report.
inline constexpr uint32_t kUnknownSlots = 4;

struct DevCounters {
#define CONSOLESIM_COUNTER_FIELD(name, shown) std::atomic<uint32_t> name;
  CONSOLESIM_COUNTERS(CONSOLESIM_COUNTER_FIELD)
#undef CONSOLESIM_COUNTER_FIELD
  IoctlSlot ioctl_by_request[kIoctlSlots];
  std::atomic<uint32_t> unknown_request_numbers[kUnknownSlots];
};

inline constexpr uint32_t kOpenLogSize = 128;

struct OpenLogEntry {
  char path[96];
  int32_t flags;
  int32_t result;  // descriptor, or -errno
  uint32_t dev;    // Dev
  uint32_t pad;
};

// The program's clock. The live window pauses the program and runs it
// faster or slower than real time; the interposer hands the program (and
// the devices, which drain and pace by the same clock) the time of this
// clock: program = anchor_program + (real - anchor_real) * quarters / 4, or
// anchor_program while paused. Written by one party (the window) under a
// sequence count (odd while it changes); all zero is real time.
inline constexpr uint32_t kSpeedQuarters[] = {1, 2, 4, 8, 16};  // 1/4x .. 4x
struct ProgramClock {
  std::atomic<uint32_t> seq;
  uint32_t quarters;  // the speed in quarters of real time; 0 (never set): 4
  uint32_t paused;
  uint32_t changed;   // ever set: the clock may differ from real time
  int64_t anchor_real;     // CLOCK_MONOTONIC when the speed or pause last changed
  int64_t anchor_program;  // the program's monotonic time then
};

// ------------------------------------------------------------------ state --

struct SharedState {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  uint32_t pad0;
  int64_t start_ns;  // CLOCK_MONOTONIC at session start
  char dir[512];     // the session's output directory, absolute
  Profile profile;
  FbState fb;
  GpioState gpio;
  OssState oss;
  CallFaults call_faults;
  DevCounters counters[kDevCount];
  std::atomic<uint32_t> open_log_count;
  uint32_t pad1;
  OpenLogEntry open_log[kOpenLogSize];
  ProgramClock clock;
};

// The same layout on every target (checked on x86-64 and 32-bit ARM).
static_assert(sizeof(ProgramClock) == 32);
static_assert(sizeof(SharedState) == 32232);
static_assert(offsetof(SharedState, start_ns) == 16);

}  // namespace consolesim
