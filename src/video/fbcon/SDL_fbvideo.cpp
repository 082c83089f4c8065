// SDL's video driver for the console's Linux framebuffer: draws straight into
// the mapped framebuffer memory, hands the memory behind the screen out to
// hardware surfaces, flips double-buffered screens by panning, and takes its
// keys from the console terminal (SDL_fbevents.cpp).  The console's own
// keyboard and text modes are left alone, and the last picture stays on the
// display when the driver shuts down.

#include "SDL_fbvideo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "SDL_error.h"
#include "SDL_stdinc.h"

#include "SDL_fbevents_c.h"

extern "C" {
#include "SDL_pixels_c.h"
}

static_assert(FBIOGET_VSCREENINFO == 0x4600 && FBIOPUT_VSCREENINFO == 0x4601);
static_assert(FBIOGET_FSCREENINFO == 0x4602 && FBIOGETCMAP == 0x4604);
static_assert(FBIOPUTCMAP == 0x4605 && FBIOPAN_DISPLAY == 0x4606);

extern "C" {

int SDL_videofd = 0;

} // extern "C"

namespace {

const char *framebuffer_path()
{
    const char *path = SDL_getenv("SDL_FBDEV");
    return path != nullptr ? path : "/dev/fb0";
}

// A colour field of the framebuffer as an SDL mask: `length` one-bits from
// bit `offset` upward.
constexpr Uint32 mask_of(const fb_bitfield &field)
{
    Uint32 mask = 0;
    // Past 32 steps the mask no longer changes.
    for (Uint32 i = 0; i < field.length && i < 32; ++i) {
        mask <<= 1;
        if (field.offset < 32) {
            mask |= Uint32{1} << field.offset;
        }
    }
    return mask;
}
static_assert(mask_of({11, 5, 0}) == 0xF800);
static_assert(mask_of({5, 6, 0}) == 0x07E0);
static_assert(mask_of({0, 5, 0}) == 0x001F);
static_assert(mask_of({0, 0, 0}) == 0);

// Hardware surfaces may outlive the mode they were allocated in.  The record
// of such a surface's block is kept here, outside every list, until the
// surface is freed: so a stale surface never names a record that a later mode
// reuses, and the driver's current list is never touched on its behalf.
FB_MemBlock *retired_blocks = nullptr;

void retire_block(FB_MemBlock *block)
{
    block->prev = nullptr;
    block->next = retired_blocks;
    if (retired_blocks != nullptr) {
        retired_blocks->prev = block;
    }
    retired_blocks = block;
}

void forget_retired_block(FB_MemBlock *block)
{
    for (FB_MemBlock *b = retired_blocks; b != nullptr; b = b->next) {
        if (b == block) {
            if (b->prev != nullptr) {
                b->prev->next = b->next;
            } else {
                retired_blocks = b->next;
            }
            if (b->next != nullptr) {
                b->next->prev = b->prev;
            }
            SDL_free(b);
            return;
        }
    }
}

} // namespace

extern "C" {

// ---- availability and the device record ------------------------------------

static int FB_Available(void)
{
    SDL_videofd = open(framebuffer_path(), O_RDWR);
    if (SDL_videofd >= 0) {
        close(SDL_videofd);
    }
    return SDL_videofd >= 0;
}

static int FB_VideoInit(SDL_VideoDevice *device, SDL_PixelFormat *vformat);
static SDL_Rect **FB_ListModes(SDL_VideoDevice *device, SDL_PixelFormat *format, Uint32 flags);
static SDL_Surface *FB_SetVideoMode(SDL_VideoDevice *device, SDL_Surface *current, int width,
                                    int height, int bpp, Uint32 flags);
static int FB_SetColors(SDL_VideoDevice *device, int firstcolor, int ncolors, SDL_Color *colors);
static void FB_VideoQuit(SDL_VideoDevice *device);
static int FB_AllocHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
static int FB_LockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
static void FB_UnlockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
static int FB_FlipHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
static void FB_FreeHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
static void FB_WaitVBL(SDL_VideoDevice *device);
static void FB_WaitIdle(SDL_VideoDevice *device);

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
    device->hidden->keyboard_fd = -1;

    // General video
    device->VideoInit = FB_VideoInit;
    device->ListModes = FB_ListModes;
    device->SetVideoMode = FB_SetVideoMode;
    device->SetColors = FB_SetColors;
    device->UpdateRects = nullptr; // set by every mode set
    device->VideoQuit = FB_VideoQuit;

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

// ---- mode timings and candidate sizes --------------------------------------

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

// ---- start and mode lists ----------------------------------------------------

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
// with the console's current size ahead of the first candidate it exceeds.
static void build_mode_lists(SDL_VideoDevice *device, fb_var_screeninfo *vinfo, unsigned current_w,
                             unsigned current_h, unsigned current_index)
{
    FB_PrivateData *data = device->hidden;
    bool current_added = false;
    for (int i = 0; i < FB_NUM_MODELISTS; ++i) {
        data->mode_count[i] = 0;
        data->mode_list[i] = nullptr;
        for (const Size &candidate : checkres) {
            if (static_cast<unsigned>(i) == current_index && !current_added &&
                (current_w > candidate.w || current_h > candidate.h)) {
                FB_AddMode(device, i, current_w, current_h);
                current_added = true;
            }
            unsigned w = candidate.w;
            unsigned h = candidate.h;
            if (FB_CheckMode(device, vinfo, i, &w, &h)) {
                FB_AddMode(device, i, w, h);
            }
        }
    }
}

static int start_failed(SDL_VideoDevice *device, const char *message)
{
    if (message != nullptr) {
        SDL_SetError("%s", message);
    }
    FB_VideoQuit(device);
    return -1;
}

static int FB_VideoInit(SDL_VideoDevice *device, SDL_PixelFormat *vformat)
{
    FB_PrivateData *data = device->hidden;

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
    switch (finfo.type) {
    case FB_TYPE_PACKED_PIXELS:
        switch (finfo.visual) {
        case FB_VISUAL_TRUECOLOR:
        case FB_VISUAL_PSEUDOCOLOR:
        case FB_VISUAL_DIRECTCOLOR:
        case FB_VISUAL_STATIC_PSEUDOCOLOR:
            break;
        default:
            return start_failed(device, "Unsupported console hardware");
        }
        break;
    default:
        return start_failed(device, "Unsupported console hardware");
    }

    constexpr unsigned long page_size = 4096;
    data->page_offset = static_cast<int>(finfo.smem_start % page_size);
    data->mapping_len = static_cast<int>(finfo.smem_len) + data->page_offset;
    void *mapping = mmap(nullptr, static_cast<size_t>(data->mapping_len), PROT_READ | PROT_WRITE,
                         MAP_SHARED, data->fb_fd, 0);
    if (mapping == MAP_FAILED) {
        data->mapping = nullptr;
        return start_failed(device, "Unable to memory map the video hardware");
    }
    data->mapping = static_cast<char *>(mapping);

    fb_var_screeninfo vinfo;
    if (ioctl(data->fb_fd, FBIOGET_VSCREENINFO, &vinfo) < 0) {
        return start_failed(device, "Couldn't get console pixel format");
    }
    const unsigned current_w = vinfo.xres;
    const unsigned current_h = vinfo.yres;
    const unsigned current_index = (vinfo.bits_per_pixel + 7) / 8 - 1;

    vformat->BitsPerPixel = static_cast<Uint8>(vinfo.bits_per_pixel & 0xFF);
    if (vformat->BitsPerPixel < 8) {
        // Fewer bits per pixel are shown as 8.
        vformat->BitsPerPixel = 8;
    }
    vformat->Rmask = mask_of(vinfo.red);
    vformat->Gmask = mask_of(vinfo.green);
    vformat->Bmask = mask_of(vinfo.blue);
    vformat->Amask = 0;

    // The console's own mode again, with acceleration flags cleared.
    vinfo.accel_flags = 0;
    ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, &vinfo);

    build_mode_lists(device, &vinfo, current_w, current_h, current_index);

    device->info.hw_available = 1;
    device->info.wm_available = 0;
    device->info.blit_hw = 0;
    device->info.blit_hw_CC = 0;
    device->info.blit_hw_A = 0;
    device->info.blit_sw = 0;
    device->info.blit_sw_CC = 0;
    device->info.blit_sw_A = 0;
    device->info.blit_fill = 0;
    device->info.video_mem = finfo.smem_len / 1024;

    if (FB_OpenKeyboard(device) < 0) {
        return start_failed(device, nullptr);
    }
    return 0;
}

static SDL_Rect **FB_ListModes(SDL_VideoDevice *device, SDL_PixelFormat *format, Uint32)
{
    // Lists exist for 8 to 32 bits per pixel only.
    const int bpp = format->BitsPerPixel;
    if (bpp < 8 || bpp > 32) {
        return nullptr;
    }
    return device->hidden->mode_list[(bpp + 7) / 8 - 1];
}

// ---- video memory ----------------------------------------------------------------

static void FB_FreeHWSurfaces(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    FB_MemBlock *block = data->memory_head.next;
    while (block != nullptr) {
        FB_MemBlock *next = block->next;
        if (block->used) {
            retire_block(block);
        } else {
            SDL_free(block);
        }
        block = next;
    }
    data->memory_head.next = nullptr;
}

static int FB_InitHWSurfaces(SDL_VideoDevice *device, SDL_Surface *screen, char *base, int size)
{
    FB_PrivateData *data = device->hidden;
    data->memory_left = size;

    FB_MemBlock *free_block = nullptr;
    if (size > 0) {
        free_block = static_cast<FB_MemBlock *>(SDL_malloc(sizeof(FB_MemBlock)));
        if (free_block == nullptr) {
            SDL_OutOfMemory();
            return -1;
        }
        free_block->prev = &data->memory_head;
        free_block->used = 0;
        free_block->busy = 0;
        free_block->start = base;
        free_block->size = size;
        free_block->next = nullptr;
    }

    char *screen_start = static_cast<char *>(screen->pixels);
    data->memory_head.prev = nullptr;
    data->memory_head.used = 1;
    data->memory_head.busy = 0;
    data->memory_head.start = screen_start;
    data->memory_head.size = static_cast<int>(base - screen_start);
    data->memory_head.next = free_block;
    screen->hwdata = &data->memory_head;
    return 0;
}

static int FB_AllocHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;

    if (surface->pitch > device->screen->pitch) {
        SDL_SetError("Surface requested wider than screen");
        return -1;
    }
    surface->pitch = device->screen->pitch;
    const int size = surface->h * surface->pitch;
    if (data->memory_left < size) {
        SDL_SetError("Not enough video memory");
        return -1;
    }

    FB_MemBlock *block = &data->memory_head;
    while (block != nullptr && (block->used || block->size < size)) {
        block = block->next;
    }
    if (block == nullptr) {
        SDL_SetError("Video memory too fragmented");
        return -1;
    }

    if (block->size > size) {
        auto *rest = static_cast<FB_MemBlock *>(SDL_malloc(sizeof(FB_MemBlock)));
        if (rest == nullptr) {
            SDL_OutOfMemory();
            return -1;
        }
        rest->prev = block;
        rest->used = 0;
        rest->busy = 0;
        rest->start = block->start + size;
        rest->size = block->size - size;
        rest->next = block->next;
        if (rest->next != nullptr) {
            rest->next->prev = rest;
        }
        block->next = rest;
    }

    block->used = 1;
    block->busy = 0;
    block->size = size;
    data->memory_left -= size;

    surface->flags |= SDL_HWSURFACE;
    surface->pixels = block->start;
    surface->hwdata = block;
    return 0;
}

static void FB_FreeHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;
    FB_MemBlock *block = &data->memory_head;
    while (block != nullptr && block != surface->hwdata) {
        block = block->next;
    }

    if (block == nullptr) {
        // A block of an earlier mode: not this mode's to release.
        forget_retired_block(surface->hwdata);
    } else if (block->used) {
        data->memory_left += block->size;
        block->used = 0;

        FB_MemBlock *after = block->next;
        if (after != nullptr && !after->used) {
            block->size += after->size;
            block->next = after->next;
            if (block->next != nullptr) {
                block->next->prev = block;
            }
            SDL_free(after);
        }

        FB_MemBlock *before = block->prev;
        if (before != nullptr && !before->used) {
            before->size += block->size;
            before->next = block->next;
            if (before->next != nullptr) {
                before->next->prev = before;
            }
            SDL_free(block);
        }
    }
    surface->pixels = nullptr;
    surface->hwdata = nullptr;
}

static int FB_LockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    if (surface == device->screen) {
        SDL_mutexP(device->hidden->hw_lock);
    }
    return 0;
}

static void FB_UnlockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    if (surface == device->screen) {
        SDL_mutexV(device->hidden->hw_lock);
    }
}

static void FB_WaitVBL(SDL_VideoDevice *) {}

static void FB_WaitIdle(SDL_VideoDevice *) {}

// Shows the page just drawn and points the surface at the other one.
static int FB_FlipHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;
    data->current_vinfo.yoffset = static_cast<__u32>(data->flip_page * surface->h);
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

// ---- mode setting --------------------------------------------------------------

// Everything of a mode set after the terminal was made raw.
static SDL_Surface *set_mode(SDL_VideoDevice *device, SDL_Surface *current, int width, int height,
                             int bpp, Uint32 flags)
{
    FB_PrivateData *data = device->hidden;
    const auto want_w = static_cast<__u32>(width);
    const auto want_h = static_cast<__u32>(height);
    const bool double_buffer = (flags & SDL_DOUBLEBUF) == SDL_DOUBLEBUF;

    fb_var_screeninfo vinfo;
    if (ioctl(data->fb_fd, FBIOGET_VSCREENINFO, &vinfo) < 0) {
        SDL_SetError("Couldn't get console screen info");
        return nullptr;
    }

    if (vinfo.xres == want_w && vinfo.yres == want_h &&
        vinfo.bits_per_pixel == static_cast<__u32>(bpp) && !double_buffer) {
        // The device shows this mode already: leave it as it is.  Video
        // memory for hardware surfaces begins right after the screen.
        if (vinfo.yres_virtual > want_h) {
            vinfo.yres_virtual = want_h;
        }
    } else {
        vinfo.activate = FB_ACTIVATE_NOW;
        vinfo.accel_flags = 0;
        vinfo.bits_per_pixel = static_cast<__u32>(bpp);
        vinfo.xres = want_w;
        vinfo.xres_virtual = want_w;
        vinfo.yres = want_h;
        vinfo.yres_virtual = double_buffer ? 2 * want_h : want_h;
        vinfo.xoffset = 0;
        vinfo.yoffset = 0;
        // The device chooses the colour layout.
        for (fb_bitfield *field : {&vinfo.red, &vinfo.green, &vinfo.blue, &vinfo.transp}) {
            field->offset = 0;
            field->length = 0;
        }
        if (!choose_fbmodes_mode(&vinfo)) {
            choose_vesa_mode(&vinfo);
        }
        if (ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, &vinfo) < 0) {
            vinfo.yres_virtual = want_h;
            if (ioctl(data->fb_fd, FBIOPUT_VSCREENINFO, &vinfo) < 0) {
                SDL_SetError("Couldn't set console screen info");
                return nullptr;
            }
        }
    }
    data->current_vinfo = vinfo;

    if (SDL_ReallocFormat(current, static_cast<int>(vinfo.bits_per_pixel), mask_of(vinfo.red),
                          mask_of(vinfo.green), mask_of(vinfo.blue), 0) == nullptr) {
        return nullptr;
    }

    // The line length depends on the mode.
    fb_fix_screeninfo finfo;
    if (ioctl(data->fb_fd, FBIOGET_FSCREENINFO, &finfo) < 0) {
        SDL_SetError("Couldn't get console hardware info");
        return nullptr;
    }

    current->flags = SDL_FULLSCREEN | SDL_HWSURFACE;
    current->w = static_cast<int>(vinfo.xres);
    current->h = static_cast<int>(vinfo.yres);
    current->pitch = static_cast<Uint16>(finfo.line_length);
    current->pixels = data->mapping + data->page_offset;

    // Video memory for hardware surfaces: the rest of the mapping behind the
    // lines of the virtual screen.
    const long screen_bytes = static_cast<long>(vinfo.yres_virtual) * current->pitch;
    const long used_bytes = data->page_offset + screen_bytes;
    char *base = static_cast<char *>(current->pixels) + screen_bytes;
    FB_FreeHWSurfaces(device);
    FB_InitHWSurfaces(device, current, base, static_cast<int>(data->mapping_len - used_bytes));

    if (finfo.visual == FB_VISUAL_PSEUDOCOLOR) {
        current->flags |= SDL_HWPALETTE;
    }

    if (double_buffer && vinfo.yres_virtual == 2 * want_h) {
        current->flags |= SDL_DOUBLEBUF;
        data->flip_page = 0;
        data->flip_address[0] = static_cast<char *>(current->pixels);
        data->flip_address[1] =
            static_cast<char *>(current->pixels) + static_cast<long>(current->h) * current->pitch;
        FB_FlipHWSurface(device, current);
    }

    device->UpdateRects = FB_DirectUpdate;
    return current;
}

static SDL_Surface *FB_SetVideoMode(SDL_VideoDevice *device, SDL_Surface *current, int width,
                                    int height, int bpp, Uint32 flags)
{
    // The terminal is raw already while an earlier mode is in use.
    const bool mode_in_use = device->UpdateRects != nullptr;
    if (FB_EnterGraphicsMode(device) < 0) {
        return nullptr;
    }
    SDL_Surface *screen = set_mode(device, current, width, height, bpp, flags);
    if (screen == nullptr && !mode_in_use) {
        // No mode is in use: the terminal goes back to its own settings.
        FB_LeaveGraphicsMode(device);
    }
    return screen;
}

// ---- palette ---------------------------------------------------------------------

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

// ---- shutdown ----------------------------------------------------------------------

// Leaves the mode, the palette and the picture on the display.
static void FB_VideoQuit(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;

    // The screen's pixels are the framebuffer's, not SDL's to free.
    SDL_Surface *screen = device->screen;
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

    for (int i = 0; i < FB_NUM_MODELISTS; ++i) {
        free_mode_list(data, i);
    }

    FB_FreeHWSurfaces(device);

    if (data->fb_fd > 0) {
        if (data->mapping != nullptr) {
            munmap(data->mapping, static_cast<size_t>(data->mapping_len));
            data->mapping = nullptr;
        }
        close(data->fb_fd);
        data->fb_fd = -1;
    }

    FB_CloseKeyboard(device);
}

} // extern "C"
