// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Video modes of the framebuffer driver: the lists of sizes offered, built
// at start by testing candidate sizes against the device; the mode set, which
// hands SDL the mapped framebuffer as the screen; and flipping a
// double-buffered screen by panning.

#include "SDL_fbmodes_c.h"

#include <sys/ioctl.h>

#include <array>
#include <cstdio>

#include "SDL_error.h"
#include "SDL_stdinc.h"

#include "SDL_fbevents_c.h"
#include "SDL_fbmemory_c.h"

extern "C" {
#include "SDL_cursor_c.h"
#include "SDL_pixels_c.h"
}

namespace {

struct VesaTiming {
    Uint32 xres, yres, pixclock;
    Uint32 left, right, upper, lower, hslen, vslen;
    Uint32 sync, vmode;
};
static_assert(sizeof(VesaTiming) == 11 * sizeof(Uint32));

// Timings of the modes the driver may set; a pixel clock of 0 keeps the
// device's own.  240 x 320 is the console's portrait screen.
constexpr std::array<VesaTiming, 14> vesa_timings = {{
    {240, 320, 63492, 16, 16, 16, 4, 48, 2, 0, FB_VMODE_DOUBLE},
    {320, 200, 79440, 16, 16, 20, 4, 48, 1, 0, FB_VMODE_DOUBLE},
    {320, 240, 63492, 16, 16, 16, 4, 48, 2, 0, FB_VMODE_DOUBLE},
    {512, 384, 49603, 48, 16, 16, 1, 64, 3, 0, 0},
    {640, 400, 31746, 96, 32, 41, 1, 64, 3, FB_SYNC_VERT_HIGH_ACT, 0},
    {640, 480, 31746, 120, 16, 16, 1, 64, 3, 0, 0},
    {768, 576, 26101, 144, 16, 28, 6, 112, 4, 0, 0},
    {800, 600, 20000, 64, 56, 23, 37, 120, 6, FB_SYNC_HOR_HIGH_ACT | FB_SYNC_VERT_HIGH_ACT, 0},
    {960, 720, 17686, 144, 24, 28, 8, 112, 4, 0, 0},
    {1024, 768, 13333, 144, 24, 29, 3, 136, 6, 0, 0},
    {1152, 864, 12286, 192, 32, 30, 4, 128, 4, 0, 0},
    {1280, 1024, 9369, 224, 32, 32, 4, 136, 4, 0, 0},
    {1408, 1056, 8214, 256, 40, 32, 5, 144, 5, 0, 0},
    {1600, 1200, 0, 272, 48, 32, 5, 152, 5, 0, 0},
}};
static_assert(FB_SYNC_HOR_HIGH_ACT == 1 && FB_SYNC_VERT_HIGH_ACT == 2 && FB_VMODE_DOUBLE == 2);

// A size may be offered only with a timing of its own.
bool has_timing(unsigned w, unsigned h)
{
    for (const VesaTiming &t : vesa_timings) {
        if (t.xres == w && t.yres == h && t.pixclock != 0) {
            return true;
        }
    }
    return false;
}

struct Size {
    unsigned w, h;
};

// The sizes tested against the device at start, largest first.
constexpr std::array<Size, 16> checkres = {{
    {1600, 1200},
    {1408, 1056},
    {1280, 1024},
    {1152, 864},
    {1024, 768},
    {960, 720},
    {800, 600},
    {768, 576},
    {720, 576},
    {720, 480},
    {640, 480},
    {640, 400},
    {512, 384},
    {320, 240},
    {320, 200},
    {240, 320},
}};

} // namespace

extern "C" {

// The mode database: opened and closed again, it never supplies a timing.
// Unread on purpose: the console's timings are the table above, and the open
// is kept so that a mode change touches the same files it always has.
static int choose_fbmodes_mode(fb_var_screeninfo *)
{
    FILE *modesdb = std::fopen("/etc/fb.modes", "r");
    if (modesdb != nullptr) {
        std::fclose(modesdb);
    }
    return 0;
}

static int choose_vesa_mode(fb_var_screeninfo *vinfo)
{
    for (const VesaTiming &t : vesa_timings) {
        if (t.xres == vinfo->xres && t.yres == vinfo->yres) {
            if (t.pixclock != 0) {
                vinfo->pixclock = t.pixclock;
            }
            vinfo->left_margin = t.left;
            vinfo->right_margin = t.right;
            vinfo->upper_margin = t.upper;
            vinfo->lower_margin = t.lower;
            vinfo->hsync_len = t.hslen;
            vinfo->vsync_len = t.vslen;
            vinfo->sync = t.sync;
            vinfo->vmode = t.vmode;
            return 1;
        }
    }
    return 0;
}

// ---- mode lists ------------------------------------------------------------

// The largest screen a scaled mode takes.
constexpr unsigned scaled_max_w = 1024;
constexpr unsigned scaled_max_h = 768;

// Scaled modes are asked for and the display can show them: a true-colour
// mode of 16 bits or more (a palette display has no colours to mix).
static bool scaling_on(const FB_PrivateData *data)
{
    return data->scale_modes && data->display_bpp >= 16;
}

static int scaled_list_index(int bpp)
{
    switch (bpp) {
    case 8:
        return 0;
    case 15:
        return 1;
    case 16:
        return 2;
    case 32:
        return 3;
    default:
        return -1;
    }
}


static int FB_CheckMode(SDL_VideoDevice *device, fb_var_screeninfo *vinfo, int index, unsigned *w,
                        unsigned *h)
{
    const unsigned bytes = static_cast<unsigned>(index) + 1;
    vinfo->bits_per_pixel = bytes * 8;
    vinfo->xres = *w;
    vinfo->xres_virtual = *w;
    vinfo->yres = *h;
    vinfo->yres_virtual = *h;
    vinfo->activate = FB_ACTIVATE_TEST;
    if (ioctl(device->hidden->fb_fd, FBIOPUT_VSCREENINFO, vinfo) == 0 &&
        (vinfo->bits_per_pixel + 7) / 8 == bytes) {
        *w = vinfo->xres;
        *h = vinfo->yres;
        return 1;
    }
    return 0;
}

static void free_mode_list(FB_PrivateData *data, int index)
{
    if (data->mode_list[index] != nullptr) {
        for (int i = 0; data->mode_list[index][i] != nullptr; ++i) {
            SDL_free(data->mode_list[index][i]);
        }
        SDL_free(data->mode_list[index]);
    }
    data->mode_list[index] = nullptr;
    data->mode_count[index] = 0;
}

static int FB_AddMode(SDL_VideoDevice *device, int index, unsigned w, unsigned h)
{
    FB_PrivateData *data = device->hidden;
    const int count = data->mode_count[index];

    // Only the entry just before is compared.
    if (count > 0) {
        const SDL_Rect *last = data->mode_list[index][count - 1];
        if (last->w == w && last->h == h) {
            return 0;
        }
    }
    if (!has_timing(w, h)) {
        return 0;
    }

    auto *mode = static_cast<SDL_Rect *>(SDL_malloc(sizeof(SDL_Rect)));
    if (mode == nullptr) {
        SDL_OutOfMemory();
        return -1;
    }
    mode->x = 0;
    mode->y = 0;
    mode->w = static_cast<Uint16>(w);
    mode->h = static_cast<Uint16>(h);

    auto *list = static_cast<SDL_Rect **>(
        SDL_realloc(data->mode_list[index], (count + 2) * sizeof(SDL_Rect *)));
    if (list == nullptr) {
        SDL_OutOfMemory();
        free_mode_list(data, index);
        SDL_free(mode);
        return -1;
    }
    list[count] = mode;
    list[count + 1] = nullptr;
    data->mode_list[index] = list;
    data->mode_count[index] = count + 1;
    return 0;
}

// Every candidate size at every depth, each list in the candidates' order,
// with the size the console shows ahead of the first candidate it exceeds.
void FB_BuildModeLists(SDL_VideoDevice *device, fb_var_screeninfo *vinfo,
                       const fb_var_screeninfo *shown)
{
    FB_PrivateData *data = device->hidden;
    const unsigned current_index = (shown->bits_per_pixel + 7) / 8 - 1;
    bool current_added = false;
    for (int i = 0; i < FB_NUM_MODELISTS; ++i) {
        data->mode_count[i] = 0;
        data->mode_list[i] = nullptr;
        for (const Size &candidate : checkres) {
            if (static_cast<unsigned>(i) == current_index && !current_added &&
                (shown->xres > candidate.w || shown->yres > candidate.h)) {
                FB_AddMode(device, i, shown->xres, shown->yres);
                current_added = true;
            }
            unsigned w = candidate.w;
            unsigned h = candidate.h;
            if (FB_CheckMode(device, vinfo, i, &w, &h)) {
                // Out of memory only leaves this size out of the list; the start goes on.
                FB_AddMode(device, i, w, h);
            }
        }
    }
}

// With scaled modes each depth that a game may ask for also lists the
// candidate sizes up to 1024 x 768 that no mode of the device's holds: SDL
// then grants any size up to that, as the mode set does.  Each list holds
// the device's modes of that depth too, largest first as SDL's are.
void FB_BuildScaledLists(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    constexpr std::array<int, FB_NUM_SCALEDLISTS> depths = {8, 15, 16, 32};
    for (int i = 0; i < FB_NUM_SCALEDLISTS; ++i) {
        data->scaled_list[i] = nullptr;
        SDL_Rect **own = depths[i] % 8 == 0 ? data->mode_list[depths[i] / 8 - 1] : nullptr;
        int own_count = 0;
        while (own != nullptr && own[own_count] != nullptr) {
            ++own_count;
        }
        // One allocation: the pointers, then the rectangles.
        const int most = own_count + static_cast<int>(checkres.size());
        auto *block = static_cast<char *>(
            SDL_malloc((most + 1) * sizeof(SDL_Rect *) + most * sizeof(SDL_Rect)));
        if (block == nullptr) {
            // Without memory this depth offers the device's modes only.
            continue;
        }
        auto **list = reinterpret_cast<SDL_Rect **>(block);
        auto *rects = reinterpret_cast<SDL_Rect *>(block + (most + 1) * sizeof(SDL_Rect *));
        int n = 0;
        for (int k = 0; k < own_count; ++k) {
            rects[n++] = *own[k];
        }
        for (const Size &candidate : checkres) {
            bool held = false;
            for (int k = 0; k < own_count; ++k) {
                held = held || (own[k]->w >= candidate.w && own[k]->h >= candidate.h);
            }
            if (!held && candidate.w <= scaled_max_w && candidate.h <= scaled_max_h) {
                rects[n++] = {0, 0, static_cast<Uint16>(candidate.w),
                              static_cast<Uint16>(candidate.h)};
            }
        }
        // Largest first: by width, then height (a short insertion sort).
        for (int a = 1; a < n; ++a) {
            const SDL_Rect r = rects[a];
            int b = a;
            for (; b > 0 && (rects[b - 1].w < r.w || (rects[b - 1].w == r.w && rects[b - 1].h < r.h));
                 --b) {
                rects[b] = rects[b - 1];
            }
            rects[b] = r;
        }
        for (int k = 0; k < n; ++k) {
            list[k] = &rects[k];
        }
        list[n] = nullptr;
        data->scaled_list[i] = list;
    }
}

void FB_FreeModeLists(SDL_VideoDevice *device)
{
    for (int i = 0; i < FB_NUM_MODELISTS; ++i) {
        free_mode_list(device->hidden, i);
    }
    for (SDL_Rect **&list : device->hidden->scaled_list) {
        SDL_free(list);
        list = nullptr;
    }
}

SDL_Rect **FB_ListModes(SDL_VideoDevice *device, SDL_PixelFormat *format, Uint32)
{
    FB_PrivateData *data = device->hidden;
    if (scaling_on(data)) {
        const int index = scaled_list_index(format->BitsPerPixel);
        if (index >= 0) {
            return data->scaled_list[index];
        }
    }
    // Lists exist for 8, 16, 24 and 32 bits per pixel only: their sizes were
    // tested at those depths.  A 12- or 15-bit screen is no mode of the
    // device's, so SDL draws it on a 16-bit mode, as it does 8 bits on a
    // 16-bit console.
    const int bpp = format->BitsPerPixel;
    if (bpp < 8 || bpp > 32 || bpp % 8 != 0) {
        return nullptr;
    }
    return data->mode_list[(bpp + 7) / 8 - 1];
}

// The listed mode of fewest pixels that holds a screen of w x h, or null.
static const SDL_Rect *smallest_mode_holding(const FB_PrivateData *data, __u32 w, __u32 h, int bpp)
{
    if (bpp < 8 || bpp > 32 || bpp % 8 != 0) {
        return nullptr;
    }
    const SDL_Rect *best = nullptr;
    SDL_Rect **list = data->mode_list[(bpp + 7) / 8 - 1];
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const SDL_Rect *mode = list[i];
        if (mode->w >= w && mode->h >= h &&
            (best == nullptr || mode->w * mode->h < best->w * best->h)) {
            best = mode;
        }
    }
    return best;
}

// ---- mode setting ----------------------------------------------------------

void FB_WaitVBL(SDL_VideoDevice *) {}

void FB_WaitIdle(SDL_VideoDevice *) {}

// A scaled double-buffered screen: the whole screen scaled onto the page not
// shown, then shown.
static int flip_scaled(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;
    const int next = data->scaled_pages == 2 ? 1 - data->scaled_shown : data->scaled_shown;
    SDL_Rect all = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    FB_ScaleRect(&data->scaler, data->scaled_page[next], &all);
    if (next == data->scaled_shown) {
        return 0;
    }
    data->current_vinfo.yoffset = static_cast<__u32>(next) * data->current_vinfo.yres;
    data->wait_vbl(device);
    if (ioctl(data->fb_fd, FBIOPAN_DISPLAY, &data->current_vinfo) < 0) {
        SDL_SetError("ioctl(FBIOPAN_DISPLAY) failed");
        return -1;
    }
    data->scaled_shown = next;
    return 0;
}

// Shows the page just drawn and points the surface at the other one.  The
// pages are the mode's own height apart, whatever size SDL centres in them.
int FB_FlipHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;
    if (data->scaled) {
        return flip_scaled(device, surface);
    }
    data->current_vinfo.yoffset = static_cast<__u32>(data->flip_page) * data->current_vinfo.yres;
    data->wait_vbl(device);
    if (ioctl(data->fb_fd, FBIOPAN_DISPLAY, &data->current_vinfo) < 0) {
        SDL_SetError("ioctl(FBIOPAN_DISPLAY) failed");
        return -1;
    }
    data->flip_page = data->flip_page == 0 ? 1 : 0;
    surface->pixels = data->flip_address[data->flip_page];
    return 0;
}

// The screen surface is the visible memory: there is nothing to copy.
static void FB_DirectUpdate(SDL_VideoDevice *, int, SDL_Rect *) {}

// Whether the display shows the first line of the framebuffer, panning back
// to it when an earlier double-buffered mode (or program) left it elsewhere.
static bool shows_first_line(FB_PrivateData *data, fb_var_screeninfo *vinfo)
{
    if (vinfo->xoffset == 0 && vinfo->yoffset == 0) {
        return true;
    }
    fb_var_screeninfo panned = *vinfo;
    panned.xoffset = 0;
    panned.yoffset = 0;
    if (ioctl(data->fb_fd, FBIOPAN_DISPLAY, &panned) < 0) {
        return false;
    }
    vinfo->xoffset = 0;
    vinfo->yoffset = 0;
    return true;
}

// Writes the wanted mode; the device hands back what it set.  `quiet`: a
// refusal sets no message (the caller has another way to show the mode).
static bool apply_mode(FB_PrivateData *data, fb_var_screeninfo *vinfo, __u32 w, __u32 h, int bpp,
                       bool double_buffer, bool quiet)
{
    vinfo->activate = FB_ACTIVATE_NOW;
    vinfo->accel_flags = 0;
    vinfo->bits_per_pixel = static_cast<__u32>(bpp);
    vinfo->xres = w;
    vinfo->xres_virtual = w;
    vinfo->yres = h;
    vinfo->yres_virtual = double_buffer ? 2 * h : h;
    vinfo->xoffset = 0;
    vinfo->yoffset = 0;
    // The device chooses the colour layout.
    for (fb_bitfield *field : {&vinfo->red, &vinfo->green, &vinfo->blue, &vinfo->transp}) {
        field->offset = 0;
        field->length = 0;
    }
    if (!choose_fbmodes_mode(vinfo)) {
        choose_vesa_mode(vinfo);
    }
    if (ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, vinfo) < 0) {
        vinfo->yres_virtual = h;
        if (ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, vinfo) < 0) {
            if (!quiet) {
                SDL_SetError("Couldn't set console screen info");
            }
            return false;
        }
    }
    return true;
}

// Whole lines of `pitch` bytes in the video memory behind the page offset.
static unsigned long memory_lines(const FB_PrivateData *data, unsigned long pitch)
{
    return pitch == 0 ? 0 : static_cast<unsigned long>(data->mapping_len - data->page_offset) / pitch;
}

// Whether SDL can draw the mode the device set: whole bytes per pixel, a
// line that holds a row and fits SDL's 16-bit pitch, and memory for every
// visible line.  Changes nothing.
static bool drawable(const FB_PrivateData *data, const fb_var_screeninfo &vinfo,
                     const fb_fix_screeninfo &finfo)
{
    const __u32 bpp = vinfo.bits_per_pixel;
    if (bpp < 8 || bpp > 32) {
        SDL_SetError("The console set %u bits per pixel, which SDL cannot draw", bpp);
        return false;
    }
    const unsigned long row = static_cast<unsigned long>(vinfo.xres) * ((bpp + 7) / 8);
    const unsigned long line = finfo.line_length;
    if (line < row) {
        SDL_SetError("The console's line of %lu bytes is shorter than a row of %u pixels (%lu bytes)",
                     line, vinfo.xres, row);
        return false;
    }
    if (line > 0xFFFF) {
        SDL_SetError("The console's line of %lu bytes is longer than SDL's pitch can hold", line);
        return false;
    }
    const unsigned long lines = memory_lines(data, line);
    if (lines < vinfo.yres) {
        SDL_SetError("The console's %lu bytes of video memory hold %lu lines, not the %u of its mode",
                     static_cast<unsigned long>(data->mapping_len - data->page_offset), lines,
                     vinfo.yres);
        return false;
    }
    return true;
}

// The lines of the virtual screen the driver uses, which decide where video
// memory for hardware surfaces begins and how far a flip may pan: the
// device's virtual height, never more lines than the memory holds, and, where
// the device's mode was left as it was, only the screen's own page.
static __u32 screen_lines(const FB_PrivateData *data, const fb_var_screeninfo &vinfo,
                          const fb_fix_screeninfo &finfo, bool written)
{
    unsigned long lines = vinfo.yres_virtual;
    if (!written && lines > vinfo.yres) {
        lines = vinfo.yres;
    }
    const unsigned long in_memory = memory_lines(data, finfo.line_length);
    return static_cast<__u32>(lines < in_memory ? lines : in_memory);
}

enum class ModeResult { set, refused, failed };

// Puts w x h at bpp on the display, or leaves the display as it is when it
// shows that mode already; a size the device does not have is set as the
// smallest listed mode that holds it (SDL centres the screen in it).  On
// success `vinfo` is the mode set, its virtual height the lines the driver
// uses, and `finfo` the device's fixed information for it.  `refused`: the
// device took neither (message set unless `quiet`), and nothing was changed.
static ModeResult program_mode(FB_PrivateData *data, __u32 want_w, __u32 want_h, int bpp,
                               bool double_buffer, fb_var_screeninfo &vinfo,
                               fb_fix_screeninfo &finfo, bool quiet = false)
{
    fb_var_screeninfo shown;
    if (ioctl(data->fb_fd, FBIOGET_VSCREENINFO, &shown) < 0) {
        SDL_SetError("Couldn't get console screen info");
        return ModeResult::failed;
    }

    vinfo = shown;
    const bool written = !(vinfo.xres == want_w && vinfo.yres == want_h &&
                           vinfo.bits_per_pixel == static_cast<__u32>(bpp) && !double_buffer &&
                           shows_first_line(data, &vinfo));
    if (written && !apply_mode(data, &vinfo, want_w, want_h, bpp, double_buffer, quiet)) {
        const SDL_Rect *larger = smallest_mode_holding(data, want_w, want_h, bpp);
        if (larger == nullptr || (larger->w == want_w && larger->h == want_h)) {
            return ModeResult::refused;
        }
        vinfo = shown;
        if (!apply_mode(data, &vinfo, larger->w, larger->h, bpp, double_buffer, quiet)) {
            return ModeResult::refused;
        }
    }

    // The line length depends on the mode.
    if (ioctl(data->fb_fd, FBIOGET_FSCREENINFO, &finfo) < 0) {
        SDL_SetError("Couldn't get console hardware info");
        return ModeResult::failed;
    }
    if (!drawable(data, vinfo, finfo)) {
        if (written) {
            // The display goes back to the mode it showed.
            shown.activate = FB_ACTIVATE_NOW;
            ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, &shown);
        }
        return ModeResult::failed;
    }
    vinfo.yres_virtual = screen_lines(data, vinfo, finfo, written);
    data->current_vinfo = vinfo;
    return ModeResult::set;
}

// The game's screen of a scaled mode and its scaler go; the surface that
// pointed at it no longer does.
static void release_scaled(FB_PrivateData *data, SDL_Surface *current)
{
    if (data->scaled_screen != nullptr) {
        if (current != nullptr && current->pixels == data->scaled_screen) {
            current->pixels = nullptr;
        }
        SDL_free(data->scaled_screen);
        data->scaled_screen = nullptr;
    }
    FB_ScalerFree(&data->scaler);
    data->scaled = 0;
    data->scaled_pages = 0;
}

// The framebuffer itself is the screen.
static SDL_Surface *show_framebuffer(SDL_VideoDevice *device, SDL_Surface *current,
                                     const fb_var_screeninfo &vinfo,
                                     const fb_fix_screeninfo &finfo, bool double_buffer)
{
    FB_PrivateData *data = device->hidden;
    if (SDL_ReallocFormat(current, static_cast<int>(vinfo.bits_per_pixel), FB_MaskOf(vinfo.red),
                          FB_MaskOf(vinfo.green), FB_MaskOf(vinfo.blue), 0) == nullptr) {
        return nullptr;
    }
    release_scaled(data, current);

    current->flags = SDL_FULLSCREEN | SDL_HWSURFACE;
    current->w = static_cast<int>(vinfo.xres);
    current->h = static_cast<int>(vinfo.yres);
    current->pitch = static_cast<Uint16>(finfo.line_length);
    current->pixels = data->mapping + data->page_offset;
    if (finfo.visual == FB_VISUAL_PSEUDOCOLOR) {
        current->flags |= SDL_HWPALETTE;
    }

    // Video memory for hardware surfaces: the rest of the mapping behind the
    // lines of the virtual screen.
    const long screen_bytes = static_cast<long>(vinfo.yres_virtual) * current->pitch;
    const long used_bytes = data->page_offset + screen_bytes;
    char *base = static_cast<char *>(current->pixels) + screen_bytes;
    FB_FreeHWSurfaces(device);
    device->info.video_mem = static_cast<Uint32>(finfo.smem_len / 1024);
    // Out of memory (message set) only leaves this mode without hardware surfaces.
    FB_InitHWSurfaces(device, current, base, static_cast<int>(data->mapping_len - used_bytes));

    // Double buffering only where the device pans: the first flip shows
    // page 0 and points the surface at page 1.
    if (double_buffer && vinfo.yres_virtual == 2 * vinfo.yres) {
        data->flip_page = 0;
        data->flip_address[0] = static_cast<char *>(current->pixels);
        data->flip_address[1] =
            static_cast<char *>(current->pixels) + static_cast<long>(current->h) * current->pitch;
        if (FB_FlipHWSurface(device, current) == 0) {
            current->flags |= SDL_DOUBLEBUF;
        }
    }

    device->UpdateRects = FB_DirectUpdate;
    return current;
}

// ---- scaled modes ----------------------------------------------------------

static bool scalable(const FB_PrivateData *data, int width, int height, int bpp)
{
    return scaling_on(data) && scaled_list_index(bpp) >= 0 &&
           static_cast<unsigned>(width) <= scaled_max_w &&
           static_cast<unsigned>(height) <= scaled_max_h;
}

// The usual layout of a screen of `bpp` bits; the display's own where it has
// that depth, so that its pixels need no conversion.
static FB_ScaleFormat screen_format(int bpp, const fb_var_screeninfo &display)
{
    if (static_cast<__u32>(bpp) == display.bits_per_pixel) {
        return {(bpp + 7) / 8, FB_MaskOf(display.red), FB_MaskOf(display.green),
                FB_MaskOf(display.blue)};
    }
    switch (bpp) {
    case 8:
        return {1, 0, 0, 0};
    case 15:
        return {2, 0x7C00, 0x03E0, 0x001F};
    case 16:
        return {2, 0xF800, 0x07E0, 0x001F};
    default:
        return {4, 0x00FF0000, 0x0000FF00, 0x000000FF};
    }
}

static void FB_ScaledUpdate(SDL_VideoDevice *device, int numrects, SDL_Rect *rects)
{
    FB_PrivateData *data = device->hidden;
    Uint8 *page = data->scaled_page[data->scaled_shown];
    for (int i = 0; i < numrects; ++i) {
        FB_ScaleRect(&data->scaler, page, &rects[i]);
    }
}

// The game's screen in system memory, at exactly the size and depth it
// asked for, shown scaled on the display's mode `vinfo`.
static SDL_Surface *show_scaled(SDL_VideoDevice *device, SDL_Surface *current,
                                const fb_var_screeninfo &vinfo, const fb_fix_screeninfo &finfo,
                                int width, int height, int bpp, bool double_buffer)
{
    FB_PrivateData *data = device->hidden;
    const FB_ScaleFormat format = screen_format(bpp, vinfo);
    const FB_ScaleFormat display = {static_cast<int>((vinfo.bits_per_pixel + 7) / 8),
                                    FB_MaskOf(vinfo.red), FB_MaskOf(vinfo.green),
                                    FB_MaskOf(vinfo.blue)};
    const int pitch = (width * format.bytes + 3) & ~3;

    FB_Scaler scaler;
    if (FB_ScalerInit(&scaler, width, height, &format, static_cast<int>(vinfo.xres),
                      static_cast<int>(vinfo.yres), &display) < 0) {
        return nullptr;
    }
    auto *screen = static_cast<Uint8 *>(SDL_malloc(static_cast<size_t>(pitch) * height));
    if (screen == nullptr) {
        FB_ScalerFree(&scaler);
        SDL_OutOfMemory();
        return nullptr;
    }
    SDL_memset(screen, 0, static_cast<size_t>(pitch) * height);
    if (SDL_ReallocFormat(current, bpp, format.rmask, format.gmask, format.bmask, 0) == nullptr) {
        SDL_free(screen);
        FB_ScalerFree(&scaler);
        return nullptr;
    }
    release_scaled(data, current);

    scaler.src = screen;
    scaler.src_pitch = pitch;
    scaler.dst_pitch = static_cast<int>(finfo.line_length);
    data->scaler = scaler;
    data->scaled_screen = screen;
    data->scaled = 1;

    // Black borders on every page of the display.
    auto *first = reinterpret_cast<Uint8 *>(data->mapping + data->page_offset);
    SDL_memset(first, 0, static_cast<size_t>(vinfo.yres_virtual) * finfo.line_length);
    data->scaled_page[0] = first;
    data->scaled_page[1] = first;
    data->scaled_pages = 1;
    data->scaled_shown = 0;

    current->flags = SDL_FULLSCREEN;
    current->w = width;
    current->h = height;
    current->pitch = static_cast<Uint16>(pitch);
    current->pixels = screen;
    if (bpp == 8) {
        // The palette SDL sets is the one the display shows.
        current->flags |= SDL_HWPALETTE;
    }

    // No video memory for hardware surfaces: the screen is not in it, and
    // SDL_GetVideoInfo says so.
    device->info.video_mem = 0;
    FB_FreeHWSurfaces(device);
    FB_InitHWSurfaces(device, current, reinterpret_cast<char *>(screen), 0);

    // Double buffering: the game's flip scales its screen onto the page not
    // shown and pans to it.
    if (double_buffer && vinfo.yres_virtual == 2 * vinfo.yres) {
        data->scaled_page[1] = first + static_cast<long>(vinfo.yres) * finfo.line_length;
        data->scaled_pages = 2;
        current->flags |= SDL_DOUBLEBUF;
    }

    device->UpdateRects = FB_ScaledUpdate;
    return current;
}

// Everything of a mode set after the terminal was made raw.
static SDL_Surface *set_mode(SDL_VideoDevice *device, SDL_Surface *current, int width, int height,
                             int bpp, Uint32 flags)
{
    FB_PrivateData *data = device->hidden;
    const bool double_buffer = (flags & SDL_DOUBLEBUF) == SDL_DOUBLEBUF;
    fb_var_screeninfo vinfo;
    fb_fix_screeninfo finfo;

    // A mode that can be shown scaled is only tried on the device, so its
    // refusal is no error (SDL_DEBUG would print one on every such mode set).
    const bool can_scale = scalable(data, width, height, bpp);
    ModeResult result = program_mode(data, static_cast<__u32>(width), static_cast<__u32>(height),
                                     bpp, double_buffer, vinfo, finfo, can_scale);
    if (result == ModeResult::refused && can_scale) {
        // Shown scaled in the display's own mode.
        result = program_mode(data, static_cast<__u32>(data->display_w),
                              static_cast<__u32>(data->display_h), data->display_bpp,
                              double_buffer, vinfo, finfo);
        if (result != ModeResult::set) {
            return nullptr;
        }
        return show_scaled(device, current, vinfo, finfo, width, height, bpp, double_buffer);
    }
    if (result != ModeResult::set) {
        return nullptr;
    }
    return show_framebuffer(device, current, vinfo, finfo, double_buffer);
}

SDL_Surface *FB_SetVideoMode(SDL_VideoDevice *device, SDL_Surface *current, int width, int height,
                             int bpp, Uint32 flags)
{
    // The terminal is raw already while an earlier mode is in use.
    const bool mode_in_use = device->UpdateRects != nullptr;
    // A terminal that failed an earlier mode set was closed: open it again.
    if (device->hidden->keyboard_fd < 0 && FB_OpenKeyboard(device) < 0) {
        SDL_SetError("Unable to open the console terminal /dev/tty");
        return nullptr;
    }
    if (FB_EnterGraphicsMode(device) < 0) {
        return nullptr;
    }
    SDL_Surface *screen = set_mode(device, current, width, height, bpp, flags);
    if (screen != nullptr && device->hidden->hide_cursor && !device->hidden->cursor_hidden) {
        // Games start without SDL's arrow on a console that has no mouse;
        // SDL_ShowCursor(SDL_ENABLE) brings it back.  Once per video start,
        // so a game's own choice stays over later mode sets.
        SDL_cursorstate = SDL_cursorstate & ~CURSOR_VISIBLE;
        device->hidden->cursor_hidden = 1;
    }
    if (screen == nullptr && !mode_in_use) {
        // No mode is in use: the terminal goes back to its own settings.
        FB_LeaveGraphicsMode(device);
    }
    return screen;
}

void FB_ReleaseScaled(SDL_VideoDevice *device)
{
    release_scaled(device->hidden, device->screen);
}

} // extern "C"
