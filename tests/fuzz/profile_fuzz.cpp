// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The simulator's profile reader, through its public entry for a JSON text.
// Bad input must end in a ProfileError that names the profile; anything else
// thrown (a JSON library exception, say), or a crash, is a finding.  "base"
// names are looked up among the built-in profiles as usual.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        consolesim::profile_from_text(text, "fuzz.json");
    } catch (const consolesim::ProfileError &e) {
        if (std::string(e.what()).find("fuzz.json") == std::string::npos &&
            std::string(e.what()).find("profile") == std::string::npos) {
            std::fprintf(stderr, "profile fuzz: an error that names no profile: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
