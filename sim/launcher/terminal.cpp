// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The program's terminal: a fresh pseudo-terminal for each run, the
// launcher's side of it while the program runs, and the report at the end.
#include "terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "run.hpp"

namespace consolesim {

// The cut at `max` counts source bytes, so the result can be up to four times longer. A backslash
// is escaped as well (\x5c), which keeps a literal "\x0a" in the input distinct from an escaped
// newline.
std::string escape(const std::string& s, size_t max) {
  std::string out;
  for (unsigned char c : s.substr(0, max)) {
    if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Fields are compared one by one, so the result names what differs. On Linux the speed bits can
// lie within c_cflag, so one speed change may yield both "c_cflag" and "speed".
std::vector<std::string> termios_changes(const termios& a, const termios& b) {
  std::vector<std::string> out;
  if (a.c_iflag != b.c_iflag) out.push_back("c_iflag");
  if (a.c_oflag != b.c_oflag) out.push_back("c_oflag");
  if (a.c_cflag != b.c_cflag) out.push_back("c_cflag");
  if (a.c_lflag != b.c_lflag) out.push_back("c_lflag");
  if (std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0) out.push_back("c_cc");
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) out.push_back("speed");
  return out;
}

uint64_t unread_input(int slave) {
  termios t{};
  if (tcgetattr(slave, &t) < 0) return 0;
  termios raw = t;
  // In canonical mode FIONREAD leaves out a line still being typed, so ICANON goes off for the
  // count and `t` is put back after it. TCSANOW keeps the queued input, which TCSAFLUSH would
  // discard.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(slave, TCSANOW, &raw);
  int n = 0;
  ioctl(slave, FIONREAD, &n);
  tcsetattr(slave, TCSANOW, &t);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

void Run::open_terminal() {
  if (!want_tty_) return;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) < 0 || unlockpt(master_) < 0)
    throw std::runtime_error(std::string("cannot create a pseudo-terminal: ") + strerror(errno));
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error(std::string("cannot open the pseudo-terminal: ") + strerror(errno));
  if (profile_.terminal_serial) {
    // A serial line hangs up when closed and ignores the modem lines.
    termios t{};
    if (tcgetattr(slave_, &t) == 0) {
      t.c_cflag |= HUPCL | CLOCAL;
      tcsetattr(slave_, TCSANOW, &t);
    }
  }
  // Taken after the serial flags are set, so before_ already includes them.
  tcgetattr(slave_, &before_);
}

bool Run::terminal_raw() const {
  termios t{};
  // A negative slave_ means no terminal and gives false; ICANON and ECHO must both be off.
  return slave_ >= 0 && tcgetattr(slave_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

void Run::drain_master() {
  char buf[512];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    // The zero timeout keeps the launcher from blocking in read(), since master_ is not opened
    // non-blocking.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    echoed_.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace consolesim
