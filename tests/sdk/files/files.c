/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A game's way with its files, as a 32-bit ARM program under qemu-user:
 * lists a folder with readdir, readdir_r, scandir and glob, and stat()s a file
 * by an absolute path that exists under qemu's root (the SDK's sysroot),
 * opening it too.
 *   files DIR ROOTED_PATH
 * prints "readdir N", "readdir_r N", "scandir N" (entries besides . and ..,
 * or the error), "glob N" (DIR/*.dat), "stat SIZE", "fopen ok" (or the
 * errors). */
#include <dirent.h>
/* readdir_r is deprecated, and old games still call it. */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <errno.h>
#include <glob.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>

static int real_entry(const char *name) { return strcmp(name, ".") != 0 && strcmp(name, "..") != 0; }
static int keep(const struct dirent *e) { return real_entry(e->d_name); }

int main(int argc, char *argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: files DIR ROOTED_PATH\n");
        return 2;
    }
    DIR *d = opendir(argv[1]);
    if (d == NULL) {
        printf("opendir failed: %s\n", strerror(errno));
        return 1;
    }
    int n = 0;
    struct dirent *e;
    errno = 0;
    while ((e = readdir(d)) != NULL) n += real_entry(e->d_name);
    if (errno != 0) printf("readdir failed: %s\n", strerror(errno));
    else printf("readdir %d\n", n);
    rewinddir(d);
    struct dirent entry, *result;
    int rc;
    n = 0;
    while ((rc = readdir_r(d, &entry, &result)) == 0 && result != NULL) n += real_entry(entry.d_name);
    if (rc != 0) printf("readdir_r failed: %s\n", strerror(rc));
    else printf("readdir_r %d\n", n);
    closedir(d);
    struct dirent **list;
    n = scandir(argv[1], &list, keep, alphasort);
    if (n < 0) printf("scandir failed: %s\n", strerror(errno));
    else {
        printf("scandir %d%s%s\n", n, n > 0 ? " first " : "", n > 0 ? list[0]->d_name : "");
        for (int i = 0; i < n; i++) free(list[i]);
        free(list);
    }
    char pattern[4096];
    snprintf(pattern, sizeof pattern, "%s/*.dat", argv[1]);
    glob_t g;
    rc = glob(pattern, 0, NULL, &g);
    if (rc == 0) printf("glob %zu\n", g.gl_pathc);
    else printf("glob failed: %s\n", rc == GLOB_NOMATCH ? "no match" : rc == GLOB_ABORTED ? "read error" : "out of memory");
    if (rc == 0) globfree(&g);
    struct stat st;
    if (stat(argv[2], &st) == 0) printf("stat %lld\n", (long long)st.st_size);
    else printf("stat failed: %s\n", strerror(errno));
    FILE *f = fopen(argv[2], "rb");
    if (f) {
        printf("fopen ok\n");
        fclose(f);
    } else printf("fopen failed: %s\n", strerror(errno));
    return 0;
}
