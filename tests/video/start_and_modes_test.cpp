// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The driver's start on the simulated console: the pixel format it reports,
// its video memory and mapping, the mode lists it builds from the candidate
// sizes, and the requests a start makes.
#include "console_fixture.hpp"

#include <cstring>
#include <utility>

namespace fbtest {
namespace {

using Sizes = std::vector<std::pair<int, int>>;

// Turns SDL's null-terminated list for one depth into a vector that can be compared whole, order
// included. A null list, SDL's answer when a depth has no modes, becomes an empty vector. Only the
// depth of the format is filled in.
Sizes mode_list(int bpp)
{
    SDL_PixelFormat format = {};
    format.BitsPerPixel = static_cast<Uint8>(bpp);
    SDL_Rect **modes = SDL_ListModes(&format, SDL_FULLSCREEN | SDL_HWSURFACE);
    EXPECT_NE(modes, reinterpret_cast<SDL_Rect **>(-1)) << "the driver never takes any size";
    Sizes sizes;
    for (int i = 0; modes != nullptr && modes[i] != nullptr; ++i) {
        EXPECT_EQ(modes[i]->x, 0);
        EXPECT_EQ(modes[i]->y, 0);
        sizes.emplace_back(modes[i]->w, modes[i]->h);
    }
    return sizes;
}

// The order is part of the expectation, since lists are compared as vectors. portrait_list cuts
// off the last three entries by position, so a row added or moved at the end changes that list
// too.
const Sizes every_timed_size = {{1408, 1056}, {1280, 1024}, {1152, 864}, {1024, 768}, {960, 720},
                                {800, 600},   {768, 576},   {640, 480},  {640, 400},  {512, 384},
                                {320, 240},   {320, 200},   {240, 320}};

// Builds a profile that takes over a named base and replaces its current mode. The virtual size
// equals the visible one, and the closing braces end the mode, the framebuffer and the profile.
std::string with_mode(const char *base, int w, int h)
{
    return std::string(R"({"base": ")") + base + R"(", "framebuffer": {"mode": {"xres": )" +
           std::to_string(w) + R"(, "yres": )" + std::to_string(h) + R"(, "xres_virtual": )" +
           std::to_string(w) + R"(, "yres_virtual": )" + std::to_string(h) + "}}}";
}

struct ModeListCase {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // characters googletest allows there.
    const char *name;
    std::string profile_json;
    int depth;      // the list that is filled
    Sizes expected; // every other list is empty
};

class ModeLists : public ConsoleTest, public ::testing::WithParamInterface<ModeListCase> {};

// All four depths are asked for on every device, so a mode filed under the wrong depth fails
// twice: missing from one list and surplus in another.
TEST_P(ModeLists, FollowTheCandidatesWithTheCurrentSizeAhead)
{
    start_json(GetParam().profile_json);
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        for (int bpp : {8, 16, 24, 32}) {
            const Sizes expected = bpp == GetParam().depth ? GetParam().expected : Sizes{};
            EXPECT_EQ(mode_list(bpp), expected) << bpp << " bits per pixel";
        }
    });
}

// Expected when the current mode is 240x320. The first ten sizes stay, then the current one comes
// ahead of 320x240, not at the head of the list, and it appears again at the end: 10 + 4 = 14
// entries, with 240x320 twice.
Sizes portrait_list()
{
    Sizes s(every_timed_size.begin(), every_timed_size.end() - 3);
    s.insert(s.end(), {{240, 320}, {320, 240}, {320, 200}, {240, 320}});
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ModeLists,
    ::testing::Values(
        // Every size as asked at 16 bits: no 1600x1200 (pixel clock 0), no
        // 720x576 or 720x480 (no timing), the current 320x240 once.
        ModeListCase{"AnySizeAt16", R"({"base": "any-size"})", 16, every_timed_size},
        // Every request hands back 320x240x16: each later copy is dropped.
        ModeListCase{"AlwaysTheOneMode", R"({"base": "one-mode"})", 16, {{320, 240}}},
        // The current 240x320 ahead of 320x240 and again from the last row.
        ModeListCase{"CurrentPortraitListedTwice", with_mode("any-size", 240, 320), 16,
                     portrait_list()},
        // A current size without a timing row never enters a list.
        ModeListCase{"CurrentSizeWithoutTiming", with_mode("any-size", 800, 480), 16,
                     every_timed_size},
        ModeListCase{"TheConsole", R"({"base": "console"})", 16, {{320, 240}, {240, 320}}},
        ModeListCase{"PseudoColourAt8", R"({"base": "pseudo8"})", 8, {{320, 240}, {240, 320}}}),
    [](const auto &info) { return std::string(info.param.name); });

class Start : public ConsoleTest {};

TEST_F(Start, ListsNothingForDepthsOutside8To32)
{
    // A device whose 8-bit list is filled, checked first, so that the null answers below are due
    // to the depth and not to a device without modes.
    start("pseudo8");
    on_console([](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_FALSE(mode_list(8).empty());
        // 7 and 33 lie just outside the two ends of the range, and 255 is the largest value
        // BitsPerPixel can hold.
        for (int bpp : {0, 1, 4, 7, 33, 40, 64, 255}) {
            SDL_PixelFormat format = {};
            format.BitsPerPixel = static_cast<Uint8>(bpp);
            // Asks the driver's own entry point, without SDL_ListModes in between, so the null is
            // the driver's answer.
            EXPECT_EQ(driver()->ListModes(driver(), &format, 0), nullptr) << bpp;
        }
    });
}

struct FormatCase {
    const char *name;
    const char *profile_json;
    int bpp;
    Uint32 r, g, b;
};

class ReportedFormat : public ConsoleTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ReportedFormat, ComesFromTheColourFields)
{
    start_json(GetParam().profile_json);
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Read before any mode is set, so it is the format found at the start and not that of a
        // screen a test asked for.
        const SDL_PixelFormat *f = SDL_GetVideoInfo()->vfmt;
        EXPECT_EQ(f->BitsPerPixel, GetParam().bpp);
        EXPECT_EQ(f->Rmask, GetParam().r);
        EXPECT_EQ(f->Gmask, GetParam().g);
        EXPECT_EQ(f->Bmask, GetParam().b);
        EXPECT_EQ(f->Amask, 0u);
    });
}

// On the two palette devices the three masks are equal, because a pixel there is one index and not
// three separate fields. The 4-bit device keeps its 4-bit masks of 0xF although its depth is
// reported as 8.
INSTANTIATE_TEST_SUITE_P(
    Devices, ReportedFormat,
    ::testing::Values(
        FormatCase{"Rgb565", R"({"base": "console"})", 16, 0xF800, 0x07E0, 0x001F},
        FormatCase{"Rgb555", R"({"base": "console", "framebuffer": {"mode": {"bits_per_pixel": 15},
                   "depths": [15]}})",
                   15, 0x7C00, 0x03E0, 0x001F},
        FormatCase{"Xrgb8888",
                   R"({"base": "console", "framebuffer": {"mode": {"bits_per_pixel": 32},
                   "depths": [32]}})",
                   32, 0xFF0000, 0xFF00, 0xFF},
        FormatCase{"PseudoColour8", R"({"base": "pseudo8"})", 8, 0xFF, 0xFF, 0xFF},
        // Fewer than 8 bits are reported as 8.
        FormatCase{"FourBitsAs8", R"({"base": "fourbit"})", 8, 0xF, 0xF, 0xF}),
    [](const auto &info) { return std::string(info.param.name); });

// The size is divided by 1024 and rounded down: 614400 bytes are 600 and 153600 are 150, and
// 154000, a little over 150.3, is reported as 150 too.
TEST_F(Start, ReportsVideoMemoryInKilobytes)
{
    for (const auto &[smem_len, kilobytes] :
         {std::pair{614400u, 600u}, std::pair{153600u, 150u}, std::pair{154000u, 150u}}) {
        start_json(R"({"base": "console", "framebuffer": {"smem_len": )" +
                   std::to_string(smem_len) + "}}");
        // A lambda cannot capture a structured binding before C++20, hence the plain copy.
        const unsigned expected = kilobytes;
        on_console([expected](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            const SDL_VideoInfo *info = SDL_GetVideoInfo();
            EXPECT_EQ(info->video_mem, expected);
            EXPECT_EQ(info->hw_available, 1u);
            EXPECT_EQ(info->wm_available, 0u);
            // Joined with OR, so one comparison with 0 covers all seven acceleration flags.
            EXPECT_EQ(info->blit_hw | info->blit_hw_CC | info->blit_hw_A | info->blit_sw |
                          info->blit_sw_CC | info->blit_sw_A | info->blit_fill,
                      0u);
        });
    }
}

// The device's memory starts 0x234 bytes into a page, while a mapping has to start on a page
// boundary. The mapping is therefore longer by that offset, and the screen's pixels begin 0x234
// bytes into it.
TEST_F(Start, MapsFromThePageBoundaryAndDrawsFromTheFirstByte)
{
    start("page-offset");
    // Points at the simulated device's own memory, so the check at the end does not go through the
    // driver's mapping.
    uint8_t *const memory = sim().fb_memory();
    on_console([](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const FB_PrivateData &data = driver_data();
        EXPECT_EQ(data.page_offset, 0x234);
        EXPECT_EQ(data.mapping_len, 614400 + 0x234);
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(screen->pixels, data.mapping + 0x234);
        SDL_Rect first = {0, 0, 1, 1};
        SDL_FillRect(screen, &first, 0x1234);
    });
    // The 16-bit pixel 0x1234 lies in memory low byte first. Finding it at bytes 0 and 1 shows
    // that the offset was neither left out nor added twice.
    EXPECT_EQ(memory[0], 0x34);
    EXPECT_EQ(memory[1], 0x12);
}

TEST_F(Start, Makes64ModeTestsAndOneWriteBackWithoutChangingTheMode)
{
    start("console");
    on_console([](consolesim::Pty &) { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); });
    const consolesim::Counters fb = sim().counters("fb");
    // The thirteen sizes of every_timed_size and the three that the first mode list case leaves
    // out make sixteen, and at four depths 64. A new candidate size would move this number, the
    // total of 65 below and the count in the last test.
    EXPECT_EQ(fb.fb_put_test, 64u);
    EXPECT_EQ(fb.fb_put_now, 1u);
    EXPECT_EQ(fb.ioctl(FBIOPUT_VSCREENINFO), 65u);
    EXPECT_EQ(fb.opens, 1u + 1u) << "the probe's open and the start's";
    // The body does not call SDL_Quit, yet by the time on_console has returned every descriptor of
    // the framebuffer must be closed.
    EXPECT_EQ(fb.closes, fb.opens);
    const consolesim::FramebufferView view = sim().framebuffer();
    EXPECT_EQ(view.var.xres, 320u);
    EXPECT_EQ(view.var.yres, 240u);
    EXPECT_EQ(view.var.bits_per_pixel, 16u);
    EXPECT_EQ(view.var.accel_flags, 0u);
}

// Both opens of the framebuffer, the probe's and the start's, have happened when the start gives
// up over the terminal, so the failing path has to close both.
TEST_F(Start, WithoutAControllingTerminalFailsAndReleasesTheFramebuffer)
{
    start("console");
    without_terminal([] { EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0); });
    const consolesim::Counters fb = sim().counters("fb");
    EXPECT_EQ(fb.opens, 2u);
    EXPECT_EQ(fb.closes, 2u);
    EXPECT_EQ(sim().counters("tty").open_failures, 1u);
}

TEST_F(Start, OpensSdlFbdevOrElseDevFb0)
{
    start("console");
    sim().register_fb_path("/dev/fb-console");
    on_console([](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Quit();
        // Set between two starts in one process: the variable must be read again at each start and
        // not remembered from the first.
        setenv("SDL_FBDEV", "/dev/fb-console", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_GT(SDL_videofd, 0);
    });
    std::vector<std::string> fb_paths;
    for (const consolesim::OpenRecord &r : sim().open_log()) {
        if (r.device == "fb") {
            fb_paths.push_back(r.path);
            // O_ACCMODE leaves just the access mode, so other open flags do not disturb the
            // comparison.
            EXPECT_EQ(r.flags & O_ACCMODE, O_RDWR);
        }
    }
    // Two entries per start, the probe's and the start's own. Both have to follow SDL_FBDEV, or
    // the probe would test a different device from the one that is then used.
    EXPECT_EQ(fb_paths, (std::vector<std::string>{"/dev/fb0", "/dev/fb0", "/dev/fb-console",
                                                  "/dev/fb-console"}));
}

// Descriptors have different lifetimes here. The terminal is opened and closed with each of the
// three starts, whereas the console is opened once, survives every SDL_Quit and is still open at
// the end, so its closes stay at 0. The mode tests are made anew each time, 3 * 64 = 192 in all.
TEST_F(Start, EachVideoStartOpensAfreshAndOneConsoleDescriptorServesTheProcess)
{
    start("vt");
    on_console([](consolesim::Pty &) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
            SDL_Quit();
        }
    });
    const consolesim::Counters console = sim().counters("console");
    EXPECT_EQ(console.opens, 1u);
    EXPECT_EQ(console.closes, 0u);
    EXPECT_EQ(sim().counters("tty").opens, 3u);
    EXPECT_EQ(sim().counters("tty").closes, 3u);
    EXPECT_EQ(sim().counters("fb").fb_put_test, 3 * 64u);
    for (const consolesim::OpenRecord &r : sim().open_log()) {
        if (r.device == "console") {
            EXPECT_EQ(r.path, "/dev/tty0");
            EXPECT_EQ(r.flags & O_ACCMODE, O_WRONLY);
        }
    }
}

} // namespace
} // namespace fbtest
