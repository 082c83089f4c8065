// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "settings.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "window_api.hpp"

// Gives the window its own SDL variables by rewriting the process environment, and looks up its
// other settings under the same prefix.
extern char** environ;

namespace consolesim::window {

void separate_environment() {
  std::vector<std::string> drop, take;
  const std::string prefix = kWindowEnvPrefix;
  // Only collects names, because changing the environment during the walk could move the array.
  for (char** e = environ; e && *e; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    if (name.rfind("SDL_", 0) == 0) drop.push_back(name);
    else if (name.rfind(prefix + "SDL_", 0) == 0) take.push_back(kv.substr(prefix.size()));
  }
  for (const std::string& n : drop) unsetenv(n.c_str());
  // Runs after the removals, so a prefixed value replaces a plain one of the same name.
  for (const std::string& kv : take) {
    const size_t eq = kv.find('=');
    setenv(kv.substr(0, eq).c_str(), eq == std::string::npos ? "" : kv.c_str() + eq + 1, 1);
  }
}

const char* setting(const char* name) {
  const char* v = getenv((std::string(kWindowEnvPrefix) + name).c_str());
  return v && *v ? v : nullptr;
}

}  // namespace consolesim::window
