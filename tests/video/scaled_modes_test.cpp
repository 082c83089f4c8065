// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Scaled modes (SDL_FBSCALE) and the hidden cursor (SDL_FBHIDECURSOR) on the
// simulated console: what SDL's mode checks answer beside what the mode set
// grants, with the variables set and unset; the picture on the display for
// updates, flips and palettes.
#include "console_fixture.hpp"

#include <cstdlib>
#include <cstring>

#include "SDL_fbscale.h"

namespace fbtest {
namespace {

class ScaledModes : public ConsoleTest {
  protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        unsetenv("SDL_FBSCALE");
        unsetenv("SDL_FBHIDECURSOR");
    }
    void TearDown() override
    {
        unsetenv("SDL_FBSCALE");
        unsetenv("SDL_FBHIDECURSOR");
        ConsoleTest::TearDown();
    }

    // Display page `page` (0 or 1) of the console's 320 x 240 x 16 screen.
    Uint16 shown_pixel(int x, int y, int page = 0)
    {
        Uint16 v;
        std::memcpy(&v, sim().fb_memory() + (page * 240 + y) * 640 + 2 * x, 2);
        return v;
    }
};

struct Ask {
    int w, h, bpp;
};

constexpr Ask asks[] = {{320, 240, 16}, {640, 480, 16}, {640, 480, 8},  {640, 480, 15},
                        {640, 480, 32}, {640, 480, 24}, {640, 400, 16}, {512, 384, 8},
                        {800, 600, 32}, {1024, 768, 16}, {1025, 768, 16}, {1024, 769, 8},
                        {200, 150, 8},  {320, 240, 32}, {240, 320, 16}, {2000, 100, 16}};

// Whether some listed size of that depth holds w x h (SDL centres a smaller
// screen in a listed mode).
bool listed(int w, int h, int bpp)
{
    SDL_PixelFormat format = {};
    format.BitsPerPixel = static_cast<Uint8>(bpp);
    SDL_Rect **modes = SDL_ListModes(&format, SDL_FULLSCREEN);
    if (modes == reinterpret_cast<SDL_Rect **>(-1)) {
        return true;
    }
    for (int i = 0; modes != nullptr && modes[i] != nullptr; ++i) {
        if (modes[i]->w >= w && modes[i]->h >= h) {
            return true;
        }
    }
    return false;
}

TEST_F(ScaledModes, ModeChecksAgreeWithTheModeSetWithTheVariableSetAndUnset)
{
    for (const bool scale : {false, true}) {
        start("console");
        on_console([&](consolesim::Pty &) {
            if (scale) {
                setenv("SDL_FBSCALE", "1", 1);
            }
            for (const Ask ask : asks) {
                SCOPED_TRACE(std::string(scale ? "SDL_FBSCALE=1 " : "unset ") +
                             std::to_string(ask.w) + "x" + std::to_string(ask.h) + "x" +
                             std::to_string(ask.bpp));
                ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
                const int ok = SDL_VideoModeOK(ask.w, ask.h, ask.bpp, SDL_FULLSCREEN);
                EXPECT_EQ(ok != 0, ok != 0 && listed(ask.w, ask.h, ok));
                SDL_Surface *screen = SDL_SetVideoMode(ask.w, ask.h, ask.bpp, SDL_FULLSCREEN);
                EXPECT_EQ(ok != 0, screen != nullptr) << "VideoModeOK " << ok << ", " << SDL_GetError();
                // Larger than both of the console's modes, landscape and portrait.
                const bool larger =
                    (ask.w > 320 || ask.h > 240) && (ask.w > 240 || ask.h > 320);
                const bool in_range = ask.w <= 1024 && ask.h <= 768;
                // Unset, the console offers its own 320 x 240 (and portrait)
                // at 16 bits and nothing larger; set, anything up to 1024 x 768.
                EXPECT_EQ(screen != nullptr, scale ? in_range || !larger : !larger)
                    << SDL_GetError();
                if (screen != nullptr) {
                    EXPECT_EQ(screen->w, ask.w);
                    EXPECT_EQ(screen->h, ask.h);
                    EXPECT_EQ(screen->format->BitsPerPixel, ask.bpp);
                    EXPECT_EQ(driver_screen()->format->BitsPerPixel, ok);
                    if (scale && larger) {
                        // The game's own depth where the scaler takes it.
                        EXPECT_EQ(ok, ask.bpp == 24 ? 32 : ask.bpp);
                        EXPECT_EQ(driver_data().scaled, 1);
                        const fb_var_screeninfo &v = sim().framebuffer().var;
                        EXPECT_EQ(v.xres, 320u);
                        EXPECT_EQ(v.yres, 240u);
                        EXPECT_EQ(v.bits_per_pixel, 16u);
                    }
                }
                SDL_Quit();
            }
        });
    }
}

// A palette display has no colours to mix: no scaled modes, and the mode
// checks say so too.
TEST_F(ScaledModes, PaletteDisplayOffersNoScaledModes)
{
    start("pseudo8");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        for (const int bpp : {8, 16}) {
            EXPECT_EQ(SDL_VideoModeOK(640, 480, bpp, SDL_FULLSCREEN), 0);
            EXPECT_EQ(SDL_SetVideoMode(640, 480, bpp, SDL_FULLSCREEN), nullptr);
        }
    });
}

// The console's own profile with the variable unset keeps 8-bit screens on a
// 16-bit mode through SDL's shadow, as before; set, the driver's own 8-bit
// screen is scaled 1:1 onto the display.
TEST_F(ScaledModes, ScreenIsShownScaledCentredWithBlackBorders)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // 640 x 400: a 320 x 200 picture with 20 black lines above and below.
        SDL_Surface *screen = SDL_SetVideoMode(640, 400, 16, 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(driver_flags(), static_cast<Uint32>(SDL_FULLSCREEN));
        SDL_Rect left = {0, 0, 320, 400};
        SDL_FillRect(screen, nullptr, 0x001F);
        SDL_FillRect(screen, &left, 0xF800);
        SDL_Flip(screen);
        EXPECT_EQ(shown_pixel(0, 0), 0);
        EXPECT_EQ(shown_pixel(160, 19), 0);
        EXPECT_EQ(shown_pixel(0, 20), 0xF800);
        EXPECT_EQ(shown_pixel(159, 219), 0xF800);
        EXPECT_EQ(shown_pixel(160, 20), 0x001F);
        EXPECT_EQ(shown_pixel(319, 219), 0x001F);
        EXPECT_EQ(shown_pixel(319, 220), 0);

        // An update shows its rectangle and nothing else.
        SDL_FillRect(screen, nullptr, 0xFFFF);
        SDL_UpdateRect(screen, 100, 100, 2, 2);
        EXPECT_EQ(shown_pixel(50, 70), 0xFFFF);
        EXPECT_EQ(shown_pixel(51, 70), 0xF800);
        EXPECT_EQ(shown_pixel(50, 71), 0xF800);
        // Two screen pixels of four red, two white: their rounded mean.
        SDL_Rect half = {200, 200, 1, 2};
        SDL_FillRect(screen, &half, 0xF800);
        SDL_UpdateRect(screen, 200, 200, 1, 2);
        EXPECT_EQ(shown_pixel(100, 120), (31u << 11) | (32u << 5) | 16u);
    });
}

TEST_F(ScaledModes, DoubleBufferedScreenFlipsTheDisplaysPages)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(640, 480, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(driver_flags(), static_cast<Uint32>(SDL_FULLSCREEN | SDL_DOUBLEBUF));
        EXPECT_EQ(sim().framebuffer().var.yres_virtual, 480u);
        const Uint32 shown_after_clear = sim().framebuffer().yoffset;

        SDL_FillRect(screen, nullptr, 0xFFFF);
        ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
        const Uint32 white_at = sim().framebuffer().yoffset;
        EXPECT_NE(white_at, shown_after_clear);
        EXPECT_EQ(shown_pixel(10, 10, white_at / 240), 0xFFFF);

        // Drawing the next frame leaves the shown page alone until the flip.
        SDL_FillRect(screen, nullptr, 0x07E0);
        EXPECT_EQ(shown_pixel(10, 10, white_at / 240), 0xFFFF);
        ASSERT_EQ(SDL_Flip(screen), 0) << SDL_GetError();
        EXPECT_EQ(sim().framebuffer().yoffset, shown_after_clear);
        EXPECT_EQ(shown_pixel(10, 10, shown_after_clear / 240), 0x07E0);
        EXPECT_EQ(shown_pixel(10, 10, white_at / 240), 0xFFFF);
    });
}

TEST_F(ScaledModes, EightBitScreenShowsItsPaletteAndPaletteChangesAtOnce)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(640, 480, 8, 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(screen->format->BitsPerPixel, 8);
        EXPECT_EQ(screen, driver_screen()) << "no shadow surface between the game and the scaler";
        SDL_Color red = {255, 0, 0, 0};
        SDL_SetColors(screen, &red, 1, 1);
        SDL_FillRect(screen, nullptr, 1);
        SDL_Flip(screen);
        EXPECT_EQ(shown_pixel(100, 100), 0xF800);
        // A palette change alone shows at once, as on a palette display.
        SDL_Color green = {0, 255, 0, 0};
        SDL_SetColors(screen, &green, 1, 1);
        EXPECT_EQ(shown_pixel(100, 100), 0x07E0);
    });
}

TEST_F(ScaledModes, AnotherModeAfterAScaledOneIsTheFramebufferAgain)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const Uint32 start_memory = SDL_GetVideoInfo()->video_mem;
        EXPECT_GT(start_memory, 0u);
        // The device's refusal of 800x600 is no error: the mode is shown
        // scaled (with SDL_DEBUG set, an error would be printed).
        SDL_ClearError();
        ASSERT_NE(SDL_SetVideoMode(800, 600, 32, 0), nullptr) << SDL_GetError();
        EXPECT_STREQ(SDL_GetError(), "");
        EXPECT_EQ(driver_data().scaled, 1);
        // No hardware surface can be had in a scaled mode, and the video
        // information says so; the framebuffer's mode has its memory again.
        EXPECT_EQ(SDL_GetVideoInfo()->video_mem, 0u);
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_GetVideoInfo()->video_mem, start_memory);
        EXPECT_EQ(driver_data().scaled, 0);
        EXPECT_EQ(driver_screen()->pixels, driver_data().mapping + driver_data().page_offset);
        EXPECT_EQ(driver_data().scaled_screen, nullptr);
        ASSERT_NE(SDL_SetVideoMode(640, 480, 16, 0), nullptr) << SDL_GetError();
        EXPECT_EQ(driver_data().scaled, 1);
    });
}

// The scaled screen is in system memory, and so is every surface asked for
// in video memory meanwhile; blits from it reach the display.
TEST_F(ScaledModes, HardwareSurfacesOfAScaledModeAreMadeInSystemMemory)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        setenv("SDL_FBSCALE", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Surface *screen = SDL_SetVideoMode(640, 480, 16, SDL_HWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        EXPECT_EQ(driver_data().memory_left, 0);
        SDL_Surface *sprite =
            SDL_CreateRGBSurface(SDL_HWSURFACE, 64, 64, 16, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(sprite, nullptr) << SDL_GetError();
        EXPECT_EQ(sprite->flags & SDL_HWSURFACE, 0u);
        SDL_FillRect(sprite, nullptr, 0x07E0);
        SDL_Rect at = {100, 100, 0, 0};
        ASSERT_EQ(SDL_BlitSurface(sprite, nullptr, screen, &at), 0) << SDL_GetError();
        SDL_UpdateRect(screen, 100, 100, 64, 64);
        EXPECT_EQ(shown_pixel(60, 60), 0x07E0);
        EXPECT_EQ(shown_pixel(49, 49), 0);
        SDL_FreeSurface(sprite);
    });
}

TEST_F(ScaledModes, HiddenCursorAtStartShowsAgainOnRequest)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "unset: SDL's default";
        SDL_Quit();

        setenv("SDL_FBHIDECURSOR", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        SDL_ShowCursor(SDL_ENABLE);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        // A later mode set keeps the game's choice.
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_DOUBLEBUF), nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        SDL_Quit();

        // A new video start hides it again.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    });
}

TEST_F(ScaledModes, BadValuesStopTheVideoStartWithTheirName)
{
    start("console");
    on_console([&](consolesim::Pty &) {
        for (const char *name : {"SDL_FBSCALE", "SDL_FBHIDECURSOR"}) {
            for (const char *value : {"yes", "2", " 1"}) {
                setenv(name, value, 1);
                EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), -1);
                EXPECT_NE(std::strstr(SDL_GetError(), name), nullptr) << SDL_GetError();
                SDL_Quit();
            }
            for (const char *value : {"", "0"}) {
                setenv(name, value, 1);
                ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
                EXPECT_EQ(SDL_SetVideoMode(640, 480, 16, 0), nullptr) << "off";
                SDL_Quit();
            }
            unsetenv(name);
        }
    });
}

} // namespace
} // namespace fbtest
