/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The framebuffer console video driver: its private record, shared by the
// video side (SDL_fbvideo.cpp) and the console keyboard (SDL_fbevents.cpp).
#pragma once

#include <linux/fb.h>
#include <termios.h>

#include <cstddef>

#include "SDL_keysym.h"
#include "SDL_mutex.h"
#include "SDL_video.h"

#include "SDL_fbscale.h"
#include "SDL_gpiostate.h"

extern "C" {
#include "SDL_sysvideo.h"
}

// One block of video memory.  The blocks form a doubly linked list in address
// order whose head, embedded in the private record, is the screen's own area.
// A hardware surface keeps its block as its hardware data, so SDL's opaque
// tag names this record.
struct private_hwdata {
    private_hwdata *prev;
    int used; // 1 when a surface (the head: the screen) owns the block
    // 1 while an accelerated operation is in flight: never here, as the
    // driver starts none; kept (always 0) as part of the block's fixed layout.
    int busy;
    char *start;
    int size;
    private_hwdata *next;
};
using FB_MemBlock = private_hwdata;

// Mode lists by bytes per pixel less one: 8, 16, 24 and 32 bits.
constexpr int FB_NUM_MODELISTS = 4;

// Lists of scaled modes (SDL_FBSCALE): 8, 15, 16 and 32 bits.
constexpr int FB_NUM_SCALEDLISTS = 4;

// The driver's private record, hanging off SDL's video device record (whose
// opaque tag names it).
struct SDL_PrivateVideoData {
    int fb_fd;                       // the framebuffer, -1 when not open
    fb_var_screeninfo current_vinfo; // the mode last set; the flip pans with it
    int keyboard_fd;                 // the console terminal, -1 when not open
    int graphics_mode;               // -1 whenever the terminal is open
    termios saved_termios;           // the terminal's own settings
    char *mapping;                   // the framebuffer, from its page boundary
    int mapping_len;                 // smem_len + page_offset
    int page_offset;                 // smem_start within its first page
    int flip_page;                   // the page drawn into next when flipping
    char *flip_address[2];
    int mode_count[FB_NUM_MODELISTS];
    SDL_Rect **mode_list[FB_NUM_MODELISTS]; // null-ended, or null when empty
    FB_MemBlock memory_head;                // the screen's own area
    int memory_left;                        // unallocated bytes behind the screen
    SDL_mutex *hw_lock;                     // held while the screen is locked
    void (*wait_vbl)(SDL_VideoDevice *device);
    // Nothing waits for the device to go idle (it runs no accelerated
    // operations); set all the same, as part of the record's fixed layout.
    void (*wait_idle)(SDL_VideoDevice *device);
    // 1 once the terminal's settings have been read: only settings that were
    // read are ever written back, and the first ones read are kept.
    int saved_termios_read;
    // The pad as keys (SDL_GPIO_KEYMAP): the key of each button (SDLK_UNKNOWN
    // where none is mapped), the mapped buttons, the button device (-1 when
    // not open) and the state word of its previous read (0 at video start).
    SDLKey button_key[GPIO_BUTTON_COUNT];
    Uint32 mapped_buttons;
    int button_fd;
    Uint32 button_word;

    // Scaled modes and the cursor, as SDL_FBSCALE and SDL_FBHIDECURSOR ask
    // (read at start).
    int scale_modes;
    int hide_cursor;
    int cursor_hidden; // 1 once the first mode set hid SDL's cursor
    // The mode the display showed at start: scaled modes are shown in it.
    int display_w, display_h, display_bpp;
    // With scaled modes: each depth's list, the device's sizes and the
    // scaled ones (null-ended, or null).
    SDL_Rect **scaled_list[FB_NUM_SCALEDLISTS];
    // A scaled mode is set: the game's screen in system memory, the scaler
    // and the display's pages (two when double-buffered), the shown one.
    int scaled;
    Uint8 *scaled_screen;
    FB_Scaler scaler;
    Uint8 *scaled_page[2];
    int scaled_pages;
    int scaled_shown;
};
using FB_PrivateData = SDL_PrivateVideoData;

// The kernel's records, as the framebuffer requests carry them.
static_assert(sizeof(fb_var_screeninfo) == 160);
static_assert(sizeof(fb_cmap) == 2 * sizeof(__u32) + 4 * sizeof(__u16 *));

extern "C" {

// Set by the availability probe to the result of its open.
extern __attribute__((visibility("default"))) int SDL_videofd;

} // extern "C"
