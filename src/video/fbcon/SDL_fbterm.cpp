// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The user's terminal on the way out.  The console keyboard makes the
// terminal raw at the mode set and writes its settings back at SDL_Quit; a
// program that returns from main or calls exit() without SDL_Quit, or that a
// signal ends, would leave the user's shell without echo or line editing.
// So while the terminal is raw:
//
// - an exit hook (atexit) writes the settings back, and the library's
//   finalizer, which runs once every exit hook has (and when the library is
//   unloaded), writes them back again if an exit hook of the program's set a
//   mode after ours ran;
// - a handler for each signal whose default action ends the process writes
//   them back and then passes the signal on: to the default action (the
//   process ends as it would have), or to the handler that was installed
//   before ours (SDL's parachute among them).
//
// SIGINT and SIGTERM are left to SDL, which makes them quit events.  Ignored
// signals stay ignored.  Everything a handler does is async-signal-safe
// (tcflush, tcsetattr, sigaction, sigpending, raise, getpid), and writing the
// settings back happens at most once per raw spell.  A forked child that
// exits or dies leaves its parent's terminal alone.

#include "SDL_fbterm_c.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace {

// What a handler does before it passes the signal on to a handler that was
// installed before ours.  (With no earlier handler the settings always go
// back first, since the process is about to end.)
enum class Before : unsigned char {
    // Nothing: the earlier handler may just note the signal and return, and
    // the game goes on raw.  If it makes the process end (it puts back the
    // default action and raises the signal again), the settings go back once
    // it returns.
    pass,
    // A fault: the process ends as a rule (SDL's parachute, a sanitizer's
    // report), possibly without ever returning here.  The settings go back
    // first and are made raw again if the handler returns and the process
    // goes on.
    lend,
    // abort(): the process ends even when the handler returns; the settings
    // go back first for good.
    give_back,
};

struct GuardedSignal {
    int number;
    Before before;
};

constexpr std::array guarded_signals = {
    GuardedSignal{SIGHUP, Before::pass},
    GuardedSignal{SIGQUIT, Before::pass},
    GuardedSignal{SIGILL, Before::lend},
    GuardedSignal{SIGTRAP, Before::lend},
    GuardedSignal{SIGABRT, Before::give_back},
    GuardedSignal{SIGBUS, Before::lend},
    GuardedSignal{SIGFPE, Before::lend},
    GuardedSignal{SIGUSR1, Before::pass},
    GuardedSignal{SIGSEGV, Before::lend},
    GuardedSignal{SIGUSR2, Before::pass},
    GuardedSignal{SIGPIPE, Before::pass},
    GuardedSignal{SIGALRM, Before::pass},
#ifdef SIGSTKFLT
    GuardedSignal{SIGSTKFLT, Before::pass},
#endif
    GuardedSignal{SIGXCPU, Before::pass},
    GuardedSignal{SIGXFSZ, Before::pass},
    GuardedSignal{SIGVTALRM, Before::pass},
    GuardedSignal{SIGPROF, Before::pass},
    GuardedSignal{SIGIO, Before::pass},
#ifdef SIGPWR
    GuardedSignal{SIGPWR, Before::pass},
#endif
    GuardedSignal{SIGSYS, Before::lend},
};

// The terminal's state as the handlers see it.
enum : int {
    nothing_to_give_back = 0,
    raw = 1,
    lent = 2,   // own settings back while an earlier handler runs
};

volatile sig_atomic_t terminal_state = nothing_to_give_back;
int terminal_fd = -1;
termios own_settings;
termios raw_settings;
pid_t owner = 0;
bool exit_hook_registered = false;

struct Installed {
    bool ours;
    struct sigaction previous;
};
std::array<Installed, guarded_signals.size()> installed;
bool handlers_installed = false;

bool is_default(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool is_ignored(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Writes the terminal's own settings back, once; input typed while it was
// raw is discarded, as at SDL_Quit.  Not in a forked child.
void give_back()
{
    if (terminal_state == nothing_to_give_back || getpid() != owner) {
        return;
    }
    terminal_state = nothing_to_give_back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tcflush(terminal_fd, TCIFLUSH);
    tcsetattr(terminal_fd, TCSANOW, &own_settings);
}

void give_back_at_exit()
{
    give_back();
}

void uninstall_handlers();

// The last word at the process's end: exit hooks registered before ours (a
// game's own, registered before SDL_Init) run after it, and one that sets a
// video mode makes the terminal raw again.  The library's finalizer runs
// after every exit hook, and also when the library is unloaded, when no
// handler of ours may stay behind.
__attribute__((destructor)) void give_back_at_end()
{
    give_back();
    if (handlers_installed) {
        uninstall_handlers();
    }
}

void set_default(int sig)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// True when the process will end once this handler returns: the signal's
// action is the default again and the signal waits to be delivered.
bool about_to_end(int sig)
{
    struct sigaction now = {};
    sigset_t pending;
    return sigaction(sig, nullptr, &now) == 0 && is_default(now) && sigpending(&pending) == 0 &&
           sigismember(&pending, sig) == 1;
}

void on_signal(int sig, siginfo_t *info, void *context)
{
    const int saved_errno = errno;
    std::size_t slot = 0;
    while (slot < guarded_signals.size() && guarded_signals[slot].number != sig) {
        ++slot;
    }
    if (slot == guarded_signals.size()) {
        errno = saved_errno;
        return;
    }
    const struct sigaction previous = installed[slot].previous;
    const Before before = guarded_signals[slot].before;

    if (is_default(previous) || is_ignored(previous)) {
        // The process ends: the settings go back, then the default action
        // runs as soon as this handler returns (a fault happens again at
        // once, a raised signal is delivered when it is unblocked).
        give_back();
        set_default(sig);
        if (!is_ignored(previous)) {
            raise(sig);
        }
        errno = saved_errno;
        return;
    }

    bool lending = false;
    if (before == Before::give_back) {
        give_back();
    } else if (before == Before::lend && terminal_state == raw && getpid() == owner) {
        terminal_state = lent;
        tcsetattr(terminal_fd, TCSANOW, &own_settings);
        lending = true;
    }

    if (previous.sa_flags & SA_RESETHAND) {
        set_default(sig);
    }
    errno = saved_errno;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else {
        previous.sa_handler(sig);
    }
    const int handler_errno = errno;

    if (about_to_end(sig)) {
        give_back();
    } else if (lending && terminal_state == lent) {
        tcsetattr(terminal_fd, TCSANOW, &raw_settings);
        terminal_state = raw;
    }
    errno = handler_errno;
}

bool is_ours(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_signal;
}

void install_handlers()
{
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
        const int sig = guarded_signals[i].number;
        Installed &slot = installed[i];
        slot.ours = false;
        if (sigaction(sig, nullptr, &slot.previous) != 0 || is_ignored(slot.previous) ||
            is_ours(slot.previous)) {
            continue;
        }
        struct sigaction ours = {};
        ours.sa_sigaction = on_signal;
        ours.sa_mask = slot.previous.sa_mask;
        ours.sa_flags = SA_SIGINFO | (slot.previous.sa_flags & (SA_ONSTACK | SA_RESTART | SA_NODEFER));
        slot.ours = sigaction(sig, &ours, nullptr) == 0;
    }
    handlers_installed = true;
}

// Puts back what was installed before, where ours is still in place; a
// handler installed over ours since stays (and, should it pass signals on
// to ours, ours passes them on further).
void uninstall_handlers()
{
    for (std::size_t i = 0; i < guarded_signals.size(); ++i) {
        Installed &slot = installed[i];
        struct sigaction now = {};
        if (slot.ours && sigaction(guarded_signals[i].number, nullptr, &now) == 0 && is_ours(now)) {
            sigaction(guarded_signals[i].number, &slot.previous, nullptr);
        }
        slot.ours = false;
    }
    handlers_installed = false;
}

} // namespace

extern "C" {

void FB_GuardTerminal(int fd, const termios *own, const termios *raw_mode)
{
    terminal_state = nothing_to_give_back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminal_fd = fd;
    own_settings = *own;
    raw_settings = *raw_mode;
    owner = getpid();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminal_state = raw;

    if (!exit_hook_registered) {
        // Once per process: the hook cannot be removed, and does nothing
        // once the settings are back.
        exit_hook_registered = atexit(give_back_at_exit) == 0;
    }
    if (!handlers_installed) {
        install_handlers();
    }
}

void FB_ReleaseTerminal(void)
{
    terminal_state = nothing_to_give_back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (handlers_installed) {
        uninstall_handlers();
    }
}

} // extern "C"
