// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "profile.hpp"

#include "profile_reader.hpp"
#include "profile_sections.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

namespace consolesim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Every field a profile can set, with the console's own values. A profile
// without a "base" is read over these.
const char* const kDefaults = R"({
  "description": "",
  "terminal": true,
  "terminal_line": "pty",
  "framebuffer": {
    "present": true,
    "paths": ["/dev/fb0"],
    "id": "consolesim",
    "mode": {"xres": 320, "yres": 240, "xres_virtual": 320, "yres_virtual": 240, "bits_per_pixel": 16,
             "pixclock": 63492, "left_margin": 16, "right_margin": 16, "upper_margin": 16,
             "lower_margin": 4, "hsync_len": 48, "vsync_len": 2, "sync": 0, "vmode": 2},
    "smem_start": "0xa0000000",
    "smem_len": 614400,
    "depths": [16],
    "sizes": [[320, 240], [240, 320]],
    "size_rule": "exact",
    "max_size": [4096, 4096],
    "virtual": "bounded",
    "fixed_mode": false,
    "refuse_modes": false,
    "refuse_pan": false,
    "refuse_cmap": false,
    "refuse_blank": false,
    "truecolour_cmap": "stored",
    "line_align": 1,
    "line_length": 0
  },
  "gpio": {"present": true, "path": "/dev/GPIO", "read_fault": "none", "short_bytes": 2, "state": 0,
           "state_file": ""},
  "oss": {
    "present": true,
    "paths": ["/dev/dsp"],
    "sound_dir": false,
    "formats": ["S16_LE", "U8"],
    "unsupported_format": "u8",
    "caps": "0x3201",
    "channels": {"rule": "grant", "min": 1, "max": 2, "force": 1},
    "rates": {"rule": "nearest", "min": 4000, "max": 48000, "above_max": "clamp",
              "list": [8000, 11025, 16000, 22050, 32000, 44100, 48000]},
    "fragments": {"rule": "accept", "default_count": 16, "default_size": 4096, "max_count": 256,
                  "min_size_log": 4, "max_size_log": 16, "staging_fragment": false, "layouts": []},
    "exclusive": true
  },
  "console": {"tty0": false, "vc0": false},
  "cpu": {"core": "ARM926EJ-S", "clock_mhz": 533,
          "icache": {"size": 16384, "ways": 4, "line": 32, "miss_penalty": 40},
          "dcache": {"size": 16384, "ways": 4, "line": 32, "miss_penalty": 40}},
  "window": {"keys": {}}
})";

// Turns a merged document into a Profile, handing the whole of it to one section reader after
// another. It expects the output of chain, where the defaults have already filled the gaps, and
// leaves the name for its callers to set.
Profile convert(const json& j, const std::string& origin) {
  const Reader r(origin);
  Profile p{};
  r.object(j, "", nullptr, {"description", "base", "terminal", "terminal_line", "framebuffer", "gpio", "oss", "console", "name",
                        "window", "cpu"});
  if (j.contains("description") && !j["description"].is_string()) r.fail("description", "expected a string");
  p.terminal = r.boolean(j, "", "terminal");
  p.terminal_serial = r.choice(j, "", "terminal_line", std::array<const char*, 2>{"pty", "serial"});
  p.fb = read_framebuffer(r, j);
  p.gpio = read_gpio(r, j);
  p.oss = read_oss(r, j);
  p.console = read_console(r, j);
  // Both results are dropped: these calls are made so that a bad window or cpu section already
  // fails the load. profile_window_keys and profile_cpu fetch the values themselves.
  read_window(r, j);
  read_cpu(r, j);
  return p;
}

// Objects merge field by field; anything else replaces.
void merge(json& into, const json& over) {
  for (const auto& [k, v] : over.items()) {
    // Recursion needs an object on both sides: {"gpio": {"state": 4}} keeps the default path,
    // while "depths": [32] replaces the default [16]. Keys the lower layer lacks are added, so a
    // misspelt field survives the merge and is refused later by Reader::object.
    if (v.is_object() && into.contains(k) && into[k].is_object()) merge(into[k], v);
    else into[k] = v;
  }
}

// A slash anywhere, or text before a .json ending, makes it a file; the bare string .json has just
// 5 characters and counts as a name. The disk is not consulted.
bool is_file_spec(const std::string& s) {
  return s.find('/') != std::string::npos || (s.size() > 5 && s.ends_with(".json"));
}

json parse_file(const fs::path& file) {
  // A device, a pipe or a folder named as a profile (or its base) would
  // never end or say nothing; a profile is a small regular file.
  constexpr std::uintmax_t kMaxProfileBytes = 1 << 20;
  std::error_code ec;
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec))
    throw ProfileError("profile " + file.string() + ": not a regular file");
  // file_size returns the largest uintmax_t value on failure, so ec has to be tested too. A file
  // of exactly 1048576 bytes still passes.
  if (const std::uintmax_t size = fs::file_size(file, ec); !ec && size > kMaxProfileBytes)
    throw ProfileError("profile " + file.string() + ": " + std::to_string(size) + " bytes; a profile is at most " +
                       std::to_string(kMaxProfileBytes));
  std::ifstream in(file);
  if (!in) throw ProfileError("profile " + file.string() + ": cannot be read: " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    // The last two arguments turn on exceptions, which the handler below converts, and let
    // profiles carry comments.
    return json::parse(ss.str(), nullptr, true, true);
  } catch (const json::exception& e) {  // bad syntax, or a number too large to hold
    throw ProfileError("profile " + file.string() + ": not valid JSON: " + e.what());
  }
}

// A file spec is returned without a check that it exists; parse_file reports that. A relative one
// starts from the folder of the profile that named it, so base ../common.json in /p/a/x.json gives
// /p/a/../common.json; with relative_to empty it starts from the working directory.
fs::path find_profile(const std::string& spec, const fs::path& relative_to) {
  if (is_file_spec(spec)) {
    fs::path p(spec);
    if (p.is_relative() && !relative_to.empty()) p = relative_to / p;
    return p;
  }
  for (const std::string& dir : profile_search_dirs()) {
    // A name no file could have (too long, say) is simply not there.
    std::error_code ec;
    fs::path candidate = fs::path(dir) / (spec + ".json");
    if (fs::exists(candidate, ec)) return candidate;
  }
  std::string names;
  for (const std::string& n : builtin_profile_names()) names += (names.empty() ? "" : ", ") + n;
  throw ProfileError("profile '" + spec + "' not found (known: " + (names.empty() ? "none" : names) +
                     "); give a name or a path to a .json file");
}

// Layers the document from the bottom up: the defaults, the furthest base, then the nearer
// profiles, with j last. The profile asked for has depth 0, so eight bases pass and a ninth
// throws; a profile that names itself ends there too.
json chain(json j, const std::string& origin, const fs::path& dir, int depth) {
  if (depth > 8) throw ProfileError("profile " + origin + ": field 'base': chain of bases is too long (a loop?)");
  json base = json::parse(kDefaults);
  if (!j.is_object()) throw ProfileError("profile " + origin + ": field '(top level)': expected an object");
  if (auto it = j.find("base"); it != j.end()) {
    if (!it->is_string() || it->get<std::string>().empty())
      throw ProfileError("profile " + origin + ": field 'base': expected a profile name or file");
    const fs::path file = find_profile(it->get<std::string>(), dir);
    // This replaces the plain defaults, since the recursive call has already laid the base over
    // its own copy of them. The base's folder goes along so that its own relative base resolves
    // from there.
    base = chain(parse_file(file), file.string(), file.parent_path(), depth + 1);
  }
  j.erase("base");
  merge(base, j);
  return base;
}

}  // namespace

std::filesystem::path program_dir() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p.parent_path();
}

// The order is the priority in find_profile, where the first match wins, so CONSOLESIM_PROFILES
// can override a built-in profile. A program in /opt/sim/bin adds /opt/sim/bin/profiles and
// /opt/sim/share/consolesim/profiles, whether or not they exist.
std::vector<std::string> profile_search_dirs() {
  std::vector<std::string> dirs;
  if (const char* env = getenv("CONSOLESIM_PROFILES"); env && *env) {
    std::stringstream ss(env);
    // An empty piece, as in /a::/b, is dropped; joined with a file name it would mean the working
    // directory.
    for (std::string d; std::getline(ss, d, ':');)
      if (!d.empty()) dirs.push_back(d);
  }
  if (const fs::path e = program_dir(); !e.empty()) {
    dirs.push_back((e / "profiles").string());
    dirs.push_back((e.parent_path() / "share/consolesim/profiles").string());
  }
#ifdef CONSOLESIM_BUILD_PROFILE_DIR
  dirs.push_back(CONSOLESIM_BUILD_PROFILE_DIR);
#endif
#ifdef CONSOLESIM_INSTALL_PROFILE_DIR
  dirs.push_back(CONSOLESIM_INSTALL_PROFILE_DIR);
#endif
  return dirs;
}

std::vector<std::string> builtin_profile_names() {
  // The set sorts the names and folds a profile present in several directories into one.
  std::set<std::string> names;
  for (const std::string& dir : profile_search_dirs()) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".json") names.insert(e.path().stem().string());
  }
  return {names.begin(), names.end()};
}

// Stops before convert, so field values and unknown names are not checked; syntax and base errors
// still throw. Defaults the profile never mentions appear in the result.
nlohmann::json resolved_profile_json(const std::string& name_or_file) {
  const fs::path file = find_profile(name_or_file, {});
  return chain(parse_file(file), file.string(), file.parent_path(), 0);
}

Profile load_profile(const std::string& name_or_file) {
  const fs::path file = find_profile(name_or_file, {});
  // Field errors carry the path of the file asked for even when a base set the value, because
  // convert sees one merged document. Syntax errors name the file they are in.
  Profile p = convert(chain(parse_file(file), file.string(), file.parent_path(), 0), file.string());
  copy_str(p.name, sizeof p.name, is_file_spec(name_or_file) ? file.stem().string() : name_or_file);
  return p;
}

// Loads and merges the files anew and runs one section reader without convert, so a fault in
// another section is not reported here.
std::vector<std::pair<std::string, int>> profile_window_keys(const std::string& name_or_file) {
  const fs::path file = find_profile(name_or_file, {});
  return read_window(Reader(file.string()), chain(parse_file(file), file.string(), file.parent_path(), 0));
}

CpuProfile profile_cpu(const std::string& name_or_file) {
  const fs::path file = find_profile(name_or_file, {});
  return read_cpu(Reader(file.string()), chain(parse_file(file), file.string(), file.parent_path(), 0));
}

Profile profile_from_text(const std::string& json_text, const std::string& origin) {
  json j;
  try {
    j = json::parse(json_text, nullptr, true, true);
  } catch (const json::exception& e) {  // bad syntax, or a number too large to hold
    throw ProfileError("profile " + origin + ": not valid JSON: " + e.what());
  }
  // Text has no folder of its own, so a base given as a relative path is taken from the working
  // directory.
  Profile p = convert(chain(std::move(j), origin, {}, 0), origin);
  copy_str(p.name, sizeof p.name, origin);
  return p;
}

}  // namespace consolesim
