// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Child processes and pseudo-terminals for tests (consolesim/child.hpp).
#include "consolesim/child.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace consolesim {

namespace {

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends of a pipe, closed on exec.
void open_pipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw failure("pipe");
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child, after the fork: the output ends in place, the environment,
// then the body or the program. Never returns.
[[noreturn]] void become_child(const ChildOptions& o, int out_end, int err_end) {
  if (out_end >= 0) dup2(out_end, STDOUT_FILENO);
  if (err_end >= 0) dup2(err_end, STDERR_FILENO);
  if (o.new_session) setsid();
  for (const auto& [name, value] : o.env) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  if (o.body) {
    int rc = 125;
    try {
      rc = o.body();
    } catch (const std::exception& e) {
      std::cerr << "consolesim: child failed: " << e.what() << "\n";
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(rc);
  }
  std::vector<char*> args;
  for (const std::string& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

// Reads what the child writes until every watched descriptor is closed or
// the deadline passes (then the child is killed). fds[0] is standard output
// when captured.
void watch(const ChildOptions& o, ChildResult& r, pollfd* fds, std::string** sinks, int count,
           std::chrono::steady_clock::time_point deadline) {
  int open_count = count;
  size_t line_start = 0;
  while (open_count > 0) {
    int wait_ms = -1;
    if (o.timeout.count() > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(r.pid, SIGKILL);
        r.timed_out = true;
        return;
      }
      wait_ms = static_cast<int>(left.count());
    }
    if (poll(fds, static_cast<nfds_t>(count), wait_ms) < 0 && errno != EINTR) return;
    for (int i = 0; i < count; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A pseudo-terminal whose program side is closed reads EIO.
        close_fd(fds[i].fd);
        --open_count;
        continue;
      }
      if (sinks[i] == nullptr) continue;
      sinks[i]->append(buf, static_cast<size_t>(n));
      if (o.on_output) o.on_output(r.pid, r.out, r.err);
      if (i == 0 && o.on_line) {
        // Each line that is complete now, once.
        for (size_t end; (end = r.out.find('\n', line_start)) != std::string::npos; line_start = end + 1)
          o.on_line(r.out.substr(line_start, end - line_start), r.pid);
      }
    }
  }
}

}  // namespace

PtyPair open_pty(bool raw_output) {
  PtyPair pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
    const auto error = failure("cannot create a pseudo-terminal");
    close_fd(pty.master);
    throw error;
  }
  pty.slave_name = ptsname(pty.master);
  pty.slave = open(pty.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) {
    const auto error = failure("cannot open " + pty.slave_name);
    close_fd(pty.master);
    throw error;
  }
  if (raw_output) {
    termios t{};
    tcgetattr(pty.slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    tcsetattr(pty.slave, TCSANOW, &t);
  }
  return pty;
}

ChildResult run_child(const ChildOptions& o) {
  if (!o.body && o.argv.empty()) throw std::invalid_argument("run_child: neither a body nor a program given");
  // [0] the parent's end, [1] the child's: standard output and error when
  // captured, else one pipe that closes when the child ends.
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int alive[2] = {-1, -1};
  if (o.capture) {
    if (o.stdout_terminal) {
      const PtyPair pty = open_pty(true);
      out[0] = pty.master;
      out[1] = pty.slave;
    } else {
      open_pipe(out);
    }
    open_pipe(err);
  } else {
    open_pipe(alive);
  }

  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ChildResult r;
  const auto start = std::chrono::steady_clock::now();
  r.pid = fork();
  if (r.pid < 0) {
    const auto error = failure("fork");
    for (int* fd : {&out[0], &out[1], &err[0], &err[1], &alive[0], &alive[1]}) close_fd(*fd);
    throw error;
  }
  if (r.pid == 0) {
    close_fd(out[0]);
    close_fd(err[0]);
    close_fd(alive[0]);
    // The alive pipe's end stays open in the child, through an exec too.
    if (alive[1] >= 0) fcntl(alive[1], F_SETFD, 0);
    become_child(o, out[1], err[1]);
  }
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(alive[1]);
  if (o.started) o.started(r.pid);

  pollfd fds[2] = {{-1, 0, 0}, {-1, 0, 0}};
  std::string* sinks[2] = {nullptr, nullptr};
  int count = 0;
  if (o.capture) {
    fds[0] = {out[0], POLLIN, 0};
    fds[1] = {err[0], POLLIN, 0};
    sinks[0] = &r.out;
    sinks[1] = &r.err;
    count = 2;
  } else {
    fds[0] = {alive[0], POLLIN, 0};
    count = 1;
  }
  watch(o, r, fds, sinks, count, start + o.timeout);
  for (pollfd& f : fds) close_fd(f.fd);

  int status = 0;
  while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.term_signal = WTERMSIG(status);
  }
  return r;
}

}  // namespace consolesim
