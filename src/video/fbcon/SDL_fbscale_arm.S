@ SPDX-License-Identifier: LGPL-2.1-or-later
@ SPDX-FileCopyrightText: 2026 The console SDK developers
@ The exact 2:1 rows of the scaler (SDL_fbscale.cpp) on ARM: one picture
@ row of RGB565 pixels, each the rounded mean of a 2x2 box of the game's
@ screen, from an RGB565 screen or from an 8-bit screen through its
@ palette.  Four display pixels a round, stored as two words; a row's odd
@ pixels at the ends go through the same steps one at a time.
@
@ The sums work on RGB565 split over a word (red and blue in the low half,
@ green in the high half, SPLIT = 0x07E0F81F), where the sum of four pixels
@ cannot carry from one channel into the next.  A word of two screen pixels
@ a|b<<16 gives a's red and blue and b's green by AND with SPLIT, the rest
@ by BIC with SPLIT, rotated by 16 into place for free in the add.
@ Built on ARM only.

	.syntax unified
	.arm
	.text

@ BOX16 OUT, A, B: OUT = the split mean of the box whose top pair is the
@ word A and bottom pair the word B.  r12 = SPLIT, lr = the rounding.  A and
@ B are clobbered.
	.macro	box16 out, a, b
	and	\out, \a, r12
	bic	\a, \a, r12
	add	\out, \out, \a, ror #16
	and	\a, \b, r12
	add	\out, \out, \a
	bic	\b, \b, r12
	add	\out, \out, \b, ror #16
	add	\out, \out, lr
	and	\out, r12, \out, lsr #2
	.endm

@ PACK2 P0, P1: the split means of two display pixels as one word of two
@ RGB565 pixels, in P0.  P1 is clobbered.
	.macro	pack2 p0, p1
	orr	\p0, \p0, \p0, lsr #16
	bic	\p0, \p0, #0x07E00000
	orr	\p1, \p1, \p1, lsr #16
	orr	\p0, \p0, \p1, lsl #16
	.endm

@ void FB_Scale2x565Row16(Uint16 *dst, const Uint16 *s0, const Uint16 *s1,
@                         int n)
@ s0 and s1 word-aligned (the box's pairs are words); dst half-word aligned.
	.global	FB_Scale2x565Row16
	.hidden	FB_Scale2x565Row16
	.type	FB_Scale2x565Row16, %function
FB_Scale2x565Row16:
	push	{r4-r10, lr}
	ldr	r12, =0x07E0F81F
	ldr	lr, =0x00401002		@ 2 in each channel: the half of 4
	@ One pixel first when dst is not word-aligned.
	tst	r0, #2
	beq	1f
	subs	r3, r3, #1
	blt	9f
	ldr	r4, [r1], #4
	ldr	r6, [r2], #4
	box16	r8, r4, r6
	orr	r8, r8, r8, lsr #16
	strh	r8, [r0], #2
1:	subs	r3, r3, #4
	blt	3f
2:	ldmia	r1!, {r4, r5}
	ldmia	r2!, {r6, r7}
	box16	r8, r4, r6
	box16	r9, r5, r7
	pack2	r8, r9
	ldmia	r1!, {r4, r5}
	ldmia	r2!, {r6, r7}
	box16	r9, r4, r6
	box16	r10, r5, r7
	pack2	r9, r10
	stmia	r0!, {r8, r9}
	subs	r3, r3, #4
	bge	2b
3:	adds	r3, r3, #4
	beq	9f
4:	ldr	r4, [r1], #4
	ldr	r6, [r2], #4
	box16	r8, r4, r6
	orr	r8, r8, r8, lsr #16
	strh	r8, [r0], #2
	subs	r3, r3, #1
	bgt	4b
9:	pop	{r4-r10, pc}
	.ltorg
	.size	FB_Scale2x565Row16, .-FB_Scale2x565Row16

@ BOX8 OUT, T: OUT = the split mean of the next box of the 8-bit rows at r1
@ and r2 (both stepped by 2), through the palette at r12 whose entries are
@ split, doubled and carry a quarter of the rounding each.  lr = SPLIT.
	.macro	box8 out, t
	ldrb	\out, [r1], #1
	ldrb	\t, [r1], #1
	ldr	\out, [r12, \out, lsl #2]
	ldr	\t, [r12, \t, lsl #2]
	add	\out, \out, \t
	ldrb	\t, [r2], #1
	ldr	\t, [r12, \t, lsl #2]
	add	\out, \out, \t
	ldrb	\t, [r2], #1
	ldr	\t, [r12, \t, lsl #2]
	add	\out, \out, \t
	and	\out, lr, \out, lsr #3
	.endm

@ void FB_Scale2x565Row8(Uint16 *dst, const Uint8 *s0, const Uint8 *s1,
@                        int n, const Uint32 *palette)
	.global	FB_Scale2x565Row8
	.hidden	FB_Scale2x565Row8
	.type	FB_Scale2x565Row8, %function
FB_Scale2x565Row8:
	push	{r4-r10, lr}
	ldr	r12, [sp, #32]		@ the palette, past the eight saved
	ldr	lr, =0x07E0F81F
	tst	r0, #2
	beq	1f
	subs	r3, r3, #1
	blt	9f
	box8	r8, r4
	orr	r8, r8, r8, lsr #16
	strh	r8, [r0], #2
1:	subs	r3, r3, #4
	blt	3f
2:	box8	r8, r4
	box8	r9, r4
	pack2	r8, r9
	box8	r9, r4
	box8	r10, r4
	pack2	r9, r10
	stmia	r0!, {r8, r9}
	subs	r3, r3, #4
	bge	2b
3:	adds	r3, r3, #4
	beq	9f
4:	box8	r8, r4
	orr	r8, r8, r8, lsr #16
	strh	r8, [r0], #2
	subs	r3, r3, #1
	bgt	4b
9:	pop	{r4-r10, pc}
	.ltorg
	.size	FB_Scale2x565Row8, .-FB_Scale2x565Row8

@ The column pass of 2.5:1 (800x600 onto 320x240), two picture columns a
@ round from five screen pixels a..e: the first column's sum of 2a + 2b + c
@ with its middle pixel b, the second's c + 2d + 2e with d, each pixel as
@ RGB565 split over a word (SDL_fbscale.cpp: scale_columns_25), stored as two
@ words a column.

@ void FB_Scale5to2Split16(const Uint16 *px, Uint32 *out, int pairs)
	.global	FB_Scale5to2Split16
	.hidden	FB_Scale5to2Split16
	.type	FB_Scale5to2Split16, %function
FB_Scale5to2Split16:
	push	{r4-r11, lr}
	ldr	r12, =0x07E0F81F
	subs	r2, r2, #1
	blt	9f
1:	ldrh	r3, [r0], #2		@ a
	ldrh	r9, [r0], #2		@ b
	ldrh	r5, [r0], #2		@ c
	ldrh	r11, [r0], #2		@ d
	ldrh	r7, [r0], #2		@ e
	orr	r3, r3, r3, lsl #16
	orr	r9, r9, r9, lsl #16
	orr	r5, r5, r5, lsl #16
	orr	r11, r11, r11, lsl #16
	orr	r7, r7, r7, lsl #16
	and	r3, r3, r12
	and	r9, r9, r12
	and	r5, r5, r12
	and	r11, r11, r12
	and	r7, r7, r12
	add	r3, r3, r9
	add	r8, r5, r3, lsl #1	@ 2a + 2b + c
	stmia	r1!, {r8, r9}
	add	r7, r7, r11
	add	r10, r5, r7, lsl #1	@ c + 2d + 2e
	stmia	r1!, {r10, r11}
	subs	r2, r2, #1
	bge	1b
9:	pop	{r4-r11, pc}
	.ltorg
	.size	FB_Scale5to2Split16, .-FB_Scale5to2Split16

@ void FB_Scale5to2Split8(const Uint8 *px, Uint32 *out, int pairs,
@                       const Uint32 *table)
@ The same from an 8-bit screen, each index through the table of its
@ colour split.
	.global	FB_Scale5to2Split8
	.hidden	FB_Scale5to2Split8
	.type	FB_Scale5to2Split8, %function
FB_Scale5to2Split8:
	push	{r4-r11, lr}
	mov	r12, r3
	subs	r2, r2, #1
	blt	9f
1:	ldrb	r3, [r0], #1		@ a
	ldrb	r9, [r0], #1		@ b
	ldrb	r5, [r0], #1		@ c
	ldrb	r11, [r0], #1		@ d
	ldrb	r7, [r0], #1		@ e
	ldr	r3, [r12, r3, lsl #2]
	ldr	r9, [r12, r9, lsl #2]
	ldr	r5, [r12, r5, lsl #2]
	ldr	r11, [r12, r11, lsl #2]
	ldr	r7, [r12, r7, lsl #2]
	add	r3, r3, r9
	add	r8, r5, r3, lsl #1	@ 2a + 2b + c
	stmia	r1!, {r8, r9}
	add	r7, r7, r11
	add	r10, r5, r7, lsl #1	@ c + 2d + 2e
	stmia	r1!, {r10, r11}
	subs	r2, r2, #1
	bge	1b
9:	pop	{r4-r11, pc}
	.size	FB_Scale5to2Split8, .-FB_Scale5to2Split8

@ The row pass of 2.5:1: one picture row of RGB565 pixels from the column
@ sums of its three screen lines (SDL_fbscale.cpp: scale_rows_25_phase).  Per
@ pixel, with u and v a line's column sum and middle pixel (split):
@   UU  = 2u0 + 2u1 + u2 (an odd row: u0 + 2u1 + 2u2), UV the same of v,
@   mid = UV + u1, Y = 51 UU + mid, and the sum is 51 Y + v1;
@ red and blue travel in 16-bit halves, Y split at bit 8 of each half.

@ r0-r2 the three lines' column sums (two words a column), r3 dst,
@ r4 the count; r12 = 0x7FF, lr = 0x03FF0000, r10 = 0x00FF00FF.
@ One pixel; \odd selects the row's weights.
	.macro	row25 odd
	ldmia	r0!, {r5, r6}		@ u0, v0
	ldmia	r1!, {r7, r8}		@ u1, v1
	ldmia	r2!, {r9, r11}		@ u2, v2
	.if \odd
	add	r9, r9, r7
	add	r11, r11, r8
	add	r5, r5, r9, lsl #1	@ UU = u0 + 2u1 + 2u2
	add	r6, r6, r11, lsl #1	@ UV
	.else
	add	r5, r5, r7
	add	r6, r6, r8
	add	r5, r9, r5, lsl #1	@ UU = 2u0 + 2u1 + u2
	add	r6, r11, r6, lsl #1	@ UV
	.endif
	add	r6, r6, r7		@ mid = UV + u1
	and	r9, r12, r5		@ UU's red and blue in halves
	and	r11, lr, r5, lsl #5
	orr	r9, r9, r11
	mov	r5, r5, lsr #21		@ UU's green
	add	r9, r9, r9, lsl #1
	add	r9, r9, r9, lsl #4	@ 51 UU
	and	r11, r12, r6
	add	r9, r9, r11
	and	r11, lr, r6, lsl #5
	add	r9, r9, r11		@ Y's red and blue
	add	r5, r5, r5, lsl #1
	add	r5, r5, r5, lsl #4
	add	r5, r5, r6, lsr #21	@ Y's green
	add	r5, r5, r5, lsl #1
	add	r5, r5, r5, lsl #4
	add	r5, r5, r8, lsr #21
	add	r5, r5, #32768
	mov	r5, r5, lsr #16		@ green
	and	r6, r12, r8		@ v1's red and blue
	and	r11, lr, r8, lsl #5
	orr	r6, r6, r11
	and	r11, r9, r10		@ Y's low bytes
	add	r11, r11, r11, lsl #1
	add	r11, r11, r11, lsl #4
	add	r11, r11, r6		@ low = 51 Y-low + v1
	and	r9, r10, r9, lsr #8	@ Y's high bytes
	add	r9, r9, r9, lsl #1
	add	r9, r9, r9, lsl #4
	and	r11, r10, r11, lsr #8
	add	r9, r9, r11
	add	r9, r9, #0x00800000
	add	r9, r9, #0x80		@ t: red and blue in bits 24-31, 8-15
	and	r11, r9, #0xFF00
	mov	r11, r11, lsr #8
	orr	r11, r11, r5, lsl #5
	mov	r9, r9, lsr #24
	orr	r11, r11, r9, lsl #11
	strh	r11, [r3], #2
	.endm

@ void FB_Scale5to2Row(const Uint32 *r0, const Uint32 *r1, const Uint32 *r2,
@                    Uint16 *dst, int n, int odd)
	.global	FB_Scale5to2Row
	.hidden	FB_Scale5to2Row
	.type	FB_Scale5to2Row, %function
FB_Scale5to2Row:
	push	{r4-r11, lr}
	ldr	r4, [sp, #36]		@ n
	ldr	r5, [sp, #40]		@ odd
	ldr	r12, =0x000007FF
	ldr	lr, =0x03FF0000
	ldr	r10, =0x00FF00FF
	cmp	r4, #0
	ble	9f
	cmp	r5, #0
	bne	2f
1:	row25	0
	subs	r4, r4, #1
	bgt	1b
	b	9f
2:	row25	1
	subs	r4, r4, #1
	bgt	2b
9:	pop	{r4-r11, pc}
	.ltorg
	.size	FB_Scale5to2Row, .-FB_Scale5to2Row

@ The exact 2:1 box from an XRGB8888 screen (SDL_fbscale.cpp: join8888):
@ each pixel's channels cut to RGB565's widths where they stand (AND with
@ 0x00F8FCF8: blue in bits 3-7, green 10-15, red 19-23, room above each
@ for the sum of four), four summed with the rounding, the means taken out
@ and put together.  Two display pixels a round, stored as a word.

@ SUM32 S, A, B, C, D: S = the rounded sum of the cut pixels A-D (clobbered).
@ r12 = the cut mask, lr = the rounding.
	.macro	sum32 s, a, b, c, d
	and	\a, \a, r12
	and	\b, \b, r12
	and	\c, \c, r12
	and	\d, \d, r12
	add	\a, \a, \b
	add	\c, \c, \d
	add	\s, \a, \c
	add	\s, \s, lr
	.endm

@ ONE32: one display pixel from the next pair of each line (r4-r7 clobbered).
	.macro	one32
	ldmia	r1!, {r4, r5}
	ldmia	r2!, {r6, r7}
	sum32	r4, r4, r5, r6, r7
	and	r5, r4, #0x3E0
	mov	r5, r5, lsr #5
	and	r7, r4, #0x3F000
	orr	r5, r5, r7, lsr #7
	and	r7, r4, #0x3E00000
	orr	r5, r5, r7, lsr #10
	strh	r5, [r0], #2
	.endm

@ void FB_Scale2x565Row32(Uint16 *dst, const Uint32 *s0, const Uint32 *s1,
@                         int n)
	.global	FB_Scale2x565Row32
	.hidden	FB_Scale2x565Row32
	.type	FB_Scale2x565Row32, %function
FB_Scale2x565Row32:
	push	{r4-r11, lr}
	ldr	r12, =0x00F8FCF8
	ldr	lr, =0x00100810		@ 2 in each channel: the half of 4
	@ One pixel first when dst is not word-aligned.
	tst	r0, #2
	beq	1f
	subs	r3, r3, #1
	blt	9f
	one32
1:	subs	r3, r3, #2
	blt	3f
2:	ldmia	r1!, {r4-r7}
	ldmia	r2!, {r8-r11}
	sum32	r4, r4, r5, r8, r9
	sum32	r6, r6, r7, r10, r11
	and	r5, r4, #0x3E0		@ the first pixel in the low half
	mov	r5, r5, lsr #5
	and	r7, r4, #0x3F000
	orr	r5, r5, r7, lsr #7
	and	r7, r4, #0x3E00000
	orr	r5, r5, r7, lsr #10
	and	r7, r6, #0x3E0		@ the second in the high half
	orr	r5, r5, r7, lsl #11
	and	r7, r6, #0x3F000
	orr	r5, r5, r7, lsl #9
	and	r7, r6, #0x3E00000
	orr	r5, r5, r7, lsl #6
	str	r5, [r0], #4
	subs	r3, r3, #2
	bge	2b
3:	adds	r3, r3, #2
	beq	9f
	one32
9:	pop	{r4-r11, pc}
	.ltorg
	.size	FB_Scale2x565Row32, .-FB_Scale2x565Row32

@ The column pass of 3.2:1 (1024 screen columns onto 320) in units of 16:
@ five picture columns a round from sixteen screen pixels, with weights
@ 5 5 5 1, 4 5 5 2, 3 5 5 3, 2 5 5 4 and 1 5 5 5, each pixel RGB565 split
@ over a word and each sum widened for the row pass to red and blue in
@ 16-bit halves and green (SDL_fbscale.cpp: scale_columns_split), two words
@ a column.  The pixel two columns share is taken apart once.

@ Loading a pixel is two steps, so that a loaded register is not used by
@ the next instruction: LDA16/LDB16 for RGB565 (then split with r12, the
@ split mask), LDA8/LDB8 for 8-bit (then through r12, the table of split
@ colours).
	.macro	lda16 x
	ldrh	\x, [r0], #2
	.endm
	.macro	ldb16 x
	orr	\x, \x, \x, lsl #16
	and	\x, \x, r12
	.endm
	.macro	lda8 x
	ldrb	\x, [r0], #1
	.endm
	.macro	ldb8 x
	ldr	\x, [r12, \x, lsl #2]
	.endm
@ WIDEN H: store the column sum H widened (r11 = 0x7FF, r10 = 0x03FF0000).
	.macro	widen h
	and	r7, r11, \h
	and	r8, r10, \h, lsl #5
	orr	r7, r7, r8
	mov	r8, \h, lsr #21
	stmia	r1!, {r7, r8}
	.endm
@ ROUND32 N: one round of five columns (N: 16 or 8, the screen's depth).
	.macro	round32 n
	lda\n	r3
	lda\n	r4
	lda\n	r5
	lda\n	lr
	ldb\n	r3
	ldb\n	r4
	ldb\n	r5
	ldb\n	lr
	add	r6, r3, r4
	add	r6, r6, r5
	add	r6, r6, r6, lsl #2
	add	r6, r6, lr		@ 5 5 5 1
	lda\n	r3
	lda\n	r4
	lda\n	r5
	widen	r6
	ldb\n	r3
	ldb\n	r4
	ldb\n	r5
	add	r6, r3, r4
	add	r6, r6, r6, lsl #2
	add	r6, r6, lr, lsl #2
	add	r6, r6, r5, lsl #1	@ 4 5 5 2
	lda\n	r3
	lda\n	r4
	lda\n	lr
	widen	r6
	ldb\n	r3
	ldb\n	r4
	ldb\n	lr
	add	r6, r3, r4
	add	r6, r6, r6, lsl #2
	add	r9, r5, lr
	add	r9, r9, r9, lsl #1
	add	r6, r6, r9		@ 3 5 5 3
	lda\n	r3
	lda\n	r4
	lda\n	r5
	widen	r6
	ldb\n	r3
	ldb\n	r4
	ldb\n	r5
	add	r6, r3, r4
	add	r6, r6, r6, lsl #2
	add	r6, r6, lr, lsl #1
	add	r6, r6, r5, lsl #2	@ 2 5 5 4
	lda\n	r3
	lda\n	r4
	lda\n	lr
	widen	r6
	ldb\n	r3
	ldb\n	r4
	ldb\n	lr
	add	r6, r3, r4
	add	r6, r6, lr
	add	r6, r6, r6, lsl #2
	add	r6, r6, r5		@ 1 5 5 5
	widen	r6
	.endm



@ COLUMNS NAME ROUND N: the function NAME(px, out, rounds[, table]) that
@ runs ROUND `rounds` times over N-bit pixels (16: RGB565, split here; 8:
@ through the table of split colours, the fourth argument).
	.macro	columns name round n
	.global	\name
	.hidden	\name
	.type	\name, %function
\name:
	push	{r4-r11, lr}
	.if \n == 16
	ldr	r12, =0x07E0F81F
	.else
	mov	r12, r3
	.endif
	ldr	r11, =0x000007FF
	ldr	r10, =0x03FF0000
	subs	r2, r2, #1
	blt	9f
1:	\round	\n
	subs	r2, r2, #1
	bge	1b
9:	pop	{r4-r11, pc}
	.ltorg
	.size	\name, .-\name
	.endm

@ void FB_Scale16to5Split16(const Uint16 *px, Uint32 *out, int rounds)
@ void FB_Scale16to5Split8(const Uint8 *px, Uint32 *out, int rounds,
@                          const Uint32 *table)
	columns	FB_Scale16to5Split16, round32, 16
	columns	FB_Scale16to5Split8, round32, 8

@ The column pass of 1.6:1 (512 screen columns onto 320) in units of 32:
@ five picture columns a round from eight screen pixels a..h, 5a + 3b,
@ 2b + 5c + d, 4d + 4e, e + 5f + 2g and 3g + 5h, stored as the 3.2:1 pass
@ stores its sums (WIDEN).
	.macro	round16 n
	lda\n	r3
	lda\n	r4
	lda\n	r5
	lda\n	lr
	ldb\n	r3
	ldb\n	r4
	ldb\n	r5
	ldb\n	lr
	add	r6, r3, r3, lsl #2
	add	r9, r4, r4, lsl #1
	add	r6, r6, r9		@ 5a + 3b
	lda\n	r3
	widen	r6
	add	r6, r5, r5, lsl #2
	add	r6, r6, r4, lsl #1
	add	r6, r6, lr		@ 2b + 5c + d
	lda\n	r4
	lda\n	r5
	lda\n	r9
	widen	r6
	ldb\n	r3
	ldb\n	r4
	ldb\n	r5
	ldb\n	r9
	add	r6, lr, r3
	mov	r6, r6, lsl #2		@ 4d + 4e
	widen	r6
	add	r6, r4, r4, lsl #2
	add	r6, r6, r3
	add	r6, r6, r5, lsl #1	@ e + 5f + 2g
	widen	r6
	add	r6, r5, r5, lsl #1
	add	r9, r9, r9, lsl #2
	add	r6, r6, r9		@ 3g + 5h
	widen	r6
	.endm

@ void FB_Scale8to5Split16(const Uint16 *px, Uint32 *out, int rounds)
@ void FB_Scale8to5Split8(const Uint8 *px, Uint32 *out, int rounds,
@                         const Uint32 *table)
	columns	FB_Scale8to5Split16, round16, 16
	columns	FB_Scale8to5Split8, round16, 8



@ The row passes of 3.2:1 and 1.6:1 in units (SDL_fbscale.cpp:
@ scale_rows_multiple): one picture row of RGB565 pixels from the two-word
@ column sums of its four (three) screen lines, red and blue in 16-bit
@ halves and green, each line's weight in a register; the mean is the sum,
@ rounded, shifted by 8 (6).

@ ROWTAP P W: add line P's next column sum times W (r12 and lr clobbered).
	.macro	rowtap p w
	ldmia	\p!, {r12, lr}
	mla	r0, r12, \w, r0
	mla	r1, lr, \w, r1
	.endm

@ ROWS NAME K SHIFT: the function NAME(rows, wy, n, dst) for K lines (3 or
@ 4), the mean a shift by SHIFT.  r4-r7 the lines, r8-r11 their weights,
@ r0 and r1 the sums of red and blue (in halves) and of green.
	.macro	rows name k shift
	.global	\name
	.hidden	\name
	.type	\name, %function
\name:
	push	{r4-r11, lr}
	.if \k == 4
	ldmia	r0, {r4-r7}
	ldrh	r11, [r1, #6]
	.else
	ldmia	r0, {r4-r6}
	.endif
	ldrh	r8, [r1]
	ldrh	r9, [r1, #2]
	ldrh	r10, [r1, #4]
	subs	r2, r2, #1
	blt	9f
1:	mov	r0, #(1 << (\shift - 1))	@ the rounding: half a unit in each half
	orr	r0, r0, r0, lsl #16
	mov	r1, #(1 << (\shift - 1))
	rowtap	r4, r8
	rowtap	r5, r9
	rowtap	r6, r10
	.if \k == 4
	rowtap	r7, r11
	.endif
	mov	r12, r0, lsr #(16 + \shift)	@ red
	mov	lr, r0, lsl #16
	mov	lr, lr, lsr #(16 + \shift)	@ blue
	orr	lr, lr, r12, lsl #11
	mov	r1, r1, lsr #\shift		@ green
	orr	lr, lr, r1, lsl #5
	strh	lr, [r3], #2
	subs	r2, r2, #1
	bge	1b
9:	pop	{r4-r11, pc}
	.size	\name, .-\name
	.endm

@ void FB_ScaleRows16to5(const Uint32 *const *rows, const Uint16 *wy, int n,
@                        Uint16 *dst)
@ void FB_ScaleRows8to5(const Uint32 *const *rows, const Uint16 *wy, int n,
@                       Uint16 *dst)
	rows	FB_ScaleRows16to5, 4, 8
	rows	FB_ScaleRows8to5, 3, 6

	.section .note.GNU-stack,"",%progbits
