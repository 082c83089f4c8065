// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The pad as keys end to end: key-events, a program that reads only the
// keyboard, on the simulated console under the launcher, with SDL_GPIO_KEYMAP
// set.  The buttons come from the GPIO device's state file, changed each time
// the program has printed what the previous change did, so the run waits for
// the program and never for a fixed time.  Honours CONSOLESDL_TARGET_BUILD
// (the console's build under qemu-user).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

class Workdir {
  public:
    Workdir()
    {
        std::string pattern = (fs::temp_directory_path() / "keymap-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~Workdir() { fs::remove_all(path_); }
    Workdir(const Workdir &) = delete;
    Workdir &operator=(const Workdir &) = delete;

    fs::path operator/(const std::string &name) const { return path_ / name; }

  private:
    fs::path path_;
};

// The buttons, as the device's state file gives them at every read.
void set_buttons(const fs::path &file, unsigned word)
{
    const fs::path next = file.string() + ".next";
    std::ofstream(next) << word << "\n";
    fs::rename(next, file);
}

struct KeyEventsRun {
    testsupport::RunResult result;
    json session;
};

// Runs key-events with the map; `steps` are (line awaited, word set then):
// the launcher gets a terminate signal once the last line showed (the last
// word should leave the buttons as they are).
KeyEventsRun run_key_events(const Workdir &dir, const std::string &map,
                   const std::vector<std::pair<std::string, unsigned>> &steps)
{
    const fs::path state = dir / "buttons";
    set_buttons(state, 0);
    const fs::path profile = dir / "profile.json";
    std::ofstream(profile) << json{{"base", "console"}, {"gpio", {{"state_file", state.string()}}}};

    testsupport::RunOptions o;
    o.argv = {testsupport::build_path("sim/consolesim"), "--out", (dir / "out").string(),
              "--profile", profile.string()};
    for (const auto &a : testsupport::launcher_target_options()) {
        o.argv.push_back(a);
    }
    o.argv.push_back("--");
    o.argv.push_back(testsupport::target_path("examples/key-events/key-events"));
    o.env = {{"SDL_GPIO_KEYMAP", map},       {"SDL_DEBUG", std::nullopt},
             {"SDL_FBDEV", std::nullopt},    {"SDL_VIDEODRIVER", std::nullopt},
             {"SDL_AUDIODRIVER", std::nullopt}};
    size_t next = 0;
    bool stopped = false;
    o.on_output = [&](int pid, const std::string &out, const std::string &) {
        while (next < steps.size() && out.find(steps[next].first + "\n") != std::string::npos) {
            set_buttons(state, steps[next].second);
            ++next;
        }
        if (!steps.empty() && next == steps.size() && !stopped) {
            stopped = true;
            kill(pid, SIGTERM);
        }
    };
    o.timeout = std::chrono::seconds(240);
    KeyEventsRun r{testsupport::run(o), {}};
    std::ifstream session(dir / "out" / "session.json");
    if (session.good()) {
        r.session = json::parse(session);
    }
    return r;
}

void expect_terminal_given_back(const json &session)
{
    const json &t = session["terminal"];
    EXPECT_TRUE(t["restored"].get<bool>()) << t.dump();
    EXPECT_TRUE(t["changed"].empty()) << t.dump();
}

TEST(ButtonKeysEndToEnd, KeyboardOnlyProgramSeesButtonsAsKeysDownAndUp)
{
    Workdir dir;
    const KeyEventsRun r = run_key_events(dir, "0=up,1=down,2=left,3=right,8=return,9=escape,10=left ctrl",
                                 {
                                     {"key-events: press Ctrl+C to stop", 0x400},
                                     {"down left ctrl mod 0x0000 held 1", 0x401},
                                     {"down up mod 0x0040 held 1", 0x001},
                                     {"up left ctrl mod 0x0000 held 0", 0x000},
                                     {"up up mod 0x0000 held 0", 0x300},
                                     {"down escape mod 0x0000 held 1", 0x000},
                                     {"up escape mod 0x0000 held 0", 0x000},
                                 });
    ASSERT_TRUE(r.result.exited) << r.result.err;
    EXPECT_EQ(r.result.exit_status, 0) << r.result.err;
    EXPECT_EQ(r.result.out_lines(), (std::vector<std::string>{
                                        "key-events: press Ctrl+C to stop",
                                        "down left ctrl mod 0x0000 held 1",
                                        "down up mod 0x0040 held 1",
                                        "up left ctrl mod 0x0000 held 0",
                                        "up up mod 0x0000 held 0",
                                        "down return mod 0x0000 held 1",
                                        "down escape mod 0x0000 held 1",
                                        "up return mod 0x0000 held 0",
                                        "up escape mod 0x0000 held 0",
                                    }))
        << r.result.err;
    ASSERT_FALSE(r.session.is_null()) << r.result.err;
    expect_terminal_given_back(r.session);
}

TEST(ButtonKeysEndToEnd, BadMapStopsTheProgramWithTheEntryNamed)
{
    Workdir dir;
    const KeyEventsRun r = run_key_events(dir, "0=up,8=entr", {});
    ASSERT_TRUE(r.result.exited) << r.result.err;
    EXPECT_EQ(r.result.exit_status, 1);
    EXPECT_NE(r.result.err.find("SDL_GPIO_KEYMAP: bad entry '8=entr': SDL has no key named 'entr'"),
              std::string::npos)
        << r.result.err;
    ASSERT_FALSE(r.session.is_null()) << r.result.err;
    expect_terminal_given_back(r.session);
}

} // namespace
