// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Mode setting on the simulated console through SDL's public calls: the
// screen surface the driver hands SDL, the timings it applies, double
// buffering by panning, the palette, and what the shutdown leaves on the
// display.
#include "console_fixture.hpp"

#include <fstream>

namespace fbtest {
namespace {

// The tests share one pattern: start a simulated device, run the SDL calls inside on_console, and
// compare SDL's view with the device state that sim() reports, either inside the callback or after
// it.
class ModeSetting : public ConsoleTest {};

TEST_F(ModeSetting, SameModeIsLeftAloneAndTheScreenIsTheFramebuffer)
{
    // One height holds a single page and the other two. Asking for the size already shown must
    // leave both as they are, so the driver may not shrink 480 lines to the 240 it needs.
    for (const unsigned yres_virtual : {240u, 480u}) {
        start_json(R"({"base": "console", "framebuffer": {"mode": {"yres_virtual": )" +
                   std::to_string(yres_virtual) + "}}}");
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            // SDL_Init has its own traffic with the device. Resetting here makes the counts below
            // belong to the mode set alone.
            sim().reset_counters();
            ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
            EXPECT_EQ(sim().counters("fb").fb_put_now, 0u) << "no screen information written";
            EXPECT_EQ(sim().counters("fbmodes").opens + sim().counters("fbmodes").open_failures,
                      0u);

            const SDL_Surface *screen = driver_screen();
            const FB_PrivateData &data = driver_data();
            // The value is SDL_FULLSCREEN (0x80000000) with SDL_HWSURFACE (0x00000001). Double
            // buffering would add 0x40000000 and a hardware palette 0x20000000.
            EXPECT_EQ(driver_flags(), 0x80000001u);
            EXPECT_EQ(screen->w, 320);
            EXPECT_EQ(screen->h, 240);
            EXPECT_EQ(screen->pitch, 640);
            // The surface points straight into the mapping, so drawing needs no copy. The page
            // offset is added because the framebuffer need not begin at the start of the mapped
            // page.
            EXPECT_EQ(screen->pixels, data.mapping + data.page_offset);
            EXPECT_EQ(screen->format->BitsPerPixel, 16);
            EXPECT_EQ(screen->format->Rmask, 0xF800u);
            // Video memory for hardware surfaces begins 240 lines on.
            EXPECT_EQ(data.memory_head.size, 240 * 640);
            ASSERT_NE(data.memory_head.next, nullptr);
            EXPECT_EQ(data.memory_head.next->start,
                      static_cast<char *>(screen->pixels) + 240 * 640);
            // The screen takes 240 lines of 640 bytes, or 153600, out of 614400 bytes, which
            // leaves 460800 for other hardware surfaces.
            EXPECT_EQ(data.memory_left, 614400 - 240 * 640);
            EXPECT_NE(driver()->UpdateRects, nullptr);
        });
        EXPECT_EQ(sim().framebuffer().var.yres_virtual, yres_virtual) << "the device's mode stays";
    }
}

// The members stand in the order in which timing_of fills them and the expected rows list them.
// Aggregate initialisation goes by position, so a reordering must be made in all of these places.
struct Timing {
    unsigned pixclock, left, right, upper, lower, hslen, vslen, sync, vmode;
};

Timing timing_of(const fb_var_screeninfo &v)
{
    return {v.pixclock,  v.left_margin, v.right_margin, v.upper_margin, v.lower_margin,
            v.hsync_len, v.vsync_len,   v.sync,         v.vmode};
}

bool operator==(const Timing &a, const Timing &b)
{
    return a.pixclock == b.pixclock && a.left == b.left && a.right == b.right &&
           a.upper == b.upper && a.lower == b.lower && a.hslen == b.hslen && a.vslen == b.vslen &&
           a.sync == b.sync && a.vmode == b.vmode;
}

// With this operator a failed comparison prints readable values; the console's own timing comes
// out as 63492/16,16,16,4/48,2/0,2. It has to stay in the namespace of Timing for the test library
// to find it.
std::ostream &operator<<(std::ostream &os, const Timing &t)
{
    return os << t.pixclock << "/" << t.left << "," << t.right << "," << t.upper << "," << t.lower
              << "/" << t.hslen << "," << t.vslen << "/" << t.sync << "," << t.vmode;
}

// The console's own timing, as the device reports it before any mode set.
constexpr Timing console_timing = {63492, 16, 16, 16, 4, 48, 2, 0, 2};

struct TimingCase {
    int w, h;
    Timing applied;
};

TEST_F(ModeSetting, NewModeGetsItsTimingRowOrKeepsTheDevicesTiming)
{
    const TimingCase cases[] = {
        {640, 480, {31746, 120, 16, 16, 1, 64, 3, 0, 0}},
        {800, 600, {20000, 64, 56, 23, 37, 120, 6, 3, 0}},
        {640, 400, {31746, 96, 32, 41, 1, 64, 3, 2, 0}},
        {320, 200, {79440, 16, 16, 20, 4, 48, 1, 0, 2}},
        // No row: the fields the device reported stay.
        {400, 300, console_timing},
        // A row without a pixel clock: the device's clock stays.
        {1600, 1200, {console_timing.pixclock, 272, 48, 32, 5, 152, 5, 0, 0}},
    };
    for (const TimingCase &c : cases) {
        // Every case gets a fresh device. Otherwise the rows that keep the device's values would
        // keep those applied by the case before.
        start("any-size");
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            sim().reset_counters();
            // The driver's own operation, so SDL does not pick a listed size.
            SDL_Surface *screen =
                driver()->SetVideoMode(driver(), driver()->screen, c.w, c.h, 16, 0);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            EXPECT_EQ(screen->w, c.w);
            EXPECT_EQ(screen->h, c.h);
            EXPECT_EQ(screen->pitch, c.w * 2);
            const consolesim::Counters modes_db = sim().counters("fbmodes");
            // Failed opens are added so that the count is one attempt whether or not the file
            // exists.
            EXPECT_EQ(modes_db.opens + modes_db.open_failures, 1u) << "/etc/fb.modes tried once";
            // With nothing read from the file, the applied timing cannot have come from it.
            EXPECT_EQ(modes_db.reads, 0u);
            EXPECT_EQ(sim().counters("fb").fb_put_now, 1u);
        });
        const fb_var_screeninfo shown = sim().framebuffer().var;
        // For 1600x1200 the margins and sync lengths change while the pixel clock stays at 63492;
        // for 400x300 all nine values stay.
        EXPECT_EQ(timing_of(shown), c.applied) << c.w << "x" << c.h;
        EXPECT_EQ(shown.xres, static_cast<unsigned>(c.w));
        EXPECT_EQ(shown.yres_virtual, static_cast<unsigned>(c.h));
        EXPECT_EQ(shown.bits_per_pixel, 16u);
    }
}

TEST_F(ModeSetting, DoubleBufferingPansBetweenTwoPages)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sim().reset_counters();
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // The test needs the driver's own surface here. A shadow surface would keep its pixel
        // address over a flip, and the page checks below would say nothing.
        ASSERT_EQ(screen, driver_screen()) << "a double-buffered screen is the framebuffer";
        EXPECT_EQ(driver_flags(), 0xC0000001u);
        EXPECT_EQ(sim().framebuffer().var.yres_virtual, 480u);
        char *const page0 = driver_data().mapping;
        // The second page begins 240 lines of 640 bytes, or 153600 bytes, after the first.
        char *const page1 = page0 + 240 * 640;
        // The mode set's flip and the two of SDL's clearing.
        EXPECT_EQ(sim().counters("fb").fb_pans, 3u);
        EXPECT_EQ(sim().framebuffer().yoffset, 0u);
        EXPECT_EQ(screen->pixels, page1);
        // Both pages are the screen's; video memory begins behind them.
        EXPECT_EQ(driver_data().memory_head.size, 480 * 640);
        EXPECT_EQ(driver_data().memory_left, 614400 - 480 * 640);

        // Each row gives the line panned to and the page to draw on next. The two never name the
        // same page, and the third row equals the first, which closes the cycle.
        const struct {
            unsigned shown;
            char *drawn;
        } after_flip[] = {{240, page0}, {0, page1}, {240, page0}};
        for (const auto &expected : after_flip) {
            ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
            EXPECT_EQ(sim().framebuffer().yoffset, expected.shown);
            EXPECT_EQ(screen->pixels, expected.drawn);
        }
    });
}

TEST_F(ModeSetting, DoubleBufferingNotGrantedSetsTheModeWithoutItOrAMessage)
{
    start("single-height");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Any message left over from SDL_Init is removed, so the later check for an empty error
        // string covers only the mode set.
        SDL_ClearError();
        sim().reset_counters();
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(driver_flags(), 0x80000001u);
        EXPECT_STREQ(SDL_GetError(), "");
        EXPECT_EQ(sim().framebuffer().var.yres_virtual, 240u);
        // The mode is written just once: falling back to a single page does not cost a second
        // write of the screen information.
        EXPECT_EQ(sim().counters("fb").fb_put_now, 1u);
        // Without double buffering a flip still succeeds, but it must not pan, as there is no
        // second page to show.
        EXPECT_EQ(SDL_Flip(screen), 0);
        EXPECT_EQ(sim().counters("fb").fb_pans, 0u);
        EXPECT_EQ(driver_screen()->pixels, driver_data().mapping);
    });
}

TEST_F(ModeSetting, RefusedPanLeavesTheFlipPage)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(screen->flags & SDL_DOUBLEBUF, SDL_DOUBLEBUF);
        const int page = driver_data().flip_page;
        void *const drawn = screen->pixels;
        // The fault is set only after the mode has been set, because a double-buffered mode set
        // pans too and would run into it.
        sim().set_call_faults({{"fb", consolesim::CallFault::Ioctl, FBIOPAN_DISPLAY, 1, 0, EIO}});
        EXPECT_EQ(SDL_Flip(screen), -1);
        EXPECT_STREQ(SDL_GetError(), "ioctl(FBIOPAN_DISPLAY) failed");
        // The page number and the pixel pointer have to stay together with what the display shows.
        // If either moved on after a failed pan, the program would draw into the visible page.
        EXPECT_EQ(driver_data().flip_page, page);
        EXPECT_EQ(screen->pixels, drawn);
        // The fault list is cleared so that nothing later in the session meets it.
        sim().set_call_faults({});
    });
}

TEST_F(ModeSetting, DoubleBufferingIsGrantedOnlyWhereTheDevicePans)
{
    start("no-pan");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL may draw its cursor into the picture, where it could cover a pixel that is compared
        // below.
        SDL_ShowCursor(SDL_DISABLE);
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(driver_flags(), 0x80000001u) << "a single-buffered screen";
        EXPECT_EQ(driver_screen()->pixels, driver_data().mapping);
        // SDL draws into a shadow of its own and copies it at every flip.
        for (const Uint32 colour : {0xF800u, 0x07E0u}) {
            ASSERT_EQ(SDL_FillRect(screen, nullptr, colour), 0) << SDL_GetError();
            EXPECT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
            const auto *shown = reinterpret_cast<const Uint16 *>(sim().fb_memory());
            EXPECT_EQ(shown[0], colour);
            // The first and the last pixel, index 76799, together show that the copy spans the
            // whole screen.
            EXPECT_EQ(shown[320 * 240 - 1], colour);
        }
        EXPECT_EQ(sim().framebuffer().yoffset, 0u);
    });
}

// A double-buffered mode that flipped once shows its second page; any later
// screen must be the one shown, in the same start or the next one.
TEST_F(ModeSetting, ANewScreenIsShownWhateverPageTheEarlierModeShowed)
{
    // The first pass changes the mode within one SDL session. The second quits and starts again,
    // so the driver meets a panned display that it has no memory of.
    for (const bool restart : {false, true}) {
        start("console");
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
            ASSERT_EQ(sim().framebuffer().yoffset, 240u);
            if (restart) {
                SDL_Quit();
                ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            }
            screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            EXPECT_EQ(sim().framebuffer().yoffset, 0u) << (restart ? "after a restart" : "");
            ASSERT_EQ(SDL_FillRect(screen, nullptr, 0x001F), 0);
            // A rectangle of all zeros stands for the whole screen.
            SDL_UpdateRect(screen, 0, 0, 0, 0);
            uint32_t w = 0, h = 0;
            const std::vector<uint8_t> rgb = sim().screen_rgb(&w, &h);
            ASSERT_EQ(rgb.size(), 320u * 240 * 3);
            // Pure blue leaves the red and green bytes at 0, which makes two zero bytes per pixel,
            // or 153600. A black picture would have 230400, so showing the wrong page is noticed.
            EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), 320 * 240 * 2) << "not all blue";
        });
    }
}

struct CentredCase {
    int w, h;          // asked for
    unsigned mode_h;   // the mode SDL centres it in
    const char *profile;
};

// Both pages show the centred picture in the same place: the pages lie one
// mode height apart, not one screen height.
TEST_F(ModeSetting, CentredScreenFlipsBetweenWholePages)
{
    // A 224-line screen in a 240-line mode starts at line (240 - 224) / 2 = 8. If the pages were
    // only 224 lines apart, the second picture would sit 16 lines off. The last two rows ask for
    // the same screen on two different devices.
    const CentredCase cases[] = {
        {256, 224, 240, "console"},
        {320, 200, 240, "console"},
        {200, 300, 320, "console"},
        {200, 300, 320, "portrait"},
    };
    for (const CentredCase &c : cases) {
        start(c.profile);
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            SDL_Surface *screen = SDL_SetVideoMode(c.w, c.h, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            ASSERT_EQ(driver_flags() & SDL_DOUBLEBUF, SDL_DOUBLEBUF);
            const consolesim::FramebufferView mode = sim().framebuffer();
            // The mode is asserted first because the borders below are computed from it.
            ASSERT_EQ(mode.var.yres, c.mode_h);
            const unsigned left = (mode.var.xres - c.w) / 2;
            const unsigned top = (mode.var.yres - c.h) / 2;
            // Three frames draw on both pages and then return to the first, so a fault on either
            // page or on the way back is seen.
            for (int frame = 0; frame < 3; ++frame) {
                // The fill covers only the centred surface. The border has to stay dark, which the
                // count of misplaced pixels verifies.
                ASSERT_EQ(SDL_FillRect(screen, nullptr, 0xFFFF), 0);
                ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
                EXPECT_EQ(sim().framebuffer().yoffset, frame % 2 == 0 ? c.mode_h : 0u);
                uint32_t w = 0, h = 0;
                const std::vector<uint8_t> rgb = sim().screen_rgb(&w, &h);
                ASSERT_EQ(rgb.size(), size_t{w} * h * 3);
                // The total alone would miss a picture of the right size in the wrong place. The
                // second count catches both white pixels in the border and dark ones inside the
                // picture.
                unsigned white = 0, misplaced = 0;
                for (unsigned y = 0; y < h; ++y) {
                    for (unsigned x = 0; x < w; ++x) {
                        const bool inside =
                            x >= left && x < left + c.w && y >= top && y < top + c.h;
                        // Red alone is enough to tell white from the dark border, because no other
                        // colour is drawn.
                        const bool is_white = rgb[(y * w + x) * 3] == 0xFF;
                        white += is_white ? 1 : 0;
                        misplaced += is_white != inside ? 1 : 0;
                    }
                }
                EXPECT_EQ(white, unsigned(c.w * c.h)) << c.w << "x" << c.h << " frame " << frame;
                EXPECT_EQ(misplaced, 0u) << c.w << "x" << c.h << " frame " << frame;
            }
        });
    }
}

// The driver centres smaller screens, and SDL's mode check says so.
TEST_F(ModeSetting, ModeCheckAgreesWithTheModeSet)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // An answer of 0 means that no mode can hold the size. One pixel more than 320 is already
        // refused, while 320x200 and 256x224 fit into a larger mode.
        const struct {
            int w, h, answer;
        } checks[] = {{320, 240, 16}, {320, 200, 16}, {256, 224, 16}, {240, 320, 16},
                      {640, 480, 0},  {321, 240, 0}};
        for (const auto &c : checks) {
            EXPECT_EQ(SDL_VideoModeOK(c.w, c.h, 16, 0), c.answer) << c.w << "x" << c.h;
            // Each check is followed by the real mode set, so a size that SDL approves but cannot
            // set, or the reverse, fails here.
            SDL_Surface *screen = SDL_SetVideoMode(c.w, c.h, 16, 0);
            EXPECT_EQ(screen != nullptr, c.answer != 0) << c.w << "x" << c.h;
        }
    });
}

// What SDL's checks grant at a depth, the mode set gives: a listed size at
// that depth on the device, any other depth drawn by SDL on the device's own
// 16 bits (12 and 15 bits among them, which the device does not have).
TEST_F(ModeSetting, EveryDepthTheChecksGrantIsSet)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const struct {
            int bpp;
            bool listed;  // sizes offered at this very depth
        } depths[] = {{8, false}, {12, false}, {15, false}, {16, true}, {24, false}, {32, false}};
        for (const auto &d : depths) {
            // Only the depth is filled in, as the question is which sizes exist at that depth; the
            // masks stay 0.
            SDL_PixelFormat format = {};
            format.BitsPerPixel = static_cast<Uint8>(d.bpp);
            SDL_Rect **sizes = SDL_ListModes(&format, 0);
            EXPECT_EQ(sizes != nullptr, d.listed) << d.bpp << " bits";
            // SDL_ListModes has three kinds of answer: null for no size, the pointer value -1 for
            // any size, and otherwise an array ended by a null entry. The first two must not be
            // indexed.
            for (int i = 0; sizes != nullptr && sizes != reinterpret_cast<SDL_Rect **>(-1) && sizes[i]; ++i) {
                // The list is read again after each mode set, so the loop relies on a mode set
                // leaving the driver's list in place.
                SDL_Surface *screen = SDL_SetVideoMode(sizes[i]->w, sizes[i]->h, d.bpp, SDL_HWSURFACE);
                ASSERT_NE(screen, nullptr) << sizes[i]->w << "x" << sizes[i]->h << "x" << d.bpp << ": "
                                           << SDL_GetError();
                EXPECT_EQ(sim().framebuffer().var.bits_per_pixel, static_cast<unsigned>(d.bpp));
            }
            const int granted = SDL_VideoModeOK(320, 240, d.bpp, 0);
            // SDL_VideoModeOK returns the depth it would really use. Asking for 8 or 24 bits
            // therefore gives 16, not 0.
            EXPECT_EQ(granted, d.listed ? d.bpp : 16) << d.bpp << " bits";
            SDL_Surface *screen = SDL_SetVideoMode(320, 240, d.bpp, 0);
            ASSERT_NE(screen, nullptr) << d.bpp << " bits: " << SDL_GetError();
            // The program's surface has the depth it asked for while the driver's stays at 16
            // bits; the two differ wherever SDL puts a shadow surface in between.
            EXPECT_EQ(screen->format->BitsPerPixel, d.bpp);
            EXPECT_EQ(driver_screen()->format->BitsPerPixel, 16) << "the device's own depth";
            EXPECT_EQ(sim().framebuffer().var.bits_per_pixel, 16u);
            // SDL's shadow reaches the display at the flip.
            ASSERT_EQ(SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255)), 0);
            ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
            // White is nonzero at each of these depths, so a pixel of 0 on the device would mean
            // that the shadow was not copied.
            EXPECT_NE(*static_cast<const Uint16 *>(driver_screen()->pixels), 0) << d.bpp << " bits";
        }
    });
}

// Before any mode, SDL knows the display's size, and a mode of size 0 is
// the one shown.
TEST_F(ModeSetting, DesktopSizeIsTheDisplaysBeforeAnyMode)
{
    // The second profile is taller than wide, so a fixed 320x240 or swapped sides would fail.
    const struct {
        const char *profile;
        int w, h;
    } cases[] = {{"console", 320, 240}, {"portrait", 240, 320}};
    for (const auto &c : cases) {
        start(c.profile);
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            const SDL_VideoInfo *info = SDL_GetVideoInfo();
            EXPECT_EQ(info->current_w, c.w) << c.profile;
            EXPECT_EQ(info->current_h, c.h) << c.profile;
            sim().reset_counters();
            // Width, height and depth are all 0, which leaves each of them to SDL and so to the
            // mode on display.
            SDL_Surface *screen = SDL_SetVideoMode(0, 0, 0, 0);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            EXPECT_EQ(screen->w, c.w);
            EXPECT_EQ(screen->h, c.h);
            EXPECT_EQ(screen->format->BitsPerPixel, 16);
            EXPECT_EQ(sim().counters("fb").fb_put_now, 0u) << "the mode shown is kept";
        });
    }
}

TEST_F(ModeSetting, PaletteReachesThePseudoColourDevice)
{
    start("pseudo8");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 8, SDL_HWSURFACE | SDL_HWPALETTE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // This is 0x80000001 with SDL_HWPALETTE (0x20000000) added, so colour changes go to the
        // device.
        EXPECT_EQ(driver_flags(), 0xA0000001u);
        SDL_Color orange = {0xFF, 0x80, 0x00, 0};
        // One colour is set, starting at entry 5. The answer 1 says that it was set exactly as
        // asked.
        EXPECT_EQ(SDL_SetColors(screen, &orange, 5, 1), 1);
    });
    const consolesim::FramebufferView view = sim().framebuffer();
    // The device holds 16 bits per colour, with the 8-bit value in the upper byte: 0xFF becomes
    // 0xFF00 and not 0xFFFF, and 0x80 becomes 0x8000.
    EXPECT_EQ(view.red[5], 0xFF00);
    EXPECT_EQ(view.green[5], 0x8000);
    EXPECT_EQ(view.blue[5], 0x0000);
}

TEST_F(ModeSetting, RefusedPaletteTakesTheDevicesPaletteBack)
{
    start_json(R"({"base": "pseudo8", "framebuffer": {"refuse_cmap": true}})");
    // The palette is copied before SDL runs, so the comparison is with the device's own colours.
    const consolesim::FramebufferView device = sim().framebuffer();
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(320, 240, 8, SDL_HWSURFACE | SDL_HWPALETTE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        SDL_Color orange = {0xFF, 0x80, 0x00, 0};
        EXPECT_EQ(SDL_SetColors(screen, &orange, 5, 1), 0);
        const SDL_Palette *palette = screen->format->palette;
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(palette->ncolors, 256);
        // All 256 entries are compared, not just entry 5, because the surface must match the
        // device as a whole. Shifting right by 8 brings 16-bit values back to SDL's 8, for example
        // 0xFF00 to 0xFF.
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(palette->colors[i].r, device.red[i] >> 8) << i;
            EXPECT_EQ(palette->colors[i].g, device.green[i] >> 8) << i;
            EXPECT_EQ(palette->colors[i].b, device.blue[i] >> 8) << i;
        }
    });
}

// Each line of /proc/self/maps describes one mapping, so a file mapped twice counts as 2. The file
// is matched by any part of the line, which lets callers pass a bare file name.
int mappings_of(const std::string &file)
{
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
        n += line.find(file) != std::string::npos ? 1 : 0;
    }
    return n;
}

TEST_F(ModeSetting, ShutdownLeavesTheLastModeAndPictureAndReleasesTheDevice)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        // The session's own view of the memory is mapped here too.
        const int session_mappings = mappings_of("fbmem.bin");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(240, 320, 16, SDL_HWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // The driver adds exactly one mapping to those the session already had, and the quit below
        // must bring the number back to that starting value.
        EXPECT_EQ(mappings_of("fbmem.bin"), session_mappings + 1);
        SDL_FillRect(screen, nullptr, 0x1234);
        SDL_Quit();
        EXPECT_EQ(mappings_of("fbmem.bin"), session_mappings);

        // A new start opens everything afresh.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        EXPECT_EQ(SDL_GetVideoInfo()->vfmt->BitsPerPixel, 16);
        SDL_Quit();
    });
    const consolesim::Counters fb = sim().counters("fb");
    // Equal counts over both sessions mean that no descriptor of the framebuffer was left open.
    EXPECT_EQ(fb.closes, fb.opens);
    const consolesim::FramebufferView view = sim().framebuffer();
    // The mode set before the first quit is still on the device, although SDL has been started and
    // stopped once more without setting a mode.
    EXPECT_EQ(view.var.xres, 240u);
    EXPECT_EQ(view.var.yres, 320u);
    const uint8_t *memory = sim().fb_memory();
    int other = 0;
    for (int i = 0; i < 240 * 320 * 2; i += 2) {
        // The 16-bit value 0x1234 lies in memory with its low byte first, so each pixel must read
        // 0x34 and then 0x12. The loop covers all 76800 pixels of the last mode.
        other += memory[i] == 0x34 && memory[i + 1] == 0x12 ? 0 : 1;
    }
    EXPECT_EQ(other, 0) << "pixels that do not hold the last picture";
}

} // namespace
} // namespace fbtest
