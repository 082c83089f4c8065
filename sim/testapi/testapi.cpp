// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "consolesim/testapi.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "interposer_api.h"
#include "outputs.hpp"
#include "profile.hpp"
#include "session.hpp"
#include "sysutil.hpp"

namespace consolesim {

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the X's inside tmpl itself, so the returned string is the name of the directory
// created. An unset or empty TMPDIR means /tmp.
std::string make_temp_dir() {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/consolesim-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a session directory: " + std::string(strerror(errno)));
  return tmpl;
}

// Builds the session's files and attaches this process to them. Both reference parameters are
// results too: options.dir receives the created directory and temp tells the caller that it must
// be removed later.
std::unique_ptr<SessionFiles> start(const Profile& profile, SessionOptions& options, bool& temp) {
  temp = options.dir.empty();
  if (temp) options.dir = make_temp_dir();
  auto files = std::make_unique<SessionFiles>(options.dir, profile);
  if (const char* fbdev = getenv("SDL_FBDEV"); fbdev && *fbdev) files->register_fb_path(fbdev);
  // The attach call reports failure as a negative errno, hence strerror(-rc).
  if (const int rc = consolesim_attach(files->state_path().c_str()); rc < 0) {
    const std::string why = rc == -EEXIST ? "another session is running in this process" : strerror(-rc);
    // The files are released before their directory is deleted.
    files.reset();
    if (temp) fs::remove_all(options.dir);
    throw std::runtime_error("cannot start the simulated console: " + why);
  }
  return files;
}

// The counters are loaded one by one without a lock, so a snapshot taken while a program runs may
// mix slightly different moments. Request slots with a zero request or count are left out.
Counters snapshot(const DevCounters& c) {
  Counters s;
#define CONSOLESIM_COUNTER_COPY(name, shown) s.name = c.name.load();
  CONSOLESIM_COUNTERS(CONSOLESIM_COUNTER_COPY)
#undef CONSOLESIM_COUNTER_COPY
  for (const IoctlSlot& slot : c.ioctl_by_request)
    if (slot.request.load() && slot.count.load()) s.by_request.emplace_back(slot.request.load(), slot.count.load());
  return s;
}

}  // namespace

// Requests are kept as 32 bits, so the wider argument is cut to match. A request that was not
// recorded gives 0.
uint32_t Counters::ioctl(unsigned long request) const {
  for (const auto& [req, count] : by_request)
    if (req == static_cast<uint32_t>(request)) return count;
  return 0;
}

Session::Session(const std::string& profile, SessionOptions options) : options_(std::move(options)) {
  // Passes the member options_, not the parameter, so that a directory chosen by start is still
  // known to the destructor.
  files_ = start(load_profile(profile), options_, temp_dir_);
}

Session::Session(std::unique_ptr<SessionFiles> files, SessionOptions options)
    : files_(std::move(files)), options_(std::move(options)) {}

std::unique_ptr<Session> Session::from_json(const std::string& json_text, SessionOptions options) {
  const Profile p = profile_from_text(json_text);
  bool temp = false;
  auto files = start(p, options, temp);
  // start has already filled in options.dir, so the copy handed to the session names the real
  // directory.
  std::unique_ptr<Session> s(new Session(std::move(files), options));
  s->temp_dir_ = temp;
  return s;
}

// Order matters: detach first, then release the files, then delete the directory. A directory
// supplied by the caller is left alone because temp_dir_ is false for it. The error_code overload
// reports a failed removal without throwing from the destructor.
Session::~Session() {
  consolesim_detach();
  files_.reset();
  if (temp_dir_ && !options_.keep_dir) {
    std::error_code ec;
    fs::remove_all(options_.dir, ec);
  }
}

const std::string& Session::dir() const { return files_->dir(); }

void Session::register_fb_path(const std::string& path) { files_->register_fb_path(path); }

FramebufferView Session::framebuffer() const {
  SharedState& st = files_->state();
  FramebufferView v;
  // Held across the copy so that mode, offsets and palette belong together with respect to others
  // that take this lock. The profile fields further down are not part of the framebuffer state and
  // are read after it is released.
  lock(st.fb.lock);
  v.var = st.fb.var;
  v.xoffset = st.fb.var.xoffset;
  v.yoffset = st.fb.var.yoffset;
  v.cmap_len = st.fb.cmap_len;
  std::copy(std::begin(st.fb.red), std::end(st.fb.red), v.red.begin());
  std::copy(std::begin(st.fb.green), std::end(st.fb.green), v.green.begin());
  std::copy(std::begin(st.fb.blue), std::end(st.fb.blue), v.blue.begin());
  std::copy(std::begin(st.fb.transp), std::end(st.fb.transp), v.transp.begin());
  v.modes_applied = st.fb.mode_sets;
  v.display_changes = st.fb.shown_changes.load();
  v.fix.visual = st.fb.visual;
  v.fix.line_length = st.fb.line_length;
  v.fix.ypanstep = st.fb.ypanstep;
  unlock(st.fb.lock);
  std::memcpy(v.fix.id, st.profile.fb.id, sizeof v.fix.id);
  v.fix.smem_start = static_cast<unsigned long>(st.profile.fb.smem_start);
  v.fix.smem_len = st.profile.fb.smem_len;
  // A constant: values given to set_fb_fix_override do not show in this view.
  v.fix.type = FB_TYPE_PACKED_PIXELS;
  return v;
}

// Points into the live mapping, not a copy. The page offset is added because the framebuffer's
// first byte need not lie at the start of the mapping.
uint8_t* Session::fb_memory() const { return files_->fb_mapping() + files_->fb_page_offset(); }

size_t Session::fb_memory_size() const { return files_->state().profile.fb.smem_len; }

// The braces select the iterator-range constructor. No lock is taken, so drawing that goes on
// meanwhile can leave a mix of old and new pixels.
std::vector<uint8_t> Session::fb_copy() const { return {fb_memory(), fb_memory() + fb_memory_size()}; }

std::vector<uint8_t> Session::screen_rgb(uint32_t* width, uint32_t* height) const {
  uint32_t w = 0, h = 0;
  SharedState& st = files_->state();
  // The mode and palette must hold still while the picture is rendered from them. Either size
  // pointer may be null.
  lock(st.fb.lock);
  std::vector<uint8_t> rgb = render_rgb(st, files_->fb_mapping(), files_->fb_mapping_size(), w, h);
  unlock(st.fb.lock);
  if (width) *width = w;
  if (height) *height = h;
  return rgb;
}

void Session::set_buttons(uint32_t word) {
  GpioState& g = files_->state().gpio;
  g.word.store(word, std::memory_order_relaxed);
  // Stored last, with release order: a reader that loads Direct with acquire order also sees the
  // word stored above.
  g.source.store(static_cast<uint32_t>(ButtonSource::Direct), std::memory_order_release);
}

void Session::set_button_script(const std::vector<std::pair<uint32_t, uint32_t>>& steps) {
  std::vector<ButtonStep> s;
  for (const auto& [ms, word] : steps) s.push_back(ButtonStep{ms, word});
  // Steps may come in any order. The stable sort keeps equal times as given: (50,1), (0,2), (50,3)
  // becomes (0,2), (50,1), (50,3).
  std::stable_sort(s.begin(), s.end(), [](const ButtonStep& a, const ButtonStep& b) { return a.at_ms < b.at_ms; });
  files_->set_button_script(s);
}

void Session::set_gpio_fault(GpioReadFault fault, uint32_t short_bytes) {
  GpioState& g = files_->state().gpio;
  // Capped at 3, one byte less than the 32-bit word, and stored before the fault so that the fault
  // is not seen with an old length.
  g.short_bytes.store(std::min<uint32_t>(short_bytes, 3));
  g.fault.store(static_cast<uint32_t>(fault));
}

void Session::set_oss_faults(const std::vector<OssWriteFault>& faults) {
  // Checked before the lock is taken and the table touched, so a list that is too long leaves the
  // earlier faults in force.
  if (faults.size() > kMaxFaults)
    throw std::runtime_error("at most " + std::to_string(kMaxFaults) + " sound write faults");
  OssState& o = files_->state().oss;
  lock(o.lock);
  o.fault_count = 0;
  for (const OssWriteFault& f : faults) {
    const OssFault kind = f.kind == OssWriteFault::Short    ? OssFault::Short
                          : f.kind == OssWriteFault::Eintr  ? OssFault::Eintr
                          : f.kind == OssWriteFault::Eagain ? OssFault::Eagain
                                                            : OssFault::Eio;
    o.faults[o.fault_count++] = WriteFault{f.write_no, kind, f.bytes, f.lasting ? 1u : 0u};
  }
  // The write count restarts together with the new table.
  o.write_ordinal = 0;
  unlock(o.lock);
}

void Session::set_oss_never_writable(bool never) { files_->state().oss.never_writable.store(never ? 1 : 0); }

void Session::set_oss_answers(const OssAnswers& answers) {
  OssState& o = files_->state().oss;
  lock(o.lock);
  // Opens are counted afresh from this call; a from_open of 0 is raised to 1.
  o.open_ordinal = 0;
  o.answers_from = std::max<uint32_t>(answers.from_open, 1);
  o.answer_format = answers.format;
  o.answer_channels = answers.channels;
  unlock(o.lock);
}

// A negative argument means no override. The flags are needed because 0 is itself a valid value:
// type 0 with visual -1 sets only the type flag, and both stored values are 0.
void Session::set_fb_fix_override(int64_t type, int64_t visual) {
  FbState& fb = files_->state().fb;
  lock(fb.lock);
  fb.fix_override = (type >= 0 ? kOverrideFixType : 0u) | (visual >= 0 ? kOverrideFixVisual : 0u);
  fb.fix_type = type >= 0 ? static_cast<uint32_t>(type) : 0;
  fb.fix_visual = visual >= 0 ? static_cast<uint32_t>(visual) : 0;
  unlock(fb.lock);
}

void Session::set_call_faults(const std::vector<CallFault>& faults) {
  if (faults.size() > kMaxCallFaults)
    throw std::runtime_error("at most " + std::to_string(kMaxCallFaults) + " failing calls");
  CallFaults& f = files_->state().call_faults;
  // Entries are checked and collected here first, so an exception leaves the installed table
  // unchanged and the lock is held only for the copy.
  std::vector<CallFaultEntry> entries;
  for (const CallFault& c : faults) {
    // kDevCount is one past the last device index and serves as "not found".
    uint32_t dev = kDevCount;
    for (uint32_t k = 0; k < kDevCount; ++k)
      if (c.device == kDevNames[k]) dev = k;
    if (dev == kDevCount)
      throw std::invalid_argument("no simulated device named '" + c.device +
                                  "' (use fb, gpio, dsp, console, tty or fbmodes)");
    if (c.error <= 0) throw std::invalid_argument("a failing call needs a positive errno");
    entries.push_back(CallFaultEntry{dev, static_cast<FaultCall>(c.call), static_cast<uint32_t>(c.request),
                                     std::max<uint32_t>(c.from, 1), c.times, c.error, 0});
  }
  lock(f.lock);
  f.count = static_cast<uint32_t>(entries.size());
  std::copy(entries.begin(), entries.end(), f.entries);
  unlock(f.lock);
}

OssStatus Session::oss() const {
  OssState& o = files_->state().oss;
  lock(o.lock);
  // Filled by position, so this order must follow the fields of OssStatus. The lock keeps the
  // values of one moment together.
  OssStatus s{o.open_count, o.format, o.channels, o.rate, o.frag_size, o.frag_count, o.frag_set != 0,
              o.played, o.queued, o.cap_format, o.cap_channels, o.cap_rate, o.queued_peak};
  unlock(o.lock);
  return s;
}

std::vector<uint8_t> Session::audio_bytes() const { return files_->captured_audio(); }

// An unknown name throws instead of giving zeros, so a misspelt device cannot pass for one that
// was not used.
Counters Session::counters(std::string_view device) const {
  for (uint32_t k = 0; k < kDevCount; ++k)
    if (device == kDevNames[k]) return snapshot(files_->state().counters[k]);
  throw std::invalid_argument("no simulated device named '" + std::string(device) +
                              "' (use fb, gpio, dsp, console, tty or fbmodes)");
}

void Session::reset_counters() { files_->reset_counters(); }

std::vector<OpenRecord> Session::open_log() const {
  const SharedState& st = files_->state();
  std::vector<OpenRecord> out;
  const uint32_t total = st.open_log_count.load();
  // The log is a ring and total keeps counting past its size. With five opens more than it holds,
  // i starts at 5 and the modulo wraps the last five to slots 0 to 4, giving oldest first.
  for (uint32_t i = total > kOpenLogSize ? total - kOpenLogSize : 0; i < total; ++i) {
    const OpenLogEntry& r = st.open_log[i % kOpenLogSize];
    // strnlen bounds the read when a path fills its array without a terminator.
    out.push_back({std::string(r.path, strnlen(r.path, sizeof r.path)), r.flags, r.result,
                   r.dev < kDevCount ? kDevNames[r.dev] : "?"});
  }
  return out;
}

void Session::write_outputs(const std::string& out_dir) const {
  // Qualified because the member of the same name would hide the free function. An empty out_dir
  // means the session's own directory.
  consolesim::write_outputs(*files_, out_dir.empty() ? files_->dir() : out_dir, std::nullopt, std::nullopt);
}

// ---------------------------------------------------------------- terminal --

void Pty::type(std::string_view bytes) const {
  size_t off = 0;
  while (off < bytes.size()) {
    // The terminal may take only part of the bytes, so off advances by what was written and the
    // rest is tried again.
    const ssize_t n = ::write(master, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type on the pseudo-terminal: " + std::string(strerror(errno)));
    off += static_cast<size_t>(n);
  }
}

std::string Pty::drain() const {
  std::string out;
  const int fl = fcntl(master, F_GETFL);
  // Without O_NONBLOCK the last read would wait for more output instead of ending the loop. The
  // old flags are put back afterwards.
  fcntl(master, F_SETFL, fl | O_NONBLOCK);
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  fcntl(master, F_SETFL, fl);
  return out;
}

// Gives the calling process a new session with a fresh pseudo-terminal as its controlling
// terminal. setsid comes first because TIOCSCTTY needs a session leader without a terminal; it
// fails in a process group leader, hence the forked child.
Pty attach_pty() {
  if (setsid() < 0)
    throw std::runtime_error("setsid failed (" + std::string(strerror(errno)) +
                             "): call attach_pty() in a forked child, see run_in_child()");
  const PtyPair pair = open_pty();
  Pty pty{pair.master, pair.slave_name};
  if (ioctl(pair.slave, TIOCSCTTY, 0) < 0) {
    // Saved before close, which may change errno.
    const std::string why = strerror(errno);
    ::close(pair.slave);
    throw std::runtime_error("cannot make " + pty.slave_name + " the controlling terminal: " + why);
  }
  ::close(pair.slave);
  // Only the master is still open here; the program side is reached by name or through /dev/tty.
  return pty;
}

// A new session starts without a controlling terminal. As in attach_pty, a process group leader
// cannot make this call.
void detach_controlling_terminal() {
  if (setsid() < 0)
    throw std::runtime_error("setsid failed (" + std::string(strerror(errno)) +
                             "): call detach_controlling_terminal() in a forked child");
}

// The body runs in a forked copy, so its changes to ordinary memory do not reach the caller.
// run_child ends that copy with _exit, so destructors of the caller's objects, such as a Session,
// do not run there; an escaping std::exception becomes exit status 125. A timeout of zero or less
// means no limit.
int run_in_child(const std::function<int()>& body, std::chrono::milliseconds timeout) {
  ChildOptions o;
  o.body = body;
  o.timeout = timeout;
  const ChildResult r = run_child(o);
  if (r.timed_out) std::cerr << "consolesim: the child ran past " << timeout.count() << " ms and was killed\n";
  return r.status();
}

}  // namespace consolesim
