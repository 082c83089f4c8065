// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The driver on a console whose devices fail: a framebuffer request, the
// mapping or the terminal refused at the start or at a mode set.  Each
// failure gives SDL its message, leaves nothing open nor mapped, and gives
// the terminal back as it was.
#include "console_fixture.hpp"

#include <linux/fb.h>

#include <fstream>
#include <optional>

namespace fbtest {
namespace {

using consolesim::CallFault;

// The terminal's settings, read through its own name: the driver's
// "/dev/tty" is the one the faults aim at.
termios settings_of(const consolesim::Pty &pty)
{
    termios t{};
    const int fd = open(pty.slave_name.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    return t;
}

// Mappings of the framebuffer in this process.
int framebuffer_mappings()
{
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
        n += line.find("fbmem.bin") != std::string::npos ? 1 : 0;
    }
    return n;
}

class DeviceFaults : public ConsoleTest {
  protected:
    // Every descriptor the driver opened is closed, and nothing stays mapped
    // but the session's own view of the memory.
    void expect_released()
    {
        for (const char *dev : {"fb", "tty"}) {
            const consolesim::Counters c = sim().counters(dev);
            EXPECT_EQ(c.opens, c.closes) << dev;
        }
        EXPECT_EQ(framebuffer_mappings(), own_mappings) << "the framebuffer is still mapped";
    }
    void start_console()
    {
        start("console");
        own_mappings = framebuffer_mappings();
    }
    int own_mappings = 0;
};

struct StartFault {
    const char *name;
    std::vector<CallFault> calls;
    int64_t fix_type, fix_visual;  // -1: the device's
    const char *error;
};

void PrintTo(const StartFault &f, std::ostream *os) { *os << f.name; }

const StartFault start_faults[] = {
    {"HardwareInfoUnreadable", {{"fb", CallFault::Ioctl, FBIOGET_FSCREENINFO, 1, 0, EIO}}, -1, -1,
     "Couldn't get console hardware info"},
    {"PixelFormatUnreadable", {{"fb", CallFault::Ioctl, FBIOGET_VSCREENINFO, 1, 0, EIO}}, -1, -1,
     "Couldn't get console pixel format"},
    {"PlanarFramebuffer", {}, FB_TYPE_PLANES, -1, "Unsupported console hardware"},
    {"MonochromeVisual", {}, -1, FB_VISUAL_MONO10, "Unsupported console hardware"},
    {"MappingRefused", {{"fb", CallFault::Mmap, 0, 1, 0, ENOMEM}}, -1, -1,
     "Unable to memory map the video hardware"},
};

class StartFaults : public DeviceFaults, public ::testing::WithParamInterface<StartFault> {};

TEST_P(StartFaults, StopTheStartWithTheirMessage)
{
    const StartFault &f = GetParam();
    start_console();
    sim().set_call_faults(f.calls);
    sim().set_fb_fix_override(f.fix_type, f.fix_visual);
    on_console([&](consolesim::Pty &pty) {
        const termios own = settings_of(pty);
        EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0);
        EXPECT_STREQ(SDL_GetError(), f.error);
        expect_released();
        EXPECT_TRUE(same_settings(settings_of(pty), own));
    });
    EXPECT_GE(sim().counters("fb").call_faults, f.calls.empty() ? 0u : 1u);
    EXPECT_EQ(sim().framebuffer().modes_applied, 0u) << "the display was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFaults, ::testing::ValuesIn(start_faults),
                         [](const auto &info) { return std::string(info.param.name); });

struct ModeSetFault {
    const char *name;
    int w, h;  // 320x240 is the mode shown: no mode is written for it
    CallFault call;
    const char *error;
    uint32_t failed_calls;
    bool mode_written;  // the new mode reached the display before the failure
};

void PrintTo(const ModeSetFault &f, std::ostream *os) { *os << f.name; }

const ModeSetFault mode_set_faults[] = {
    {"ScreenInfoUnreadable", 320, 240, {"fb", CallFault::Ioctl, FBIOGET_VSCREENINFO, 1, 0, EIO},
     "Couldn't get console screen info", 1, false},
    {"HardwareInfoUnreadable", 320, 240, {"fb", CallFault::Ioctl, FBIOGET_FSCREENINFO, 1, 0, EIO},
     "Couldn't get console hardware info", 1, false},
    {"HardwareInfoUnreadableAfterANewMode", 240, 320,
     {"fb", CallFault::Ioctl, FBIOGET_FSCREENINFO, 1, 0, EIO}, "Couldn't get console hardware info", 1,
     true},
    // Tests are still answered: only writing the mode fails, with and without
    // the second page.
    {"ModeNotWritten", 240, 320, {"fb", CallFault::FbPutNow, 0, 1, 0, EINVAL},
     "Couldn't set console screen info", 2, false},
    {"TerminalSettingsUnreadable", 320, 240, {"tty", CallFault::Tcgetattr, 0, 1, 0, EIO},
     "Unable to get terminal attributes", 1, false},
    {"TerminalNotMadeRaw", 320, 240, {"tty", CallFault::Tcsetattr, 0, 1, 1, EIO},
     "Unable to set terminal attributes", 1, false},
};

class ModeSetFaults : public DeviceFaults, public ::testing::WithParamInterface<ModeSetFault> {};

TEST_P(ModeSetFaults, FailTheModeSetAndGiveTheTerminalBack)
{
    const ModeSetFault &f = GetParam();
    start_console();
    on_console([&](consolesim::Pty &pty) {
        const termios own = settings_of(pty);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sim().set_call_faults({f.call});
        EXPECT_EQ(SDL_SetVideoMode(f.w, f.h, 16, 0), nullptr);
        EXPECT_STREQ(SDL_GetError(), f.error);
        EXPECT_EQ(sim().counters(f.call.device).call_faults, f.failed_calls);
        EXPECT_TRUE(same_settings(settings_of(pty), own)) << "the terminal was left raw";
        EXPECT_EQ(sim().framebuffer().var.xres, f.mode_written ? 240u : 320u);

        // Once the device behaves, the next mode set works and the quit
        // releases everything.
        sim().set_call_faults({});
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        SDL_Quit();
        expect_released();
        EXPECT_TRUE(same_settings(settings_of(pty), own));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeSetFaults, ::testing::ValuesIn(mode_set_faults),
                         [](const auto &info) { return std::string(info.param.name); });

struct TerminalFault {
    const char *name;
    std::optional<CallFault> first; // what made the driver give the terminal up
    CallFault call;                 // then fails for good
    const char *error;
};

void PrintTo(const TerminalFault &f, std::ostream *os) { *os << f.name; }

// A terminal that failed is given up; every later mode set opens it again
// and tries once more, and says why when it fails again.
const TerminalFault terminal_faults[] = {
    {"SettingsUnreadable", std::nullopt, {"tty", CallFault::Tcgetattr, 0, 1, 0, EIO},
     "Unable to get terminal attributes"},
    {"NotMadeRaw", std::nullopt, {"tty", CallFault::Tcsetattr, 0, 1, 0, EIO},
     "Unable to set terminal attributes"},
    {"NotReopened", CallFault{"tty", CallFault::Tcsetattr, 0, 1, 0, EIO},
     {"tty", CallFault::Open, 0, 1, 0, ENXIO}, "Unable to open the console terminal /dev/tty"},
};

class TerminalFaults : public DeviceFaults, public ::testing::WithParamInterface<TerminalFault> {};

TEST_P(TerminalFaults, AreTriedAgainAtTheNextModeSet)
{
    const TerminalFault &f = GetParam();
    start_console();
    on_console([&](consolesim::Pty &pty) {
        const termios own = settings_of(pty);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        if (f.first) {
            sim().set_call_faults({*f.first});
            EXPECT_EQ(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
        }
        sim().set_call_faults({f.call});
        for (int attempt = 0; attempt < 2; ++attempt) {
            SDL_SetError("earlier error");
            EXPECT_EQ(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
            EXPECT_STREQ(SDL_GetError(), f.error) << "attempt " << attempt;
        }
        sim().set_call_faults({});
        EXPECT_TRUE(same_settings(settings_of(pty), own)) << "the terminal was left raw";
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        SDL_Quit();
        expect_released();
        EXPECT_TRUE(same_settings(settings_of(pty), own));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalFaults, ::testing::ValuesIn(terminal_faults),
                         [](const auto &info) { return std::string(info.param.name); });

// A program that closed its standard input gets the framebuffer as
// descriptor 0; the shutdown closes and unmaps it all the same.
TEST_F(DeviceFaults, FramebufferOnDescriptorZeroIsReleased)
{
    start_console();
    on_console([&](consolesim::Pty &) {
        close(0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(driver_data().fb_fd, 0);
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        SDL_Quit();
        EXPECT_EQ(fcntl(0, F_GETFD), -1) << "descriptor 0 is still open";
        expect_released();
    });
}

} // namespace
} // namespace fbtest
