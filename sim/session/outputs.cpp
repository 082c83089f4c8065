// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "outputs.hpp"

#include "consolesim/oss_formats.hpp"
#include "pixels.hpp"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace consolesim {

using nlohmann::json;

namespace {

struct Named {
  uint32_t request;
  const char* name;
};

// The size must match the list: an extra entry does not compile, while a missing one leaves a zero
// request with a null name, which request_name would return for request 0.
constexpr std::array<Named, 24> kRequests{{
    {FBIOGET_VSCREENINFO, "FBIOGET_VSCREENINFO"},
    {FBIOPUT_VSCREENINFO, "FBIOPUT_VSCREENINFO"},
    {FBIOGET_FSCREENINFO, "FBIOGET_FSCREENINFO"},
    {FBIOPAN_DISPLAY, "FBIOPAN_DISPLAY"},
    {FBIOGETCMAP, "FBIOGETCMAP"},
    {FBIOPUTCMAP, "FBIOPUTCMAP"},
    {FBIOBLANK, "FBIOBLANK"},
    {SNDCTL_DSP_RESET, "SNDCTL_DSP_RESET"},
    {SNDCTL_DSP_SYNC, "SNDCTL_DSP_SYNC"},
    {SNDCTL_DSP_SPEED, "SNDCTL_DSP_SPEED"},
    {SNDCTL_DSP_STEREO, "SNDCTL_DSP_STEREO"},
    {SNDCTL_DSP_GETBLKSIZE, "SNDCTL_DSP_GETBLKSIZE"},
    {SNDCTL_DSP_SETFMT, "SNDCTL_DSP_SETFMT"},
    {SNDCTL_DSP_CHANNELS, "SNDCTL_DSP_CHANNELS"},
    {SNDCTL_DSP_POST, "SNDCTL_DSP_POST"},
    {SNDCTL_DSP_SETFRAGMENT, "SNDCTL_DSP_SETFRAGMENT"},
    {SNDCTL_DSP_GETFMTS, "SNDCTL_DSP_GETFMTS"},
    {SNDCTL_DSP_GETOSPACE, "SNDCTL_DSP_GETOSPACE"},
    {SNDCTL_DSP_NONBLOCK, "SNDCTL_DSP_NONBLOCK"},
    {SNDCTL_DSP_GETCAPS, "SNDCTL_DSP_GETCAPS"},
    {SNDCTL_DSP_GETODELAY, "SNDCTL_DSP_GETODELAY"},
    {TCGETS, "TCGETS"},
    {TCSETS, "TCSETS"},
    {FIONREAD, "FIONREAD"},
}};

std::string format_name(uint32_t f) {
  // A format missing from the OSS table is still reported, as its hex value.
  if (const OssFormat* format = oss_format(f)) return std::string(format->name);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", f);
  return hex;
}

std::string flag_names(int flags) {
  std::string s;
  // The access mode is a two-bit value, not a set of flags, and O_RDONLY is 0, so it has to be
  // masked out and compared. Flags other than the three tested below are left out of the text.
  switch (flags & O_ACCMODE) {
    case O_RDONLY: s = "O_RDONLY"; break;
    case O_WRONLY: s = "O_WRONLY"; break;
    default: s = "O_RDWR"; break;
  }
  if (flags & O_NONBLOCK) s += "|O_NONBLOCK";
  if (flags & O_CLOEXEC) s += "|O_CLOEXEC";
  if (flags & O_NOCTTY) s += "|O_NOCTTY";
  return s;
}

// A request no device knows, by its number and its parts as the kernel's
// _IOC macros build it: "0x40044620 _IOW('F', 0x20, 4)".
std::string unknown_request_name(uint32_t request) {
  const uint32_t dir = _IOC_DIR(request);
  const char* macro = dir == _IOC_NONE ? "_IO" : dir == _IOC_READ ? "_IOR" : dir == _IOC_WRITE ? "_IOW" : "_IOWR";
  const uint32_t type = _IOC_TYPE(request);
  char text[80];
  // The type is shown as a character only when it reads cleanly between single quotes: 0x46
  // becomes 'F', while a control byte, a quote or a backslash stays in hex.
  if (type >= 0x20 && type < 0x7f && type != '\'' && type != '\\')
    std::snprintf(text, sizeof text, "0x%08x %s('%c', 0x%02x, %u)", request, macro, static_cast<char>(type),
                  _IOC_NR(request), _IOC_SIZE(request));
  else
    std::snprintf(text, sizeof text, "0x%08x %s(0x%02x, 0x%02x, %u)", request, macro, type, _IOC_NR(request),
                  _IOC_SIZE(request));
  return text;
}

json counters_json(const DevCounters& c) {
  json j = json::object();
// The list macro expands this once per counter. The field's own name becomes the JSON key, so
// renaming a counter also renames it in session.json, and `shown` decides whether it appears for
// this device.
#define CONSOLESIM_COUNTER_SHOWN(name, shown) \
  if (shown) j[#name] = c.name.load();
  CONSOLESIM_COUNTERS(CONSOLESIM_COUNTER_SHOWN)
#undef CONSOLESIM_COUNTER_SHOWN
  json requests = json::object();
  // A slot with request 0 or count 0 is skipped. The name is the key, so if two slots held the
  // same request, the later count would replace the earlier one.
  for (const IoctlSlot& s : c.ioctl_by_request)
    if (s.request.load() && s.count.load()) requests[request_name(s.request.load())] = s.count.load();
  j["ioctls"] = requests;
  // `count` comes from its own counter while `first` is limited to the size of the number array,
  // so the count can exceed the length of the list.
  if (c.unknown_requests.load()) {
    json unknown = json::array();
    for (const std::atomic<uint32_t>& n : c.unknown_request_numbers)
      if (n.load()) unknown.push_back(unknown_request_name(n.load()));
    j["unknown_requests"] = {{"count", c.unknown_requests.load()}, {"first", unknown}};
  }
  return j;
}

}  // namespace

std::string request_name(uint32_t request) {
  // A linear search through the table; a number not in it comes back as eight hex digits, without
  // the _IOC parts that unknown_request_name adds.
  for (const Named& n : kRequests)
    if (n.request == request) return n.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", request);
  return buf;
}

std::vector<uint8_t> render_rgb(const SharedState& st, const uint8_t* mapping, size_t mapping_size, uint32_t& width,
                                uint32_t& height) {
  const fb_var_screeninfo& v = st.fb.var;
  // Both sizes are set before the fit check, so the caller learns the mode's size even when the
  // returned picture is empty.
  width = v.xres;
  height = v.yres;
  const ShownLayout l = shown_layout(st.profile.fb, v, st.fb.line_length, mapping_size);
  // This is the bounds check for the loops below, which read the mapping through l.base and l.line
  // without testing again.
  if (!l.fits) return {};
  // Widening to size_t first keeps the product from being computed in 32 bits; the pixel index
  // below does the same.
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  const bool pseudo = pseudo_visual(st.fb.visual);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = mapping + l.base + y * l.line;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = pixel_rgb(pixel_at(row, x, v.bits_per_pixel), v, pseudo, st.fb.red, st.fb.green, st.fb.blue);
      uint8_t* out = &rgb[(size_t{y} * width + x) * 3];
      // pixel_rgb packs red, green and blue from the high byte down: 0x123456 is stored as 0x12,
      // 0x34, 0x56, the byte order write_png expects.
      out[0] = static_cast<uint8_t>(c >> 16);
      out[1] = static_cast<uint8_t>(c >> 8);
      out[2] = static_cast<uint8_t>(c);
    }
  }
  return rgb;
}

json session_report(const SharedState& st, const std::optional<TerminalReport>& terminal,
                    const std::optional<int>& exit_status) {
  json devices = json::object();
  // Each device starts with its common counters, and the blocks below add to the same objects. The
  // literal keys "fb", "dsp", "gpio" and "tty" must match kDevNames, or operator[] would create a
  // separate entry.
  for (uint32_t k = 0; k < kDevCount; ++k) devices[kDevNames[k]] = counters_json(st.counters[k]);

  const DevCounters& fc = st.counters[static_cast<uint32_t>(Dev::Fb)];
  json& fb = devices["fb"];
  fb["mode_puts"] = {{"test", fc.fb_put_test.load()}, {"now", fc.fb_put_now.load()},
                     {"refused", fc.fb_put_refused.load()}};
  // fb_pans includes the refused calls, so they are subtracted: 10 pans with 3 refused give 7
  // done.
  fb["pans"] = {{"done", fc.fb_pans.load() - fc.fb_pans_refused.load()}, {"refused", fc.fb_pans_refused.load()}};
  fb["modes_applied"] = st.fb.mode_sets;
  fb["shown"] = {{"xres", st.fb.var.xres},
                 {"yres", st.fb.var.yres},
                 {"bits_per_pixel", st.fb.var.bits_per_pixel},
                 {"xoffset", st.fb.var.xoffset},
                 {"yoffset", st.fb.var.yoffset}};

  const OssState& o = st.oss;
  json& dsp = devices["dsp"];
  dsp["bytes_played"] = o.played;
  dsp["faults_injected"] = st.counters[static_cast<uint32_t>(Dev::Dsp)].write_faults.load();
  // `stream` describes the captured sound, so it appears only once bytes were played; `negotiated`
  // below is written in either case, from the device's current settings.
  if (o.played > 0) {
    dsp["stream"] = {{"format", format_name(o.cap_format)},
                     {"channels", o.cap_channels},
                     {"rate", o.cap_rate},
                     {"format_changes", o.cap_changes}};
  }
  dsp["negotiated"] = {{"format", format_name(o.format)},
                       {"channels", o.channels},
                       {"rate", o.rate},
                       {"fragment_size", o.frag_size},
                       {"fragments", o.frag_count},
                       {"fragment_request_granted", o.frag_set != 0}};
  devices["gpio"]["read_faults"] = st.counters[static_cast<uint32_t>(Dev::Gpio)].read_faults.load();
  const DevCounters& tc = st.counters[static_cast<uint32_t>(Dev::Tty)];
  devices["tty"]["tcgetattr"] = tc.tcgetattr.load();
  devices["tty"]["tcsetattr"] = tc.tcsetattr.load();
  devices["tty"]["tcflush"] = tc.tcflush.load();

  json opens = json::array();
  const uint32_t total = st.open_log_count.load();
  // The log is a ring while its count keeps growing. With kOpenLogSize + 3 opens, `first` is 3:
  // the three oldest entries have been overwritten, and the loop lists the rest from oldest to
  // newest, finding each slot by the remainder.
  const uint32_t first = total > kOpenLogSize ? total - kOpenLogSize : 0;
  for (uint32_t i = first; i < total; ++i) {
    const OpenLogEntry& r = st.open_log[i % kOpenLogSize];
    // strnlen stops at the end of the array, so a path that fills it without a terminating zero is
    // not read past.
    json e = {{"path", std::string(r.path, strnlen(r.path, sizeof r.path))},
              {"device", r.dev < kDevCount ? kDevNames[r.dev] : "?"},
              {"flags", flag_names(r.flags)}};
    // A negative result is a negated errno: -2 is reported as the text for ENOENT, and no "fd" key
    // is written.
    if (r.result >= 0) e["fd"] = r.result;
    else e["error"] = std::strerror(-r.result);
    opens.push_back(e);
  }

  json report = {{"profile", std::string(st.profile.name, strnlen(st.profile.name, sizeof st.profile.name))},
                 {"devices", devices},
                 {"opens", opens}};
  // The key is present in either case; null means that no exit status was given. "terminal" below
  // follows the same rule.
  report["exit_status"] = exit_status ? json(*exit_status) : json(nullptr);
  if (terminal) {
    report["terminal"] = {{"restored", terminal->restored},
                          {"changed", terminal->changed},
                          {"echoed", terminal->echoed_bytes > 0},
                          {"echoed_bytes", terminal->echoed_bytes},
                          {"echoed_sample", terminal->echoed_sample},
                          {"unread_input_bytes", terminal->unread_bytes}};
  } else {
    report["terminal"] = nullptr;
  }
  return report;
}

// Writes the framebuffer files, then the sound, then session.json, creating the folder first. A
// failure in write_png or write_wav throws, which ends the sequence before session.json. The
// returned summary holds the line about the screen and whether screen.png was written.
OutputSummary write_outputs(const SessionFiles& files, const std::string& out_dir,
                            const std::optional<TerminalReport>& terminal, const std::optional<int>& exit_status) {
  namespace fs = std::filesystem;
  const SharedState& st = files.state();
  OutputSummary summary;
  fs::create_directories(out_dir);

  const bool fb_opened = st.counters[static_cast<uint32_t>(Dev::Fb)].opens.load() > 0;
  if (fb_opened) {
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = render_rgb(st, files.fb_mapping(), files.fb_mapping_size(), w, h);
    const fb_var_screeninfo& v = st.fb.var;
    const uint64_t line = st.fb.line_length;
    // Only the page and yoffset move the start. xoffset is not applied, so each raw line begins at
    // its first byte in memory, and framebuffer.json records the xoffset for the reader.
    const uint64_t start = fb_page_offset(st.profile.fb) + uint64_t{v.yoffset} * line;
    // The length is cut to what the mapping holds past `start`. With 1000 bytes mapped, 100 per
    // line and 8 lines, a start of 600 gives 400 rather than 800. The inner min makes a start
    // beyond the end give 0 instead of wrapping around.
    const uint64_t len = std::min<uint64_t>(line * v.yres, files.fb_mapping_size() - std::min<uint64_t>(start, files.fb_mapping_size()));
    std::ofstream raw(out_dir + "/framebuffer.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(files.fb_mapping() + start), static_cast<std::streamsize>(len));

    json palette = json::array();
    const bool pseudo = st.fb.visual == FB_VISUAL_PSEUDOCOLOR;
    // For other visuals the loop does not run, and "palette" stays an empty array. The colours are
    // written as stored, without scaling.
    for (uint32_t i = 0; pseudo && i < st.fb.cmap_len; ++i)
      palette.push_back({st.fb.red[i], st.fb.green[i], st.fb.blue[i]});
    const json mode = {
        {"xres", v.xres},
        {"yres", v.yres},
        {"xres_virtual", v.xres_virtual},
        {"yres_virtual", v.yres_virtual},
        {"xoffset", v.xoffset},
        {"yoffset", v.yoffset},
        {"bits_per_pixel", v.bits_per_pixel},
        {"line_length", st.fb.line_length},
        {"visual", pseudo ? "pseudocolor" : "truecolor"},
        {"red", {{"offset", v.red.offset}, {"length", v.red.length}}},
        {"green", {{"offset", v.green.offset}, {"length", v.green.length}}},
        {"blue", {{"offset", v.blue.offset}, {"length", v.blue.length}}},
        {"raw_bytes", len},
        {"raw_note", "framebuffer.raw holds the shown lines from the pan offset on, line_length bytes each"},
        {"palette", palette},
    };
    std::ofstream(out_dir + "/framebuffer.json") << mode.dump(2) << "\n";
    // An empty picture is how render_rgb reports a mode that does not fit. The raw bytes and the
    // mode are already on disk by then.
    if (rgb.empty()) {
      summary.line = "consolesim: the shown mode does not fit the framebuffer memory; no screen.png (raw bytes in " +
                     out_dir + "/framebuffer.raw)";
    } else {
#if CONSOLESIM_MEDIA
      write_png(out_dir + "/screen.png", rgb, w, h);
      summary.screen = true;
      summary.line = "consolesim: the screen as shown is in " + out_dir + "/screen.png (" + std::to_string(w) + "x" +
                     std::to_string(h) + ", " + std::to_string(v.bits_per_pixel) + " bpp)";
#else
      summary.line = "consolesim: this build writes no screen.png; the shown lines are in " + out_dir +
                     "/framebuffer.raw, their mode in framebuffer.json";
#endif
    }
  } else {
    summary.line = "consolesim: no framebuffer was opened; no screen.png";
  }

#if CONSOLESIM_MEDIA
  // Without played bytes there is no audio.wav. The capture's format, channels and rate come from
  // st.oss, which write_wav uses to convert the samples.
  if (st.oss.played > 0) write_wav(out_dir + "/audio.wav", files.captured_audio(), st.oss);
#endif

  // Written whether or not a framebuffer was opened or sound was played.
  std::ofstream(out_dir + "/session.json") << session_report(st, terminal, exit_status).dump(2) << "\n";
  return summary;
}

}  // namespace consolesim
