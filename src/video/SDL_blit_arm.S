/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
@ The ARM rows of the drawing loops (SDL_blit_fast.cpp): word fills and
@ copies, eight words per store-multiple, which the compiler does not emit
@ for these loops; the palette, colour-key, surface-alpha and per-pixel
@ alpha loops over whole rectangles; narrow 16-bit copies; and the blit
@ entry's commonest case (SDL_UpperBlit).  Built on ARM only; other
@ processors have no such rows.

	.syntax unified
	.arm
	.text

@ SDL_BlitInfo, as SDL_blit.h lays it out (SDL_blit_fast.cpp checks these).
	.equ	INFO_S_PIXELS, 0
	.equ	INFO_S_SKIP, 12
	.equ	INFO_D_PIXELS, 16
	.equ	INFO_D_WIDTH, 20
	.equ	INFO_D_HEIGHT, 24
	.equ	INFO_D_SKIP, 28
	.equ	INFO_DST, 44
	.equ	F_BYTES, 5		@ SDL_PixelFormat's BytesPerPixel

@ RECT_ENTER SRC, DST: the start of a whole-rectangle loop: r4-r11 and lr
@ saved, then [sp] holds the width, the source skip, the destination skip
@ and the rows left, SRC and DST the first pixels of each.  r0 is the record
@ (DST may be r0); r1-r3 are left as they came unless named.
	.macro	rect_enter src, dst
	push	{r4-r11, lr}
	ldr	r4, [r0, #INFO_D_WIDTH]
	ldr	r5, [r0, #INFO_S_SKIP]
	ldr	r6, [r0, #INFO_D_SKIP]
	ldr	r7, [r0, #INFO_D_HEIGHT]
	push	{r4-r7}
	ldr	\src, [r0, #INFO_S_PIXELS]
	ldr	\dst, [r0, #INFO_D_PIXELS]
	.endm

@ RECT_NEXT SRC, DST, T0, T1, T2, ROW: the end of a row of such a loop: SRC
@ and DST stepped to the next row and on to ROW while rows are left, else
@ the return.  T0-T2 are three registers in ascending order, clobbered.
	.macro	rect_next src, dst, t0, t1, t2, row
	ldmib	sp, {\t0, \t1, \t2}
	add	\src, \src, \t0
	add	\dst, \dst, \t1
	subs	\t2, \t2, #1
	str	\t2, [sp, #12]
	bne	\row
	add	sp, sp, #16
	pop	{r4-r11, pc}
	.endm

@ void FAST_FillWords(uint32_t *dst, uint32_t value, size_t words)
@ dst is word-aligned.
	.align	2
	.global	FAST_FillWords
	.hidden	FAST_FillWords
	.type	FAST_FillWords, %function
FAST_FillWords:
	push	{r4-r8, lr}
	mov	r3, r1
	mov	r4, r1
	mov	r5, r1
	mov	r6, r1
	mov	r7, r1
	mov	r8, r1
	mov	ip, r1
	subs	r2, r2, #16
	blo	2f
1:	stmia	r0!, {r1, r3-r8, ip}
	stmia	r0!, {r1, r3-r8, ip}
	subs	r2, r2, #16
	bhs	1b
2:	tst	r2, #8
	stmiane	r0!, {r1, r3-r8, ip}
	tst	r2, #4
	stmiane	r0!, {r1, r3-r5}
	tst	r2, #2
	stmiane	r0!, {r1, r3}
	tst	r2, #1
	strne	r1, [r0]
	pop	{r4-r8, pc}
	.size	FAST_FillWords, .-FAST_FillWords

@ void FAST_CopyWords(uint32_t *dst, const uint32_t *src, size_t words)
@ dst and src are word-aligned and do not overlap.
	.align	2
	.global	FAST_CopyWords
	.hidden	FAST_CopyWords
	.type	FAST_CopyWords, %function
FAST_CopyWords:
	push	{r4-r10, lr}
	subs	r2, r2, #8
	blo	2f
1:	ldmia	r1!, {r3-r10}
	stmia	r0!, {r3-r10}
	subs	r2, r2, #8
	bhs	1b
2:	tst	r2, #4
	ldmiane	r1!, {r3-r6}
	stmiane	r0!, {r3-r6}
	tst	r2, #2
	ldmiane	r1!, {r3-r4}
	stmiane	r0!, {r3-r4}
	tst	r2, #1
	ldrne	r3, [r1]
	strne	r3, [r0]
	pop	{r4-r10, pc}
	.size	FAST_CopyWords, .-FAST_CopyWords

@ PAL8PAIR: two 8-bit pixels at [r1] through the table at r3 into the word
@ at [r0], both stepped on.
	.macro	pal8pair
	ldrb	ip, [r1], #1
	ldrb	lr, [r1], #1
	ldr	ip, [r3, ip, lsl #2]
	ldr	lr, [r3, lr, lsl #2]
	orr	ip, ip, lr, lsl #16
	str	ip, [r0], #4
	.endm

@ PAL8WORD S, LO, HI: the four 8-bit pixels of word S through the table at
@ r3 into the words LO (the first two) and HI; HI may be S, LO may not (S
@ is read last before HI is written).  Each index is taken out by a mask and
@ scaled by the load's own shift.
	.macro	pal8word s, lo, hi
	and	ip, \s, #0xff
	and	lr, \s, #0xff00
	ldr	\lo, [r3, ip, lsl #2]
	ldr	lr, [r3, lr, lsr #6]
	orr	\lo, \lo, lr, lsl #16
	and	ip, \s, #0xff0000
	and	lr, \s, #0xff000000
	ldr	\hi, [r3, ip, lsr #14]
	ldr	lr, [r3, lr, lsr #22]
	orr	\hi, \hi, lr, lsl #16
	.endm

@ void FAST_Pal8Blit(SDL_BlitInfo *info, const uint32_t *map)
@ SDL's 8-bit palette blit onto 16 bits (Blit1to2) through MAP, a table of
@ 256 words each holding a 16-bit pixel, the whole rectangle.  Per row a
@ first pixel alone where the destination is not word-aligned; then, where
@ the source is word-aligned (after a pair where it is at a halfword),
@ sixteen pixels a round: four source words, eight stored words, each index
@ taken out of its word by a mask and scaled by the load's own shift; the
@ rest in pairs and a last pixel alone.  An odd source goes in pairs.
	.align	2
	.global	FAST_Pal8Blit
	.hidden	FAST_Pal8Blit
	.type	FAST_Pal8Blit, %function
FAST_Pal8Blit:
	mov	r3, r1
	rect_enter r1, r0
1:	ldr	r2, [sp]		@ a row: r2 pixels left
	tst	r0, #2
	beq	2f
	ldrb	ip, [r1], #1		@ a first pixel alone
	ldr	ip, [r3, ip, lsl #2]
	strh	ip, [r0], #2
	subs	r2, r2, #1
	beq	8f
2:	tst	r1, #1			@ an odd source: pairs all along
	bne	5f
	tst	r1, #2
	beq	3f
	cmp	r2, #2			@ a source at a halfword: a pair first
	blo	7f
	pal8pair
	sub	r2, r2, #2
3:	subs	r2, r2, #16
	blo	4f
30:	ldmia	r1!, {r8-r11}
	pal8word r8, r4, r5
	pal8word r9, r6, r7
	pal8word r10, r8, r9
	pal8word r11, r10, r11
	stmia	r0!, {r4-r11}
	subs	r2, r2, #16
	bhs	30b
4:	add	r2, r2, #16		@ the last 0 to 15
5:	subs	r2, r2, #2
	blo	7f
6:	pal8pair
	subs	r2, r2, #2
	bhs	6b
7:	tst	r2, #1			@ (r2 is one or none, or less two)
	beq	8f
	ldrb	ip, [r1], #1		@ a last pixel alone
	ldr	ip, [r3, ip, lsl #2]
	strh	ip, [r0], #2
8:	rect_next r1, r0, r4, r5, r6, 1b
	.size	FAST_Pal8Blit, .-FAST_Pal8Blit

@ MAP8WORD S, OUT: the four 8-bit pixels of word S through the byte map at
@ r3 into the word OUT (not S; S is clobbered).  Three indices are taken
@ out by a mask and moved down by the load's own shift, the top one by the
@ shift alone; the loads are spread so that none is used by the next
@ instruction.
	.macro	map8word s, out
	and	ip, \s, #0xff
	and	lr, \s, #0xff00
	ldrb	\out, [r3, ip]
	and	ip, \s, #0xff0000
	ldrb	lr, [r3, lr, lsr #8]
	ldrb	\s, [r3, \s, lsr #24]
	ldrb	ip, [r3, ip, lsr #16]
	orr	\out, \out, lr, lsl #8
	orr	\out, \out, \s, lsl #24
	orr	\out, \out, ip, lsl #16
	.endm

@ void FAST_Map8Blit(SDL_BlitInfo *info, const uint8_t *map)
@ SDL's 8-bit blit between two palettes (Blit1to1) through MAP, 256 bytes,
@ the whole rectangle.  Per row single pixels until the destination is
@ word-aligned; then, where the source is word-aligned too, sixteen pixels
@ a round (four source words in, four words out), else eight a round from
@ byte loads (two words out); the rest as words of four and single pixels.
	.align	2
	.global	FAST_Map8Blit
	.hidden	FAST_Map8Blit
	.type	FAST_Map8Blit, %function
FAST_Map8Blit:
	mov	r3, r1
	rect_enter r1, r0
1:	ldr	r2, [sp]		@ a row: r2 pixels left
2:	tst	r0, #3			@ single pixels up to a destination word
	beq	3f
	subs	r2, r2, #1
	blo	9f
	ldrb	ip, [r1], #1
	ldrb	ip, [r3, ip]
	strb	ip, [r0], #1
	b	2b
3:	tst	r1, #3
	bne	5f
	subs	r2, r2, #16		@ both aligned: sixteen a round
	blo	4f
30:	ldmia	r1!, {r4-r7}
	map8word r4, r8
	map8word r5, r9
	map8word r6, r10
	map8word r7, r11
	stmia	r0!, {r8-r11}
	subs	r2, r2, #16
	bhs	30b
4:	adds	r2, r2, #12		@ words of four (r2 was the rest less 16)
	blo	7f
40:	ldr	r4, [r1], #4
	map8word r4, r8
	str	r8, [r0], #4
	subs	r2, r2, #4
	bhs	40b
	b	7f
5:	subs	r2, r2, #8		@ an unaligned source: eight a round
	blo	6f
50:	ldrb	r4, [r1], #1
	ldrb	r5, [r1], #1
	ldrb	r6, [r1], #1
	ldrb	r7, [r1], #1
	ldrb	r8, [r1], #1
	ldrb	r9, [r1], #1
	ldrb	r10, [r1], #1
	ldrb	r11, [r1], #1
	ldrb	r4, [r3, r4]
	ldrb	r5, [r3, r5]
	ldrb	r6, [r3, r6]
	ldrb	r7, [r3, r7]
	ldrb	r8, [r3, r8]
	ldrb	r9, [r3, r9]
	ldrb	r10, [r3, r10]
	ldrb	r11, [r3, r11]
	orr	r4, r4, r5, lsl #8
	orr	r4, r4, r6, lsl #16
	orr	r4, r4, r7, lsl #24
	orr	r8, r8, r9, lsl #8
	orr	r8, r8, r10, lsl #16
	orr	r8, r8, r11, lsl #24
	stmia	r0!, {r4, r8}
	subs	r2, r2, #8
	bhs	50b
6:	add	r2, r2, #4		@ the last 0 to 7 (r2 was the rest less 8)
7:	adds	r2, r2, #4		@ (here r2 is the rest less 4)
	beq	9f
8:	ldrb	ip, [r1], #1		@ the last pixels alone
	ldrb	ip, [r3, ip]
	strb	ip, [r0], #1
	subs	r2, r2, #1
	bne	8b
9:	rect_next r1, r0, r4, r5, r6, 1b
	.size	FAST_Map8Blit, .-FAST_Map8Blit

@ MAP8KEY N: pixel N of a round of eight: the index at [r1] (stepped on)
@ compared with the key in r4, and where it differs, through the map at r3
@ into byte N of the round at r0.
	.macro	map8key n
	ldrb	ip, [r1], #1
	cmp	ip, r4
	ldrbne	ip, [r3, ip]
	strbne	ip, [r0, #\n]
	.endm

@ COPY8KEY N: the same with no map (the two palettes are the same).
	.macro	copy8key n
	ldrb	ip, [r1], #1
	cmp	ip, r4
	strbne	ip, [r0, #\n]
	.endm

@ void FAST_Map8KeyBlit(SDL_BlitInfo *info, const uint8_t *map, uint32_t key)
@ SDL's 8-bit colour-key blit (Blit1to1Key): each index that is not KEY
@ (a key beyond 255 matches none), through MAP, or copied where MAP is
@ null; eight pixels a round, then single pixels.
	.align	2
	.global	FAST_Map8KeyBlit
	.hidden	FAST_Map8KeyBlit
	.type	FAST_Map8KeyBlit, %function
FAST_Map8KeyBlit:
	mov	r3, r1
	mov	ip, r2
	rect_enter r1, r0
	mov	r4, ip
	cmp	r3, #0
	beq	5f
1:	ldr	r2, [sp]		@ a row through the map: r2 pixels left
	subs	r2, r2, #8
	blo	3f
2:	map8key	0
	map8key	1
	map8key	2
	map8key	3
	map8key	4
	map8key	5
	map8key	6
	map8key	7
	add	r0, r0, #8
	subs	r2, r2, #8
	bhs	2b
3:	adds	r2, r2, #8
	beq	4f
30:	map8key	0
	add	r0, r0, #1
	subs	r2, r2, #1
	bne	30b
4:	rect_next r1, r0, r5, r6, r7, 1b
5:	ldr	r2, [sp]		@ a row copied: r2 pixels left
	subs	r2, r2, #8
	blo	7f
6:	copy8key 0
	copy8key 1
	copy8key 2
	copy8key 3
	copy8key 4
	copy8key 5
	copy8key 6
	copy8key 7
	add	r0, r0, #8
	subs	r2, r2, #8
	bhs	6b
7:	adds	r2, r2, #8
	beq	8f
70:	copy8key 0
	add	r0, r0, #1
	subs	r2, r2, #1
	bne	70b
8:	rect_next r1, r0, r5, r6, r7, 5b
	.size	FAST_Map8KeyBlit, .-FAST_Map8KeyBlit

@ RGB24X4 OUT0, OUT1: the four 24-bit RGB888 pixels of the words r4-r6
@ (B0 G0 R0 B1, G1 R1 B2 G2, R2 B3 G3 R3 from the lowest byte) as RGB565
@ pairs in OUT0 and OUT1, as FAST_Blit24to565 in SDL_blit_fast.cpp: each
@ field cut from its word by a channel mask (r9 red 0xf800, r10 green
@ 0x07e0, r11 blue 0x1f) and the operand's shift; B1, the top of r4,
@ needs the shift alone.  The high pixel's fields go straight into the high
@ half.  Clobbers ip.
	.macro	rgb24x4 out0, out1
	and	\out0, r9, r4, lsr #8
	and	ip, r10, r4, lsr #5
	orr	\out0, \out0, ip
	and	ip, r11, r4, lsr #3
	orr	\out0, \out0, ip
	and	ip, r9, r5
	orr	ip, ip, r4, lsr #27
	orr	\out0, \out0, ip, lsl #16
	and	ip, r10, r5, lsl #3
	orr	\out0, \out0, ip, lsl #16
	and	\out1, r9, r6, lsl #8
	and	ip, r10, r5, lsr #21
	orr	\out1, \out1, ip
	and	ip, r11, r5, lsr #19
	orr	\out1, \out1, ip
	and	ip, r9, r6, lsr #16
	orr	\out1, \out1, ip, lsl #16
	and	ip, r10, r6, lsr #13
	orr	\out1, \out1, ip, lsl #16
	and	ip, r11, r6, lsr #11
	orr	\out1, \out1, ip, lsl #16
	.endm

@ void FAST_Rgb24Rounds(uint32_t *dst, const uint32_t *src, size_t rounds)
@ ROUNDS of eight 24-bit RGB888 pixels (six words at SRC) into eight RGB565
@ pixels (four words at DST); both word-aligned.
	.align	2
	.global	FAST_Rgb24Rounds
	.hidden	FAST_Rgb24Rounds
	.type	FAST_Rgb24Rounds, %function
FAST_Rgb24Rounds:
	cmp	r2, #0
	bxeq	lr
	push	{r4-r11, lr}
	mov	r9, #0xf800
	mov	r10, #0x07e0
	mov	r11, #0x1f
1:	ldmia	r1!, {r4-r6}
	rgb24x4	r3, r7
	ldmia	r1!, {r4-r6}
	rgb24x4	r8, lr
	stmia	r0!, {r3, r7, r8, lr}
	subs	r2, r2, #1
	bne	1b
	pop	{r4-r11, pc}
	.size	FAST_Rgb24Rounds, .-FAST_Rgb24Rounds

@ BLEND565X2 OUT, S, D, T: SDL's 565 blend with a 5-bit alpha of the two
@ pixels of word S onto the two of word D, into OUT, as blend565x2 in
@ SDL_blit_fast.cpp: the mask 0x07e0f81f (in ip) on the word and on the word
@ turned by 16 bits splits two pixels into {B0, R0, G1} and {B1, R1, G0};
@ each channel becomes (s * a + d * (32 - a)) >> 5, with a in r3 and 32 - a
@ in lr.  S, D and T are clobbered; OUT, S, D and T are four registers.
	.macro	blend565x2 out, s, d, t
	and	\out, ip, \s
	and	\s, ip, \s, ror #16
	and	\t, ip, \d
	and	\d, ip, \d, ror #16
	mul	\out, r3, \out
	mla	\out, \t, lr, \out
	mul	\s, r3, \s
	mla	\s, \d, lr, \s
	and	\out, ip, \out, lsr #5
	and	\s, ip, \s, lsr #5
	orr	\out, \out, \s, ror #16
	.endm

@ BLEND565X1: SDL's blend of the 16-bit pixel at [r4] onto the one at [r5],
@ both pointers stepped on: each pixel spread over a word by the mask in ip,
@ d += (s - d) * a >> 5, masked and folded back, as blend565 in
@ SDL_blit_fast.cpp.  Clobbers r0, r1 and TMP.
	.macro	blend565x1 tmp
	ldrh	r0, [r4], #2
	ldrh	r1, [r5]
	orr	r0, r0, r0, lsl #16
	and	r0, r0, ip
	orr	r1, r1, r1, lsl #16
	and	r1, r1, ip
	sub	r0, r0, r1
	mul	\tmp, r3, r0
	add	r1, r1, \tmp, lsr #5
	and	r1, r1, ip
	orr	r1, r1, r1, lsr #16
	strh	r1, [r5], #2
	.endm

@ ALPHA4PX: the four pixels of the source pairs in r6 and r7 onto the two
@ destination words at [r5], stepped on (clobbers r0, r1, r8-r10).
	.macro	alpha4px
	ldm	r5, {r8, r9}
	blend565x2 r0, r6, r8, r10
	blend565x2 r10, r7, r9, r1
	stmia	r5!, {r0, r10}
	.endm

@ ALPHA8PX: the eight pixels of the source pairs in r0, r1, r6 and r7 onto
@ the four destination words at [r5], stepped on (clobbers r0, r1, r8-r11).
	.macro	alpha8px
	ldm	r5, {r8, r9}
	blend565x2 r10, r0, r8, r11
	blend565x2 r11, r1, r9, r0
	stmia	r5!, {r10, r11}
	alpha4px
	.endm

@ REALIGN OUT, A, B: the pair of pixels that starts at the high half of
@ word A and ends in the low half of word B (A is clobbered).
	.macro	realign out, a, b
	mov	\a, \a, lsr #16
	orr	\out, \a, \b, lsl #16
	.endm

@ void FAST_Alpha565Blit(SDL_BlitInfo *info, uint32_t a5)
@ SDL's 565 surface-alpha blit (Blit565to565SurfaceAlpha) with a 5-bit
@ alpha of 1 to 31, the whole rectangle.  Per row a first pixel alone where
@ the destination is not word-aligned; then eight pixels a round (four
@ source words, the destination's four in two halves), then four, two and
@ a last pixel alone.  Where the source is at a halfword once the
@ destination is word-aligned (a sprite at an odd x), each pair is put
@ together from two source words, the first of a round read again rather
@ than carried.
	.align	2
	.global	FAST_Alpha565Blit
	.hidden	FAST_Alpha565Blit
	.type	FAST_Alpha565Blit, %function
FAST_Alpha565Blit:
	rect_enter r4, r5
	mov	r3, r1
	ldr	ip, =0x07e0f81f
	rsb	lr, r3, #32
1:	ldr	r2, [sp]		@ a row: r2 pixels left
	tst	r5, #2
	beq	2f
	blend565x1 r6			@ a first pixel alone
	subs	r2, r2, #1
	beq	8f
2:	tst	r4, #2
	bne	20f
	subs	r2, r2, #8		@ source and destination word-aligned
	blo	4f
3:	ldmia	r4!, {r0, r1, r6, r7}
	alpha8px
	subs	r2, r2, #8
	bhs	3b
4:	adds	r2, r2, #8		@ the last 0 to 7
	beq	8f
	tst	r2, #4
	beq	5f
	ldmia	r4!, {r6, r7}
	alpha4px
5:	tst	r2, #2
	beq	6f
	ldr	r6, [r4], #4
	ldr	r8, [r5]
	blend565x2 r0, r6, r8, r10
	str	r0, [r5], #4
6:	tst	r2, #1
	beq	8f
	blend565x1 r6			@ a last pixel alone
8:	rect_next r4, r5, r0, r1, r2, 1b
20:	add	r4, r4, #2		@ the source at a halfword: r4 at the
	subs	r2, r2, #8		@ word after the one holding the next pixel
	blo	24f
23:	ldr	r0, [r4, #-4]
	ldmia	r4!, {r1, r6, r7, r8}
	realign	r0, r0, r1
	realign	r1, r1, r6
	realign	r6, r6, r7
	realign	r7, r7, r8
	alpha8px
	subs	r2, r2, #8
	bhs	23b
24:	adds	r2, r2, #8		@ the last 0 to 7
	beq	27f
	tst	r2, #4
	beq	25f
	ldr	r0, [r4, #-4]
	ldmia	r4!, {r1, r7}
	realign	r6, r0, r1
	realign	r7, r1, r7
	alpha4px
25:	tst	r2, #2
	beq	27f
	ldr	r0, [r4, #-4]
	ldr	r1, [r4], #4
	realign	r6, r0, r1
	ldr	r8, [r5]
	blend565x2 r0, r6, r8, r10
	str	r0, [r5], #4
27:	sub	r4, r4, #2		@ the next pixel, at a halfword
	b	6b
	.ltorg
	.size	FAST_Alpha565Blit, .-FAST_Alpha565Blit

@ KEY16 R, OFF: the pixel at [r4], stepped on, stored at [r5, #OFF] unless
@ it is the key (r2).
	.macro	key16 r, off
	ldrh	\r, [r4], #2
	cmp	\r, r2
	strhne	\r, [r5, #\off]
	.endm

@ void FAST_Key16Blit(SDL_BlitInfo *info, uint32_t key)
@ SDL's 16-bit colour-key blit (Blit2to2Key) where the key is the whole
@ pixel, the whole rectangle: each pixel compared with KEY and stored alone
@ unless it is the key, so neither surface's alignment matters; eight pixels
@ a round, then one at a time.
	.align	2
	.global	FAST_Key16Blit
	.hidden	FAST_Key16Blit
	.type	FAST_Key16Blit, %function
FAST_Key16Blit:
	push	{r4-r9, lr}
	ldr	r4, [r0, #INFO_S_PIXELS]
	ldr	r5, [r0, #INFO_D_PIXELS]
	ldr	r6, [r0, #INFO_D_WIDTH]
	ldr	r7, [r0, #INFO_D_HEIGHT]
	ldr	r8, [r0, #INFO_S_SKIP]
	ldr	r9, [r0, #INFO_D_SKIP]
	mov	r2, r1
1:	subs	ip, r6, #8		@ a row: ip + 8 pixels left
	blo	3f
2:	key16	r0, 0
	key16	r1, 2
	key16	r3, 4
	key16	lr, 6
	key16	r0, 8
	key16	r1, 10
	key16	r3, 12
	key16	lr, 14
	add	r5, r5, #16
	subs	ip, ip, #8
	bhs	2b
3:	adds	ip, ip, #8		@ the last 0 to 7
	beq	5f
4:	key16	r0, 0
	add	r5, r5, #2
	subs	ip, ip, #1
	bne	4b
5:	add	r4, r4, r8
	add	r5, r5, r9
	subs	r7, r7, #1
	bne	1b
	pop	{r4-r9, pc}
	.size	FAST_Key16Blit, .-FAST_Key16Blit

@ BLENDGEN2 OUT, S, D, T, U, V: SDL's generic per-surface alpha blend
@ (ALPHA_BLEND on channels widened to 8 bits) of the two 565 pixels of S onto
@ the two of D, into OUT, as FAST_Blit565to565SurfaceAlphaKey's blend2: each
@ channel of both pixels in a 16-bit lane, (s * A + d * (256 - A) + m) >> 8
@ with m the channel's largest value.  r8 = 0x001f001f, r9 = 0x003f003f,
@ r10 = A, r11 = 256 - A.  T, U and V are clobbered; flags are kept.
	.macro	blendgen2 out, s, d, t, u, v
	and	\t, r8, \s
	and	\u, r8, \d
	mla	\v, \t, r10, r8
	mla	\t, \u, r11, \v
	and	\out, r8, \t, lsr #8
	and	\t, r9, \s, lsr #5
	and	\u, r9, \d, lsr #5
	mla	\v, \t, r10, r9
	mla	\t, \u, r11, \v
	and	\t, r9, \t, lsr #8
	orr	\out, \out, \t, lsl #5
	and	\t, r8, \s, lsr #11
	and	\u, r8, \d, lsr #11
	mla	\v, \t, r10, r8
	mla	\t, \u, r11, \v
	and	\t, r8, \t, lsr #8
	orr	\out, \out, \t, lsl #11
	.endm

@ ALPHAKEY1: one pixel at [r4] onto [r5], both stepped on: blended unless
@ it is the key (ip >> 16).
	.macro	alphakey1
	ldrh	r1, [r4], #2
	cmp	r1, ip, lsr #16
	beq	91f
	ldrh	r2, [r5]
	blendgen2 r0, r1, r2, r3, r6, r7
	strh	r0, [r5]
91:	add	r5, r5, #2
	.endm

@ ALPHAKEY2: the two pixels of r1 onto the word at [r5], stepped on: a
@ word without a keyed pixel blended whole, a keyed pixel left as it is.
	.macro	alphakey2
	eor	r3, r1, ip
	lsls	r6, r3, #16		@ Z: the first pixel is keyed
	lsrsne	r6, r3, #16		@ Z: the second pixel is keyed
	ldr	r2, [r5]
	bne	92f
	cmp	r3, #0			@ both keyed: nothing to draw
	beq	93f
	lsls	r6, r3, #16		@ Z: only the first is keyed
	blendgen2 r0, r1, r2, r3, r6, r7
	strhne	r0, [r5]
	lsreq	r0, r0, #16
	strheq	r0, [r5, #2]
	b	93f
92:	blendgen2 r0, r1, r2, r3, r6, r7
	str	r0, [r5]
93:	add	r5, r5, #4
	.endm

@ void FAST_AlphaKey565Blit(SDL_BlitInfo *info, uint32_t alpha, uint32_t keys)
@ SDL's per-surface alpha blit with a colour key (BlitNtoNSurfaceAlphaKey)
@ for 565 onto 565, alpha 1 to 255, the whole rectangle: KEYS holds the key
@ (at most 16 bits) in both halves.  Per row a first pixel alone where the
@ destination is not word-aligned, then pairs, then a last pixel alone.
	.align	2
	.global	FAST_AlphaKey565Blit
	.hidden	FAST_AlphaKey565Blit
	.type	FAST_AlphaKey565Blit, %function
FAST_AlphaKey565Blit:
	rect_enter r4, r5
	mov	r10, r1
	rsb	r11, r1, #256
	mov	ip, r2
	ldr	r8, =0x001f001f
	ldr	r9, =0x003f003f
1:	ldr	lr, [sp]		@ a row: lr pixels left
	tst	r5, #2
	beq	2f
	alphakey1
	sub	lr, lr, #1
2:	subs	lr, lr, #2
	blo	5f
	tst	r4, #2
	bne	6f
3:	ldr	r1, [r4], #4
	alphakey2
	subs	lr, lr, #2
	bhs	3b
5:	tst	lr, #1			@ a last pixel
	beq	8f
	alphakey1
8:	rect_next r4, r5, r0, r1, r2, 1b
6:	ldrh	r1, [r4], #2		@ pairs from a source at a halfword
	ldrh	r0, [r4], #2
	orr	r1, r1, r0, lsl #16
	alphakey2
	subs	lr, lr, #2
	bhs	6b
	b	5b
	.ltorg
	.size	FAST_AlphaKey565Blit, .-FAST_AlphaKey565Blit

@ OPAQUE565 OUT, S, T: the ARGB8888 pixel S as 565 (r8 = 0xf800,
@ r9 = 0x1f, r10 = 0x07e0).
	.macro	opaque565 out, s, t
	and	\out, r8, \s, lsr #8
	and	\t, r10, \s, lsr #5
	orr	\out, \out, \t
	and	\t, r9, \s, lsr #3
	orr	\out, \out, \t
	.endm

@ PIXALPHA1: SDL's per-pixel alpha blend (BlitARGBto565PixelAlpha) of the
@ ARGB8888 pixel in r0 onto the 565 pixel at [r5], stepped on: alpha >> 3
@ of 31 copies, of 0 leaves, else the source and destination are spread
@ over a word by the mask in ip and d += (s - d) * a >> 5.  Clobbers r0-r3,
@ r6.
	.macro	pixalpha1
	movs	r3, r0, lsr #27
	beq	95f
	cmp	r3, #31
	beq	94f
	ldrh	r1, [r5]
	and	r2, r0, #0xfc00
	and	r6, r8, r0, lsr #8
	add	r6, r6, r2, lsl #11
	and	r2, r9, r0, lsr #3
	add	r6, r6, r2
	orr	r1, r1, r1, lsl #16
	and	r1, r1, ip
	sub	r6, r6, r1
	mul	r2, r3, r6
	add	r1, r1, r2, lsr #5
	and	r1, r1, ip
	orr	r1, r1, r1, lsr #16
	strh	r1, [r5]
	b	95f
94:	opaque565 r1, r0, r2
	strh	r1, [r5]
95:	add	r5, r5, #2
	.endm

@ void FAST_PixelAlpha565Blit(SDL_BlitInfo *info)
@ SDL's per-pixel alpha blit of ARGB8888 onto RGB565 (or ABGR8888 onto
@ BGR565: the same bits move), the whole rectangle.  Per row a first pixel
@ alone where the destination is not word-aligned, then pairs: both opaque
@ are stored as one word, both transparent left, two of one alpha blended
@ together as in FAST_Alpha565Blit (each source pixel taken straight into
@ the two halves {B0, R0, G1} and {B1, R1, G0}), others one by one; then a
@ last pixel alone.
	.align	2
	.global	FAST_PixelAlpha565Blit
	.hidden	FAST_PixelAlpha565Blit
	.type	FAST_PixelAlpha565Blit, %function
FAST_PixelAlpha565Blit:
	rect_enter r4, r5
	ldr	ip, =0x07e0f81f
	mov	r8, #0xf800
	mov	r9, #0x1f
	mov	r10, #0x07e0
1:	ldr	lr, [sp]		@ a row: lr pixels left
	tst	r5, #2
	beq	2f
	ldr	r0, [r4], #4
	pixalpha1
	sub	lr, lr, #1
2:	subs	lr, lr, #2
	blo	5f
3:	ldmia	r4!, {r0, r1}
	eor	r2, r0, r1
	cmp	r2, #0x08000000
	bhs	7f			@ two alphas
	movs	r3, r0, lsr #27
	beq	9f			@ both transparent
	rsb	r11, r3, #32
	cmp	r11, #1
	beq	6f			@ both opaque
	and	r6, r9, r0, lsr #3	@ {B0, R0, G1}
	and	r7, r8, r0, lsr #8
	orr	r6, r6, r7
	and	r7, r1, #0xfc00
	orr	r6, r6, r7, lsl #11
	and	r7, r9, r1, lsr #3	@ {B1, R1, G0}
	and	r2, r8, r1, lsr #8
	orr	r7, r7, r2
	and	r2, r0, #0xfc00
	orr	r7, r7, r2, lsl #11
	ldr	r0, [r5]
	and	r1, ip, r0
	and	r0, ip, r0, ror #16
	mul	r6, r3, r6
	mla	r6, r1, r11, r6
	mul	r7, r3, r7
	mla	r7, r0, r11, r7
	and	r6, ip, r6, lsr #5
	and	r7, ip, r7, lsr #5
	orr	r6, r6, r7, ror #16
	str	r6, [r5], #4
4:	subs	lr, lr, #2
	bhs	3b
5:	tst	lr, #1			@ a last pixel
	beq	8f
	ldr	r0, [r4], #4
	pixalpha1
8:	rect_next r4, r5, r0, r1, r2, 1b
9:	add	r5, r5, #4		@ both transparent: left
	subs	lr, lr, #2
	bhs	3b
	b	5b
6:	opaque565 r6, r0, r2		@ both opaque: one word
	opaque565 r7, r1, r2
	orr	r6, r6, r7, lsl #16
	str	r6, [r5], #4
	subs	lr, lr, #2
	bhs	3b
	b	5b
7:	mov	r7, r1
	pixalpha1
	mov	r0, r7
	pixalpha1
	subs	lr, lr, #2
	bhs	3b
	b	5b
	.ltorg
	.size	FAST_PixelAlpha565Blit, .-FAST_PixelAlpha565Blit

@ void FAST_BlitCopy(SDL_BlitInfo *info)
@ SDL's identity copy.  A 16-bit rectangle under four pixels wide (a small
@ sprite, a sprite's edge) halfword by halfword here, no call per row (16-bit
@ pixels are 2-aligned, as SDL's own 16-bit loops take them); every other
@ one in FAST_CopyRows (SDL_blit_fast.cpp).
	.align	2
	.global	FAST_BlitCopy
	.hidden	FAST_BlitCopy
	.type	FAST_BlitCopy, %function
FAST_BlitCopy:
	ldr	r1, [r0, #INFO_D_WIDTH]
	ldr	r2, [r0, #INFO_DST]
	cmp	r1, #4
	bhs	FAST_CopyRows
	ldrb	r2, [r2, #F_BYTES]
	cmp	r2, #2
	bne	FAST_CopyRows
	push	{r4, r5, lr}
	ldr	r2, [r0, #INFO_S_PIXELS]
	ldr	r3, [r0, #INFO_D_PIXELS]
	ldr	ip, [r0, #INFO_S_SKIP]
	ldr	lr, [r0, #INFO_D_SKIP]
	ldr	r0, [r0, #INFO_D_HEIGHT]
1:	mov	r4, r1			@ a row
2:	ldrh	r5, [r2], #2
	strh	r5, [r3], #2
	subs	r4, r4, #1
	bne	2b
	add	r2, r2, ip
	add	r3, r3, lr
	subs	r0, r0, #1
	bne	1b
	pop	{r4, r5, pc}
	.size	FAST_BlitCopy, .-FAST_BlitCopy

@ SDL_Surface, SDL_PixelFormat and SDL_BlitMap as SDL lays them out
@ (SDL_surface.cpp checks these).
	.equ	S_FLAGS, 0
	.equ	S_FORMAT, 4
	.equ	S_W, 8
	.equ	S_H, 12
	.equ	S_PITCH, 16
	.equ	S_PIXELS, 20
	.equ	S_OFFSET, 24
	.equ	S_CLIP_X, 32
	.equ	S_CLIP_Y, 34
	.equ	S_CLIP_W, 36
	.equ	S_CLIP_H, 38
	.equ	S_LOCKED, 44
	.equ	S_MAP, 48
	.equ	S_FORMAT_VERSION, 52
	.equ	MAP_DST, 0
	.equ	MAP_TABLE, 8
	.equ	MAP_SW_BLIT, 16
	.equ	MAP_SW_DATA, 24
	.equ	MAP_FORMAT_VERSION, 28
	.equ	MUST_LOCK, 0x4005	@ SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL
	.equ	SRC_DECLINED, 0x4105	@ the same and SDL_HWACCEL

@ int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst,
@                   SDL_Rect *dstrect)
@ What a sprite mostly is, in as few instructions as it takes: no source
@ rectangle, a destination rectangle, the whole source wholly inside the
@ clip rectangle at a place not below zero, neither surface locked nor in
@ need of a lock, the map made for this destination and still current, and
@ SDL's software blit chosen.  Then SDL's clipping would change nothing: the
@ rectangle's size is written back, the loop's record filled as SDL fills it
@ and the loop run.  Every other case is FAST_UpperBlit (SDL_surface.cpp),
@ with the arguments as they came.
	.align	2
	.global	SDL_UpperBlit
	.type	SDL_UpperBlit, %function
SDL_UpperBlit:
	cmp	r1, #0
	bne	FAST_UpperBlit
	cmp	r3, #0
	cmpne	r0, #0
	cmpne	r2, #0
	beq	FAST_UpperBlit
	push	{r4-r8, lr}
	ldr	r4, [r0, #S_MAP]
	ldr	r5, [r0, #S_LOCKED]
	ldr	r6, [r2, #S_LOCKED]
	ldr	r7, [r4, #MAP_SW_BLIT]
	orrs	r5, r5, r6
	ldr	r6, .Lsoft
.Lsoft_pc:
	add	r6, pc, r6
	bne	90f
	ldr	r6, [r6]		@ FAST_SoftBlit: null matches no map
	ldr	r5, [r4, #MAP_DST]
	cmp	r7, r6
	cmpeq	r5, r2
	bne	90f
	ldr	r5, [r4, #MAP_FORMAT_VERSION]
	ldr	r6, [r2, #S_FORMAT_VERSION]
	ldr	r7, [r0, #S_FLAGS]
	cmp	r5, r6
	bne	90f
	ldr	r5, =SRC_DECLINED
	ldr	r6, [r0, #S_OFFSET]
	and	r7, r7, r5
	ldr	lr, [r2, #S_OFFSET]
	orr	r7, r7, r6
	ldr	r6, [r2, #S_FLAGS]
	ldr	r5, =MUST_LOCK
	orr	r7, r7, lr
	and	r6, r6, r5
	orrs	r7, r7, r6
	bne	90f
	ldrsh	r5, [r3]		@ x
	ldrsh	r6, [r3, #2]		@ y
	ldrsh	r7, [r2, #S_CLIP_X]
	ldrsh	r8, [r2, #S_CLIP_Y]
	orr	r1, r5, r6
	cmp	r5, r7
	cmpge	r6, r8
	cmpge	r1, #0			@ (SDL takes places as Uint16)
	blt	90f
	ldrh	ip, [r2, #S_CLIP_W]
	ldrh	lr, [r2, #S_CLIP_H]
	add	r7, r7, ip
	add	r8, r8, lr
	ldr	ip, [r0, #S_W]
	ldr	lr, [r0, #S_H]
	add	r1, r5, ip
	cmp	ip, #0
	cmpgt	lr, #0
	ble	90f
	cmp	r1, r7
	add	r1, r6, lr
	cmple	r1, r8
	bgt	90f
	@ inside: the size written back, the loop's record filled
	strh	ip, [r3, #4]
	strh	lr, [r3, #6]
	ldr	r1, [r0, #S_FORMAT]	@ r1: source format
	ldr	r3, [r2, #S_FORMAT]	@ r3: destination format
	sub	sp, sp, #48
	ldrb	r7, [r1, #F_BYTES]
	ldrb	r8, [r3, #F_BYTES]
	str	r1, [sp, #36]		@ src
	str	r3, [sp, #44]		@ dst
	ldrh	r1, [r0, #S_PITCH]
	ldrh	r3, [r2, #S_PITCH]
	mul	r7, ip, r7		@ row bytes, source
	mul	r6, r3, r6		@ y * pitch
	sub	r7, r1, r7
	str	r7, [sp, #12]		@ s_skip
	mul	r7, ip, r8		@ row bytes, destination
	mla	r5, r8, r5, r6		@ x * bytes + y * pitch
	sub	r7, r3, r7
	str	r7, [sp, #28]		@ d_skip
	ldr	r1, [r0, #S_PIXELS]
	ldr	r3, [r2, #S_PIXELS]
	ldr	r6, [r4, #MAP_SW_DATA]
	ldr	r7, [r4, #MAP_TABLE]
	add	r3, r3, r5
	str	r1, [sp, #0]		@ s_pixels
	str	ip, [sp, #4]		@ s_width
	str	lr, [sp, #8]		@ s_height
	str	r3, [sp, #16]		@ d_pixels
	str	ip, [sp, #20]		@ d_width
	str	lr, [sp, #24]		@ d_height
	ldm	r6, {r1, r3}		@ the loop, its aux_data
	str	r7, [sp, #40]		@ table
	str	r3, [sp, #32]		@ aux_data
	mov	r0, sp
	blx	r1
	add	sp, sp, #48
	mov	r0, #0
	pop	{r4-r8, pc}
90:	pop	{r4-r8, lr}		@ any other case: the entry in C
	mov	r1, #0
	b	FAST_UpperBlit
.Lsoft:
	.word	FAST_SoftBlit - (.Lsoft_pc + 8)
	.ltorg
	.size	SDL_UpperBlit, .-SDL_UpperBlit

	.section	.note.GNU-stack,"",%progbits
