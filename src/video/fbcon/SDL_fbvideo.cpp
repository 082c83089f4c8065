// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// SDL's video driver for the console's Linux framebuffer: draws straight into
// the mapped framebuffer memory, hands the memory behind the screen out to
// hardware surfaces (SDL_fbmemory.cpp), sets modes and flips double-buffered
// screens by panning (SDL_fbmodes.cpp), and takes its keys from the console
// terminal (SDL_fbevents.cpp).  This file holds the driver's record, its
// start, its shutdown and the palette.  The console's own keyboard and text
// modes are left alone, and the last picture stays on the display at
// shutdown.

#include "SDL_fbvideo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>

#include "SDL_error.h"
#include "SDL_stdinc.h"

#include "SDL_fbevents_c.h"
#include "SDL_fbkeymap_c.h"
#include "SDL_fbmemory_c.h"
#include "SDL_fbmodes_c.h"

static_assert(FBIOGET_VSCREENINFO == 0x4600 && FBIOPUT_VSCREENINFO == 0x4601);
static_assert(FBIOGET_FSCREENINFO == 0x4602 && FBIOGETCMAP == 0x4604);
static_assert(FBIOPUTCMAP == 0x4605 && FBIOPAN_DISPLAY == 0x4606);

extern "C" {

// Exported on purpose though nothing here reads it: programs linking the console's SDL may.
int SDL_videofd = 0;

} // extern "C"

namespace {

const char *framebuffer_path()
{
    const char *path = SDL_getenv("SDL_FBDEV");
    return path != nullptr ? path : "/dev/fb0";
}

// Packed pixels in one of the visuals SDL can draw.
bool supported_hardware(const fb_fix_screeninfo &finfo)
{
    if (finfo.type != FB_TYPE_PACKED_PIXELS) {
        return false;
    }
    switch (finfo.visual) {
    case FB_VISUAL_TRUECOLOR:
    case FB_VISUAL_PSEUDOCOLOR:
    case FB_VISUAL_DIRECTCOLOR:
    case FB_VISUAL_STATIC_PSEUDOCOLOR:
        return true;
    default:
        return false;
    }
}

// The mapping starts at the page boundary below the framebuffer's first byte.
bool map_framebuffer(FB_PrivateData *data, const fb_fix_screeninfo &finfo)
{
    constexpr unsigned long page_size = 4096;
    data->page_offset = static_cast<int>(finfo.smem_start % page_size);
    data->mapping_len = static_cast<int>(finfo.smem_len) + data->page_offset;
    void *mapping = mmap(nullptr, static_cast<size_t>(data->mapping_len), PROT_READ | PROT_WRITE,
                         MAP_SHARED, data->fb_fd, 0);
    data->mapping = mapping == MAP_FAILED ? nullptr : static_cast<char *>(mapping);
    return data->mapping != nullptr;
}

void report_format(SDL_PixelFormat *vformat, const fb_var_screeninfo &vinfo)
{
    vformat->BitsPerPixel = static_cast<Uint8>(vinfo.bits_per_pixel & 0xFF);
    if (vformat->BitsPerPixel < 8) {
        // Fewer bits per pixel are shown as 8.
        vformat->BitsPerPixel = 8;
    }
    vformat->Rmask = FB_MaskOf(vinfo.red);
    vformat->Gmask = FB_MaskOf(vinfo.green);
    vformat->Bmask = FB_MaskOf(vinfo.blue);
    vformat->Amask = 0;
}

// The display's size is the desktop's until a mode is set.
void report_info(SDL_VideoInfo *info, const fb_fix_screeninfo &finfo, const fb_var_screeninfo &vinfo)
{
    info->hw_available = 1;
    info->wm_available = 0;
    info->blit_hw = 0;
    info->blit_hw_CC = 0;
    info->blit_hw_A = 0;
    info->blit_sw = 0;
    info->blit_sw_CC = 0;
    info->blit_sw_A = 0;
    info->blit_fill = 0;
    info->video_mem = finfo.smem_len / 1024;
    info->current_w = static_cast<int>(vinfo.xres);
    info->current_h = static_cast<int>(vinfo.yres);
}

} // namespace

extern "C" {

static int FB_Available(void)
{
    SDL_videofd = open(framebuffer_path(), O_RDWR);
    if (SDL_videofd >= 0) {
        close(SDL_videofd);
    }
    return SDL_videofd >= 0;
}

// ---- start and shutdown -------------------------------------------------------

static void FB_VideoQuit(SDL_VideoDevice *device);

static int start_failed(SDL_VideoDevice *device, const char *message)
{
    if (message != nullptr) {
        SDL_SetError("%s", message);
    }
    FB_VideoQuit(device);
    return -1;
}

// A switch in the environment: unset, empty or "0" off, "1" on; anything
// else is refused with a message naming the variable.
static int read_switch(const char *name, int *on)
{
    const char *value = SDL_getenv(name);
    if (value == nullptr || value[0] == '\0' || SDL_strcmp(value, "0") == 0) {
        *on = 0;
        return 0;
    }
    if (SDL_strcmp(value, "1") == 0) {
        *on = 1;
        return 0;
    }
    SDL_SetError("%s: bad value '%s' (1 to turn it on, 0 or unset to leave it off)", name, value);
    return -1;
}

static int FB_VideoInit(SDL_VideoDevice *device, SDL_PixelFormat *vformat)
{
    FB_PrivateData *data = device->hidden;

    if (read_switch("SDL_FBSCALE", &data->scale_modes) < 0 ||
        read_switch("SDL_FBHIDECURSOR", &data->hide_cursor) < 0) {
        return -1;
    }
    data->cursor_hidden = 0;

    const char *path = framebuffer_path();
    data->fb_fd = open(path, O_RDWR);
    if (data->fb_fd < 0) {
        SDL_SetError("Unable to open %s", path);
        return -1;
    }

    data->hw_lock = SDL_CreateMutex();
    if (data->hw_lock == nullptr) {
        return start_failed(device, "Unable to create lock mutex");
    }

    fb_fix_screeninfo finfo;
    if (ioctl(data->fb_fd, FBIOGET_FSCREENINFO, &finfo) < 0) {
        return start_failed(device, "Couldn't get console hardware info");
    }
    if (!supported_hardware(finfo)) {
        return start_failed(device, "Unsupported console hardware");
    }
    if (!map_framebuffer(data, finfo)) {
        return start_failed(device, "Unable to memory map the video hardware");
    }

    fb_var_screeninfo vinfo;
    if (ioctl(data->fb_fd, FBIOGET_VSCREENINFO, &vinfo) < 0) {
        return start_failed(device, "Couldn't get console pixel format");
    }
    const fb_var_screeninfo shown = vinfo;
    report_format(vformat, vinfo);

    // The console's own mode again, with acceleration flags cleared.
    vinfo.accel_flags = 0;
    ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, &vinfo);

    FB_BuildModeLists(device, &vinfo, &shown);
    data->display_w = static_cast<int>(shown.xres);
    data->display_h = static_cast<int>(shown.yres);
    data->display_bpp = static_cast<int>(shown.bits_per_pixel);
    if (data->scale_modes && data->display_bpp >= 16) {
        FB_BuildScaledLists(device);
    }
    report_info(&device->info, finfo, shown);

    if (FB_OpenKeyboard(device) < 0) {
        return start_failed(device, nullptr);
    }
    if (FB_OpenButtonKeys(device) < 0) {
        return start_failed(device, nullptr);
    }
    return 0;
}

// Releases what the start and the mode sets acquired, whatever step a failed
// start reached.  The mode, the palette and the picture stay on the display.
static void FB_VideoQuit(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;

    // The screen's pixels are the framebuffer's, not SDL's to free.
    SDL_Surface *screen = device->screen;
    FB_ReleaseScaled(device);
    if (screen != nullptr && data->mapping != nullptr) {
        const auto *pixels = static_cast<const char *>(screen->pixels);
        if (pixels >= data->mapping && pixels < data->mapping + data->mapping_len) {
            screen->pixels = nullptr;
        }
    }

    if (data->hw_lock != nullptr) {
        SDL_DestroyMutex(data->hw_lock);
        data->hw_lock = nullptr;
    }

    FB_FreeModeLists(device);
    FB_FreeHWSurfaces(device);

    if (data->mapping != nullptr) {
        munmap(data->mapping, static_cast<size_t>(data->mapping_len));
        data->mapping = nullptr;
    }
    // Any descriptor number is the driver's once opened, 0 included.
    if (data->fb_fd >= 0) {
        close(data->fb_fd);
        data->fb_fd = -1;
    }

    FB_CloseKeyboard(device);
    FB_CloseButtonKeys(device);
}

// ---- palette ---------------------------------------------------------------

static int FB_SetColors(SDL_VideoDevice *device, int firstcolor, int ncolors, SDL_Color *colors)
{
    constexpr int max_colors = 256;
    std::array<__u16, max_colors> r{};
    std::array<__u16, max_colors> g{};
    std::array<__u16, max_colors> b{};
    if (ncolors > max_colors) {
        ncolors = max_colors;
    }
    for (int i = 0; i < ncolors; ++i) {
        r[i] = static_cast<__u16>(colors[i].r << 8);
        g[i] = static_cast<__u16>(colors[i].g << 8);
        b[i] = static_cast<__u16>(colors[i].b << 8);
    }
    fb_cmap cmap = {};
    cmap.start = static_cast<__u32>(firstcolor);
    cmap.len = static_cast<__u32>(ncolors);
    cmap.red = r.data();
    cmap.green = g.data();
    cmap.blue = b.data();
    cmap.transp = nullptr;

    if (device->hidden->scaled) {
        // The display is not the game's screen: its palette goes to the
        // scaler, and the screen is shown again in the new colours.
        FB_Scaler *scaler = &device->hidden->scaler;
        FB_ScalerSetPalette(scaler, colors, firstcolor, ncolors);
        SDL_Rect all = {0, 0, static_cast<Uint16>(scaler->src_w), static_cast<Uint16>(scaler->src_h)};
        FB_ScaleRect(scaler, device->hidden->scaled_page[device->hidden->scaled_shown], &all);
        return 1;
    }
    const int fd = device->hidden->fb_fd;
    if (ioctl(fd, FBIOPUTCMAP, &cmap) < 0 || !(device->screen->flags & SDL_HWPALETTE)) {
        // The screen's palette becomes what the device really holds.
        SDL_Palette *palette = device->screen->format->palette;
        if (palette != nullptr) {
            const int n = palette->ncolors < max_colors ? palette->ncolors : max_colors;
            r.fill(0);
            g.fill(0);
            b.fill(0);
            cmap.start = 0;
            cmap.len = static_cast<__u32>(n);
            if (ioctl(fd, FBIOGETCMAP, &cmap) == 0) {
                for (int i = n - 1; i >= 0; --i) {
                    palette->colors[i].r = static_cast<Uint8>(r[i] >> 8);
                    palette->colors[i].g = static_cast<Uint8>(g[i] >> 8);
                    palette->colors[i].b = static_cast<Uint8>(b[i] >> 8);
                }
            }
        }
        return 0;
    }
    return 1;
}

// ---- the device record ---------------------------------------------------------

static void FB_DeleteDevice(SDL_VideoDevice *device)
{
    SDL_free(device->hidden);
    SDL_free(device);
}

static SDL_VideoDevice *FB_CreateDevice(int)
{
    auto *device = static_cast<SDL_VideoDevice *>(SDL_calloc(1, sizeof(SDL_VideoDevice)));
    if (device != nullptr) {
        device->hidden = static_cast<FB_PrivateData *>(SDL_malloc(sizeof(FB_PrivateData)));
    }
    if (device == nullptr || device->hidden == nullptr) {
        SDL_OutOfMemory();
        SDL_free(device);
        return nullptr;
    }
    SDL_memset(device->hidden, 0, sizeof(FB_PrivateData));
    device->hidden->wait_vbl = FB_WaitVBL;
    device->hidden->wait_idle = FB_WaitIdle;
    device->hidden->fb_fd = -1;
    device->hidden->keyboard_fd = -1;
    device->hidden->button_fd = -1;

    // General video
    device->VideoInit = FB_VideoInit;
    device->ListModes = FB_ListModes;
    device->SetVideoMode = FB_SetVideoMode;
    device->SetColors = FB_SetColors;
    device->UpdateRects = nullptr; // set by every mode set
    device->VideoQuit = FB_VideoQuit;
    // Smaller screens are centred in a larger mode.
    device->handles_any_size = 1;

    // Video memory
    device->AllocHWSurface = FB_AllocHWSurface;
    device->LockHWSurface = FB_LockHWSurface;
    device->UnlockHWSurface = FB_UnlockHWSurface;
    device->FlipHWSurface = FB_FlipHWSurface;
    device->FreeHWSurface = FB_FreeHWSurface;

    // Events: the console keyboard
    device->InitOSKeymap = FB_InitOSKeymap;
    device->PumpEvents = FB_PumpEvents;

    device->free = FB_DeleteDevice;
    return device;
}

VideoBootStrap FBCON_bootstrap = {
    "fbcon",
    "Linux Framebuffer Console",
    FB_Available,
    FB_CreateDevice,
};

} // extern "C"
