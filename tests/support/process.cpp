// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "process.hpp"

#include <cstdlib>
#include <stdexcept>

#include "consolesim/child.hpp"

namespace testsupport {

// Runs a program as a child process through consolesim and works out where built programs lie and
// how to start them. run() copies its options into consolesim's and the child's output and exit
// details back. CONSOLESDL_TARGET_BUILD, read afresh on each call, switches the target helpers
// between direct runs from the build directory and runs under qemu.
std::vector<std::string> RunResult::out_lines() const
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line without a newline: "a\nb" gives "a" and "b", while "a\n" gives just "a".
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

RunResult run(const RunOptions &options)
{
    if (options.argv.empty()) {
        throw std::invalid_argument("run: no program given");
    }
    consolesim::ChildOptions o;
    o.argv = options.argv;
    o.env = options.env;
    o.capture = true;
    o.stdout_terminal = options.stdout_terminal;
    o.new_session = options.new_session;
    o.timeout = options.timeout;
    o.started = options.while_running;
    o.on_output = options.on_output;
    o.on_line = options.on_line;
    const consolesim::ChildResult child = consolesim::run_child(o);

    RunResult result;
    result.out = child.out;
    result.err = child.err;
    result.exited = child.exited;
    result.exit_status = child.exit_status;
    result.term_signal = child.term_signal;
    result.elapsed = child.elapsed;
    return result;
}

std::string build_path(const std::string &relative)
{
    return std::string(CONSOLESDL_BUILD_DIR) + "/" + relative;
}

namespace {

std::string env_or(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    // A variable set to nothing counts as unset, so the fallback applies to both.
    return v != nullptr && *v != '\0' ? v : fallback;
}

} // namespace

bool target_is_foreign()
{
    // Any non-empty value counts, even "0".
    return !env_or("CONSOLESDL_TARGET_BUILD", "").empty();
}

std::string target_path(const std::string &relative)
{
    const std::string target = env_or("CONSOLESDL_TARGET_BUILD", "");
    return target.empty() ? build_path(relative) : target + "/" + relative;
}

std::vector<std::string> target_command(const std::string &relative)
{
    if (!target_is_foreign()) {
        return {build_path(relative)};
    }
    // Program path last: qemu takes its own options before it, and arguments a caller appends
    // reach the program.
    return {env_or("CONSOLESDL_QEMU", "qemu-arm"), "-L",
            env_or("CONSOLESDL_QEMU_SYSROOT", "/usr/arm-linux-gnueabi"), target_path(relative)};
}

std::vector<std::string> launcher_target_options()
{
    if (!target_is_foreign()) {
        return {};
    }
    // The preloaded library comes from the target build, as a process cannot load one built for
    // another architecture.
    return {"--qemu", env_or("CONSOLESDL_QEMU", "qemu-arm"),
            "--qemu-sysroot", env_or("CONSOLESDL_QEMU_SYSROOT", "/usr/arm-linux-gnueabi"),
            "--preload", target_path("sim/libconsolesim.so")};
}

} // namespace testsupport
