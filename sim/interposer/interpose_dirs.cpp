// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Folder listings for a 32-bit program under qemu-user on a 64-bit host.
//
// The host's ext4 hands out 64-bit directory cookies (d_off), and a 32-bit
// program's readdir, whose record holds a 32-bit d_off, fails with
// EOVERFLOW at the first entry: the folder looks empty or unreadable, though
// nothing is wrong with it. On the console's own kernel a 32-bit process gets
// 32-bit cookies and this never happens. Here readdir takes readdir64's
// entry and gives it in the 32-bit record, the cookie cut to 32 bits (only
// telldir/seekdir would read it; they keep the C library's own 64-bit
// position). scandir, which the C library builds on its internal readdir,
// is built on this one. A 64-bit program's records are already 64-bit, so
// this part exists in 32-bit builds only.
#include <dirent.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define CS_EXPORT extern "C" __attribute__((visibility("default")))

#if __SIZEOF_POINTER__ == 4

static_assert(sizeof(((struct dirent*)nullptr)->d_off) == 4, "the 32-bit record: built with _FILE_OFFSET_BITS=32");
static_assert(offsetof(struct dirent, d_name) <= offsetof(struct dirent64, d_name),
              "the 32-bit record fits where the 64-bit one lay");

namespace {

// The 64-bit entry rewritten in place as the 32-bit one: the 32-bit header
// is shorter, so the name moves down and everything stays inside the
// stream's own buffer, valid until the next readdir on the same stream, as
// readdir's own entry is.
struct dirent* as_32bit(struct dirent64* e) {
  const auto ino = static_cast<uint64_t>(e->d_ino);
  const auto off = static_cast<int64_t>(e->d_off);
  const unsigned short reclen = e->d_reclen;
  const unsigned char type = e->d_type;
  auto* out = reinterpret_cast<struct dirent*>(e);
  memmove(out->d_name, e->d_name, strlen(e->d_name) + 1);
  // An inode number beyond 32 bits (not ext4's) keeps its low bits and stays non-zero.
  out->d_ino = static_cast<decltype(out->d_ino)>(ino) != 0 ? static_cast<decltype(out->d_ino)>(ino) : 1;
  out->d_off = static_cast<decltype(out->d_off)>(off);
  out->d_reclen = reclen;
  out->d_type = type;
  return out;
}

}  // namespace

CS_EXPORT struct dirent* readdir(DIR* dir) {
  struct dirent64* e = readdir64(dir);
  return e ? as_32bit(e) : nullptr;
}

CS_EXPORT int readdir_r(DIR* dir, struct dirent* entry, struct dirent** result) {
  const int saved = errno;
  errno = 0;
  struct dirent* e = readdir(dir);
  const int err = errno;
  errno = saved;
  if (!e) {
    *result = nullptr;
    return err;
  }
  memcpy(entry, e, offsetof(struct dirent, d_name) + strlen(e->d_name) + 1);
  *result = entry;
  return 0;
}

CS_EXPORT int scandir(const char* path, struct dirent*** list, int (*keep)(const struct dirent*),
                      int (*order)(const struct dirent**, const struct dirent**)) {
  DIR* dir = opendir(path);
  if (!dir) return -1;
  struct dirent** v = nullptr;
  size_t n = 0, cap = 0;
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(dir);
    if (!e) {
      err = errno;
      break;
    }
    if (keep && !keep(e)) continue;
    if (n == cap) {
      cap = cap ? cap * 2 : 16;
      auto* bigger = static_cast<struct dirent**>(realloc(v, cap * sizeof *v));
      if (!bigger) {
        err = ENOMEM;
        break;
      }
      v = bigger;
    }
    const size_t size = offsetof(struct dirent, d_name) + strlen(e->d_name) + 1;
    auto* copy = static_cast<struct dirent*>(malloc(size < sizeof(struct dirent) ? sizeof(struct dirent) : size));
    if (!copy) {
      err = ENOMEM;
      break;
    }
    memcpy(copy, e, size);
    v[n++] = copy;
  }
  closedir(dir);
  if (err != 0) {
    while (n > 0) free(v[--n]);
    free(v);
    errno = err;
    return -1;
  }
  if (order && n > 1)
    qsort(v, n, sizeof *v, reinterpret_cast<int (*)(const void*, const void*)>(order));
  *list = v;
  return static_cast<int>(n);
}

#endif
