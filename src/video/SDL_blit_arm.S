@ Word fills and copies for ARMv5: eight words per store-multiple, which the
@ compiler does not emit for these loops.  The C++ loops in SDL_blit_fast.cpp
@ do the same on other processors.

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

	.section	.note.GNU-stack,"",%progbits
