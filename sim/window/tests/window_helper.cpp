// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A program for the window's tests, run on the simulated console:
//   paint16   a 16-bit pattern on the shown screen
//   paint8    an 8-bit mode with a palette of its own, and a pattern
//   flip      two pages of a 16-bit screen, then a pan to the second
//   stubborn  paint16, and interrupt and terminate signals are ignored
//   bands     paint16; then every 'b' read paints a new band of rows across
//             the middle of the screen and prints "band N"
//   echo      the terminal in raw mode: every byte typed is printed in hex
//             until 'q' arrives
//   stamps N [W H]  N flips of a 16-bit double-buffered W x H screen at 60
//             a second, each page starting with the time of its flip; prints
//             "start PID" before the first and "end" after the last (the
//             benchmark)
//   ticks     two pages of a 16-bit screen, a pan to the other every 100 ms
//             of the program's time (usleep and select in turn), each
//             printing "tick MS" (its time since the start, by its clock)
//   beeps     two pages of a 16-bit screen, black and white, and sound on
//             /dev/dsp (16-bit stereo, 22050 Hz, two fragments of 2 KiB):
//             for 100 ms of every 500 ms of sound a tone plays and the white
//             page is shown, printing "beep N" as each begins
//   poll      reads the buttons about every half millisecond and prints
//             "TIME_NS WORD" at each change (the benchmark)
//   slowpad [S]  reads the buttons every 300 ms of the program's time and
//             prints "pad WORD" when the word changed since the last read;
//             ends after S seconds when given
// It prints "ready" once the picture is there (or the terminal is raw), then
// waits for its input to close (or the signals that end it).
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int fd = -1;
fb_fix_screeninfo fix{};
fb_var_screeninfo var{};
uint8_t* mem = nullptr;

int fail(const char* what) {
  std::perror(what);
  return 90;
}

int open_fb() {
  fd = open("/dev/fb0", O_RDWR);
  if (fd < 0) return fail("/dev/fb0");
  if (ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) return fail("FBIOGET_VSCREENINFO");
  return 0;
}

int map_fb() {
  if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0) return fail("FBIOGET_FSCREENINFO");
  const size_t off = fix.smem_start & 0xfff;
  void* m = mmap(nullptr, fix.smem_len + off, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return fail("mmap");
  mem = static_cast<uint8_t*>(m) + off;
  return 0;
}

// A pattern where every pixel differs from its neighbours.
uint16_t pattern16(uint32_t x, uint32_t y, uint32_t seed) {
  return static_cast<uint16_t>((x * 37 + y * 1009 + seed * 7919) ^ (x << 8) ^ (y << 3));
}

void paint16(uint32_t page, uint32_t seed) {
  for (uint32_t y = 0; y < var.yres; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(mem + (page * var.yres + y) * fix.line_length);
    for (uint32_t x = 0; x < var.xres; ++x) row[x] = pattern16(x, y, seed);
  }
}

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void wait_for_end() {
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  // Input closed: a stubborn program still stays.
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "paint16";
  if (std::strcmp(mode, "echo") == 0) {
    const int tty = open("/dev/tty", O_RDWR);
    if (tty < 0) return fail("/dev/tty");
    termios t{};
    tcgetattr(tty, &t);
    const termios saved = t;
    cfmakeraw(&t);
    tcsetattr(tty, TCSANOW, &t);
    std::printf("ready\n");
    std::fflush(stdout);
    unsigned char c = 0;
    while (read(tty, &c, 1) == 1 && c != 'q') {
      std::printf("%02x\n", c);
      std::fflush(stdout);
    }
    tcsetattr(tty, TCSANOW, &saved);
    std::printf("done\n");
    return 0;
  }
  if (std::strcmp(mode, "slowpad") == 0) {
    const int gpio = open("/dev/GPIO", O_RDONLY);
    if (gpio < 0) return fail("/dev/GPIO");
    const int64_t end = argc > 2 ? now_ns() + std::atoll(argv[2]) * 1000000000LL : INT64_MAX;
    uint32_t last = 0, word = 0;
    if (read(gpio, &last, 4) != 4) return fail("read /dev/GPIO");
    std::printf("ready\n");
    std::fflush(stdout);
    while (now_ns() < end) {
      usleep(300000);
      if (read(gpio, &word, 4) != 4) return fail("read /dev/GPIO");
      if (word != last) std::printf("pad %u\n", word);
      std::fflush(stdout);
      last = word;
    }
    return 0;
  }
  if (std::strcmp(mode, "poll") == 0) {
    const int gpio = open("/dev/GPIO", O_RDWR | O_NONBLOCK);
    if (gpio < 0) return fail("/dev/GPIO");
    std::printf("ready\n");
    std::fflush(stdout);
    uint32_t last = 0;
    for (;;) {
      uint32_t word = 0;
      if (read(gpio, &word, 4) == 4 && word != last) {
        std::printf("%lld %u\n", static_cast<long long>(now_ns()), word);
        std::fflush(stdout);
        last = word;
      }
      usleep(500);
    }
  }
  if (int e = open_fb()) return e;
  if (std::strcmp(mode, "paint8") == 0) {
    var.bits_per_pixel = 8;
    var.activate = FB_ACTIVATE_NOW;
    if (ioctl(fd, FBIOPUT_VSCREENINFO, &var) < 0) return fail("FBIOPUT_VSCREENINFO 8 bits");
    uint16_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i) {
      r[i] = static_cast<uint16_t>(i * 257);
      g[i] = static_cast<uint16_t>((255 - i) * 257);
      b[i] = static_cast<uint16_t>(((i * 73) & 255) * 257);
    }
    fb_cmap cmap{0, 256, r, g, b, nullptr};
    if (ioctl(fd, FBIOPUTCMAP, &cmap) < 0) return fail("FBIOPUTCMAP");
    if (int e = map_fb()) return e;
    for (uint32_t y = 0; y < var.yres; ++y)
      for (uint32_t x = 0; x < var.xres; ++x) mem[y * fix.line_length + x] = static_cast<uint8_t>(x * 3 + y * 5);
  } else if (std::strcmp(mode, "flip") == 0 || std::strcmp(mode, "stamps") == 0) {
    if (argc > 4) {
      var.xres = var.xres_virtual = static_cast<uint32_t>(std::atoi(argv[3]));
      var.yres = static_cast<uint32_t>(std::atoi(argv[4]));
    }
    var.yres_virtual = var.yres * 2;
    var.activate = FB_ACTIVATE_NOW;
    if (ioctl(fd, FBIOPUT_VSCREENINFO, &var) < 0) return fail("FBIOPUT_VSCREENINFO two pages");
    if (int e = map_fb()) return e;
    if (std::strcmp(mode, "stamps") == 0) {
      const int n = argc > 2 ? std::atoi(argv[2]) : 300;
      std::printf("start %d\n", static_cast<int>(getpid()));
      std::fflush(stdout);
      for (int i = 0; i < n; ++i) {
        const uint32_t page = (i + 1) % 2;
        paint16(page, uint32_t(i));
        const int64_t t = now_ns();
        std::memcpy(mem + page * var.yres * fix.line_length, &t, sizeof t);
        var.yoffset = page * var.yres;
        ioctl(fd, FBIOPAN_DISPLAY, &var);
        usleep(16667);
      }
      std::printf("end\n");
      std::fflush(stdout);
      return 0;
    }
    paint16(0, 1);
    paint16(1, 2);
    var.yoffset = var.yres;
    if (ioctl(fd, FBIOPAN_DISPLAY, &var) < 0) return fail("FBIOPAN_DISPLAY");
  } else if (std::strcmp(mode, "ticks") == 0) {
    var.yres_virtual = var.yres * 2;
    var.activate = FB_ACTIVATE_NOW;
    if (ioctl(fd, FBIOPUT_VSCREENINFO, &var) < 0) return fail("FBIOPUT_VSCREENINFO two pages");
    if (int e = map_fb()) return e;
    paint16(0, 1);
    paint16(1, 2);
    const int64_t start = now_ns();
    std::printf("ready\n");
    for (uint32_t i = 1;; ++i) {
      var.yoffset = (i % 2) * var.yres;
      ioctl(fd, FBIOPAN_DISPLAY, &var);
      std::printf("tick %lld\n", static_cast<long long>((now_ns() - start) / 1000000));
      std::fflush(stdout);
      // Sleeps both ways games sleep: usleep, and select without descriptors.
      if (i % 2) {
        usleep(100000);
      } else {
        timeval tv{0, 100000};
        select(0, nullptr, nullptr, nullptr, &tv);
      }
    }
  } else if (std::strcmp(mode, "beeps") == 0) {
    var.yres_virtual = var.yres * 2;
    var.activate = FB_ACTIVATE_NOW;
    if (ioctl(fd, FBIOPUT_VSCREENINFO, &var) < 0) return fail("FBIOPUT_VSCREENINFO two pages");
    if (int e = map_fb()) return e;
    std::memset(mem, 0, size_t(fix.line_length) * var.yres);
    std::memset(mem + size_t(fix.line_length) * var.yres, 0xff, size_t(fix.line_length) * var.yres);
    const int dsp = open("/dev/dsp", O_WRONLY);
    if (dsp < 0) return fail("/dev/dsp");
    int frag = (2 << 16) | 11, fmt = AFMT_S16_LE, channels = 2, rate = 22050;
    if (ioctl(dsp, SNDCTL_DSP_SETFRAGMENT, &frag) < 0 || ioctl(dsp, SNDCTL_DSP_SETFMT, &fmt) < 0 ||
        ioctl(dsp, SNDCTL_DSP_CHANNELS, &channels) < 0 || ioctl(dsp, SNDCTL_DSP_SPEED, &rate) < 0)
      return fail("/dev/dsp set-up");
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr int kBlock = 441;  // 20 ms
    int16_t block[kBlock * 2];
    bool white = false;
    for (uint32_t n = 0, beeps = 0;; ++n) {
      const bool on = n % 25 < 5;
      for (int i = 0; i < kBlock; ++i)
        block[2 * i] = block[2 * i + 1] =
            on ? int16_t(12000 * std::sin(2 * M_PI * 440 * double(n * kBlock + uint32_t(i)) / 22050)) : 0;
      if (on != white) {
        white = on;
        var.yoffset = white ? var.yres : 0;
        ioctl(fd, FBIOPAN_DISPLAY, &var);
        if (white) std::printf("beep %u\n", ++beeps);
        std::fflush(stdout);
      }
      if (write(dsp, block, sizeof block) != ssize_t(sizeof block)) return fail("write /dev/dsp");
    }
  } else if (std::strcmp(mode, "bands") == 0) {
    if (int e = map_fb()) return e;
    paint16(0, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    for (uint32_t n = 1; read(0, &c, 1) > 0;) {
      if (c != 'b') continue;
      // A band a few rows high, lower each time, over part of the width.
      const uint32_t top = (var.yres / 3 + n * 11) % (var.yres - 8);
      for (uint32_t y = top; y < top + 7; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(mem + y * fix.line_length);
        for (uint32_t x = var.xres / 4; x < var.xres; ++x) row[x] = pattern16(x, y, 100 + n);
      }
      std::printf("band %u\n", n++);
      std::fflush(stdout);
    }
    for (;;) pause();
  } else {
    if (int e = map_fb()) return e;
    paint16(0, 0);
    if (std::strcmp(mode, "stubborn") == 0) {
      signal(SIGINT, SIG_IGN);
      signal(SIGTERM, SIG_IGN);
    }
  }
  wait_for_end();
}
