// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Runs a real program as a child process and collects what it did: standard
// output and error, exit status or signal, and the wall time it took (on
// consolesim::run_child, which runs every child of the tests).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    std::string out;
    std::string err;
    int exit_status = -1;   // valid when exited
    int term_signal = 0;    // non-zero when killed by a signal
    bool exited = false;
    std::chrono::milliseconds elapsed{0};

    std::vector<std::string> out_lines() const;
};

struct RunOptions {
    std::vector<std::string> argv;                       // argv[0] is the program path
    std::map<std::string, std::optional<std::string>> env; // set (value) or unset (nullopt)
    // Called in the parent with the child's pid once it runs; e.g. to send signals.
    std::function<void(int pid)> while_running;
    // Called in the parent, with the child's pid and all its output so far,
    // each time more output arrives; e.g. to press buttons once a line shows.
    std::function<void(int pid, const std::string &out, const std::string &err)> on_output;
    // Called with each line of standard output as it arrives (without its
    // newline) and the child's pid: to act when the program says it is ready.
    std::function<void(const std::string &line, int pid)> on_line;
    // Standard output is a pseudo-terminal (output processing off) instead
    // of a pipe, so that the C library writes it out line by line.
    bool stdout_terminal = false;
    // The child gets a new session (setsid) and so no controlling terminal.
    bool new_session = false;
    std::chrono::seconds timeout{60};
};

RunResult run(const RunOptions &options);

// Paths of the build tree, handed to tests by CMake.
std::string build_path(const std::string &relative);

// The programs under test.  Normally the PC build's own; when the variable
// CONSOLESDL_TARGET_BUILD names the console's (ARM) build, that build's
// programs, which then run under qemu-user (CONSOLESDL_QEMU, default
// qemu-arm, with the sysroot CONSOLESDL_QEMU_SYSROOT, default
// /usr/arm-linux-gnueabi).
bool target_is_foreign();
std::string target_path(const std::string &relative);
// argv that runs a target program directly: [qemu, -L, sysroot,] program.
std::vector<std::string> target_command(const std::string &relative);
// Options that make the PC's consolesim launcher run a target program:
// empty for the PC build, the qemu and interposer options for the console's.
std::vector<std::string> launcher_target_options();

} // namespace testsupport
