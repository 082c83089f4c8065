/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A plain C program that sets a video mode on the console and then leaves in
 * the way its argument names, mostly without SDL_Quit; the end-to-end tests
 * check the terminal it leaves behind.
 *
 *   quit              SDL_Quit, return 0
 *   quit-handlers     SDL_Quit twice over (a second mode set in between),
 *                     then print "HANDLERS AS BEFORE" when every signal's
 *                     action is the one it had before SDL_Init (else the
 *                     signals that differ), return 0
 *   return            return 3 from main
 *   exit              exit(4)
 *   abort             abort()
 *   raise SIG         raise(SIG) (HUP, PIPE, USR1, USR2, SEGV, QUIT, ALRM)
 *   pipe              write to a pipe nobody reads: SIGPIPE
 *   segv              a write to a page that may not be touched
 *   wait              print "READY <pid>", pump events until SDL_QUIT, then
 *                     SDL_Quit and return 0 (the test sends the signals)
 *   chain SIG         a handler of its own for SIG, installed before SDL
 *                     starts; raise(SIG); print "HANDLED raw|cooked" (the
 *                     terminal's mode inside the handler and after it), then
 *                     SDL_Quit and return 0
 *   chain-die SIG     a handler that puts back the default action and raises
 *                     SIG again: the process ends by SIG
 *   fork              a child that calls exit(0); print "CHILD LEFT raw|cooked",
 *                     then return 0 without SDL_Quit
 *   exit-remode       an exit hook of its own, registered before SDL starts,
 *                     that sets the video mode again (so it runs after the
 *                     library's hook, and makes the terminal raw again); then
 *                     exit(0) without SDL_Quit
 *   frames SIG        30 whole-screen updates (SDL_UpdateRect of the screen,
 *                     each a frame), then raise(SIG): a game that shows
 *                     frames and then crashes or is killed
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "SDL.h"

static const struct {
    const char *name;
    int number;
} signal_names[] = {
    {"HUP", SIGHUP},   {"PIPE", SIGPIPE}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
    {"SEGV", SIGSEGV}, {"QUIT", SIGQUIT}, {"ALRM", SIGALRM}, {"ABRT", SIGABRT},
    {"KILL", SIGKILL},
};

static int signal_number(const char *name)
{
    size_t i;
    for (i = 0; name != NULL && i < sizeof signal_names / sizeof signal_names[0]; ++i) {
        if (strcmp(name, signal_names[i].name) == 0) {
            return signal_names[i].number;
        }
    }
    fprintf(stderr, "terminal_exit_helper: unknown signal %s\n", name ? name : "(none)");
    exit(64);
}

static int terminal_is_raw(void)
{
    struct termios t;
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY);
    int is_raw = 0;
    if (fd >= 0) {
        is_raw = tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
        close(fd);
    }
    return is_raw;
}

/* Every signal whose action the console keyboard may change (SIGALRM
 * aside: SDL's parachute ignores it for good). */
static const int watched_signals[] = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                                      SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGXCPU,
                                      SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS};
/* The C library adds its own return trampoline flag to every action it sets. */
#define LIBC_RESTORER_FLAG 0x04000000
#define WATCHED (sizeof watched_signals / sizeof watched_signals[0])

static void note_actions(struct sigaction *actions)
{
    size_t i;
    for (i = 0; i < WATCHED; ++i) {
        sigaction(watched_signals[i], NULL, &actions[i]);
    }
}

static volatile sig_atomic_t raw_in_handler = -1;

static void own_handler(int sig)
{
    (void)sig;
    raw_in_handler = terminal_is_raw();
}

static void dying_handler(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

static void set_mode_at_exit(void)
{
    if (SDL_SetVideoMode(320, 240, 16, 0) == NULL) {
        printf("SDL_SetVideoMode at exit: %s\n", SDL_GetError());
    } else if (terminal_is_raw()) {
        printf("RAW AGAIN AT EXIT\n");
    }
    fflush(stdout);
}

static void line(const char *text)
{
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

int main(int argc, char **argv)
{
    const char *how = argc > 1 ? argv[1] : "quit";
    const char *sig_name = argc > 2 ? argv[2] : NULL;
    struct sigaction before[WATCHED];

    note_actions(before);

    if (strcmp(how, "chain") == 0 || strcmp(how, "chain-die") == 0) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = strcmp(how, "chain") == 0 ? own_handler : dying_handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number(sig_name), &action, NULL);
    }

    if (strcmp(how, "exit-remode") == 0) {
        atexit(set_mode_at_exit);
    }

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_SetVideoMode(320, 240, 16, 0) == NULL) {
        printf("SDL_SetVideoMode: %s\n", SDL_GetError());
        return 2;
    }
    if (!terminal_is_raw()) {
        line("NOT RAW");
        return 5;
    }

    if (strcmp(how, "quit") == 0) {
        SDL_Quit();
        return 0;
    }
    if (strcmp(how, "quit-handlers") == 0) {
        struct sigaction after[WATCHED];
        size_t i;
        int same = 1;
        SDL_SetVideoMode(320, 240, 16, 0);
        SDL_Quit();
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || SDL_SetVideoMode(320, 240, 16, 0) == NULL) {
            printf("second start: %s\n", SDL_GetError());
            return 2;
        }
        SDL_Quit();
        note_actions(after);
        for (i = 0; i < WATCHED; ++i) {
            if (after[i].sa_handler != before[i].sa_handler ||
                (after[i].sa_flags & ~LIBC_RESTORER_FLAG) !=
                    (before[i].sa_flags & ~LIBC_RESTORER_FLAG)) {
                printf("signal %d: action changed (flags %#x, were %#x)\n", watched_signals[i],
                       (unsigned)after[i].sa_flags, (unsigned)before[i].sa_flags);
                same = 0;
            }
        }
        if (same) {
            line("HANDLERS AS BEFORE");
        }
        return 0;
    }
    if (strcmp(how, "return") == 0) {
        return 3;
    }
    if (strcmp(how, "exit") == 0) {
        exit(4);
    }
    if (strcmp(how, "exit-remode") == 0) {
        exit(0);
    }
    if (strcmp(how, "abort") == 0) {
        abort();
    }
    if (strcmp(how, "raise") == 0) {
        raise(signal_number(sig_name));
        line("SURVIVED");
        return 6;
    }
    if (strcmp(how, "pipe") == 0) {
        int fds[2];
        if (pipe(fds) != 0) {
            return 7;
        }
        close(fds[0]);
        if (write(fds[1], "x", 1) < 0) {
            printf("write: %s\n", strerror(errno));
        }
        line("SURVIVED");
        return 6;
    }
    if (strcmp(how, "segv") == 0) {
        /* A page that may not be touched: a real fault, which the
         * undefined-behaviour checks do not stop first as they would a
         * store through a null pointer. */
        volatile int *nowhere =
            mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *nowhere = 1;
        line("SURVIVED");
        return 6;
    }
    if (strcmp(how, "frames") == 0) {
        const int sig = signal_number(sig_name);
        SDL_Surface *screen = SDL_GetVideoSurface();
        int i;
        for (i = 0; i < 30; ++i) {
            SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, (Uint8)(8 * i), 0x40, 0x80));
            SDL_UpdateRect(screen, 0, 0, 0, 0);
        }
        line("FRAMES SHOWN");
        raise(sig);
        line("SURVIVED");
        return 6;
    }
    if (strcmp(how, "wait") == 0) {
        SDL_Event event;
        char ready[64];
        snprintf(ready, sizeof ready, "READY %ld", (long)getpid());
        line(ready);
        for (;;) {
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) {
                    SDL_Quit();
                    return 0;
                }
            }
            SDL_Delay(5);
        }
    }
    if (strcmp(how, "chain") == 0) {
        raise(signal_number(sig_name));
        printf("HANDLED %s %s\n", raw_in_handler == 1 ? "raw" : "cooked",
               terminal_is_raw() ? "raw" : "cooked");
        fflush(stdout);
        SDL_Quit();
        return 0;
    }
    if (strcmp(how, "chain-die") == 0) {
        raise(signal_number(sig_name));
        line("SURVIVED");
        return 6;
    }
    if (strcmp(how, "fork") == 0) {
        int status = 0;
        const pid_t child = fork();
        if (child == 0) {
            exit(0);
        }
        waitpid(child, &status, 0);
        printf("CHILD LEFT %s\n", terminal_is_raw() ? "raw" : "cooked");
        fflush(stdout);
        return 0;
    }
    fprintf(stderr, "terminal_exit_helper: unknown way out %s\n", how);
    return 64;
}
