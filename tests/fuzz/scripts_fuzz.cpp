// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The launcher's button and key script readers.  The first byte chooses the
// reader, the rest is the script.  Bad input must end in a ScriptError that
// names the script (and, for a bad line, its number); anything else thrown,
// or a crash, is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scripts.hpp"

// Steps between two waits are in time order; times count again from every
// wait.
template <class Steps>
void check_time_order(const Steps &steps, const char *kind)
{
    for (size_t i = 1; i < steps.size(); ++i) {
        const bool timed_pair = steps[i].wait == consolesim::ScriptWait::None &&
                                steps[i - 1].wait == consolesim::ScriptWait::None;
        if (timed_pair && steps[i].at_ms < steps[i - 1].at_ms) {
            std::fprintf(stderr, "scripts fuzz: %s steps out of time order\n", kind);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string origin = "fuzz.txt";
    try {
        if (data[0] & 1) {
            check_time_order(consolesim::parse_key_script(text, origin), "key");
        } else {
            check_time_order(consolesim::parse_button_script(text, origin), "button");
        }
    } catch (const consolesim::ScriptError &e) {
        if (std::string(e.what()).rfind(origin, 0) != 0) {
            std::fprintf(stderr, "scripts fuzz: an error that does not name the script: %s\n",
                         e.what());
            std::abort();
        }
    }
    return 0;
}
