// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The readers of a profile's device sections (profile_sections.cpp), for
// the profile's conversion (profile.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile.hpp"
#include "profile_reader.hpp"

namespace consolesim {

// Copies s into a fixed-size field of the profile, cut to fit, always ended.
void copy_str(char* dst, size_t cap, const std::string& s);

FbProfile read_framebuffer(const Reader& r, const nlohmann::json& j);
GpioProfile read_gpio(const Reader& r, const nlohmann::json& j);
OssProfile read_oss(const Reader& r, const nlohmann::json& j);
ConsoleProfile read_console(const Reader& r, const nlohmann::json& j);
// The live window's key map changes: key name -> GPIO bit, or -1.
std::vector<std::pair<std::string, int>> read_window(const Reader& r, const nlohmann::json& j);
// The console's CPU for the cost model (sim/cpu).
CpuProfile read_cpu(const Reader& r, const nlohmann::json& j);

}  // namespace consolesim
