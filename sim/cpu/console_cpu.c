/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* Loaded into QEMU (GPL-2.0-or-later) as a plugin: zlib is GPL-compatible. */
/* The console's CPU as a cost model: a QEMU TCG plugin for qemu-arm that
 * counts the instructions an ARM program executes and estimates the cycles
 * the console's ARM9E-class core (ARM926EJ-S) would take for them.
 *
 *   qemu-arm -plugin libconsole_cpu.so[,ARG=VALUE...] PROGRAM...
 *
 * The estimate, per thread:
 *   cycles = instructions
 *          + the pipeline's extra cycles (kTimings in arm_timing.c: multiplies, loads
 *            whose result is used at once, taken branches and other jumps)
 *          + the instruction and data caches' stalls (caches=on only).
 * It leaves out the bus and memory controller (a miss costs one fixed
 * penalty), the MMU and its TLB, write-backs of dirty lines, the kernel's
 * time in system calls, and other processes.
 *
 * Arguments (the defaults are the console's, as sim/profiles/console.json
 * gives them):
 *   clock_mhz=N         core clock (533)
 *   refresh_hz=N        display refresh, for each frame's budget (60)
 *   caches=on|off       run the cache model (off: counting and pipeline only)
 *   pace=on|off         hold the program to the console's speed: its
 *                       estimated cycles pass at clock_mhz in wall time
 *   icache_size=B icache_ways=N icache_line=B icache_miss=CYCLES  (16384 4 32 40)
 *   dcache_size=B dcache_ways=N dcache_line=B dcache_miss=CYCLES  (16384 4 32 40)
 *   out=FILE            the totals (default: standard error)
 *   frames=FILE         one CSV row per frame
 *   profile=FILE        instructions and cycles by function, sorted
 *   kernel_call_cycles=N  what the console's kernel is taken to spend on
 *                       each call the simulator's interposer stands for
 *                       (1000; see below)
 *   debug_dir=DIR       a folder of separate debug files (a sysroot's
 *                       usr/lib/debug) that name the stripped libraries'
 *                       functions in the profile; may be given again
 *   live=FILE           running figures for the launcher and the window
 *                       (console_cpu_live.h)
 *
 * The simulator's work: under the simulated console the preloaded
 * interposer (libconsolesim.so) and its devices answer the program's
 * device requests inside its process, where the console's kernel would.
 * Their instructions are counted as the program's are (instructions,
 * cycles: everything run), and apart: the simulator's cycles (the
 * interposer's code, and all that runs from a call into one of its entries
 * until the call returns) and the calls it stood for. The program's time
 * on the console is then its cycles less the simulator's, plus for each
 * call the kernel's cost, an assumption: kernel_call_cycles, 1000 by
 * default (about 2 us at 533 MHz: an ARM9 Linux system call's entry and
 * exit with a small driver's work; a large copy, as an audio fragment's,
 * takes the console's kernel more).
 *
 * Frames: a frame closes at each FBIOPAN_DISPLAY request that reaches the
 * kernel (an ioctl system call, whatever the descriptor: what a program on
 * the console makes at a flip) and at each wake of the simulated display's
 * watchers. Under the simulated console the interposer answers /dev/fb0
 * requests inside the process, so no pan reaches QEMU; but at every flip,
 * and every update of a single-buffered screen (SDL_Flip, SDL_UpdateRect(s)
 * of the screen), it already wakes whoever watches the display (the live
 * window) with one system call: FUTEX_WAKE of every waiter on a shared
 * futex word (sim's display_changed). Nothing else in a program makes that
 * call (the C library's own wakes are private ones), so the plugin takes
 * it as the frame's end: no extra system call, no symbol lookup in
 * stripped libraries, and the same boundary the window counts frames by.
 * A mode set or a palette change wakes the watchers too, and so closes a
 * frame as well.
 *
 * Counting: each translated block carries one execution callback that adds
 * its instructions and its fixed extra cycles to the running thread's
 * counters. Debian 12's QEMU (plugin API 1) has inline adds only to one
 * fixed address shared by all threads; SDL's audio thread runs beside the
 * game's, and two threads adding to one word without a lock lose counts.
 * The callback also sees which block ran before on that thread, which is
 * how a conditional branch is known to have been taken; its extra cycles
 * are charged to that block, so the profile puts them in the function
 * whose branch it was, and its rows add up to the threads' counters. */
#include <qemu/qemu-plugin.h>

#include "arm_timing.h"
#include "cache.h"
#include "console_cpu_live.h"
#include "model.h"
#include "simulator.h"
#include "symbols.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* ARM EABI system call numbers, the framebuffer's pan request, and the
 * simulated console's wake of the display's watchers (FUTEX_WAKE, shared,
 * every waiter). */
enum { kSysIoctl = 54, kFbioPanDisplay = 0x4606, kSysFutex = 240, kFutexWake = 1 };
static const uint32_t kWakeAll = 0x7fffffff;



static uint64_t total_cycles(void);
static void live_update(uint64_t frames, uint64_t frame_cycles);

/* Console pace: every 64 blocks a thread compares the cycles run since the
 * last check, at the profile's clock, with the wall time that passed, and
 * sleeps off what the model is ahead. The running balance may owe at most
 * 2 ms: enough to make up a sleep that overran, too little to bank the
 * time the program spent blocked (in a sleep, waiting for input) as
 * credit to run unthrottled afterwards. Time beyond that in a stretch
 * without system calls, once the first frame has been shown, is the PC
 * falling behind the model, counted in lagged_ns. */
enum { kPaceBlocks = 64, kLiveChecks = 16 };
static const int64_t kMaxOwedNs = 2000000, kMinSleepNs = 200000;

static void pace_check(void)
{
    pthread_mutex_lock(&g.pace_lock);
    const uint64_t now = now_ns(), cycles = total_cycles();
    const uint64_t model_ns = (cycles - g.paced_cycles) * 1000u / g.clock_mhz;
    int64_t ahead = g.ahead_ns + (int64_t)model_ns - (int64_t)(now - g.paced_ns);
    if (ahead < -kMaxOwedNs) {
        /* the start-up (loading, the first translations) is not play */
        if (!g.saw_syscall && __atomic_load_n(&g.n_frames, __ATOMIC_RELAXED) > 0) {
            g.lagged_ns += (uint64_t)(-kMaxOwedNs - ahead);
        }
        ahead = -kMaxOwedNs;
    }
    g.saw_syscall = 0;
    g.paced_ns = now;
    g.paced_cycles = cycles;
    g.ahead_ns = ahead;
    pthread_mutex_unlock(&g.pace_lock);
    if (ahead >= kMinSleepNs) {
        /* sleeps outside the lock; the next check counts what it overran */
        const struct timespec ts = {(time_t)(ahead / 1000000000), (long)(ahead % 1000000000)};
        nanosleep(&ts, NULL);
    }
}

static struct thread *thread_of(unsigned int vcpu)
{
    return &g.threads[vcpu < kThreads ? vcpu : kThreads - 1];
}

/* Adds one to a block's profile counter. Threads share the translated
 * blocks: each of the first threads (QEMU's vCPU index, unique among the
 * running threads) adds to its own slot, the others atomically to the
 * last, so that no execution is lost and the profile adds up to the
 * threads' own counters, without a locked add in the common case. */
static inline void count(uint64_t *slots, unsigned int vcpu)
{
    if (vcpu < kBlockSlots - 1) {
        ++slots[vcpu];
    } else {
        __atomic_fetch_add(&slots[kBlockSlots - 1], 1, __ATOMIC_RELAXED);
    }
}

/* Whether the thread runs the simulator's work from block b on: the
 * interposer's own code, and everything from a call the program makes
 * into one of its entries (the C library's calls it takes over) until
 * the call returns, the C library's code it uses included. A call is
 * counted, as the console's kernel would take one for it. */
static int in_simulator(struct thread *t, const struct block *b, const struct block *last)
{
    if (t->sim_ret) {
        if (b->vaddr != t->sim_ret) {
            return 1;
        }
        t->sim_ret = 0; /* back in the program, after its call */
    }
    if ((b->sim & kSimEntry) && last && !(last->sim & kSimCode)) {
        ++t->calls;
        /* where the call returns: after the call that ends the caller's
         * block, the last one itself or the one before the PLT's (whose
         * call was taken: a call whose condition failed goes on to the
         * next block, not to the PLT) */
        const struct block *caller = last->ends_in_call ? last : t->before_last;
        const uint64_t next = caller == last ? b->vaddr : last->vaddr;
        if (caller && caller->ends_in_call && next != caller->end) {
            t->sim_ret = caller->end;
        }
    }
    return (b->sim & kSimCode) != 0;
}

static void on_block(unsigned int vcpu, void *udata)
{
    struct block *b = udata;
    struct thread *t = thread_of(vcpu);
    t->used = 1;
    t->insns += b->insns;
    uint64_t cycles = b->insns + b->extra, jump = 0;
    /* the jump that ended the thread's last block was taken: its extra
     * cycles are that block's (its function's), not this one's */
    struct block *last = t->last;
    if (last && last->jump_extra && b->vaddr != last->fallthrough) {
        jump = last->jump_extra;
        count(last->taken, vcpu);
    }
    if (t->in_sim) {
        t->sim_cycles += jump; /* the last block's, the simulator's */
    }
    t->in_sim = in_simulator(t, b, last);
    t->before_last = last;
    t->last = b;
    count(b->execs, vcpu);
    if (g.caches) {
        uint64_t stall = 0;
        const uint64_t first = b->vaddr >> g.icache.line_shift;
        const uint64_t last = (b->end - 1) >> g.icache.line_shift;
        pthread_mutex_lock(&g.cache_lock);
        for (uint64_t l = first; l <= last; ++l) {
            ++t->i_accesses;
            if (!cache_access(&g.icache, l << g.icache.line_shift, 1)) {
                ++t->i_misses;
                stall += g.icache.miss_penalty;
            }
        }
        b->stall_cycles += stall;
        pthread_mutex_unlock(&g.cache_lock);
        cycles += stall;
    }
    if (t->in_sim) {
        t->sim_insns += b->insns;
        t->sim_cycles += cycles;
    }
    t->cycles += cycles + jump;
    if ((g.pace || g.live) && ++t->blocks_to_pace == kPaceBlocks) {
        t->blocks_to_pace = 0;
        if (g.pace) {
            pace_check();
        }
        if (g.live && ++t->checks_to_live == kLiveChecks) {
            t->checks_to_live = 0;
            live_update(0, 0);
        }
    }
}

static void on_memory(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void *udata)
{
    struct block *b = udata;
    struct thread *t = thread_of(vcpu);
    const int store = qemu_plugin_mem_is_store(info);
    const uint64_t size = 1ull << qemu_plugin_mem_size_shift(info);
    const uint64_t first = vaddr >> g.dcache.line_shift;
    const uint64_t last = (vaddr + size - 1) >> g.dcache.line_shift;
    uint64_t stall = 0;
    pthread_mutex_lock(&g.cache_lock);
    for (uint64_t l = first; l <= last; ++l) {
        ++t->d_accesses;
        if (!cache_access(&g.dcache, l << g.dcache.line_shift, !store)) {
            ++t->d_misses;
            stall += store ? 0 : g.dcache.miss_penalty;
        }
    }
    b->stall_cycles += stall;
    pthread_mutex_unlock(&g.cache_lock);
    t->cycles += stall;
    if (t->in_sim) {
        t->sim_cycles += stall;
    }
}

/* BL, BLX (immediate or register): a call, which returns to the next
 * instruction. */
static int is_call(uint32_t w)
{
    const uint32_t cond = w >> 28;
    return (cond != 0xf && (w & 0x0f000000u) == 0x0b000000u) || (w & 0xfe000000u) == 0xfa000000u ||
           (cond != 0xf && (w & 0x0ffffff0u) == 0x012fff30u);
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    struct block *b = calloc(1, sizeof *b);
    if (!b || n == 0) {
        free(b);
        return; /* uncounted rather than a crash inside QEMU */
    }
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->insns = (uint32_t)n;

    /* Thumb code (two-byte instructions) is counted, not timed: the
     * console's programs and libraries are ARM code. */
    int thumb = 0;
    for (size_t i = 0; i < n; ++i) {
        if (qemu_plugin_insn_size(qemu_plugin_tb_get_insn(tb, i)) != 4) {
            thumb = 1;
        }
    }

    /* the previous two instructions' results, for the interlocks */
    uint16_t prev1_writes = 0, prev2_writes = 0;
    uint8_t prev1_use1 = 0, prev1_use2 = 0, prev2_use2 = 0;
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        const uint64_t va = qemu_plugin_insn_vaddr(insn);
        const size_t size = qemu_plugin_insn_size(insn);
        if (va + size > b->end) {
            b->end = va + size;
        }
        if (i == 0) {
            b->symbol = qemu_plugin_insn_symbol(insn);
            b->host = qemu_plugin_insn_haddr(insn);
            pthread_mutex_lock(&g.lock);
            b->sim = (uint8_t)simulator_code(b->host);
            pthread_mutex_unlock(&g.lock);
        }
        if (g.caches) {
            qemu_plugin_register_vcpu_mem_cb(insn, on_memory, QEMU_PLUGIN_CB_NO_REGS,
                                             QEMU_PLUGIN_MEM_RW, b);
        }
        if (thumb) {
            continue;
        }
        uint32_t w;
        memcpy(&w, qemu_plugin_insn_data(insn), sizeof w);
        const struct decoded d = decode_arm(w);
        b->ends_in_call = i == n - 1 && is_call(w);
        const struct timing *tm = &kTimings[d.cls];
        unsigned stall = 0;
        if (d.reads & prev1_writes) {
            stall = prev1_use1;
        } else if (d.reads & prev2_writes) {
            stall = prev2_use2;
        }
        b->extra += stall;
        if (tm->jump && i == n - 1 && d.conditional) {
            b->jump_extra = d.extra;
            b->fallthrough = va + size;
        } else {
            b->extra += d.extra;
        }
        /* an instruction that waited has let the older result arrive */
        prev2_writes = prev1_writes;
        prev2_use2 = stall ? 0 : prev1_use2;
        prev1_writes = d.writes;
        prev1_use1 = tm->use1;
        prev1_use2 = tm->use2;
    }
    if (!b->fallthrough) {
        b->fallthrough = b->end;
    }

    pthread_mutex_lock(&g.lock);
    b->next = g.blocks;
    g.blocks = b;
    pthread_mutex_unlock(&g.lock);
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block, QEMU_PLUGIN_CB_NO_REGS, b);
}


static uint64_t total_cycles(void)
{
    uint64_t c = 0;
    for (int i = 0; i < kThreads; ++i) {
        c += __atomic_load_n(&g.threads[i].cycles, __ATOMIC_RELAXED);
    }
    return c;
}

/* Publishes the running figures; frames and frame_cycles only when a
 * frame closed (non-zero frames). */
static void live_update(uint64_t frames, uint64_t frame_cycles)
{
    struct console_cpu_live *l = g.live;
    if (!l) {
        return;
    }
    const struct frame t = totals();
    __atomic_store_n(&l->instructions, t.insns, __ATOMIC_RELAXED);
    __atomic_store_n(&l->cycles, t.cycles, __ATOMIC_RELAXED);
    if (frames) {
        __atomic_store_n(&l->frame_cycles, frame_cycles, __ATOMIC_RELAXED);
        __atomic_store_n(&l->frames, frames, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&l->lagged_ns, g.lagged_ns, __ATOMIC_RELAXED);
    __atomic_store_n(&l->wall_ns, now_ns() - g.start_ns, __ATOMIC_RELAXED);
}

static int create_live(const char *path)
{
    if (g.live) {
        fprintf(stderr, "console_cpu: live is given twice\n");
        return -1;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const long page = sysconf(_SC_PAGESIZE);
    void *m = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, page) == 0) {
        m = mmap(NULL, (size_t)page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    const int err = errno;
    if (fd >= 0) {
        close(fd);
    }
    if (m == MAP_FAILED) {
        fprintf(stderr, "console_cpu: cannot create %s (live=): %s\n", path, strerror(err));
        return -1;
    }
    g.live = m;
    return 0;
}

/* Closes the frame running since the last pan: the whole program's work
 * (all threads share the console's one core). */
static void close_frame(void)
{
    struct frame now = totals();
    now.wall_ns = now_ns() - g.start_ns;
    pthread_mutex_lock(&g.lock);
    if (g.n_frames == g.cap_frames) {
        const size_t cap = g.cap_frames ? g.cap_frames * 2 : 1024;
        struct frame *f = realloc(g.frames, cap * sizeof *f);
        if (!f) {
            pthread_mutex_unlock(&g.lock);
            return;
        }
        g.frames = f;
        g.cap_frames = cap;
    }
    const struct frame *s = &g.frame_start;
    g.frames[g.n_frames++] = (struct frame){now.insns - s->insns,           now.cycles - s->cycles,
                                            now.i_misses - s->i_misses,     now.d_misses - s->d_misses,
                                            now.wall_ns - s->wall_ns,       now.sim_insns - s->sim_insns,
                                            now.sim_cycles - s->sim_cycles, now.calls - s->calls};
    g.frame_start = now;
    const uint64_t frames = g.n_frames, frame_cycles = g.frame_cycles += g.frames[g.n_frames - 1].cycles;
    if (g.frames_file && getpid() == g.pid) {
        write_frames(g.frames_file); /* the row now: a killed program keeps it */
    }
    pthread_mutex_unlock(&g.lock);
    live_update(frames, frame_cycles);
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2,
                       uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a1, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    g.saw_syscall = 1;
    if ((num == kSysIoctl && (uint32_t)a2 == kFbioPanDisplay) ||
        (num == kSysFutex && (uint32_t)a2 == kFutexWake && (uint32_t)a3 == kWakeAll)) {
        close_frame();
    }
}

/* ---------------------------------------------------------------------- */

static void finish(FILE *f, const char *what)
{
    if (ferror(f) | fclose(f)) {
        fprintf(stderr, "console_cpu: writing the %s failed (disk full?)\n", what);
    }
}

static void at_exit(qemu_plugin_id_t id, void *userdata)
{
    (void)id, (void)userdata;
    if (getpid() != g.pid) {
        return; /* a forked child's exit: the files are the parent's */
    }
    live_update(g.n_frames, g.frame_cycles);
    if (g.out) {
        write_totals(g.out);
        finish(g.out, "totals");
    } else {
        write_totals(stderr);
    }
    if (g.frames_file) {
        pthread_mutex_lock(&g.lock);
        FILE *frames = g.frames_file;
        g.frames_file = NULL; /* a frame closing later writes no row */
        write_frames(frames);
        pthread_mutex_unlock(&g.lock);
        finish(frames, "frames");
    }
    if (g.profile_file) {
        write_profile(g.profile_file);
        finish(g.profile_file, "profile");
    }
}

/* ---------------------------------------------------------------------- */

static int parse_u64(const char *arg, const char *value, uint64_t min, uint64_t max, uint64_t *out)
{
    char *end;
    errno = 0;
    const unsigned long long v = strtoull(value, &end, 0);
    if (errno || end == value || *end || value[0] == '-' || v < min || v > max) {
        fprintf(stderr, "console_cpu: %s wants a number from %llu to %llu, got '%s'\n", arg,
                (unsigned long long)min, (unsigned long long)max, value);
        return -1;
    }
    *out = v;
    return 0;
}

static int create_output(FILE **f, const char *arg, const char *path)
{
    if (*f) {
        fprintf(stderr, "console_cpu: %s is given twice\n", arg);
        return -1;
    }
    *f = fopen(path, "w");
    if (!*f) {
        fprintf(stderr, "console_cpu: cannot create %s (%s=): %s\n", path, arg, strerror(errno));
        return -1;
    }
    return 0;
}

/* debug_dir=DIR, again for more: a folder of separate debug files for the
 * profile's names (symbols.h), as a sysroot's usr/lib/debug. */
static int add_debug_dir(const char *dir)
{
    if (!*dir || strchr(dir, ':')) {
        fprintf(stderr, "console_cpu: debug_dir wants a folder whose name has no ':', got '%s'\n", dir);
        return -1;
    }
    const size_t had = g.debug_dirs ? strlen(g.debug_dirs) : 0;
    char *dirs = realloc(g.debug_dirs, had + strlen(dir) + 2);
    if (!dirs) {
        fprintf(stderr, "console_cpu: out of memory\n");
        return -1;
    }
    snprintf(dirs + had, strlen(dir) + 2, "%s%s", had ? ":" : "", dir);
    g.debug_dirs = dirs;
    return 0;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv)
{
    if (info->system_emulation) {
        fprintf(stderr, "console_cpu: runs under qemu-user (qemu-arm) only\n");
        return -1;
    }
    if (strcmp(info->target_name, "arm") != 0) {
        fprintf(stderr, "console_cpu: models an ARM core; this QEMU runs %s\n", info->target_name);
        return -1;
    }
    uint64_t cache[2][4] = {{16384, 4, 32, 40}, {16384, 4, 32, 40}};
    static const char *const cache_keys[4] = {"size", "ways", "line", "miss"};
    for (int i = 0; i < argc; ++i) {
        char *eq = strchr(argv[i], '=');
        if (!eq) {
            fprintf(stderr, "console_cpu: argument '%s' is not NAME=VALUE\n", argv[i]);
            return -1;
        }
        *eq = '\0';
        const char *k = argv[i], *v = eq + 1;
        int rc = 0, known = 1;
        if (strcmp(k, "clock_mhz") == 0) {
            rc = parse_u64(k, v, 1, 100000, &g.clock_mhz);
        } else if (strcmp(k, "refresh_hz") == 0) {
            rc = parse_u64(k, v, 1, 1000, &g.refresh_hz);
        } else if (strcmp(k, "caches") == 0 || strcmp(k, "pace") == 0) {
            bool on = false;
            rc = qemu_plugin_bool_parse(k, v, &on) ? 0 : -1;
            if (rc) {
                fprintf(stderr, "console_cpu: %s wants on or off, got '%s'\n", k, v);
            }
            *(k[0] == 'c' ? &g.caches : &g.pace) = on;
        } else if (strcmp(k, "out") == 0) {
            rc = create_output(&g.out, k, v);
        } else if (strcmp(k, "frames") == 0) {
            rc = create_output(&g.frames_file, k, v);
        } else if (strcmp(k, "profile") == 0) {
            rc = create_output(&g.profile_file, k, v);
        } else if (strcmp(k, "live") == 0) {
            rc = create_live(v);
        } else if (strcmp(k, "debug_dir") == 0) {
            rc = add_debug_dir(v);
        } else if (strcmp(k, "kernel_call_cycles") == 0) {
            rc = parse_u64(k, v, 0, 1000000, &g.kernel_call_cycles);
        } else if ((strncmp(k, "icache_", 7) == 0 || strncmp(k, "dcache_", 7) == 0)) {
            known = 0;
            for (int j = 0; j < 4; ++j) {
                if (strcmp(k + 7, cache_keys[j]) == 0) {
                    known = 1;
                    rc = parse_u64(k, v, 0, UINT64_MAX, &cache[k[0] == 'd'][j]);
                }
            }
        } else {
            known = 0;
        }
        if (!known) {
            fprintf(stderr,
                    "console_cpu: unknown argument %s (known: clock_mhz, refresh_hz, caches, pace, "
                    "icache_size, icache_ways, icache_line, icache_miss, the same for dcache_, out, "
                    "frames, profile, live, debug_dir, kernel_call_cycles)\n",
                    k);
            return -1;
        }
        if (rc) {
            return -1;
        }
    }
    if (g.caches && (cache_init(&g.icache, "instruction", cache[0][0], cache[0][1], cache[0][2], cache[0][3]) ||
                     cache_init(&g.dcache, "data", cache[1][0], cache[1][1], cache[1][2], cache[1][3]))) {
        return -1;
    }
    g.pid = getpid();
    g.start_ns = g.paced_ns = now_ns();
    if (g.live) {
        g.live->clock_mhz = g.clock_mhz;
        g.live->refresh_hz = g.refresh_hz;
        g.live->pace = (uint32_t)g.pace;
        __atomic_store_n(&g.live->magic, CONSOLE_CPU_LIVE_MAGIC, __ATOMIC_RELEASE);
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
