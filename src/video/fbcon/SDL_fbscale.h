// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The software scaler behind scaled modes (SDL_FBSCALE): shows a screen
// larger than the display, drawn by the game in system memory, on the
// display, scaled down to fit with its aspect ratio kept and centred.
//
// Each display pixel is the area-weighted mean, per colour channel and
// rounded to the nearest, of the screen pixels it covers, each first taken
// to the display's channel widths as SDL's blitters take a colour (an 8-bit
// screen through its palette).  Where the screen is exactly twice the
// picture's width and height, that is the rounded mean of four pixels.
// The taps of each picture column and row are worked out once, when the
// mode is set.
//
// Plain C data and C linkage: the driver, the benchmark and the tests use it
// alike.
#pragma once

#include "SDL_stdinc.h"
#include "SDL_video.h"

extern "C" {

// One colour layout: bytes per pixel and the channel masks (a screen of 8
// bits has a palette instead).
struct FB_ScaleFormat {
    int bytes;
    Uint32 rmask, gmask, bmask;
};

// The taps of one output row or column: source lines first..first+count-1,
// their weights in 256ths, summing to 256.
struct FB_ScaleTaps {
    int first;
    int count;
    int weight_at; // index of the first weight in the scaler's weight table
};

// The most screen lines one picture row may cover (a ratio up to 63:1).
#define FB_SCALE_MAX_TAPS 64

struct FB_Scaler {
    // The game's screen.
    const Uint8 *src;
    int src_pitch;
    int src_w, src_h;
    FB_ScaleFormat src_format;
    // The picture's place on the display page.
    int dst_pitch;
    int out_x, out_y, out_w, out_h;
    FB_ScaleFormat dst_format;

    // Derived at set-up.
    int kind;                            // which loop draws (FB_ScaleRect)
    int rshift[2], gshift[2], bshift[2]; // source channel to display width: >> [0], << [1]
    int dst_rshift, dst_gshift, dst_bshift;
    int dst_rbits, dst_gbits, dst_bbits;
    int src_rshift, src_gshift, src_bshift;
    Uint32 palette[256];       // 8-bit screens: each entry as a display pixel, split (2:1 box)
    Uint32 pal_lanes[256][2];  // 8-bit screens: each entry as the two passes sum it
    Uint32 pal_split[256];     // 8-bit screens: each entry as a display pixel, split
    Uint8 pal_rgb[256][3];     // 8-bit screens: each entry in display channel units
    FB_ScaleTaps *cols, *rows; // out_w and out_h taps
    Uint16 *weights;           // all taps' weights
    Uint64 *line;              // one screen line's pixels in display units
    Uint64 *ring;              // the column sums of the last ring_rows screen lines
    int *ring_line;            // which screen line each row of the ring holds (-1: none)
    int ring_rows;
    // The taps again, each column's (row's) padded to col_k (row_k), the
    // widest's count, with zero weights.
    int col_k, row_k;
    int *col_first, *row_first;
    Uint16 *col_weights, *row_weights;
    void *column_pass, *row_pass; // the general ratios' loops chosen for the formats and taps
    int multiple_shift;           // weights in whole units: the mean's shift (0: not)
    int column_pattern;           // 16: the columns are 3.2:1's, 8: 1.6:1's (0: neither)
};

#pragma GCC visibility push(hidden)

// Sets `s` up for a screen of src_w x src_h in `src_format` shown on a
// display of disp_w x disp_h in `dst_format` (16, 24 or 32 bits): the
// picture is the largest that fits with the screen's aspect ratio, never
// larger than the screen, centred.  The caller fills src, src_pitch and
// dst_pitch.  0, or -1 with SDL's error set.
int FB_ScalerInit(FB_Scaler *s, int src_w, int src_h, const FB_ScaleFormat *src_format, int disp_w,
                  int disp_h, const FB_ScaleFormat *dst_format);
void FB_ScalerFree(FB_Scaler *s);

// The palette of an 8-bit screen, as the display shows it.
void FB_ScalerSetPalette(FB_Scaler *s, const SDL_Color *colors, int first, int count);

// Draws onto the display page `page` (its first line) every display pixel
// that the screen rectangle `r` (clipped to the screen) touches.
void FB_ScaleRect(FB_Scaler *s, Uint8 *page, const SDL_Rect *r);

// The rectangle of display pixels FB_ScaleRect(s, page, r) draws (empty when
// none).
void FB_ScaleCovered(const FB_Scaler *s, const SDL_Rect *r, SDL_Rect *out);

// The exact 2:1 loops (RGB565 display), one picture row from two screen
// lines: `n` display pixels from 2n screen pixels at s0 and s1.  In assembly
// on ARM (SDL_fbscale_arm.S), else in C.
void FB_Scale2x565Row16(Uint16 *dst, const Uint16 *s0, const Uint16 *s1, int n);
void FB_Scale2x565Row8(Uint16 *dst, const Uint8 *s0, const Uint8 *s1, int n, const Uint32 *palette);
// 2.5:1's column pass, two picture columns a round (SDL_fbscale.cpp:
// scale_columns_25): `pairs` rounds from px, the first picture column's
// first screen pixel, into two words a column at out.  ARM only.
void FB_Scale5to2Split16(const Uint16 *px, Uint32 *out, int pairs);
void FB_Scale5to2Split8(const Uint8 *px, Uint32 *out, int pairs, const Uint32 *table);
// 3.2:1's column pass in units of 16 (scale_columns_split): `rounds` rounds
// of five picture columns from sixteen screen pixels at px, into two words
// a column at out.  ARM only.
void FB_Scale16to5Split16(const Uint16 *px, Uint32 *out, int rounds);
void FB_Scale16to5Split8(const Uint8 *px, Uint32 *out, int rounds, const Uint32 *table);
// 1.6:1's, in units of 32: five picture columns from eight screen pixels.
void FB_Scale8to5Split16(const Uint16 *px, Uint32 *out, int rounds);
void FB_Scale8to5Split8(const Uint8 *px, Uint32 *out, int rounds, const Uint32 *table);
// The row passes of 3.2:1 (4 lines, the mean a shift by 8) and 1.6:1 (3
// lines, by 6) in units (scale_rows_multiple): n RGB565 pixels from the
// two-word column sums of the lines in rows, weighted by wy.  ARM only.
void FB_ScaleRows16to5(const Uint32 *const *rows, const Uint16 *wy, int n, Uint16 *dst);
void FB_ScaleRows8to5(const Uint32 *const *rows, const Uint16 *wy, int n, Uint16 *dst);
// 2.5:1's row pass (scale_rows_25): n RGB565 pixels from the column sums of
// three screen lines; `odd`: the row's weights are 51, 103, 102.  ARM only.
void FB_Scale5to2Row(const Uint32 *r0, const Uint32 *r1, const Uint32 *r2, Uint16 *dst, int n,
                   int odd);
// The same from an XRGB8888 screen.
void FB_Scale2x565Row32(Uint16 *dst, const Uint32 *s0, const Uint32 *s1, int n);

#pragma GCC visibility pop

} // extern "C"
