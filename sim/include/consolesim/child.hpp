// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Child processes and pseudo-terminals for tests: one way to run code or a
// program in a child with a time limit, and one way to open a
// pseudo-terminal. The simulator's own tests and the project's tests
// (tests/support) both use these; they need nothing of the interposer.
//
//   consolesim::ChildOptions o;
//   o.argv = {"/bin/echo", "hello"};
//   o.capture = true;
//   o.timeout = std::chrono::seconds(10);
//   const consolesim::ChildResult r = consolesim::run_child(o);
//   // r.exited, r.exit_status == 0, r.out == "hello\n"
//
//   o = {};
//   o.body = [] { return 3; };     // runs in a forked child
//   consolesim::run_child(o).status();  // 3
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace consolesim {

struct ChildOptions {
  // What the child runs: `body` in the forked process (its result is the
  // exit status; an exception gives 125), or else the program `argv`
  // (argv[0] looked up in PATH as execvp does; 127 when it cannot start).
  std::function<int()> body;
  std::vector<std::string> argv;
  // Set (value) or unset (nullopt) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
  // Standard output and error into the result, instead of shared with ours.
  bool capture = false;
  // With capture: standard output is a pseudo-terminal (output processing
  // off) instead of a pipe, so that the C library writes it line by line.
  bool stdout_terminal = false;
  // The child gets a new session (setsid) and so no controlling terminal.
  bool new_session = false;
  // The child is killed (SIGKILL) once it has run this long; 0: no limit.
  std::chrono::milliseconds timeout{0};
  // In the parent, once the child runs: e.g. to send it signals.
  std::function<void(pid_t pid)> started;
  // In the parent, with all the output so far, each time more arrives.
  std::function<void(pid_t pid, const std::string& out, const std::string& err)> on_output;
  // In the parent, with each line of standard output as it completes
  // (without its newline).
  std::function<void(const std::string& line, pid_t pid)> on_line;
};

struct ChildResult {
  pid_t pid = -1;
  bool exited = false;
  int exit_status = -1;  // when exited
  int term_signal = 0;   // when a signal ended it
  bool timed_out = false;  // killed for running past the timeout
  std::string out, err;    // with capture
  std::chrono::milliseconds elapsed{0};

  // The exit status, or 128 + the signal that ended the child.
  int status() const { return exited ? exit_status : term_signal != 0 ? 128 + term_signal : 125; }
};

// Runs the child, waits for it (up to the timeout) and reaps it. Our
// standard streams are flushed before the fork. Throws std::runtime_error
// when no child can be started, std::invalid_argument for options that give
// it nothing to run.
ChildResult run_child(const ChildOptions& options);

// A fresh pseudo-terminal: `master` and `slave` open (O_NOCTTY, O_CLOEXEC),
// `slave_name` its path. With `raw_output` the terminal passes output through
// as written (no output processing, echo or line editing). Throws
// std::runtime_error on failure.
struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string slave_name;
};
PtyPair open_pty(bool raw_output = false);

}  // namespace consolesim
