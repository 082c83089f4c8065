/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* ARM programs whose cost is known to the instruction, for the console CPU
 * plugin's checks (check.sh). Each work loop is written in assembly so
 * that the compiler cannot change its count, and each frame ends with the
 * frame marker the plugin recognises: an FBIOPAN_DISPLAY request on
 * descriptor -1, made with the system call instruction itself.
 *
 *   cost_programs adds N FRAMES   FRAMES frames of N rounds of 8 adds
 *   cost_programs walk BYTES PASSES  a frame per pass: one word loaded
 *                                 from each 32-byte line of a fresh buffer
 *
 * The plugin closes a frame at every marker, the first included (the
 * program's start-up). adds: the frame after it holds 10N + 4 instructions
 * (a branch into the loop, the counter's set-up, N rounds of ten, the
 * marker's two) and every later frame 10N + 6 (the outer loop's branch,
 * subs and beq). walk: each frame loads BYTES / 32 words. pipeline: one
 * frame of N rounds of a snippet whose extra cycles the plugin's timing
 * table gives. threads: two threads at once, N rounds of ten each. wakes:
 * N wakes of the display's watchers, as the simulated console's flips
 * make them, among other wakes. calls: frames of N calls the simulated
 * console's interposer takes over and ROUNDS rounds of adds. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define FBIOPAN_DISPLAY 0x4606

static unsigned long number(const char *s, const char *what)
{
    char *end;
    unsigned long v = strtoul(s, &end, 0);
    if (!*s || *end || v == 0) {
        fprintf(stderr, "cost_programs: %s must be a number above 0, got '%s'\n", what, s);
        exit(2);
    }
    return v;
}

static void adds(unsigned long rounds, unsigned long frames)
{
    __asm__ volatile(
        "mov r7, #54\n\t"
        "mvn r0, #0\n\t"
        "mov r1, %[req]\n\t"
        "mov r6, %[frames]\n\t"
        "svc #0\n\t" /* the first frame opens */
        "b 2f\n"
        "1:\n\t"
        "subs r6, r6, #1\n\t"
        "beq 4f\n"
        "2:\n\t"
        "mov r3, %[rounds]\n"
        "3:\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "add r4, r4, #1\n\t"
        "subs r3, r3, #1\n\t"
        "bne 3b\n\t"
        "mvn r0, #0\n\t"
        "svc #0\n\t" /* the frame closes */
        "b 1b\n"
        "4:\n"
        :
        : [req] "r"(FBIOPAN_DISPLAY), [rounds] "r"(rounds), [frames] "r"(frames)
        : "r0", "r1", "r3", "r4", "r6", "r7", "cc", "memory");
}

static void walk(unsigned long bytes, unsigned long passes)
{
    /* untouched pages: no line of the buffer is in the cache before */
    void *buf = mmap(NULL, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buf == MAP_FAILED) {
        perror("cost_programs: mmap");
        exit(1);
    }
    unsigned long lines = bytes / 32;
    __asm__ volatile(
        "mov r7, #54\n\t"
        "mvn r0, #0\n\t"
        "mov r1, %[req]\n\t"
        "mov r6, %[passes]\n\t"
        "svc #0\n"
        "1:\n\t"
        "mov r2, %[buf]\n\t"
        "mov r3, %[lines]\n"
        "2:\n\t"
        "ldr r4, [r2], #32\n\t"
        "subs r3, r3, #1\n\t"
        "bne 2b\n\t"
        "mvn r0, #0\n\t"
        "svc #0\n\t"
        "subs r6, r6, #1\n\t"
        "bne 1b\n"
        :
        : [req] "r"(FBIOPAN_DISPLAY), [buf] "r"(buf), [lines] "r"(lines), [passes] "r"(passes)
        : "r0", "r1", "r2", "r3", "r4", "r6", "r7", "cc", "memory");
    munmap(buf, bytes);
}

/* Pipeline snippets: N rounds of BODY (then subs and bne) in one frame.
 * The frame's cycles less its instructions are N times BODY's extra cycles,
 * 2 x (N - 1) for the taken bne and 2 for the branch into the loop. */
#define ROUNDS(body, rounds)                                                   \
    __asm__ volatile("mov r7, #54\n\t"                                          \
                     "mvn r0, #0\n\t"                                           \
                     "mov r1, %[req]\n\t"                                       \
                     "svc #0\n\t"                                               \
                     "mov r3, %[n]\n\t"                                         \
                     "b 1f\n"                                                   \
                     "1:\n\t" body "\n\t"                                      \
                     "subs r3, r3, #1\n\t"                                      \
                     "bne 1b\n\t"                                               \
                     "mvn r0, #0\n\t"                                           \
                     "svc #0\n"                                                 \
                     :                                                         \
                     : [req] "r"(FBIOPAN_DISPLAY), [n] "r"(rounds)             \
                     : "r0", "r1", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "cc", "memory")

static void pipeline(const char *kind, unsigned long n)
{
    if (!strcmp(kind, "mul-use")) ROUNDS("mul r4, r5, r6\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "mul")) ROUNDS("mul r4, r5, r6\n\tadd r8, r9, #1", n);
    else if (!strcmp(kind, "ldr-use")) ROUNDS("ldr r4, [sp]\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "ldrb-use")) ROUNDS("ldrb r4, [sp]\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "ldrb-use2")) ROUNDS("ldrb r4, [sp]\n\tadd r8, r9, #1\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "ldr-use2")) ROUNDS("ldr r4, [sp]\n\tadd r8, r9, #1\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "smulbb-use")) ROUNDS("smulbb r4, r5, r6\n\tadd r8, r4, #1", n);
    else if (!strcmp(kind, "umull")) ROUNDS("umull r4, r5, r6, r8\n\tadd r9, r9, #1", n);
    else if (!strcmp(kind, "rshift")) ROUNDS("add r4, r5, r6, lsl r8", n);
    else if (!strcmp(kind, "ldm2")) ROUNDS("ldmia sp, {r4, r5}", n);
    else if (!strcmp(kind, "ldm4-use")) ROUNDS("ldmia sp, {r4, r5, r6, r8}\n\tadd r9, r8, #1", n);
    else {
        fprintf(stderr, "cost_programs: no snippet %s\n", kind);
        exit(2);
    }
}

/* N rounds of ten instructions, no frames: the threads check's work. */
static void *rounds(void *n)
{
    __asm__ volatile("1:\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "add r4, r4, #1\n\t"
                     "subs %[n], %[n], #1\n\t"
                     "bne 1b\n"
                     : [n] "+r"(n)
                     :
                     : "r4", "cc");
    return NULL;
}

/* Two threads at once, N rounds each. */
static void threads(unsigned long n)
{
    pthread_t other;
    if (pthread_create(&other, NULL, rounds, (void *)n) != 0) {
        fprintf(stderr, "cost_programs: cannot start a thread\n");
        exit(1);
    }
    rounds((void *)n);
    pthread_join(other, NULL);
}

/* FRAMES frames of N calls of the C library's ioctl (on no descriptor: the
 * simulated console's interposer takes the call over and hands it on),
 * then ROUNDS rounds of the add loop. Per call the program runs five
 * instructions and the PLT's three. */
static void calls(unsigned long n, unsigned long rounds, unsigned long frames)
{
    for (unsigned long f = 0; f < frames; ++f) {
        __asm__ volatile("mov r7, #54\n\t"
                         "mvn r0, #0\n\t"
                         "mov r1, %[req]\n\t"
                         "svc #0\n\t" /* a frame closes, the next opens */
                         "mov r5, %[n]\n"
                         "1:\n\t"
                         "mvn r0, #0\n\t"
                         "mov r1, #0x5400\n\t"
                         "bl ioctl\n\t"
                         "subs r5, r5, #1\n\t"
                         "bne 1b\n\t"
                         "mov r3, %[rounds]\n"
                         "2:\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "add r4, r4, #1\n\t"
                         "subs r3, r3, #1\n\t"
                         "bne 2b\n"
                         :
                         : [req] "r"(FBIOPAN_DISPLAY), [n] "r"(n), [rounds] "r"(rounds)
                         : "r0", "r1", "r2", "r3", "r4", "r5", "r7", "r12", "lr", "cc", "memory");
    }
    __asm__ volatile("mov r7, #54\n\t"
                     "mvn r0, #0\n\t"
                     "mov r1, %[req]\n\t"
                     "svc #0\n"
                     :
                     : [req] "r"(FBIOPAN_DISPLAY)
                     : "r0", "r1", "r7", "memory");
}

/* The simulated console's wake of the display's watchers (shared, every
 * waiter) N times, between wakes that are not it: a private wake of every
 * waiter and a shared wake of one. */
static void wakes(unsigned long n)
{
    static int word;
    for (unsigned long i = 0; i < n; ++i) {
        syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 0x7fffffff, NULL, NULL, 0);
        syscall(SYS_futex, &word, FUTEX_WAKE, 1, NULL, NULL, 0);
        syscall(SYS_futex, &word, FUTEX_WAKE, 0x7fffffff, NULL, NULL, 0);
    }
}

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "adds") == 0) {
        adds(number(argv[2], "N"), number(argv[3], "FRAMES"));
    } else if (argc == 4 && strcmp(argv[1], "walk") == 0) {
        walk(number(argv[2], "BYTES"), number(argv[3], "PASSES"));
    } else if (argc == 5 && strcmp(argv[1], "calls") == 0) {
        calls(number(argv[2], "N"), number(argv[3], "ROUNDS"), number(argv[4], "FRAMES"));
    } else if (argc == 3 && strcmp(argv[1], "wakes") == 0) {
        wakes(number(argv[2], "N"));
    } else if (argc == 3 && strcmp(argv[1], "threads") == 0) {
        threads(number(argv[2], "N"));
    } else if (argc == 4 && strcmp(argv[1], "pipeline") == 0) {
        pipeline(argv[2], number(argv[3], "N"));
    } else {
        fprintf(stderr, "usage: cost_programs adds N FRAMES | walk BYTES PASSES | pipeline SNIPPET N | threads N | wakes N "
                        "| calls N ROUNDS FRAMES\n");
        return 2;
    }
    return 0;
}
