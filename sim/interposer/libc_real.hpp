// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The C library's own entry points, found behind the interposer with
// dlsym(RTLD_NEXT). Every call the devices make to the system goes through
// these, never through the interposed names.
#pragma once

#include <poll.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <sys/time.h>

#include <cstddef>

namespace consolesim {

struct RealLibc {
  int (*open)(const char*, int, ...);
  int (*open64)(const char*, int, ...);
  int (*openat)(int, const char*, int, ...);
  int (*openat64)(int, const char*, int, ...);
  int (*open_2)(const char*, int);
  int (*open64_2)(const char*, int);
  int (*openat_2)(int, const char*, int);
  int (*openat64_2)(int, const char*, int);
  int (*close)(int);
  int (*ioctl)(int, unsigned long, ...);
  ssize_t (*read)(int, void*, size_t);
  ssize_t (*read_chk)(int, void*, size_t, size_t);
  ssize_t (*write)(int, const void*, size_t);
  int (*select)(int, fd_set*, fd_set*, fd_set*, timeval*);
  int (*poll)(pollfd*, nfds_t, int);
  int (*poll_chk)(pollfd*, nfds_t, int, size_t);
  int (*stat)(const char*, struct stat*);
  int (*stat64)(const char*, struct stat64*);
  int (*lstat)(const char*, struct stat*);
  int (*lstat64)(const char*, struct stat64*);
  int (*fstatat)(int, const char*, struct stat*, int);
  int (*fstatat64)(int, const char*, struct stat64*, int);
  int (*statx)(int, const char*, int, unsigned, struct statx*);
  int (*access)(const char*, int);
  int (*faccessat)(int, const char*, int, int);
  int (*tcgetattr)(int, termios*);
  void* (*mmap)(void*, size_t, int, int, int, off_t);
  void* (*mmap64)(void*, size_t, int, int, int, off64_t);
  int (*tcsetattr)(int, int, const termios*);
  int (*tcflush)(int, int);
  int (*dup2)(int, int);
  int (*dup3)(int, int, int);
  FILE* (*fopen)(const char*, const char*);
  FILE* (*fopen64)(const char*, const char*);
  int (*fclose)(FILE*);
  int (*clock_gettime)(clockid_t, timespec*);
  int (*gettimeofday)(timeval*, void*);
  int (*nanosleep)(const timespec*, timespec*);
  int (*clock_nanosleep)(clockid_t, int, const timespec*, timespec*);
#if __SIZEOF_POINTER__ == 4
  // 32-bit targets: the 64-bit time variants of glibc 2.34 and later.
  int (*ioctl_time64)(int, unsigned long, ...);
  int (*select64)(int, fd_set*, fd_set*, fd_set*, void*);
  int (*stat64_time64)(const char*, void*);
  int (*lstat64_time64)(const char*, void*);
  int (*fstatat64_time64)(int, const char*, void*, int);
#endif
};

// Resolved once; safe to call from any entry point before use.
const RealLibc& real();

}  // namespace consolesim
