// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "session.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "consolesim/oss_formats.hpp"
#include "fb_layout.hpp"
#include "sysutil.hpp"

namespace consolesim {

namespace fs = std::filesystem;

namespace {

// Sets up the output directory of one run and the files in it that are shared through memory: the
// session state and the framebuffer, plus an empty file for captured audio. The constructor clears
// old outputs, maps the new files and fills the state with init_state. The other methods then work
// on that mapped state, so their changes are visible to any process that maps the same file.
// Failed system calls are reported with the text of errno, so fail has to follow them closely.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Outputs an earlier run may have left; a new session starts without them.
constexpr const char* kOldOutputs[] = {"screen.png", "framebuffer.raw", "framebuffer.json", "audio.wav",
                                       "session.json", kAudioRawFileName, kFbMemFileName, kStateFileName,
                                       "buttons.txt", "keys.txt",
                                       // the console CPU model's (sim/cpu)
                                       "cpu.txt", "frames.csv", "cpu.live", "cpu-profile.txt"};

void* map_file(const std::string& path, size_t size, bool create) {
  // With create, the file is cut to nothing and then grown by ftruncate, so the mapping starts as
  // all zeros. Without it, the file must already be at least size bytes long, because touching
  // pages past its end raises SIGBUS.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0644);
  if (fd < 0) fail("cannot open " + path);
  if (create && ftruncate(fd, static_cast<off_t>(size)) < 0) {
    ::close(fd);
    fail("cannot size " + path);
  }
  // The mapping stays valid after the descriptor is closed.
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mem == MAP_FAILED) fail("cannot map " + path);
  return mem;
}

}  // namespace

void init_state(SharedState& st, const Profile& profile, const std::string& dir) {
  // Has to come first: whatever is not set below, such as the counters and the script, starts at
  // zero from here.
  std::memset(static_cast<void*>(&st), 0, sizeof st);
  st.magic = kStateMagic;
  st.version = kStateVersion;
  st.size = sizeof(SharedState);
  st.start_ns = now_ns();
  std::snprintf(st.dir, sizeof st.dir, "%s", dir.c_str());
  st.profile = profile;

  FbState& fb = st.fb;
  fb.var = profile.fb.mode;
  fb.var.activate = FB_ACTIVATE_NOW;
  fb.var.width = fb.var.height = 0xffffffffu;  // the display's size is not known
  // Must run before the grey ramp below, which depends on cmap_len.
  fb_layout_for_depth(fb.var, fb.visual, fb.cmap_len);
  fb.line_length = fb_reported_line_length(
      profile.fb, fb_line_length(profile.fb, fb.var.xres_virtual, fb.var.bits_per_pixel));
  // In the Linux framebuffer interface a step of 0 tells the program that vertical panning is not
  // available.
  fb.ypanstep = profile.fb.refuse_pan ? 0 : 1;
  // A grey ramp until the program loads a palette.
  for (uint32_t i = 0; i < 256; ++i) {
    // At least 2, so that n - 1 is never a zero divisor. With 16 colours, entry 1 gets 65535 / 15
    // = 4369 and entry 15 gets 65535; the entries above 15 repeat that last level.
    const uint32_t n = fb.cmap_len > 1 ? fb.cmap_len : 2;
    const uint16_t level = static_cast<uint16_t>(std::min<uint32_t>(i, n - 1) * 0xffffu / (n - 1));
    fb.red[i] = fb.green[i] = fb.blue[i] = level;
  }

  GpioState& g = st.gpio;
  g.word.store(profile.gpio.initial_word);
  g.fault.store(static_cast<uint32_t>(profile.gpio.fault));
  g.short_bytes.store(profile.gpio.short_bytes);
  std::memcpy(g.state_file, profile.gpio.state_file, sizeof g.state_file);
  // A state file named in the profile decides the source at the start; set_button_script can
  // replace it later.
  g.source.store(static_cast<uint32_t>(g.state_file[0] ? ButtonSource::File : ButtonSource::Direct));

  OssState& o = st.oss;
  o.format = kOssDefaultFormat;
  o.channels = kOssDefaultChannels;
  o.rate = kOssDefaultRate;
  o.frag_size = profile.oss.default_frag_size;
  o.frag_count = profile.oss.default_frag_count;
}

SessionFiles::SessionFiles(const std::string& dir, const Profile& profile) {
  std::error_code ec;
  // A directory that already exists is not an error.
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create the output directory " + dir + ": " + ec.message());
  // canonical needs an existing path, so it follows the creation. The absolute result stays right
  // if the working directory changes.
  dir_ = fs::canonical(dir).string();
  // The margin of 32 lets a slash and a short file name be added within a buffer of the same size.
  if (dir_.size() >= sizeof(SharedState::dir) - 32)
    throw std::runtime_error("output directory path too long: " + dir_);
  // Must happen before the files below are created, since the list includes their names. ec is
  // ignored: a file that is not there is no problem.
  for (const char* name : kOldOutputs) fs::remove(fs::path(dir_) / name, ec);

  state_ = static_cast<SharedState*>(map_file(state_path(), sizeof(SharedState), true));
  init_state(*state_, profile, dir_);

  fb_size_ = static_cast<size_t>(consolesim::fb_mapping_size(profile.fb));
  fb_ = static_cast<uint8_t*>(map_file(dir_ + "/" + kFbMemFileName, fb_size_, true));

  // Only makes the file exist and be empty; no descriptor is kept.
  const int fd = ::open((dir_ + "/" + kAudioRawFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create the audio capture in " + dir_);
  ::close(fd);
}

// Unmaps the memory but leaves the files in the directory for use after the run.
SessionFiles::~SessionFiles() {
  if (fb_) munmap(fb_, fb_size_);
  if (state_) munmap(state_, sizeof(SharedState));
}

std::string SessionFiles::state_path() const { return dir_ + "/" + kStateFileName; }

void SessionFiles::register_fb_path(const std::string& path) {
  FbProfile& f = state_->profile.fb;
  // A path already in the list returns before the other checks, so registering it again works even
  // when the list is full.
  for (uint32_t i = 0; i < f.path_count; ++i)
    if (path == f.paths[i]) return;
  // A length equal to kPathLen is refused because the terminator needs one byte.
  if (path.empty() || path[0] != '/' || path.size() >= kPathLen)
    throw std::runtime_error("framebuffer path '" + path + "' must be absolute and shorter than " +
                             std::to_string(kPathLen) + " characters");
  if (f.path_count >= kMaxPaths)
    throw std::runtime_error("at most " + std::to_string(kMaxPaths) + " framebuffer paths");
  std::snprintf(f.paths[f.path_count], kPathLen, "%s", path.c_str());
  f.path_count++;
}

void SessionFiles::set_button_script(const std::vector<ButtonStep>& steps) {
  GpioState& g = state_->gpio;
  // Checked before anything is written, so a script that is too long leaves the current one in
  // place.
  if (steps.size() > kMaxScript)
    throw std::runtime_error("button script has " + std::to_string(steps.size()) + " steps; at most " +
                             std::to_string(kMaxScript));
  // Takes the source off Script while the steps are being replaced, so that it does not point at a
  // half-written list.
  g.source.store(static_cast<uint32_t>(ButtonSource::Direct), std::memory_order_release);
  for (size_t i = 0; i < steps.size(); ++i) g.script[i] = steps[i];
  g.script_count = static_cast<uint32_t>(steps.size());
  g.script_given.store(0, std::memory_order_relaxed);
  // The release store comes last: whoever loads the source with acquire and sees Script also sees
  // the steps and their count. An empty script leaves the source at Direct.
  g.source.store(static_cast<uint32_t>(steps.empty() ? ButtonSource::Direct : ButtonSource::Script),
                 std::memory_order_release);
}

void SessionFiles::reset_counters() {
  for (DevCounters& c : state_->counters) {
// CONSOLESIM_COUNTERS applies this to each counter in its list, so a counter added there is reset
// here too. The stores are relaxed and separate, so the reset is not one atomic snapshot. In the
// ioctl slots only the count is cleared.
#define CONSOLESIM_COUNTER_RESET(name, shown) c.name.store(0, std::memory_order_relaxed);
    CONSOLESIM_COUNTERS(CONSOLESIM_COUNTER_RESET)
#undef CONSOLESIM_COUNTER_RESET
    for (IoctlSlot& s : c.ioctl_by_request) s.count.store(0, std::memory_order_relaxed);
  }
}

std::vector<uint8_t> SessionFiles::captured_audio() const {
  // If the file cannot be opened, the iterators meet at once and the result is empty instead of an
  // error.
  std::ifstream in(dir_ + "/" + kAudioRawFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace consolesim
