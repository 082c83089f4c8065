// Runs a real program as a child process and collects what it did: standard
// output and error, exit status or signal, and the wall time it took.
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
    // The child gets a new session (setsid) and so no controlling terminal.
    bool new_session = false;
    std::chrono::seconds timeout{60};
};

RunResult run(const RunOptions &options);

// Paths of the build tree, handed to tests by CMake.
std::string build_path(const std::string &relative);

} // namespace testsupport
