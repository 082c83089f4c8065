// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's button pad through SDL's real joystick layer and event
// queue, with the GPIO button device simulated under the C library: the
// pad count, start and open, the button reports for state words (also when
// reads fail or come back short), and the device calls each poll makes.
//
// SDL runs on its dummy video driver here: it brings SDL's event queue, and
// the pad is the only device under test.
#include <gtest/gtest.h>

#include <consolesim/testapi.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "SDL.h"

namespace {

using consolesim::GpioReadFault;
using consolesim::Session;

constexpr int button_count = 19;

// Collects what the process writes to standard output meanwhile (the pad
// driver's lines go there through stdio).
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }

    std::string finish()
    {
        if (file_ != nullptr) {
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            std::rewind(file_);
            char buf[512];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) {
                text_.append(buf, n);
            }
            std::fclose(file_);
            file_ = nullptr;
        }
        return text_;
    }

private:
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

// One pump of SDL's events, and the pad events it queued, as "down 3" or
// "up 3"; anything inconsistent (another pad, a state that does not match
// the event type) shows up as "bad ...".
std::vector<std::string> pump()
{
    SDL_PumpEvents();
    std::vector<std::string> seen;
    SDL_Event e;
    // Peeking takes what is queued without pumping (and polling) again.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
        if (e.type != SDL_JOYBUTTONDOWN && e.type != SDL_JOYBUTTONUP) {
            continue;
        }
        const bool down = e.type == SDL_JOYBUTTONDOWN;
        const bool consistent =
            e.jbutton.which == 0 && e.jbutton.state == (down ? SDL_PRESSED : SDL_RELEASED);
        seen.push_back((consistent ? "" : "bad ") + std::string(down ? "down " : "up ") +
                       std::to_string(e.jbutton.button));
    }
    return seen;
}

// The button values SDL's joystick layer holds, as a word.
uint32_t held_buttons(SDL_Joystick *pad)
{
    uint32_t word = 0;
    for (int b = 0; b < button_count; ++b) {
        if (SDL_JoystickGetButton(pad, b) == SDL_PRESSED) {
            word |= uint32_t{1} << b;
        }
    }
    return word;
}

constexpr uint32_t button_bits = (uint32_t{1} << button_count) - 1;

void start_sdl()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
}

// A simulated console with its pad, and SDL started on it.
class PadTest : public ::testing::Test {
protected:
    explicit PadTest(const std::string &profile = "console") : sim_(profile) {}
    void SetUp() override
    {
        StdoutCapture quiet; // the start's line is checked elsewhere
        start_sdl();
    }
    void TearDown() override { SDL_Quit(); }

    SDL_Joystick *open_pad()
    {
        StdoutCapture quiet;
        return SDL_JoystickOpen(0);
    }

    Session sim_;
};

// The same without the GPIO device.
class NoPadTest : public PadTest {
protected:
    NoPadTest() : PadTest("no-gpio") {}
};

// ---- the pad count ---------------------------------------------------------

TEST(PadCount, IsOneBeforeStartAndAfterQuitWhileTheLayerRefusesIndexZero)
{
    Session sim;
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    // SDL's own checks still go by the count its start produced.
    SDL_ClearError();
    EXPECT_EQ(SDL_JoystickName(0), nullptr);
    EXPECT_STREQ(SDL_GetError(), "There are 0 joysticks available");
    EXPECT_EQ(SDL_JoystickOpen(0), nullptr);

    {
        StdoutCapture quiet;
        start_sdl();
    }
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_STREQ(SDL_JoystickName(0), "VYK Joy");
    SDL_Quit();

    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_EQ(SDL_JoystickOpen(0), nullptr);
    EXPECT_STREQ(SDL_GetError(), "There are 0 joysticks available");
    EXPECT_EQ(sim.counters("gpio").opens, 0u);
}

TEST_F(NoPadTest, CountIsOneWithoutTheDevice)
{
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_EQ(open_pad(), nullptr);
    EXPECT_EQ(SDL_NumJoysticks(), 1);
}

// ---- start ------------------------------------------------------------------

class PadStart : public ::testing::TestWithParam<const char *> {};

TEST_P(PadStart, WritesItsLineOnceAndTouchesNoDevice)
{
    Session sim(GetParam());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    StdoutCapture out;
    const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    // A second request for a running subsystem does not start it again.
    const int again = SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    const std::string lines = out.finish();
    EXPECT_EQ(started, 0) << SDL_GetError();
    EXPECT_EQ(again, 0);
    EXPECT_EQ(lines, "SDL_SYS_JoystickInit\n");
    EXPECT_EQ(sim.counters("gpio").opens + sim.counters("gpio").open_failures, 0u);
    SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, PadStart, ::testing::Values("console", "no-gpio"),
                         [](const auto &info) { return std::string(info.param) == "console" ? "Present" : "Absent"; });

TEST_F(PadTest, IsOnePadOfNineteenButtonsAndNothingElse)
{
    EXPECT_STREQ(SDL_JoystickName(0), "VYK Joy");
    EXPECT_EQ(SDL_JoystickName(1), nullptr);
    EXPECT_STREQ(SDL_GetError(), "There are 1 joysticks available");

    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_JoystickIndex(pad), 0);
    EXPECT_EQ(SDL_JoystickNumButtons(pad), button_count);
    EXPECT_EQ(SDL_JoystickNumAxes(pad), 0);
    EXPECT_EQ(SDL_JoystickNumHats(pad), 0);
    EXPECT_EQ(SDL_JoystickNumBalls(pad), 0);
    EXPECT_EQ(held_buttons(pad), 0u);

    const auto opens = sim_.open_log();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, "/dev/GPIO");
    EXPECT_EQ(opens[0].flags & (O_ACCMODE | O_NONBLOCK), O_RDWR | O_NONBLOCK);
    SDL_JoystickClose(pad);
}

// ---- open failure -------------------------------------------------------------

// The pad's device does not open: the driver's line, and SDL's error naming
// the device and the reason (in place of whatever error came before).
struct OpenFailure {
    const char *name;
    const char *profile;
    std::vector<consolesim::CallFault> faults;
    const char *error;
};

void PrintTo(const OpenFailure &f, std::ostream *os) { *os << f.name; }

const OpenFailure open_failures[] = {
    {"NoDevice", "no-gpio", {}, "Couldn't open /dev/GPIO: No such file or directory"},
    {"DeviceRefusesTheOpen", "console", {{"gpio", consolesim::CallFault::Open, 0, 1, 0, EACCES}},
     "Couldn't open /dev/GPIO: Permission denied"},
};

class PadOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(PadOpenFailure, WritesItsLineAndSaysWhatFailed)
{
    const auto &f = GetParam();
    Session sim(f.profile);
    sim.set_call_faults(f.faults);
    {
        StdoutCapture quiet;
        start_sdl();
    }
    SDL_SetError("an earlier error");
    for (int attempt = 0; attempt < 2; ++attempt) {
        StdoutCapture out;
        EXPECT_EQ(SDL_JoystickOpen(0), nullptr);
        EXPECT_EQ(out.finish(), "GPIO OPEN FAIL\n") << "attempt " << attempt;
        EXPECT_STREQ(SDL_GetError(), f.error) << "attempt " << attempt;
    }
    EXPECT_EQ(SDL_JoystickOpened(0), 0);
    EXPECT_EQ(sim.counters("gpio").open_failures, 2u);
    // Pumping with no pad open reads nothing.
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(sim.counters("gpio").reads, 0u);
    SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(Cases, PadOpenFailure, ::testing::ValuesIn(open_failures),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- button reports ---------------------------------------------------------------

struct Step {
    uint32_t word;
    std::vector<std::string> events;
};

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence &s, std::ostream *os)
{
    *os << s.name;
}

class PadWords : public PadTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(PadWords, ReportEachChangedButtonInOrder)
{
    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step &step = GetParam().steps[i];
        sim_.set_buttons(step.word);
        EXPECT_EQ(pump(), step.events) << "step " << i << ", word 0x" << std::hex << step.word;
        EXPECT_EQ(held_buttons(pad), step.word & button_bits) << "step " << i;
    }
    SDL_JoystickClose(pad);
}

std::vector<std::string> all(const char *what)
{
    std::vector<std::string> v;
    for (int b = 0; b < button_count; ++b) {
        v.push_back(std::string(what) + " " + std::to_string(b));
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PadWords,
    ::testing::Values(
        Sequence{"PressTwoReleaseOne", {{0x0, {}}, {0x5, {"down 0", "down 2"}}, {0x4, {"up 0"}}}},
        Sequence{"UnchangedWordReportsNothing", {{0x5, {"down 0", "down 2"}}, {0x5, {}}}},
        Sequence{"HighBitsAloneReportNothing",
                 {{0xFFF80000, {}}, {0x0, {}}, {0xFFF80001, {"down 0"}}, {0x00000001, {}}}},
        Sequence{"LastButtonIsEighteen", {{0x000C0000, {"down 18"}}, {0x00080000, {"up 18"}}}},
        // The first byte read holds bits 0 to 7: 0x0102 arrives as 02 01 00 00.
        Sequence{"WordIsLittleEndian", {{0x00000102, {"down 1", "down 8"}}}},
        Sequence{"AllButtonsAscending", {{0xFFFFFFFF, all("down")}, {0x0, all("up")}}},
        Sequence{"PressAndReleaseInOnePoll",
                 {{0x00000009, {"down 0", "down 3"}}, {0x00040006, {"up 0", "down 1", "down 2", "up 3", "down 18"}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PadTest, ButtonHeldAtOpenIsPressedAtTheFirstPoll)
{
    sim_.set_buttons(0x2);
    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(held_buttons(pad), 0u);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 1"}));
    EXPECT_EQ(pump(), std::vector<std::string>{});
    SDL_JoystickClose(pad);

    // A pad opened anew starts from nothing held again.
    pad = open_pad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 1"}));
    SDL_JoystickClose(pad);
}

// A device that stops answering reports every button released, and the
// buttons come back when it answers again.
class PadReadFailure : public PadTest, public ::testing::WithParamInterface<GpioReadFault> {};

TEST_P(PadReadFailure, ReleasesEveryHeldButtonInOrder)
{
    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    sim_.set_buttons((1u << 3) | (1u << 7) | 0x00100000);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 3", "down 7"}));

    sim_.set_gpio_fault(GetParam());
    EXPECT_EQ(pump(), (std::vector<std::string>{"up 3", "up 7"}));
    EXPECT_EQ(held_buttons(pad), 0u);
    EXPECT_EQ(pump(), std::vector<std::string>{});

    sim_.set_gpio_fault(GpioReadFault::None);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 3", "down 7"}));
    SDL_JoystickClose(pad);
}

INSTANTIATE_TEST_SUITE_P(Faults, PadReadFailure,
                         ::testing::Values(GpioReadFault::Eagain, GpioReadFault::Eio),
                         [](const auto &info) { return info.param == GpioReadFault::Eagain ? "Eagain" : "Eio"; });

// A short read gives the bytes it delivered; the rest of the word is 0,
// never left over from the word before.
struct ShortRead {
    uint32_t bytes;
    std::vector<std::string> events;
};

void PrintTo(const ShortRead &s, std::ostream *os)
{
    *os << s.bytes << " bytes";
}

class PadShortRead : public PadTest, public ::testing::WithParamInterface<ShortRead> {};

TEST_P(PadShortRead, MissingBytesCountAsZero)
{
    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    // Buttons 0, 9 and 18: one in each of the first three bytes.
    sim_.set_buttons(0x00040201);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 0", "down 9", "down 18"}));

    // The device now holds buttons 1, 9 and 18, but hands back only the
    // first bytes of that word.
    sim_.set_buttons(0x00040202);
    sim_.set_gpio_fault(GpioReadFault::Short, GetParam().bytes);
    EXPECT_EQ(pump(), GetParam().events);
    sim_.set_gpio_fault(GpioReadFault::None);
    SDL_JoystickClose(pad);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PadShortRead,
    ::testing::Values(ShortRead{0, {"up 0", "up 9", "up 18"}},
                      ShortRead{1, {"up 0", "down 1", "up 9", "up 18"}},
                      ShortRead{2, {"up 0", "down 1", "up 18"}},
                      ShortRead{3, {"up 0", "down 1"}}),
    [](const auto &info) { return std::to_string(info.param.bytes) + "Bytes"; });

// Reports go through SDL's event switches and filter like any other event;
// the button values are kept either way.
TEST_F(PadTest, IgnoredEventTypeStillUpdatesTheButtonValues)
{
    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    SDL_EventState(SDL_JOYBUTTONDOWN, SDL_IGNORE);
    sim_.set_buttons(0x5);
    EXPECT_EQ(pump(), std::vector<std::string>{});
    EXPECT_EQ(held_buttons(pad), 0x5u);
    sim_.set_buttons(0x4);
    EXPECT_EQ(pump(), (std::vector<std::string>{"up 0"}));
    SDL_EventState(SDL_JOYBUTTONDOWN, SDL_ENABLE);
    SDL_JoystickClose(pad);
}

// ---- device calls -------------------------------------------------------------------

TEST_F(PadTest, EachPollIsOneFourByteReadAndNoneWithoutAnOpenPad)
{
    constexpr uint32_t pumps = 25;
    for (uint32_t i = 0; i < pumps; ++i) {
        pump();
    }
    EXPECT_EQ(sim_.counters("gpio").reads, 0u);

    SDL_Joystick *pad = open_pad();
    ASSERT_NE(pad, nullptr);
    sim_.reset_counters();
    for (uint32_t i = 0; i < pumps; ++i) {
        sim_.set_buttons(i % 3 == 0 ? 0x7FFFF : 0x0);
        pump();
    }
    // SDL_JoystickUpdate polls as a pump does.
    SDL_JoystickUpdate();
    const auto polled = sim_.counters("gpio");
    EXPECT_EQ(polled.reads, pumps + 1);
    EXPECT_EQ(polled.bytes_read, 4 * (pumps + 1));
    EXPECT_EQ(polled.bytes_requested, 4 * (pumps + 1)) << "each read asks for the word alone";
    EXPECT_EQ(polled.writes + polled.ioctls + polled.selects + polled.polls, 0u);
    EXPECT_EQ(polled.opens + polled.closes, 0u);

    SDL_JoystickClose(pad);
    sim_.reset_counters();
    for (uint32_t i = 0; i < pumps; ++i) {
        pump();
    }
    EXPECT_EQ(sim_.counters("gpio").reads, 0u);
}

TEST_F(PadTest, OpeningTwiceSharesOnePadAndOneDescriptor)
{
    SDL_Joystick *first = open_pad();
    SDL_Joystick *second = open_pad();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(sim_.counters("gpio").opens, 1u);

    sim_.set_buttons(0x1);
    EXPECT_EQ(pump(), (std::vector<std::string>{"down 0"}));
    EXPECT_EQ(sim_.counters("gpio").reads, 1u); // one pad, one read per pump

    SDL_JoystickClose(second);
    EXPECT_EQ(sim_.counters("gpio").closes, 0u);
    EXPECT_EQ(SDL_JoystickOpened(0), 1);
    sim_.set_buttons(0x0);
    EXPECT_EQ(pump(), (std::vector<std::string>{"up 0"}));

    SDL_JoystickClose(first);
    EXPECT_EQ(sim_.counters("gpio").closes, 1u);
    EXPECT_EQ(SDL_JoystickOpened(0), 0);
}

// SDL's joystick layer (Debian's build of it) closes pads still open when
// the subsystem stops, so the descriptor does not outlive SDL.
TEST_F(PadTest, QuitClosesAPadLeftOpen)
{
    ASSERT_NE(open_pad(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    EXPECT_EQ(sim_.counters("gpio").closes, 1u);
    EXPECT_EQ(SDL_NumJoysticks(), 1);
}

} // namespace
