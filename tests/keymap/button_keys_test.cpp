// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The pad as keys, in-process on the simulated console: with SDL_GPIO_KEYMAP
// set, the framebuffer driver's pump reads the GPIO button device and the
// mapped buttons become key presses and releases in SDL's keyboard layer
// (events, key state, modifiers), next to the console keyboard, which stays
// as it is; without it nothing reads the device.  A bad map stops the video
// start with a message naming the entry.
#include "console_fixture.hpp"

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fbtest {
namespace {

using namespace std::chrono_literals;

constexpr const char *full_map = "0=up,1=down,2=left,3=right,8=return,9=escape,10=left ctrl";

// Sets the map (nullptr: unset) in this process, for the child that runs SDL.
class KeymapEnv {
  public:
    explicit KeymapEnv(const char *map)
    {
        if (map != nullptr) {
            setenv("SDL_GPIO_KEYMAP", map, 1);
        } else {
            unsetenv("SDL_GPIO_KEYMAP");
        }
    }
    ~KeymapEnv() { unsetenv("SDL_GPIO_KEYMAP"); }
    KeymapEnv(const KeymapEnv &) = delete;
    KeymapEnv &operator=(const KeymapEnv &) = delete;
};

void start_video()
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
    drain_events();
}

// The key events queued, as "down left ctrl" / "up up"; events of other
// kinds as "other N".
std::vector<std::string> key_events(const std::vector<SDL_Event> &events)
{
    std::vector<std::string> seen;
    for (const SDL_Event &e : events) {
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            const bool down = e.type == SDL_KEYDOWN;
            EXPECT_EQ(e.key.state, down ? SDL_PRESSED : SDL_RELEASED);
            EXPECT_EQ(e.key.which, 0);
            seen.push_back(std::string(down ? "down " : "up ") + SDL_GetKeyName(e.key.keysym.sym));
        } else {
            seen.push_back("other " + std::to_string(e.type));
        }
    }
    return seen;
}

std::vector<std::string> pump()
{
    SDL_PumpEvents();
    return key_events(drain_events());
}

// The keys SDL's key state marks pressed, by name.
std::set<std::string> held_keys()
{
    int n = 0;
    const Uint8 *state = SDL_GetKeyState(&n);
    std::set<std::string> held;
    for (int k = 0; k < n; ++k) {
        if (state[k] == SDL_PRESSED) {
            held.insert(SDL_GetKeyName(static_cast<SDLKey>(k)));
        }
    }
    return held;
}

struct Step {
    Uint32 word;
    std::vector<std::string> events;
    std::set<std::string> held;
    int mod;
};

class ButtonKeys : public ConsoleTest {};

// Down while held, up when released, the modifier state with a mapped
// modifier key, a key on two buttons, and buttons that are not mapped.
TEST_F(ButtonKeys, MappedButtonsAreKeysDownWhileHeldAndUpWhenReleased)
{
    start("console");
    KeymapEnv env("0=up,1=down,8=return,10=left ctrl,11=a,12=a");
    const std::vector<Step> steps = {
        {0x0, {}, {}, KMOD_NONE},
        {0x1, {"down up"}, {"up"}, KMOD_NONE},
        {0x401, {"down left ctrl"}, {"up", "left ctrl"}, KMOD_LCTRL},
        {0x400, {"up up"}, {"left ctrl"}, KMOD_LCTRL},
        {0x0, {"up left ctrl"}, {}, KMOD_NONE},
        // two buttons change in one read: in button order
        {0x103, {"down up", "down down", "down return"}, {"up", "down", "return"}, KMOD_NONE},
        {0x0, {"up up", "up down", "up return"}, {}, KMOD_NONE},
        // "a" on buttons 11 and 12: down while either is
        {0x800, {"down a"}, {"a"}, KMOD_NONE},
        {0x1800, {}, {"a"}, KMOD_NONE},
        {0x1000, {}, {"a"}, KMOD_NONE},
        {0x0, {"up a"}, {}, KMOD_NONE},
        // buttons 4 to 7 and bits beyond the pad are not mapped
        {0x00F0 | 0xFFF80000u, {}, {}, KMOD_NONE},
        {0x0, {}, {}, KMOD_NONE},
    };
    on_console([&](consolesim::Pty &) {
        start_video();
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            sim().set_buttons(steps[i].word);
            EXPECT_EQ(pump(), steps[i].events);
            EXPECT_EQ(held_keys(), steps[i].held);
            EXPECT_EQ(SDL_GetModState(), steps[i].mod);
        }
    });
}

TEST_F(ButtonKeys, EventsCarrySdlsModifiersAndTheButtonAsScancode)
{
    start("console");
    KeymapEnv env(full_map);
    on_console([&](consolesim::Pty &) {
        start_video();
        sim().set_buttons(0x400);
        SDL_PumpEvents();
        sim().set_buttons(0x401);
        SDL_PumpEvents();
        sim().set_buttons(0x001);
        SDL_PumpEvents();
        const auto events = drain_events();
        ASSERT_EQ(key_events(events),
                  (std::vector<std::string>{"down left ctrl", "down up", "up left ctrl"}));
        EXPECT_EQ(events[0].key.keysym.scancode, 10);
        EXPECT_EQ(events[0].key.keysym.mod, KMOD_NONE);
        EXPECT_EQ(events[1].key.keysym.scancode, 0);
        EXPECT_EQ(events[1].key.keysym.mod, KMOD_LCTRL);
        EXPECT_EQ(events[1].key.keysym.unicode, 0);
    });
}

// Each pump makes one 4-byte read of the button device, besides the
// terminal's select; the device is opened once per video start and closed at
// its end.
TEST_F(ButtonKeys, OneReadPerPumpAndTheDeviceClosedAtQuit)
{
    start("console");
    KeymapEnv env(full_map);
    on_console([&](consolesim::Pty &) {
        start_video();
        EXPECT_EQ(sim().counters("gpio").opens, 1u);
        sim().reset_counters();
        for (int i = 0; i < 5; ++i) {
            SDL_PumpEvents();
        }
        EXPECT_EQ(sim().counters("gpio").reads, 5u);
        EXPECT_EQ(sim().counters("gpio").bytes_requested, 20u);
        SDL_Quit();
        EXPECT_EQ(sim().counters("gpio").closes, 1u);
    });
}

// Unset or empty, nothing reads the device: the pad's buttons give no keys.
TEST_F(ButtonKeys, UnsetOrEmptyMapLeavesTheDeviceAlone)
{
    for (const char *map : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(map == nullptr ? "unset" : "empty");
        start("console");
        KeymapEnv env(map);
        on_console([&](consolesim::Pty &) {
            start_video();
            sim().set_buttons(0x7FFFF);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(pump(), std::vector<std::string>{});
            }
            EXPECT_EQ(held_keys(), std::set<std::string>{});
        });
        EXPECT_EQ(sim().counters("gpio").opens, 0u);
        EXPECT_EQ(sim().counters("gpio").reads, 0u);
    }
}

struct BadMap {
    const char *map;
    const char *message;
};

std::ostream &operator<<(std::ostream &os, const BadMap &b)
{
    return os << "'" << b.map << "'";
}

class BadMaps : public ConsoleTest, public ::testing::WithParamInterface<BadMap> {};

// A bad map stops the video start with a message naming the entry; nothing
// is left open, and a good map afterwards starts.
TEST_P(BadMaps, AreRefusedAtVideoStartNamingTheEntry)
{
    start("console");
    KeymapEnv env(GetParam().map);
    on_console([&](consolesim::Pty &) {
        EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), -1);
        EXPECT_EQ(std::string(SDL_GetError()), GetParam().message);
        EXPECT_EQ(sim().counters("fb").closes, sim().counters("fb").opens);
        EXPECT_EQ(sim().counters("gpio").opens, 0u);
        setenv("SDL_GPIO_KEYMAP", "0=up", 1);
        EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Keymap, BadMaps,
    ::testing::Values(
        BadMap{"0=up,1=dwn",
               "SDL_GPIO_KEYMAP: bad entry '1=dwn': SDL has no key named 'dwn' (names as "
               "SDL_GetKeyName gives them: up, return, left ctrl, a, ...)"},
        BadMap{"0=up,19=down",
               "SDL_GPIO_KEYMAP: bad entry '19=down': the button is a bit number from 0 to 18"},
        BadMap{"x=up", "SDL_GPIO_KEYMAP: bad entry 'x=up': the button is a bit number from 0 to 18"},
        BadMap{"-1=up",
               "SDL_GPIO_KEYMAP: bad entry '-1=up': the button is a bit number from 0 to 18"},
        BadMap{"=up", "SDL_GPIO_KEYMAP: bad entry '=up': the button is a bit number from 0 to 18"},
        BadMap{"0=up,return", "SDL_GPIO_KEYMAP: bad entry 'return': expected BUTTON=KEY, e.g. 8=return"},
        BadMap{"0=up,0=down", "SDL_GPIO_KEYMAP: bad entry '0=down': button 0 is already mapped"},
        BadMap{"0=", "SDL_GPIO_KEYMAP: bad entry '0=': SDL has no key named '' (names as "
                     "SDL_GetKeyName gives them: up, return, left ctrl, a, ...)"},
        BadMap{"0=unknown key", "SDL_GPIO_KEYMAP: bad entry '0=unknown key': SDL has no key named "
                                "'unknown key' (names as SDL_GetKeyName gives them: up, return, "
                                "left ctrl, a, ...)"},
        BadMap{"0=up,,1=down",
               "SDL_GPIO_KEYMAP: entry 2 is empty (the map is BUTTON=KEY pairs separated by commas)"},
        BadMap{"0=up,",
               "SDL_GPIO_KEYMAP: entry 2 is empty (the map is BUTTON=KEY pairs separated by commas)"}));

// Names as SDL spells them, in any case, with blanks around the parts.
TEST_F(ButtonKeys, KeyNamesAreSdlsInAnyCaseWithBlanksAround)
{
    start("console");
    KeymapEnv env(" 0 = Left Ctrl , 1=SPACE,2=[5],3=f1 ,4=ctrl+c");
    on_console([&](consolesim::Pty &) {
        start_video();
        sim().set_buttons(0x1F);
        EXPECT_EQ(pump(), (std::vector<std::string>{"down left ctrl", "down space", "down [5]",
                                                    "down f1", "down ctrl+c"}));
    });
}

// The pad and the keys read the same device side by side: both report.
TEST_F(ButtonKeys, AnOpenPadStillGetsItsButtons)
{
    start("console");
    KeymapEnv env(full_map);
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
        SDL_Joystick *pad = SDL_JoystickOpen(0);
        ASSERT_NE(pad, nullptr);
        drain_events();
        sim().set_buttons(0x100);
        SDL_PumpEvents();
        const auto events = drain_events();
        int joy_down = 0, key_down = 0;
        for (const SDL_Event &e : events) {
            joy_down += e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == 8;
            key_down += e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN;
        }
        EXPECT_EQ(joy_down, 1);
        EXPECT_EQ(key_down, 1);
        EXPECT_EQ(SDL_JoystickGetButton(pad, 8), 1);
        EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_RETURN], SDL_PRESSED);
    });
}

// With the map set the console keyboard is as before (presses only, Ctrl+C a
// quit request); a key it left marked pressed still goes down and up with
// its button.
TEST_F(ButtonKeys, ConsoleKeyboardUnchangedBesideTheMap)
{
    start("console");
    KeymapEnv env("0=a,1=return");
    on_console([&](consolesim::Pty &pty) {
        start_video();
        const int tty = open("/dev/tty", O_RDWR);
        pty.type("a");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<std::string> typed;
        while (typed.empty() && std::chrono::steady_clock::now() < deadline) {
            typed = pump();
        }
        EXPECT_EQ(typed, std::vector<std::string>{"down a"});
        EXPECT_EQ(pump(), std::vector<std::string>{});
        EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);

        sim().set_buttons(0x1);
        EXPECT_EQ(pump(), std::vector<std::string>{"down a"});
        sim().set_buttons(0x0);
        EXPECT_EQ(pump(), std::vector<std::string>{"up a"});
        EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_RELEASED);

        pty.type("\x03");
        std::vector<SDL_Event> events;
        while (events.empty() && std::chrono::steady_clock::now() < deadline) {
            SDL_PumpEvents();
            events = drain_events();
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, SDL_QUIT);
        close(tty);
    });
}

// A device that stops answering lets go of every key, as the pad does; a
// short read leaves the bytes it did not deliver at 0.
TEST_F(ButtonKeys, FailingReadsReleaseHeldKeys)
{
    for (auto fault : {consolesim::GpioReadFault::Eio, consolesim::GpioReadFault::Eagain,
                       consolesim::GpioReadFault::Short}) {
        SCOPED_TRACE(static_cast<int>(fault));
        start("console");
        KeymapEnv env("0=up,8=return,10=left ctrl");
        on_console([&](consolesim::Pty &) {
            start_video();
            sim().set_buttons(0x501);
            EXPECT_EQ(pump(), (std::vector<std::string>{"down up", "down return", "down left ctrl"}));
            sim().set_gpio_fault(fault, 1);
            // a 1-byte read keeps bits 0 to 7
            EXPECT_EQ(pump(), fault == consolesim::GpioReadFault::Short
                                  ? (std::vector<std::string>{"up return", "up left ctrl"})
                                  : (std::vector<std::string>{"up up", "up return", "up left ctrl"}));
            EXPECT_EQ(SDL_GetModState(), KMOD_NONE);
            sim().set_gpio_fault(consolesim::GpioReadFault::None);
            EXPECT_EQ(pump(), fault == consolesim::GpioReadFault::Short
                                  ? (std::vector<std::string>{"down return", "down left ctrl"})
                                  : (std::vector<std::string>{"down up", "down return", "down left ctrl"}));
        });
    }
}

// Without the device the video still starts, says why there are no keys on
// standard error, and the pump reads nothing.
TEST_F(ButtonKeys, MissingDeviceIsReportedAndTheVideoStarts)
{
    start("no-gpio");
    KeymapEnv env(full_map);
    on_console([&](consolesim::Pty &) {
        start_video();
        sim().reset_counters();
        EXPECT_EQ(pump(), std::vector<std::string>{});
        EXPECT_EQ(sim().counters("gpio").reads, 0u);
    });
    int gpio_opens = 0;
    for (const consolesim::OpenRecord &o : sim().open_log()) {
        if (o.path == "/dev/GPIO") {
            ++gpio_opens;
            EXPECT_LT(o.result, 0);
        }
    }
    EXPECT_EQ(gpio_opens, 1);
}

// A button held at the video start is a press at the first pump; a second
// video start reads the map again and starts from no keys held.
TEST_F(ButtonKeys, HeldAtStartIsAPressAndAVideoRestartReadsTheMapAgain)
{
    start("console");
    KeymapEnv env("0=up");
    on_console([&](consolesim::Pty &) {
        sim().set_buttons(0x3);
        start_video();
        EXPECT_EQ(pump(), std::vector<std::string>{"down up"});
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("SDL_GPIO_KEYMAP", "1=down", 1);
        start_video();
        EXPECT_EQ(pump(), std::vector<std::string>{"down down"});
        EXPECT_EQ(held_keys(), std::set<std::string>{"down"});
        sim().set_buttons(0x0);
        EXPECT_EQ(pump(), std::vector<std::string>{"up down"});
    });
}

// SDL's key repeat, when the game asks for it, and characters, when it asks
// for them, work for mapped keys as for any keyboard's.
TEST_F(ButtonKeys, KeyRepeatAndCharactersAsTheGameAsks)
{
    start("console");
    KeymapEnv env("0=a,1=left shift,2=return,3=up");
    on_console([&](consolesim::Pty &) {
        start_video();
        SDL_EnableUNICODE(1);
        sim().set_buttons(0x1);
        SDL_PumpEvents();
        sim().set_buttons(0x3);
        SDL_PumpEvents();
        sim().set_buttons(0x0);
        SDL_PumpEvents();
        sim().set_buttons(0xC);
        SDL_PumpEvents();
        std::vector<int> chars;
        for (const SDL_Event &e : drain_events()) {
            if (e.type == SDL_KEYDOWN) {
                chars.push_back(e.key.keysym.unicode);
            }
        }
        EXPECT_EQ(chars, (std::vector<int>{'a', 0, '\r', 0}));
        sim().set_buttons(0x2);
        SDL_PumpEvents();
        sim().set_buttons(0x3);
        SDL_PumpEvents();
        std::vector<SDL_Event> events = drain_events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().key.keysym.unicode, 'A');
        sim().set_buttons(0x0);
        SDL_PumpEvents();
        drain_events();

        ASSERT_EQ(SDL_EnableKeyRepeat(1, 1), 0);
        sim().set_buttons(0x8);
        int downs = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (downs < 3 && std::chrono::steady_clock::now() < deadline) {
            SDL_Delay(2);
            SDL_PumpEvents();
            for (const SDL_Event &e : drain_events()) {
                downs += e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_UP;
            }
        }
        EXPECT_EQ(downs, 3) << "the held key did not repeat";
        sim().set_buttons(0x0);
        SDL_PumpEvents();
        EXPECT_EQ(key_events(drain_events()), std::vector<std::string>{"up up"});
    });
}

} // namespace
} // namespace fbtest
