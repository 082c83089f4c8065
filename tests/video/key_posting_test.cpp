// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's key posting in SDL's keyboard layer, driven through SDL's
// real event core (on SDL's dummy video driver, so no console is needed):
// presses only, Ctrl+C as a quit request, no modifiers, no repeat, and the
// key name of Ctrl+C.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SDL.h"

extern "C" {
#include "SDL_events_c.h"
}

namespace {

// SDL_PollEvent pumps new input, then takes one event and returns 1 until the queue is empty. Each
// call therefore returns what arrived since the previous drain and leaves nothing behind for the
// next check.
std::vector<SDL_Event> drain_events()
{
    std::vector<SDL_Event> events;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
        events.push_back(e);
    }
    return events;
}

// Zeroing the struct first leaves mod at KMOD_NONE and unicode at 0, so a test that cares about
// either sets it itself. The scancode is cut to its low 8 bits.
SDL_keysym key(int sym, int scancode)
{
    SDL_keysym k = {};
    k.scancode = static_cast<Uint8>(scancode);
    k.sym = static_cast<SDLKey>(sym);
    return k;
}

class KeyPosting : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // SDL picks its video driver from the environment during SDL_Init, so the variable has to
        // be set before that call.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(32, 32, 16, 0), nullptr) << SDL_GetError();
        // Whatever start-up and the mode set have queued is thrown away, so that the exact event
        // counts below hold only what the test posts.
        drain_events();
    }
    void TearDown() override
    {
        SDL_SetEventFilter(nullptr);
        SDL_Quit();
        unsetenv("SDL_VIDEODRIVER");
    }
};

TEST_F(KeyPosting, PressBecomesKeyDownWithTheKeyAsGivenAndMarksTheKey)
{
    SDL_keysym a = key(SDLK_a, 0x61);
    a.unicode = 0x61;
    ASSERT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 1);

    const auto events = drain_events();
    ASSERT_EQ(events.size(), 1u);
    const SDL_KeyboardEvent &k = events[0].key;
    EXPECT_EQ(k.type, SDL_KEYDOWN);
    EXPECT_EQ(k.which, 0);
    EXPECT_EQ(k.state, SDL_PRESSED);
    EXPECT_EQ(k.keysym.sym, SDLK_a);
    EXPECT_EQ(k.keysym.scancode, 0x61);
    EXPECT_EQ(k.keysym.unicode, 0x61);
    // The event and the key table are separate results of one press; the tests below show that the
    // table is marked even when no event gets out.
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
}

TEST_F(KeyPosting, PressOfAPressedKeyIsPostedAgain)
{
    SDL_keysym a = key(SDLK_a, 0x61);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 1);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 1);
    const auto events = drain_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, SDL_KEYDOWN);
    EXPECT_EQ(events[1].type, SDL_KEYDOWN);
}

TEST_F(KeyPosting, CtrlCBecomesAQuitRequest)
{
    // Symbol 3 is Ctrl+C as the console delivers it: one key of its own, not SDLK_c with a
    // modifier.
    SDL_keysym ctrl_c = key(3, 3);
    ASSERT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &ctrl_c), 1);
    const auto events = drain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SDL_QUIT);
    // SDL_Event is a union. Reading its key member after a quit shows that only the type was
    // changed and the key data is still in place.
    EXPECT_EQ(events[0].key.keysym.sym, 3);
    EXPECT_EQ(SDL_GetKeyState(nullptr)[3], SDL_PRESSED);
}

TEST_F(KeyPosting, ReleaseChangesNothing)
{
    SDL_keysym a = key(SDLK_a, 0x61);
    ASSERT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 1);
    drain_events();
    // The modifier goes in after the press, because a press clears the modifier state and would
    // leave the release nothing to preserve.
    SDL_SetModState(KMOD_LSHIFT);

    EXPECT_EQ(SDL_PrivateKeyboard(SDL_RELEASED, &a), 0);
    EXPECT_TRUE(drain_events().empty());
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
    EXPECT_EQ(SDL_GetModState(), KMOD_LSHIFT);
}

TEST_F(KeyPosting, ModifierStateIsClearedByEveryPress)
{
    // The three symbols cover a letter, the key that turns into a quit and a control key.
    // Modifiers are set again in each pass because the previous press has cleared them.
    for (int sym : {int{SDLK_a}, 3, int{SDLK_RETURN}}) {
        SDL_SetModState(static_cast<SDLMod>(KMOD_CTRL | KMOD_SHIFT));
        SDL_keysym k = key(sym, sym);
        SDL_PrivateKeyboard(SDL_PRESSED, &k);
        EXPECT_EQ(SDL_GetModState(), KMOD_NONE) << "after sym " << sym;
    }
}

TEST_F(KeyPosting, IgnoredEventTypeMarksTheKeyButPostsNothing)
{
    SDL_EventState(SDL_KEYDOWN, SDL_IGNORE);
    SDL_EventState(SDL_QUIT, SDL_IGNORE);
    SDL_keysym a = key(SDLK_a, 0x61);
    SDL_keysym ctrl_c = key(3, 3);
    // An answer of 0 means that no event was queued. It does not mean that the key was ignored, as
    // the key table checks below show.
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 0);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &ctrl_c), 0);
    EXPECT_TRUE(drain_events().empty());
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
    EXPECT_EQ(SDL_GetKeyState(nullptr)[3], SDL_PRESSED);
    SDL_EventState(SDL_KEYDOWN, SDL_ENABLE);
    SDL_EventState(SDL_QUIT, SDL_ENABLE);
}

// An SDL 1.2 filter receives only the event and no user pointer, so the count has to live outside
// the test. A test using it must reset it first.
int seen_by_filter = 0;
int refuse_all(const SDL_Event *)
{
    ++seen_by_filter;
    return 0;
}

TEST_F(KeyPosting, RefusingFilterGetsTheEventAndNothingIsPosted)
{
    seen_by_filter = 0;
    SDL_SetEventFilter(refuse_all);
    SDL_keysym a = key(SDLK_a, 0x61);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 0);
    EXPECT_EQ(seen_by_filter, 1);
    SDL_SetEventFilter(nullptr);
    EXPECT_TRUE(drain_events().empty());
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
}

TEST_F(KeyPosting, FullQueueLosesTheEventButAnswersPosted)
{
    SDL_Event filler = {};
    filler.type = SDL_USEREVENT;
    int queued = 0;
    // SDL_PushEvent returns nonzero once the queue is full. The bound of 1000 ends the loop if
    // that never happens, and the assertion after it tells the two endings apart.
    while (SDL_PushEvent(&filler) == 0 && queued < 1000) {
        ++queued;
    }
    ASSERT_LT(queued, 1000);
    SDL_keysym a = key(SDLK_a, 0x61);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &a), 1);
    for (const SDL_Event &e : drain_events()) {
        EXPECT_EQ(e.type, SDL_USEREVENT);
    }
}

TEST_F(KeyPosting, NoKeyRepeatEvenWhenTheApplicationAsksForIt)
{
    // Delay and interval are both 1 ms, while the loop waits at least 10 times 5 ms. A working
    // repeat would have added events to the single press long before the end.
    ASSERT_EQ(SDL_EnableKeyRepeat(1, 1), 0);
    SDL_keysym a = key(SDLK_a, 0x61);
    SDL_PrivateKeyboard(SDL_PRESSED, &a);
    std::vector<SDL_Event> events;
    for (int i = 0; i < 10; ++i) {
        SDL_Delay(5);
        SDL_PumpEvents();
        for (const SDL_Event &e : drain_events()) {
            events.push_back(e);
        }
    }
    EXPECT_EQ(events.size(), 1u);
}

// SDL resets the keyboard at every mode set; on the console that posts no
// release and the key stays marked pressed.
TEST_F(KeyPosting, ModeSetPostsNoKeyUpAndKeepsKeysPressed)
{
    SDL_keysym a = key(SDLK_a, 0x61);
    SDL_PrivateKeyboard(SDL_PRESSED, &a);
    drain_events();
    ASSERT_NE(SDL_SetVideoMode(32, 32, 16, 0), nullptr);
    // Only key releases are ruled out here, since a mode set may queue other kinds of events.
    for (const SDL_Event &e : drain_events()) {
        EXPECT_NE(e.type, SDL_KEYUP);
    }
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], SDL_PRESSED);
}

TEST_F(KeyPosting, KeyBeyondTheKeyTableIsPostedWithoutWritingOutsideIt)
{
    // The key table has SDLK_LAST entries, so this symbol lies past its end. The press must still
    // be posted, though it has no entry to mark.
    SDL_keysym k = key(SDLK_LAST + 5, 0);
    EXPECT_EQ(SDL_PrivateKeyboard(SDL_PRESSED, &k), 1);
    EXPECT_EQ(drain_events().size(), 1u);
}

TEST_F(KeyPosting, VideoRestartClearsTheKeyState)
{
    SDL_keysym a = key(SDLK_a, 0x61);
    SDL_PrivateKeyboard(SDL_PRESSED, &a);
    // Stopping and starting video also restarts SDL's event layer, which is where the key table is
    // reset. The mode set in the test above does not clear it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    EXPECT_EQ(SDL_GetKeyState(nullptr)[SDLK_a], 0);
}

struct KeyName {
    int sym;
    const char *name;
};

class KeyNames : public ::testing::TestWithParam<KeyName> {};

// KeyNames does not derive from KeyPosting, so the test starts and stops SDL itself. The start is
// needed because SDL fills its name table when the keyboard is initialised.
TEST_P(KeyNames, AsSdlNamesThemWithCtrlC)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    EXPECT_STREQ(SDL_GetKeyName(static_cast<SDLKey>(GetParam().sym)), GetParam().name);
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
}

// The last argument builds the case name from the number, for example sym3, because names such as
// "@" are not allowed in a test name. Each symbol may therefore appear only once.
INSTANTIATE_TEST_SUITE_P(ConsoleKeys, KeyNames,
                         ::testing::Values(KeyName{3, "ctrl+c"}, KeyName{8, "backspace"},
                                           KeyName{9, "tab"}, KeyName{12, "clear"},
                                           KeyName{13, "return"}, KeyName{19, "pause"},
                                           KeyName{27, "escape"}, KeyName{32, "space"},
                                           KeyName{37, "unknown key"}, KeyName{48, "0"},
                                           KeyName{64, "@"}, KeyName{91, "["}, KeyName{97, "a"},
                                           KeyName{122, "z"}, KeyName{127, "delete"},
                                           KeyName{0, "unknown key"}, KeyName{SDLK_UP, "up"}),
                         [](const auto &info) { return "sym" + std::to_string(info.param.sym); });

} // namespace
