#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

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
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// A pseudo-terminal in place of the output pipe: [0] the side the test
// reads, [1] the program's standard output.  No output processing, so the
// lines arrive as written; it never becomes the program's controlling
// terminal (O_NOCTTY).
void open_output_terminal(int ends[2])
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
    }
    termios t = {};
    tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    tcsetattr(slave, TCSANOW, &t);
    ends[0] = master;
    ends[1] = slave;
}

} // namespace

RunResult run(const RunOptions &options)
{
    if (options.argv.empty()) {
        throw std::invalid_argument("run: no program given");
    }
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (options.stdout_terminal) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        open_output_terminal(out_pipe);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if (options.new_session) {
            setsid();
        }
        for (const auto &[name, value] : options.env) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::vector<char *> args;
        for (const auto &a : options.argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.while_running) {
        options.while_running(pid);
    }

    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    size_t line_start = 0;
    const auto deadline = start + options.timeout;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                    if (options.on_output) {
                        options.on_output(pid, result.out, result.err);
                    }
                    if (i == 0 && options.on_line) {
                        // Each line that is complete now, once.
                        for (size_t end; (end = result.out.find('\n', line_start)) != std::string::npos;
                             line_start = end + 1) {
                            options.on_line(result.out.substr(line_start, end - line_start), pid);
                        }
                    }
                } else if (n == 0 || errno != EINTR) {
                    // A pseudo-terminal whose program side is closed reads EIO.
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
    }
    for (auto &f : fds) {
        if (f.fd >= 0) {
            close(f.fd);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.term_signal = WTERMSIG(status);
    }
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
    return v != nullptr && *v != '\0' ? v : fallback;
}

} // namespace

bool target_is_foreign()
{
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
    return {env_or("CONSOLESDL_QEMU", "qemu-arm"), "-L",
            env_or("CONSOLESDL_QEMU_SYSROOT", "/usr/arm-linux-gnueabi"), target_path(relative)};
}

std::vector<std::string> launcher_target_options()
{
    if (!target_is_foreign()) {
        return {};
    }
    return {"--qemu", env_or("CONSOLESDL_QEMU", "qemu-arm"),
            "--qemu-sysroot", env_or("CONSOLESDL_QEMU_SYSROOT", "/usr/arm-linux-gnueabi"),
            "--preload", target_path("sim/libconsolesim.so")};
}

} // namespace testsupport
