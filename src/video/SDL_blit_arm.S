@ The ARM rows of the drawing loops (SDL_blit_fast.cpp): word fills and
@ copies, eight words per store-multiple, which the compiler does not emit
@ for these loops, and the inner rows of the palette, surface-alpha and
@ colour-key loops.  Built on ARM only; other processors have no such rows.

	.syntax unified
	.arm
	.text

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

@ void FAST_Pal8Row(uint32_t *dst, const uint8_t *src, size_t octets, const uint32_t *map)
@ Eight 8-bit pixels per round through a table of 256 words, two 16-bit
@ pixels per stored word.  dst and src are word-aligned.
	.align	2
	.global	FAST_Pal8Row
	.hidden	FAST_Pal8Row
	.type	FAST_Pal8Row, %function
FAST_Pal8Row:
	push	{r4-r11, lr}
1:	ldmia	r1!, {r4, r5}
	and	r6, r4, #0xff
	and	r7, r4, #0xff00
	ldr	r6, [r3, r6, lsl #2]
	ldr	r7, [r3, r7, lsr #6]
	and	r8, r4, #0xff0000
	and	r4, r4, #0xff000000
	ldr	r8, [r3, r8, lsr #14]
	ldr	r4, [r3, r4, lsr #22]
	orr	r6, r6, r7, lsl #16
	orr	r7, r8, r4, lsl #16
	and	r8, r5, #0xff
	and	r9, r5, #0xff00
	ldr	r8, [r3, r8, lsl #2]
	ldr	r9, [r3, r9, lsr #6]
	and	r10, r5, #0xff0000
	and	r5, r5, #0xff000000
	ldr	r10, [r3, r10, lsr #14]
	ldr	r5, [r3, r5, lsr #22]
	orr	r8, r8, r9, lsl #16
	orr	r9, r10, r5, lsl #16
	stmia	r0!, {r6-r9}
	subs	r2, r2, #1
	bne	1b
	pop	{r4-r11, pc}
	.size	FAST_Pal8Row, .-FAST_Pal8Row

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

@ void FAST_Alpha565Pairs(uint32_t *dst, const uint32_t *src, size_t pairs, uint32_t a5)
@ The blend above over a row of pixel pairs, two words per round.
@ dst and src are word-aligned; pairs > 0.
	.align	2
	.global	FAST_Alpha565Pairs
	.hidden	FAST_Alpha565Pairs
	.type	FAST_Alpha565Pairs, %function
FAST_Alpha565Pairs:
	push	{r4-r10, lr}
	ldr	ip, =0x07e0f81f
	rsb	lr, r3, #32
	subs	r2, r2, #2
	blo	2f
1:	ldmia	r1!, {r4, r5}
	ldm	r0, {r6, r7}
	blend565x2 r8, r4, r6, r9
	blend565x2 r9, r5, r7, r10
	stmia	r0!, {r8, r9}
	subs	r2, r2, #2
	bhs	1b
2:	tst	r2, #1
	beq	3f
	ldr	r4, [r1]
	ldr	r6, [r0]
	blend565x2 r8, r4, r6, r9
	str	r8, [r0]
3:	pop	{r4-r10, pc}
	.ltorg
	.size	FAST_Alpha565Pairs, .-FAST_Alpha565Pairs

@ void FAST_Key16Pairs(uint32_t *dst, const uint32_t *src, size_t pairs, uint32_t keys)
@ The 16-bit colour-key copy two pixels per word: KEYS holds the key in both
@ halves; a word without a keyed pixel is stored whole, a keyed pixel is
@ left as it is.  dst and src are word-aligned; pairs > 0.
	.align	2
	.global	FAST_Key16Pairs
	.hidden	FAST_Key16Pairs
	.type	FAST_Key16Pairs, %function
FAST_Key16Pairs:
	push	{r4-r6, lr}
1:	ldr	r4, [r1], #4
	eor	r5, r4, r3
	lsls	r6, r5, #16		@ Z: the first pixel is keyed
	lsrsne	r6, r5, #16		@ Z: the second pixel is keyed
	beq	3f
	str	r4, [r0], #4
	subs	r2, r2, #1
	bne	1b
	pop	{r4-r6, pc}
3:	lsls	r6, r5, #16
	strhne	r4, [r0]		@ only the second is keyed
	lsrs	r6, r5, #16
	lsrne	r4, r4, #16
	strhne	r4, [r0, #2]		@ only the first is keyed
	add	r0, r0, #4
	subs	r2, r2, #1
	bne	1b
	pop	{r4-r6, pc}
	.size	FAST_Key16Pairs, .-FAST_Key16Pairs

	.section	.note.GNU-stack,"",%progbits
