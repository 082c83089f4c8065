// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Uses the controlling terminal the way a console program might; the
// launcher's terminal checks watch what it leaves behind.
//   restore    raw mode until two typed bytes have arrived, then the saved
//              settings back (TCSAFLUSH) without reading them
//   leave-raw  raw mode until two typed bytes have arrived, then exit
//              without restoring
//   idle       touch nothing until a typed line has arrived (cooked: it
//              echoes), without reading it
//   pump       one select with a zero timeout on the terminal, no read
//   open       only try to open /dev/tty; exit 4 when it does not open
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Waits (up to 20 s) until `n` bytes can be read: in cooked mode only whole
// lines count.
void wait_for_input(int fd, int n) {
  for (int tries = 0; tries < 2000; ++tries) {
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) == 0 && pending >= n) return;
    usleep(10000);
  }
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "restore";
  const int fd = open("/dev/tty", O_RDWR);
  if (fd < 0) {
    std::printf("no terminal\n");
    return 4;
  }
  if (std::strcmp(mode, "open") == 0) return 0;
  if (std::strcmp(mode, "pump") == 0) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 0};
    select(fd + 1, &set, nullptr, nullptr, &tv);
    return 0;
  }
  if (std::strcmp(mode, "idle") == 0) {
    wait_for_input(fd, 1);
    return 0;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) < 0) return 5;
  termios raw = saved;
  raw.c_lflag = 0;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSAFLUSH, &raw);
  wait_for_input(fd, 2);
  if (std::strcmp(mode, "restore") == 0) tcsetattr(fd, TCSAFLUSH, &saved);
  return 0;
}
