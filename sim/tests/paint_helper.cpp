// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Paints the simulated framebuffer: opens it (SDL_FBDEV or /dev/fb0), maps
// smem_len plus the page offset, fills the left half of a 16-bit screen
// with red and the right half with blue, and exits with the status given
// as its first argument.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int status = argc > 1 ? std::atoi(argv[1]) : 0;
  const char* path = std::getenv("SDL_FBDEV") ? std::getenv("SDL_FBDEV") : "/dev/fb0";
  const int fd = open(path, O_RDWR);
  if (fd < 0) {
    std::perror(path);
    return 90;
  }
  fb_fix_screeninfo fix{};
  fb_var_screeninfo var{};
  if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) {
    std::perror("screen info");
    return 91;
  }
  const size_t page_off = fix.smem_start & 0xfff;
  const size_t len = fix.smem_len + page_off;
  auto* map = static_cast<uint8_t*>(mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  if (map == MAP_FAILED) {
    std::perror("mmap");
    return 92;
  }
  uint8_t* pixels = map + page_off;
  for (uint32_t y = 0; y < var.yres; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(pixels + y * fix.line_length);
    for (uint32_t x = 0; x < var.xres; ++x) row[x] = x < var.xres / 2 ? 0xF800 : 0x001F;
  }
  munmap(map, len);
  close(fd);
  std::printf("painted %ux%u\n", var.xres, var.yres);
  return status;
}
