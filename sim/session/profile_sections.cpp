// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The readers of a profile's device sections, one per section: each checks
// its fields against what the device model can take and names a bad one.
#include "profile_sections.hpp"

#include "SDL_console_buttons.h"
#include "consolesim/oss_formats.hpp"
#include "fb_layout.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace consolesim {

using nlohmann::json;

// Turns the device sections of a JSON profile into the plain structs the simulator runs on. Every
// reader gets the whole profile, picks out its own section with r.object, then pulls values
// through the Reader's typed and ranged calls, so a bad value is reported under its full dotted
// path. Checks between fields come after the fields they compare. Code that follows an r.fail call
// counts on that call not returning. Strings end up in fixed-size arrays through copy_str, and
// choices become enums by their position in the list of names.
void copy_str(char* dst, size_t cap, const std::string& s) {
  // Clearing all cap bytes first supplies the terminator and leaves no old bytes in the unused
  // tail. With cap 8, a 10-character string keeps its first 7 characters. cap must be at least 1,
  // because cap - 1 would wrap at 0.
  std::memset(dst, 0, cap);
  std::memcpy(dst, s.data(), std::min(s.size(), cap - 1));
}

namespace {

// Builds the list for error messages from kOssFormats itself, so the message follows the table
// when a format is added.
std::string format_list() {
  std::string out;
  for (const OssFormat& f : kOssFormats) out += (out.empty() ? "" : ", ") + std::string(f.name);
  return out;
}

// A format name of the profile as its AFMT_ bit.
uint32_t format_bit(const Reader& r, const json& f, const std::string& field) {
  // A value that is not a string skips the lookup and counts as unknown, so a wrong type and a
  // wrong name get the same message, with the value shown as JSON.
  const OssFormat* format = f.is_string() ? oss_format(f.get<std::string>()) : nullptr;
  if (!format) r.fail(field, "expected one of " + format_list() + ", got " + f.dump());
  return format->bit;
}

// Each device section of a profile has its own reader; `convert` walks them.

void read_fb_mode(const Reader& r, const json& o, FbProfile& f) {
  const std::string mp = "framebuffer.mode";
  const json& m = r.object(o, "framebuffer", "mode",
                           {"xres", "yres", "xres_virtual", "yres_virtual", "bits_per_pixel", "pixclock",
                            "left_margin", "right_margin", "upper_margin", "lower_margin", "hsync_len",
                            "vsync_len", "sync", "vmode"});
  // A reference into the profile, so the fields are filled in place and the checks at the end see
  // the stored values.
  fb_var_screeninfo& v = f.mode;
  v.xres = r.u32(m, mp, "xres", 1, 16384);
  v.yres = r.u32(m, mp, "yres", 1, 16384);
  v.xres_virtual = r.u32(m, mp, "xres_virtual", 1, 16384);
  // The bound is four times that of yres, so even the tallest screen can have four pages stacked
  // in virtual memory.
  v.yres_virtual = r.u32(m, mp, "yres_virtual", 1, 65536);
  v.bits_per_pixel = r.u32(m, mp, "bits_per_pixel", 1, 32);
  // From here on the timing fields get no range of their own and are not compared with each other.
  v.pixclock = r.u32(m, mp, "pixclock");
  v.left_margin = r.u32(m, mp, "left_margin");
  v.right_margin = r.u32(m, mp, "right_margin");
  v.upper_margin = r.u32(m, mp, "upper_margin");
  v.lower_margin = r.u32(m, mp, "lower_margin");
  v.hsync_len = r.u32(m, mp, "hsync_len");
  v.vsync_len = r.u32(m, mp, "vsync_len");
  v.sync = r.u32(m, mp, "sync");
  v.vmode = r.u32(m, mp, "vmode");
  // Equal sizes pass: a mode without any extra virtual area is valid.
  if (v.xres_virtual < v.xres) r.fail("framebuffer.mode.xres_virtual", "smaller than xres");
  if (v.yres_virtual < v.yres) r.fail("framebuffer.mode.yres_virtual", "smaller than yres");
  const uint32_t bpp = v.bits_per_pixel;
  // Depths 1 to 8 pass on the first test alone; above 8 only the listed ones do. A depth of 10 is
  // inside the 1 to 32 range read above but is refused here.
  if (bpp > 8 && bpp != 12 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
    r.fail("framebuffer.mode.bits_per_pixel", "no colour layout for " + std::to_string(bpp) +
                                                  " bits (use 1 to 8, 12, 15, 16, 24 or 32)");
}

// "sizes" is "any" or a list of [w, h] with its "size_rule".
void read_fb_sizes(const Reader& r, const json& o, FbProfile& f) {
  const std::string path = "framebuffer";
  // Taken with at() instead of r.array because the value may be a string or a list.
  const json& sizes = o.at("sizes");
  if (sizes.is_string()) {
    if (sizes.get<std::string>() != "any") r.fail("framebuffer.sizes", "expected \"any\" or a list of [w, h]");
    // With "any", size_rule is not read from the profile, and sizes and size_count stay as the
    // caller initialised them.
    f.size_rule = SizeRule::Any;
  } else {
    // The loop writes f.sizes[i] without a bounds test of its own, so it depends on the kMaxSizes
    // limit given here.
    r.array(o, path, "sizes", kMaxSizes);
    for (size_t i = 0; i < sizes.size(); ++i) {
      const json& s = sizes[i];
      const std::string field = "framebuffer.sizes[" + std::to_string(i) + "]";
      // The order matters: the array test and the length test come before s[0] and s[1] are
      // touched, and the type tests before the values are converted. [640, 480] passes; [640],
      // [640, -1] and [0, 480] do not.
      if (!s.is_array() || s.size() != 2 || !s[0].is_number_unsigned() || !s[1].is_number_unsigned() ||
          s[0].get<uint32_t>() == 0 || s[1].get<uint32_t>() == 0)
        r.fail(field, "expected [width, height] with positive numbers");
      f.sizes[i] = Size2{s[0].get<uint32_t>(), s[1].get<uint32_t>()};
    }
    f.size_count = static_cast<uint32_t>(sizes.size());
    // r.choice gives the position of the name in the list, so 0 is "exact" and the other possible
    // answer is "round_up".
    f.size_rule = r.choice(o, path, "size_rule", std::array<const char*, 2>{"exact", "round_up"}) == 0
                      ? SizeRule::Exact
                      : SizeRule::RoundUp;
  }
  // Zero is accepted here, unlike in the entries of "sizes".
  const json& mx = o.at("max_size");
  if (!mx.is_array() || mx.size() != 2 || !mx[0].is_number_unsigned() || !mx[1].is_number_unsigned())
    r.fail("framebuffer.max_size", "expected [width, height]");
  f.max_xres = mx[0].get<uint32_t>();
  f.max_yres = mx[1].get<uint32_t>();
}

}  // namespace

FbProfile read_framebuffer(const Reader& r, const json& j) {
  const std::string path = "framebuffer";
  const json& o = r.object(j, "", "framebuffer",
                           {"present", "paths", "id", "mode", "smem_start", "smem_len", "depths", "sizes",
                            "size_rule", "max_size", "virtual", "fixed_mode", "refuse_modes", "refuse_pan",
                            "refuse_cmap", "refuse_blank", "truecolour_cmap", "line_align",
                            "line_length"});
  // Must start out cleared: depth_mask is built up with |=, and read_fb_sizes leaves the size list
  // alone for "any".
  FbProfile f{};
  f.present = r.boolean(o, path, "present");
  const json& paths = r.array(o, path, "paths", kMaxPaths);
  // A framebuffer section needs a path even when "present" is false; the sound section has no such
  // rule.
  if (paths.empty()) r.fail("framebuffer.paths", "at least one path");
  for (size_t i = 0; i < paths.size(); ++i)
    copy_str(f.paths[i], kPathLen, r.device_path(paths[i], "framebuffer.paths[" + std::to_string(i) + "]"));
  f.path_count = static_cast<uint32_t>(paths.size());
  copy_str(f.id, sizeof f.id, r.string(o, path, "id", sizeof f.id));
  // The mode comes first because the memory check below needs its virtual size and depth.
  read_fb_mode(r, o, f);

  f.smem_start = r.number(o, path, "smem_start", 0, 0xffffffffu);
  // From 1 byte up to 256 MiB.
  f.smem_len = r.u32(o, path, "smem_len", 1, 256u << 20);
  f.line_align = r.u32(o, path, "line_align", 1, 4096);
  f.line_length = r.u32(o, path, "line_length", 0, 1u << 20);
  // fb_line_length is handed the profile itself, so line_align and line_length have to be read
  // before this call.
  const uint64_t line = fb_line_length(f, f.mode.xres_virtual, f.mode.bits_per_pixel);
  // The product is taken in 64 bits. A line of 65536 bytes times 65536 rows is 4294967296, which
  // would wrap to 0 in 32 bits and pass as fitting.
  if (line * f.mode.yres_virtual > f.smem_len)
    r.fail("framebuffer.smem_len", "the mode needs " + std::to_string(line * f.mode.yres_virtual) +
                                       " bytes, more than smem_len");

  const json& depths = r.array(o, path, "depths", 32);
  for (size_t i = 0; i < depths.size(); ++i) {
    const json& d = depths[i];
    // The type is tested before the value is converted. Any depth from 1 to 32 is taken, including
    // ones the mode itself could not use, and a repeated depth just sets the same bit again.
    if (!d.is_number_unsigned() || d.get<uint32_t>() < 1 || d.get<uint32_t>() > 32)
      r.fail("framebuffer.depths[" + std::to_string(i) + "]", "expected a depth from 1 to 32");
    f.depth_mask |= depth_bit(d.get<uint32_t>());
  }
  read_fb_sizes(r, o, f);
  // The cast relies on VirtualRule listing its values in the same order as these names; changing
  // one without the other silently changes what a profile means. The other casts of r.choice in
  // these readers carry the same rule.
  f.virtual_rule = static_cast<VirtualRule>(
      r.choice(o, path, "virtual", std::array<const char*, 3>{"bounded", "clamp", "single"}));
  f.fixed_mode = r.boolean(o, path, "fixed_mode");
  f.refuse_modes = r.boolean(o, path, "refuse_modes");
  f.refuse_pan = r.boolean(o, path, "refuse_pan");
  f.refuse_cmap = r.boolean(o, path, "refuse_cmap");
  f.refuse_blank = r.boolean(o, path, "refuse_blank");
  f.truecolour_cmap = static_cast<CmapRule>(
      r.choice(o, path, "truecolour_cmap", std::array<const char*, 2>{"stored", "write_only"}));
  return f;
}

GpioProfile read_gpio(const Reader& r, const json& j) {
  const std::string path = "gpio";
  const json& o = r.object(j, "", "gpio", {"present", "path", "read_fault", "short_bytes", "state", "state_file"});
  GpioProfile g{};
  g.present = r.boolean(o, path, "present");
  copy_str(g.path, kPathLen, r.device_path(o.at("path"), "gpio.path"));
  g.fault = static_cast<GpioFault>(
      r.choice(o, path, "read_fault", std::array<const char*, 4>{"none", "eagain", "eio", "short"}));
  // At most 3, so a short read stays below the four bytes of a 32-bit state word.
  g.short_bytes = r.u32(o, path, "short_bytes", 0, 3);
  g.initial_word = r.u32(o, path, "state");
  // Not only a path: a non-empty name makes init_state start the session with the file as the
  // source of the buttons.
  copy_str(g.state_file, sizeof g.state_file, r.string(o, path, "state_file", sizeof g.state_file));
  return g;
}

namespace {

void read_oss_channels(const Reader& r, const json& o, OssProfile& s) {
  const std::string cp = "oss.channels";
  const json& ch = r.object(o, "oss", "channels", {"rule", "min", "max", "force"});
  s.channel_rule =
      static_cast<ChannelRule>(r.choice(ch, cp, "rule", std::array<const char*, 3>{"grant", "force", "refuse"}));
  // All three counts are read whichever rule is chosen. Only min and max are compared; "force"
  // just has to lie between 1 and 8.
  s.min_channels = r.u32(ch, cp, "min", 1, 8);
  s.max_channels = r.u32(ch, cp, "max", 1, 8);
  s.forced_channels = r.u32(ch, cp, "force", 1, 8);
  if (s.max_channels < s.min_channels) r.fail("oss.channels.max", "smaller than min");
}

void read_oss_rates(const Reader& r, const json& o, OssProfile& s) {
  const std::string rp = "oss.rates";
  const json& ra = r.object(o, "oss", "rates", {"rule", "min", "max", "above_max", "list"});
  // The names stand in the order of RateRule, whose Nearest value is tested again at the end of
  // this function.
  s.rate_rule = static_cast<RateRule>(r.choice(ra, rp, "rule", std::array<const char*, 3>{"nearest", "any", "refuse"}));
  s.min_rate = r.u32(ra, rp, "min", 1, 1000000);
  s.max_rate = r.u32(ra, rp, "max", 1, 1000000);
  if (s.max_rate < s.min_rate) r.fail("oss.rates.max", "smaller than min");
  s.rate_above_max = static_cast<AboveMax>(r.choice(ra, rp, "above_max", std::array<const char*, 2>{"clamp", "enomem"}));
  const json& list = r.array(ra, rp, "list", kMaxRates);
  // Rates are stored in the order given, neither sorted nor compared with min and max.
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_number_unsigned() || list[i].get<uint32_t>() == 0)
      r.fail("oss.rates.list[" + std::to_string(i) + "]", "expected a positive rate");
    s.rates[i] = list[i].get<uint32_t>();
  }
  s.rate_count = static_cast<uint32_t>(list.size());
  // The nearest rule has to pick from the list, so it cannot work with an empty one. The other two
  // rules accept an empty list.
  if (s.rate_rule == RateRule::Nearest && s.rate_count == 0) r.fail("oss.rates.list", "empty, but the rule is \"nearest\"");
}

// Reads one fragment layout. "format", "channels", "rate" and "request" may be left out and then
// keep their initial value, while "count" and "size" are read without asking whether they exist.
FragLayout read_frag_layout(const Reader& r, const json& v, const std::string& lp) {
  const json& l = r.object(v, lp, nullptr, {"format", "channels", "rate", "request", "count", "size"});
  FragLayout out{};
  // contains comes first because l is const, and nlohmann's operator[] on a const object requires
  // the key to exist.
  if (l.contains("format")) out.format = format_bit(r, l["format"], lp + ".format");
  if (l.contains("channels")) out.channels = r.u32(l, lp, "channels", 1, 8);
  if (l.contains("rate")) out.rate = r.u32(l, lp, "rate", 1, 1000000);
  // Leaving "request" out and writing "none" have the same result: the field stays untouched. Any
  // other value must be a number of at least 1.
  if (l.contains("request") && !(l["request"].is_string() && l["request"] == "none"))
    out.request = r.u32(l, lp, "request", 1);
  out.count = r.u32(l, lp, "count", 2, 4096);
  out.size = r.u32(l, lp, "size", 16, 1u << 20);
  return out;
}

void read_oss_fragments(const Reader& r, const json& o, OssProfile& s) {
  const std::string fp = "oss.fragments";
  const json& fr = r.object(o, "oss", "fragments",
                            {"rule", "default_count", "default_size", "max_count", "min_size_log", "max_size_log",
                             "staging_fragment", "layouts"});
  s.frag_rule = static_cast<FragRule>(r.choice(fr, fp, "rule", std::array<const char*, 3>{"accept", "refuse", "hint"}));
  s.default_frag_count = r.u32(fr, fp, "default_count", 2, 4096);
  s.default_frag_size = r.u32(fr, fp, "default_size", 16, 1u << 20);
  s.staging_fragment = r.boolean(fr, fp, "staging_fragment");
  const json& layouts = r.array(fr, fp, "layouts", kMaxLayouts);
  // The index is kept within s.layouts by the kMaxLayouts limit passed to r.array above.
  for (size_t i = 0; i < layouts.size(); ++i)
    s.layouts[i] = read_frag_layout(r, layouts[i], "oss.fragments.layouts[" + std::to_string(i) + "]");
  s.layout_count = static_cast<uint32_t>(layouts.size());
  s.max_frag_count = r.u32(fr, fp, "max_count", 2, 4096);
  // These are base-2 logarithms: 4 to 20 stands for 16 bytes to 1048576 bytes, the same span that
  // default_size allows.
  s.min_frag_log = r.u32(fr, fp, "min_size_log", 4, 20);
  s.max_frag_log = r.u32(fr, fp, "max_size_log", 4, 20);
  if (s.max_frag_log < s.min_frag_log) r.fail("oss.fragments.max_size_log", "smaller than min_size_log");
}

}  // namespace

OssProfile read_oss(const Reader& r, const json& j) {
  const std::string path = "oss";
  const json& o = r.object(j, "", "oss",
                           {"present", "paths", "sound_dir", "formats", "unsupported_format", "caps", "channels",
                            "rates", "fragments", "exclusive"});
  OssProfile s{};
  s.present = r.boolean(o, path, "present");
  // An empty list is accepted here.
  const json& paths = r.array(o, path, "paths", kMaxPaths);
  for (size_t i = 0; i < paths.size(); ++i)
    copy_str(s.paths[i], kPathLen, r.device_path(paths[i], "oss.paths[" + std::to_string(i) + "]"));
  s.path_count = static_cast<uint32_t>(paths.size());
  s.sound_dir = r.boolean(o, path, "sound_dir");
  // No more entries than there are known formats. The bits are combined with OR, so naming a
  // format twice changes nothing.
  const json& formats = r.array(o, path, "formats", kOssFormats.size());
  for (size_t i = 0; i < formats.size(); ++i)
    s.formats |= format_bit(r, formats[i], "oss.formats[" + std::to_string(i) + "]");
  s.setfmt_rule = static_cast<SetfmtRule>(
      r.choice(o, path, "unsupported_format", std::array<const char*, 3>{"keep", "refuse", "u8"}));
  s.caps = r.u32(o, path, "caps");
  // The three helpers fill separate parts of the same profile and do not depend on each other;
  // their order only decides which of several errors is reported first.
  read_oss_channels(r, o, s);
  read_oss_rates(r, o, s);
  read_oss_fragments(r, o, s);
  s.exclusive = r.boolean(o, path, "exclusive");
  return s;
}

ConsoleProfile read_console(const Reader& r, const json& j) {
  const json& o = r.object(j, "", "console", {"tty0", "vc0"});
  // The values are matched to the members of ConsoleProfile by position, so the order here has to
  // follow the struct.
  return ConsoleProfile{r.boolean(o, "console", "tty0"), r.boolean(o, "console", "vc0")};
}

namespace {

// The live window's key map changes: key name -> GPIO bit (0..18), or
// null / -1 for a key that drives no button. Key names are SDL 2's; the
// window checks them.
// A button by its name in the console's table (SDL_console_buttons.h).
int button_by_name(const Reader& r, const std::string& field, const std::string& name) {
  // Gathers the names passed over on the way, so that a miss can list every button. A match
  // returns before the list is used.
  std::string known;
  for (int b = 0; b < SDL_CONSOLE_BUTTON_COUNT; ++b) {
    if (name == SDL_ConsoleButtonName(b)) return b;
    known += std::string(b ? ", " : "") + SDL_ConsoleButtonName(b);
  }
  r.fail(field, "no button is named '" + name + "' (the buttons: " + known + ")");
  // In read_window -1 stands for a key without a button, so a wrong name has to end in r.fail
  // above and not get here.
  return -1;
}

}  // namespace

std::vector<std::pair<std::string, int>> read_window(const Reader& r, const json& j) {
  const json& o = r.object(j, "", "window", {"keys"});
  const json& keys = o.at("keys");
  if (!keys.is_object()) r.fail("window.keys", "expected an object of key names and button bits");
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [name, v] : keys.items()) {
    // Made before the checks so that each of them can name the very key that is wrong.
    const std::string field = "window.keys." + name;
    if (name.empty() || name.size() >= 32) r.fail(field, "a key name of 1 to 31 characters");
    // Three spellings lead to one integer: null gives -1, a string goes through the button table,
    // and a whole number from -1 to 18 is used as it is. So 18 is accepted, while 19 and the
    // fraction 2.5 fall through to the error.
    if (v.is_null()) out.emplace_back(name, -1);
    else if (v.is_string()) out.emplace_back(name, button_by_name(r, field, v.get<std::string>()));
    else if (v.is_number_integer() && v.get<int64_t>() >= -1 && v.get<int64_t>() <= 18)
      out.emplace_back(name, static_cast<int>(v.get<int64_t>()));
    else r.fail(field, "expected a button's name or bit from 0 to 18, or null (-1) for none, got " + v.dump());
  }
  return out;
}

// The console's CPU for the cost model (sim/cpu): its clock and caches.
// Only the launcher reads it, for the plugin's arguments.
CpuProfile read_cpu(const Reader& r, const json& j) {
  const json& o = r.object(j, "", "cpu", {"core", "clock_mhz", "icache", "dcache"});
  // "core" is optional and only its type is checked; its value does not go into the returned
  // profile.
  if (o.contains("core") && !o["core"].is_string()) r.fail("cpu.core", "expected a string");
  CpuProfile c;
  c.clock_mhz = r.u32(o, "cpu", "clock_mhz", 1, 100000);
  // Both caches have the same fields and rules, so one lambda reads either; the key also forms the
  // path for errors, such as cpu.icache.size.
  const auto cache = [&](const char* key) {
    const std::string path = std::string("cpu.") + key;
    const json& k = r.object(o, "cpu", key, {"size", "ways", "line", "miss_penalty"});
    const auto pow2 = [&](const char* f, uint32_t lo, uint32_t hi) {
      const uint32_t v = r.u32(k, path, f, lo, hi);
      // A power of two has a single bit set, which v - 1 clears: 64 & 63 is 0, but 48 & 47 is 32
      // and is refused. Zero would pass this test, so the callers' lower bounds must stay at 1 or
      // more.
      if (v & (v - 1)) r.fail(Reader::join(path, f), "expected a power of two, got " + std::to_string(v));
      return v;
    };
    CpuCache cc;
    cc.size = pow2("size", 4, 64u << 20);
    cc.ways = pow2("ways", 1, 64);
    cc.line = pow2("line", 4, 4096);
    // The cache must hold at least one set. With 4 ways of 64-byte lines a set is 256 bytes, so a
    // size of 128 is refused. As all three are powers of two, a size that passes divides evenly
    // into sets: 16384 bytes make 64.
    if (uint64_t{cc.ways} * cc.line > cc.size)
      r.fail(Reader::join(path, "size"), "smaller than one line in each way (" + std::to_string(cc.ways) + " x " +
                                             std::to_string(cc.line) + " bytes)");
    cc.miss_penalty = r.u32(k, path, "miss_penalty", 0, 100000);
    return cc;
  };
  c.icache = cache("icache");
  c.dcache = cache("dcache");
  return c;
}

}  // namespace consolesim
