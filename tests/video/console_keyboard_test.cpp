// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console keyboard through a real pseudo-terminal: bytes typed on the
// terminal become SDL key presses when SDL pumps events, and the terminal is
// raw while a video mode is set and as it was before once SDL is done.
#include "console_fixture.hpp"

#include <poll.h>

#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>

namespace fbtest {
namespace {

using namespace std::chrono_literals;

// The process's terminal, opened beside the driver's to look at it.
class Terminal {
  public:
    // Opens a descriptor of the test's own on the process's controlling terminal, so settings can
    // be read while the driver holds its descriptor. It must be built inside on_console, where
    // that terminal is the pseudo-terminal. EXPECT is used because ASSERT cannot return from a
    // constructor.
    Terminal() : fd_(open("/dev/tty", O_RDWR)) { EXPECT_GE(fd_, 0); }
    ~Terminal() { close(fd_); }
    // The destructor closes fd_, so a copy would close the same number twice, possibly after
    // something else had reused it.
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    termios settings() const
    {
        termios t = {};
        EXPECT_EQ(tcgetattr(fd_, &t), 0);
        return t;
    }
    int fd() const { return fd_; }

    // Waits until `n` typed bytes can be read.
    void wait_for_input(int n) const
    {
        // Bytes written on the other side of a pseudo-terminal need not be readable at once, so
        // this polls every millisecond and gives up after two seconds instead of hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (pending_input(fd_) < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // A failed ASSERT returns from this helper only; the caller goes on and still pumps, so
        // one late byte can cause several reported failures.
        ASSERT_GE(pending_input(fd_), n) << "the typed bytes never arrived";
    }

  private:
    int fd_;
};

// Some settings of the terminal's own that a wrong write-back would lose.
termios distinctive(termios t)
{
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
    // Linux's usual erase character is 127, so 0x08 shows whether the terminal's own value came
    // back or just a default one.
    t.c_cc[VERASE] = 0x08;
    t.c_cc[VINTR] = 0x03;
    return t;
}

// Draining at the end drops the events that starting up queued, so a later list holds only what
// typing caused. A failed ASSERT leaves this helper but not the test that called it.
void start_video(int w = 320, int h = 240)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(w, h, 16, 0), nullptr) << SDL_GetError();
    drain_events();
}

// The order matters: type, wait until the whole string has arrived, then pump once. Without the
// wait the driver could read "ab" as two single bytes, and the cases about several keys in one
// read would test nothing. The count is in bytes, so a cursor key sequence counts as three.
std::vector<SDL_Event> type_and_pump(const consolesim::Pty &pty, const Terminal &tty,
                                     std::string_view bytes)
{
    pty.type(bytes);
    tty.wait_for_input(static_cast<int>(bytes.size()));
    SDL_PumpEvents();
    EXPECT_EQ(pending_input(tty.fd()), 0) << "the pump left typed bytes unread";
    return drain_events();
}

struct Press {
    int type;
    int sym;
    int scancode;
    // The defaulted comparison covers type, sym and scancode, which lets EXPECT_EQ compare whole
    // vectors of presses.
    bool operator==(const Press &) const = default;
};

// GoogleTest prints mismatches through this operator. A key release would show as "other", since
// no test here expects one.
std::ostream &operator<<(std::ostream &os, const Press &p)
{
    return os << "{"
              << (p.type == SDL_QUIT      ? "quit"
                  : p.type == SDL_KEYDOWN ? "down"
                                          : "other")
              << ", sym " << p.sym << ", scancode " << p.scancode << "}";
}

std::vector<Press> presses(const std::vector<SDL_Event> &events)
{
    std::vector<Press> list;
    for (const SDL_Event &e : events) {
        // A quit event is read through the key member of the union as well. That is deliberate:
        // the Ctrl+C case expects SDL_QUIT with sym 3 and scancode 3, so the driver has to fill
        // the key fields for it too.
        list.push_back({e.type, e.key.keysym.sym, e.key.keysym.scancode});
        // These four fields have the same value for any typed byte, so they are checked here and
        // left out of Press. A terminal byte carries no modifier or release, hence KMOD_NONE and
        // SDL_PRESSED throughout.
        EXPECT_EQ(e.key.state, SDL_PRESSED);
        EXPECT_EQ(e.key.which, 0);
        EXPECT_EQ(e.key.keysym.mod, KMOD_NONE);
        EXPECT_EQ(e.key.keysym.unicode, 0);
    }
    return list;
}

constexpr int down = SDL_KEYDOWN;

struct KeyCase {
    const char *name;
    std::string typed;
    std::vector<Press> expected;
};

class TypedKeys : public ConsoleTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TypedKeys, BecomePressesWithoutEcho)
{
    start("console");
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        start_video();
        EXPECT_EQ(presses(type_and_pump(pty, tty, GetParam().typed)), GetParam().expected);
        // Nothing was drained since the start, so output from setting the mode would fail this
        // check as well as an echoed key.
        EXPECT_EQ(pty.drain(), "") << "echoed";
    });
}

// The expected scancode is the byte without its top bit: 0xe1 & 0x7f is 0x61, the same press as
// "a". A sym of 0 marks a byte that has no key but is still reported. "abc" and the cursor key
// sequence are both three bytes long and give no event. In new cases mind that a hex escape takes
// in following hex digits: "\x1bx" is two bytes, but "\x1ba" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Console, TypedKeys,
    ::testing::Values(
        KeyCase{"LowerCaseA", "a", {{down, SDLK_a, 0x61}}},
        KeyCase{"UpperCaseAIsNoKey", "A", {{down, 0, 0x41}}},
        KeyCase{"CtrlCIsAQuitRequest", "\x03", {{SDL_QUIT, 3, 3}}},
        KeyCase{"ReturnIsNoNewline", "\r", {{down, SDLK_RETURN, 13}}},
        KeyCase{"BackspaceSending127IsDelete", "\x7f", {{down, SDLK_DELETE, 127}}},
        KeyCase{"CtrlHIsBackspace", "\x08", {{down, SDLK_BACKSPACE, 8}}},
        KeyCase{"CtrlSIsPause", "\x13", {{down, SDLK_PAUSE, 19}}},
        KeyCase{"CtrlQIsNoKey", "\x11", {{down, 0, 17}}},
        KeyCase{"CtrlLIsClear", "\x0c", {{down, SDLK_CLEAR, 12}}},
        KeyCase{"Tab", "\t", {{down, SDLK_TAB, 9}}},
        KeyCase{"PercentHasItsValue", "%", {{down, 37, 37}}},
        KeyCase{"CtrlZIsNoKey", "\x1a", {{down, 0, 26}}},
        KeyCase{"CursorKeySequenceIsDropped", "\x1b[A", {}},
        KeyCase{"AltXIsEscapeThenX", "\x1bx", {{down, SDLK_ESCAPE, 27}, {down, SDLK_x, 0x78}}},
        KeyCase{"Bit7IsDropped", "\xe1", {{down, SDLK_a, 0x61}}},
        KeyCase{
            "TwoKeysInOneReadGiveTwoPresses", "ab", {{down, SDLK_a, 0x61}, {down, SDLK_b, 0x62}}},
        KeyCase{"ThreeKeysInOneReadGiveNothing", "abc", {}}),
    [](const auto &info) { return std::string(info.param.name); });

class ConsoleKeyboard : public ConsoleTest {
  protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        start("console");
    }
};

TEST_F(ConsoleKeyboard, SameKeyAgainIsAnotherPressAndNoneIsReleased)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        start_video();
        std::vector<Press> all;
        // Each round pumps separately, so the second "a" arrives while the key still counts as
        // down. Both must be reported, with no release between them, and the key state stays
        // pressed afterwards.
        for (int i = 0; i < 2; ++i) {
            for (const Press &p : presses(type_and_pump(pty, tty, "a"))) {
                all.push_back(p);
            }
        }
        EXPECT_EQ(all, (std::vector<Press>{{down, SDLK_a, 0x61}, {down, SDLK_a, 0x61}}));
        EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
    });
}

// Lives at namespace scope because the handler must be a lambda without captures to convert to a
// function pointer; volatile sig_atomic_t is the type a signal handler may write.
volatile sig_atomic_t interrupts = 0;

TEST_F(ConsoleKeyboard, CtrlCRaisesNoSignal)
{
    on_console([&](consolesim::Pty &pty) {
        interrupts = 0;
        // SDL keeps a handler the program installed itself.
        std::signal(SIGINT, [](int) { interrupts = interrupts + 1; });
        Terminal tty;
        start_video();
        const auto events = type_and_pump(pty, tty, "\x03");
        // ASSERT, because the next lines index events[0].
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, SDL_QUIT);
        EXPECT_EQ(events[0].key.keysym.sym, 3);
        EXPECT_EQ(interrupts, 0);
        EXPECT_STREQ(SDL_GetKeyName(static_cast<SDLKey>(3)), "ctrl+c");
    });
}

TEST_F(ConsoleKeyboard, CtrlSAndCtrlQDoNotStopOutput)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        start_video();
        // Clears what the mode set wrote, so the comparison below can ask for exactly "shown".
        pty.drain();
        // 0x13 and 0x11 are the usual stop and start characters. Were flow control still on, the
        // terminal would hold back "shown" until 0x11 came; here both must arrive as plain input.
        type_and_pump(pty, tty, "\x13");
        ASSERT_EQ(write(tty.fd(), "shown", 5), 5);
        tcdrain(tty.fd());
        EXPECT_EQ(pty.drain(), "shown");
        type_and_pump(pty, tty, "\x11");
        ASSERT_EQ(write(tty.fd(), "again", 5), 5);
        tcdrain(tty.fd());
        EXPECT_EQ(pty.drain(), "again");
    });
}

TEST_F(ConsoleKeyboard, ModifierStateIsZeroAfterEveryKey)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        start_video();
        // Sets modifiers that no typed byte could have set, so the check proves that the key press
        // cleared them.
        SDL_SetModState(static_cast<SDLMod>(KMOD_LCTRL | KMOD_LSHIFT));
        type_and_pump(pty, tty, "a");
        EXPECT_EQ(SDL_GetModState(), KMOD_NONE);
    });
}

TEST_F(ConsoleKeyboard, IdlePumpMakesOneSelectAndNoRead)
{
    on_console([&](consolesim::Pty &) {
        start_video();
        // Reset after the start, so the calls made by the mode set are not counted with those of
        // the pump.
        sim().reset_counters();
        SDL_PumpEvents();
        const consolesim::Counters tty = sim().counters("tty");
        EXPECT_EQ(tty.selects, 1u);
        EXPECT_EQ(tty.reads, 0u);
    });
}

TEST_F(ConsoleKeyboard, PumpPassesAgainOnlyAfterPostingEvents)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        start_video();
        for (const bool ignored : {false, true}) {
            SDL_EventState(SDL_KEYDOWN, ignored ? SDL_IGNORE : SDL_ENABLE);
            // The first round leaves z pressed; without clearing it, the second round's key state
            // check would pass even if the ignored key had never reached SDL.
            SDL_GetKeyState(nullptr)[SDLK_z] = 0;
            sim().reset_counters();
            const auto events = type_and_pump(pty, tty, "z");
            const consolesim::Counters counts = sim().counters("tty");
            EXPECT_EQ(events.size(), ignored ? 0u : 1u);
            EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_z], SDL_PRESSED);
            // A posted press makes the pump look once more: select, read, select, giving 2 selects
            // and 1 read. With key events ignored nothing is posted, so it stops after 1 select
            // and 1 read, though the key state still changes.
            EXPECT_EQ(counts.selects, ignored ? 1u : 2u) << (ignored ? "ignored" : "posted");
            EXPECT_EQ(counts.reads, 1u);
        }
    });
}

// ---- the terminal's settings --------------------------------------------------

void expect_raw(const termios &raw, const termios &own)
{
    // With no local flags left there is no echo, no line editing and no signal from control
    // characters.
    EXPECT_EQ(raw.c_lflag, 0u);
    // Input flags are compared with the terminal's own minus the mask, so bits outside the mask
    // must survive.
    EXPECT_EQ(raw.c_iflag, own.c_iflag & ~static_cast<tcflag_t>(0x15E0));
    EXPECT_EQ(raw.c_oflag, own.c_oflag);
    EXPECT_EQ(raw.c_cflag, own.c_cflag);
    // A read returns as soon as one byte is there, with no timer.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(raw.c_cc[VINTR], own.c_cc[VINTR]);
    EXPECT_EQ(raw.c_cc[VERASE], own.c_cc[VERASE]);
}

TEST_F(ConsoleKeyboard, TerminalIsRawWhileAModeIsSetAndItsOwnAfterwards)
{
    on_console([&](consolesim::Pty &) {
        Terminal tty;
        const termios own = distinctive(tty.settings());
        ASSERT_EQ(tcsetattr(tty.fd(), TCSANOW, &own), 0);

        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_TRUE(same_settings(tty.settings(), own)) << "changed by the start";
        // Later mode sets find the terminal already raw. If the driver saved the settings again at
        // each of them, SDL_Quit would write back the raw ones and the last check would fail.
        for (const auto &[w, h] : {std::pair{320, 240}, std::pair{240, 320}, std::pair{320, 240}}) {
            ASSERT_NE(SDL_SetVideoMode(w, h, 16, 0), nullptr) << SDL_GetError();
            expect_raw(tty.settings(), own);
        }
        SDL_Quit();
        EXPECT_TRUE(same_settings(tty.settings(), own)) << "not the terminal's own settings";
    });
}

TEST_F(ConsoleKeyboard, StartAndQuitWithoutAModeLeaveTheTerminalUntouched)
{
    on_console([&](consolesim::Pty &) {
        Terminal tty;
        const termios own = distinctive(tty.settings());
        ASSERT_EQ(tcsetattr(tty.fd(), TCSANOW, &own), 0);
        sim().reset_counters();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Quit();
        // Comparing settings alone would miss a write of identical values, so the calls are
        // counted; the reset above leaves out the test's own tcsetattr.
        EXPECT_EQ(sim().counters("tty").tcsetattr, 0u);
        EXPECT_TRUE(same_settings(tty.settings(), own));
    });
}

TEST_F(ConsoleKeyboard, KeysTypedWhileRawAreNeitherEchoedNorLeftBehind)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        const termios own = tty.settings();
        start_video();
        pty.drain();
        pty.type("typed during the hold\r");
        // 21 characters and the return make 22 bytes. They are never pumped, so SDL_Quit itself
        // has to discard them.
        tty.wait_for_input(22);
        SDL_Quit();
        EXPECT_EQ(pending_input(tty.fd()), 0);
        EXPECT_EQ(pty.drain(), "");
        EXPECT_TRUE(same_settings(tty.settings(), own));
    });
}

TEST_F(ConsoleKeyboard, FailedFirstModeSetGivesTheTerminalBack)
{
    on_console([&](consolesim::Pty &) {
        Terminal tty;
        const termios own = tty.settings();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // A size the device refuses, asked of the driver itself.
        EXPECT_EQ(driver()->SetVideoMode(driver(), driver()->screen, 640, 480, 16, 0), nullptr);
        EXPECT_STREQ(SDL_GetError(), "Couldn't set console screen info");
        EXPECT_TRUE(same_settings(tty.settings(), own)) << "left raw";

        // The next mode set makes it raw again, and SDL_Quit gives it back.
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        expect_raw(tty.settings(), own);
        SDL_Quit();
        EXPECT_TRUE(same_settings(tty.settings(), own));
    });
}

TEST_F(ConsoleKeyboard, FailedLaterModeSetKeepsTheRawTerminalOfTheModeInUse)
{
    on_console([&](consolesim::Pty &pty) {
        Terminal tty;
        const termios own = tty.settings();
        start_video();
        EXPECT_EQ(driver()->SetVideoMode(driver(), driver()->screen, 640, 480, 16, 0), nullptr);
        // A mode is still in use here, so the failure must not restore the terminal as a failed
        // first mode set does; the key typed next shows that input still works.
        expect_raw(tty.settings(), own);
        EXPECT_EQ(presses(type_and_pump(pty, tty, "a")),
                  (std::vector<Press>{{down, SDLK_a, 0x61}}));
        SDL_Quit();
        EXPECT_TRUE(same_settings(tty.settings(), own));
    });
}

TEST_F(ConsoleKeyboard, DeviceRefusingTheModeLeavesTheTerminalAsItWas)
{
    // SetUp has already called start("console"); this test needs the refusing profile instead.
    start(CONSOLESDL_VIDEO_PROFILES "/refuses-16bit.json");
    on_console([&](consolesim::Pty &) {
        Terminal tty;
        const termios own = tty.settings();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_EQ(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
        EXPECT_STREQ(SDL_GetError(), "Couldn't set console screen info");
        EXPECT_TRUE(same_settings(tty.settings(), own)) << "left raw";
    });
    EXPECT_EQ(sim().counters("fb").fb_put_refused, 64u + 2u) << "the tests, then the mode twice";
}

} // namespace
} // namespace fbtest
