// Uses the controlling terminal the way a console program might; the
// launcher's terminal checks watch what it leaves behind.
//   restore    raw mode until input arrives, then the saved settings back
//              (TCSAFLUSH) without reading it
//   leave-raw  raw mode until input arrives, then exit without restoring
//   idle       touch nothing for a while (typed keys stay cooked and echo)
//   pump       one select with a zero timeout on the terminal, no read
//   open       only try to open /dev/tty; exit 4 when it does not open
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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
    usleep(1200000);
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
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{5, 0};
  select(fd + 1, &set, nullptr, nullptr, &tv);
  usleep(200000);  // let the rest of the typed bytes arrive
  if (std::strcmp(mode, "restore") == 0) tcsetattr(fd, TCSAFLUSH, &saved);
  return 0;
}
