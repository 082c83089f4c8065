// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Device profiles: JSON files that say what the simulated console looks
// like. Built-in ones live in sim/profiles/NAME.json; a profile may name
// another as its "base" and override fields of it.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "consolesim/profile_error.hpp"
#include "state.hpp"

namespace consolesim {


// The folder of the running program (the launcher's own): built-in
// profiles, and the interposer beside the launcher, are found from it.
std::filesystem::path program_dir();

// Directories searched for a profile given by name, in order.
std::vector<std::string> profile_search_dirs();

// Names of the profiles found in the search directories.
std::vector<std::string> builtin_profile_names();

// Loads a profile by name (searched) or by file path (anything with a '/'
// or ending in ".json"), follows its "base" chain and checks every field.
// Throws ProfileError naming the file and the field at fault.
Profile load_profile(const std::string& name_or_file);

// The live window's key map changes in the profile's "window" section:
// SDL 2 key names and the GPIO bit each drives (-1: none), checked as
// load_profile checks them.
std::vector<std::pair<std::string, int>> profile_window_keys(const std::string& name_or_file);

// The console's CPU for the cost model (sim/cpu): the core's clock and its
// instruction and data caches, checked as load_profile checks them.
struct CpuCache {
  uint32_t size = 0, ways = 0, line = 0, miss_penalty = 0;  // bytes, ways, bytes, cycles
};
struct CpuProfile {
  uint32_t clock_mhz = 0;
  CpuCache icache, dcache;
};
CpuProfile profile_cpu(const std::string& name_or_file);

// The same for a JSON text; "base" names are searched as usual.
Profile profile_from_text(const std::string& json_text, const std::string& origin = "<json>");

// The profile as JSON after its base chain has been merged.
nlohmann::json resolved_profile_json(const std::string& name_or_file);

}  // namespace consolesim
