// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The driver on framebuffers that do not behave like the console's: odd
// depths, line lengths that are not a row of pixels, too little memory, one
// fixed mode, no panning, a refused palette.  Every mode set either fails
// with a message or gives a screen that lies inside the mapping and shows
// what SDL draws: a table of devices run through a table of mode sets,
// fills and flips (run it under the sanitizers too).
#include "console_fixture.hpp"

#include <linux/fb.h>

namespace fbtest {
namespace {

struct Device {
    const char *name;
    const char *framebuffer; // profile fields over the console's
};

void PrintTo(const Device &d, std::ostream *os) { *os << d.name; }

const Device devices[] = {
    {"Depth1", R"({"mode": {"bits_per_pixel": 1}, "depths": [1]})"},
    {"Depth2", R"({"mode": {"bits_per_pixel": 2}, "depths": [2]})"},
    {"Depth4", R"({"mode": {"bits_per_pixel": 4}, "depths": [4]})"},
    {"Depth8", R"({"mode": {"bits_per_pixel": 8}, "depths": [8]})"},
    {"Depth12", R"({"mode": {"bits_per_pixel": 12}, "depths": [12]})"},
    {"Depth15", R"({"mode": {"bits_per_pixel": 15}, "depths": [15]})"},
    {"Depth24", R"({"mode": {"bits_per_pixel": 24}, "depths": [24]})"},
    {"Depth32", R"({"mode": {"bits_per_pixel": 32}, "depths": [32], "smem_len": 1228800})"},
    {"AnyDepth", R"({"depths": [1, 2, 4, 8, 12, 15, 16, 24, 32], "smem_len": 1228800})"},
    {"Fixed1", R"({"mode": {"bits_per_pixel": 1}, "depths": [1], "fixed_mode": true})"},
    {"Fixed4", R"({"mode": {"bits_per_pixel": 4}, "depths": [4], "fixed_mode": true})"},
    {"Fixed8", R"({"mode": {"bits_per_pixel": 8}, "depths": [8], "fixed_mode": true})"},
    {"Fixed16", R"({"fixed_mode": true})"},
    {"Fixed8RefusedPalette",
     R"({"mode": {"bits_per_pixel": 8}, "depths": [8], "fixed_mode": true, "refuse_cmap": true})"},
    {"LineShorterThanARow", R"({"line_length": 320})"},
    {"LineLongerThanARow", R"({"line_length": 1024})"},
    {"LinePastTheMemory", R"({"line_length": 4096})"},
    {"LinePastSdlsPitch", R"({"line_length": 65536})"},
    {"TwelveBitsInExactlyOneScreen",
     R"({"mode": {"xres": 1024, "yres": 768, "xres_virtual": 1024, "yres_virtual": 768,
                  "bits_per_pixel": 12},
         "depths": [12], "sizes": [[1024, 768]], "smem_len": 1179648})"},
    {"OnePageOfMemory", R"({"smem_len": 153600, "virtual": "clamp"})"},
    {"NoPan", R"({"refuse_pan": true})"},
    {"SingleHeight", R"({"virtual": "single"})"},
    {"RoundsUp", R"({"sizes": [[320, 240], [640, 480]], "size_rule": "round_up",
                     "smem_len": 1228800})"},
    {"PageOffset", R"({"smem_start": "0xa0000234"})"},
};

struct Request {
    int w, h, bpp;
    Uint32 flags;
};

std::ostream &operator<<(std::ostream &os, const Request &r)
{
    return os << r.w << "x" << r.h << "x" << r.bpp << " flags 0x" << std::hex << r.flags
              << std::dec;
}

const Request requests[] = {
    {320, 240, 16, 0},
    {320, 240, 16, SDL_HWSURFACE},
    {320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF},
    {320, 240, 8, SDL_HWSURFACE | SDL_HWPALETTE},
    {320, 240, 32, SDL_HWSURFACE | SDL_DOUBLEBUF},
    {256, 224, 16, SDL_HWSURFACE | SDL_DOUBLEBUF},
    {0, 0, 0, SDL_HWSURFACE},
    {1024, 768, 12, SDL_HWSURFACE},
};

class HostileDevices : public ConsoleTest, public ::testing::WithParamInterface<Device> {
  protected:
    // The driver's screen and, when double-buffered, its second page lie
    // inside the mapping.
    static void expect_inside_the_mapping(const Request &r)
    {
        const FB_PrivateData &data = driver_data();
        const SDL_Surface *screen = driver_screen();
        const char *first = data.mapping + data.page_offset;
        const char *end = data.mapping + data.mapping_len;
        const long pages = (screen->flags & SDL_DOUBLEBUF) ? 2 : 1;
        const long mode_h = data.current_vinfo.yres;
        const long row = static_cast<long>(data.current_vinfo.xres) * screen->format->BytesPerPixel;
        EXPECT_GE(screen->format->BitsPerPixel, 8) << r;
        EXPECT_GE(screen->pitch, row) << r << ": a row is longer than a line";
        EXPECT_LE(first + (pages * mode_h - 1) * screen->pitch + row, end)
            << r << ": the screen reaches past the mapping";
        for (const FB_MemBlock *b = data.memory_head.next; b != nullptr; b = b->next) {
            EXPECT_GE(b->start, first);
            EXPECT_LE(b->start + b->size, end) << r << ": video memory past the mapping";
        }
    }

    // The picture shown holds SDL's white in the centred screen.
    void expect_shown_white(const Request &r, const SDL_Surface *screen)
    {
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgb = sim().screen_rgb(&w, &h);
        ASSERT_EQ(rgb.size(), size_t{w} * h * 3) << r << ": nothing can be shown";
        ASSERT_GE(w, static_cast<uint32_t>(screen->w));
        ASSERT_GE(h, static_cast<uint32_t>(screen->h));
        const uint32_t left = (w - screen->w) / 2;
        const uint32_t top = (h - screen->h) / 2;
        int other = 0;
        for (int y = 0; y < screen->h; ++y) {
            for (int x = 0; x < screen->w; ++x) {
                const uint8_t *p = &rgb[((top + y) * size_t{w} + left + x) * 3];
                other += p[0] >= 0xF0 && p[1] >= 0xF0 && p[2] >= 0xF0 ? 0 : 1;
            }
        }
        EXPECT_EQ(other, 0) << r << ": pixels of the screen not shown white";
    }

    void run(const Request &r)
    {
        SDL_SetError("none");
        SDL_Surface *screen = SDL_SetVideoMode(r.w, r.h, r.bpp, r.flags);
        if (screen == nullptr) {
            EXPECT_STRNE(SDL_GetError(), "none") << r << ": refused without a message";
            EXPECT_STRNE(SDL_GetError(), "") << r << ": refused without a message";
            return;
        }
        expect_inside_the_mapping(r);
        for (int frame = 0; frame < 3; ++frame) {
            const Uint32 white = SDL_MapRGB(screen->format, 0xFF, 0xFF, 0xFF);
            ASSERT_EQ(SDL_FillRect(screen, nullptr, white), 0) << r << ": " << SDL_GetError();
            // A flip that fails has said why; the picture must still be whole.
            if (SDL_Flip(screen) != 0) {
                ADD_FAILURE() << r << ": flip failed: " << SDL_GetError();
            }
            expect_shown_white(r, screen);
        }
        // A hardware surface, where there is memory for one, lies inside the
        // mapping and takes a fill.
        SDL_Surface *surface = SDL_CreateRGBSurface(SDL_HWSURFACE, 64, 16,
                                                    screen->format->BitsPerPixel, 0, 0, 0, 0);
        if (surface != nullptr) {
            if (surface->flags & SDL_HWSURFACE) {
                const FB_PrivateData &data = driver_data();
                EXPECT_LE(static_cast<char *>(surface->pixels) + surface->h * surface->pitch,
                          data.mapping + data.mapping_len)
                    << r;
            }
            EXPECT_EQ(SDL_FillRect(surface, nullptr, 0), 0);
            SDL_FreeSurface(surface);
        }
    }
};

TEST_P(HostileDevices, EveryModeSetFailsWithAMessageOrShowsWhatIsDrawn)
{
    start_json(std::string(R"({"base": "console", "framebuffer": )") + GetParam().framebuffer +
               "}");
    on_console([&](consolesim::Pty &) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            ADD_FAILURE() << "SDL_Init: " << SDL_GetError();
            return;
        }
        SDL_ShowCursor(SDL_DISABLE); // SDL's cursor would be drawn over the picture
        for (const Request &r : requests) {
            run(r);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDevices, ::testing::ValuesIn(devices),
                         [](const auto &info) { return std::string(info.param.name); });

// The faults the table above guards against, each with the message a user
// gets for it.
struct Refusal {
    const char *name;
    const char *framebuffer;
    Request request;
    const char *error;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

const Refusal refusals[] = {
    {"LineShorterThanARow", R"({"line_length": 320})", {320, 240, 16, 0},
     "The console's line of 320 bytes is shorter than a row of 320 pixels (640 bytes)"},
    {"LinePastSdlsPitch", R"({"line_length": 65536})", {320, 240, 16, 0},
     "The console's line of 65536 bytes is longer than SDL's pitch can hold"},
    {"LinePastTheMemory", R"({"line_length": 4096})", {320, 240, 16, 0},
     "The console's 614400 bytes of video memory hold 150 lines, not the 240 of its mode"},
    {"TwelveBits",
     R"({"mode": {"xres": 1024, "yres": 768, "xres_virtual": 1024, "yres_virtual": 768,
                  "bits_per_pixel": 12},
         "depths": [12], "sizes": [[1024, 768]], "smem_len": 1179648})",
     {1024, 768, 12, 0},
     "The console's line of 1536 bytes is shorter than a row of 1024 pixels (2048 bytes)"},
    {"FourBitsGranted",
     R"({"mode": {"bits_per_pixel": 4}, "depths": [4], "fixed_mode": true})",
     {320, 240, 8, 0}, "The console set 4 bits per pixel, which SDL cannot draw"},
};

class Refusals : public ConsoleTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, SayWhyAndLeaveTheDisplayAsItWas)
{
    const Refusal &f = GetParam();
    start_json(std::string(R"({"base": "console", "framebuffer": )") + f.framebuffer + "}");
    const fb_var_screeninfo before = sim().framebuffer().var;
    on_console([&](consolesim::Pty &) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The driver's own operation, so that SDL's size search does not
        // pass over the request.
        EXPECT_EQ(driver()->SetVideoMode(driver(), driver()->screen, f.request.w, f.request.h,
                                         f.request.bpp, f.request.flags),
                  nullptr);
        EXPECT_STREQ(SDL_GetError(), f.error);
    });
    const fb_var_screeninfo after = sim().framebuffer().var;
    EXPECT_EQ(after.xres, before.xres);
    EXPECT_EQ(after.yres, before.yres);
    EXPECT_EQ(after.bits_per_pixel, before.bits_per_pixel);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace fbtest
