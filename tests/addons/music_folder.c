/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A game's music folder loaded as games load it: every file whose name
   starts with "music-" handed to Mix_LoadMUS, in name order, although the
   folder holds a small XML description beside each piece
   (music-ending.ogg.xml beside music-ending.ogg), as real games' data
   does.
     music-folder FOLDER
   Each XML file (a name ending in .xml) and each damaged piece (a name
   with "-damaged") must give NULL and an error, by name and as an
   SDL_RWops (Mix_LoadMUS_RW); every other file must load and play its
   first second (22050 frames mixed, loud).  No descriptor
   may stay open.  Prints one line per check and "music-folder: N passed,
   M failed"; a crash shows as the missing last line. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SDL.h"
#include "SDL_mixer.h"

static int passed, failed;

static void check(int ok, const char *what, const char *detail) {
  if (ok) passed++;
  else failed++;
  printf("music-folder: %s %s%s%s\n", ok ? "ok:" : "FAILED:", what, detail ? " - " : "", detail ? detail : "");
  fflush(stdout);
}

static int open_descriptors(void) {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

static volatile int mixed_frames, loud_frames;
static void count_mix(void *udata, Uint8 *stream, int len) {
  (void)udata;
  const Sint16 *s = (const Sint16 *)stream;
  for (int i = 0; i + 1 < len / 2; i += 2) loud_frames += s[i] > 300 || s[i] < -300;
  mixed_frames += len / 4;
}

/* Plays MUSIC until a second has been mixed, at the mixer's own pace. */
static void play_first_second(const char *name, Mix_Music *music, int rate) {
  char what[160], got[96];
  snprintf(what, sizeof what, "%s plays its first second", name);
  if (Mix_PlayMusic(music, -1) != 0) {
    check(0, what, Mix_GetError());
    return;
  }
  SDL_LockAudio();
  mixed_frames = loud_frames = 0;
  SDL_UnlockAudio();
  for (int waited = 0; mixed_frames < rate && waited < 120000; waited += 10) SDL_Delay(10);
  SDL_LockAudio();
  Mix_HaltMusic();
  SDL_UnlockAudio();
  snprintf(got, sizeof got, "%d loud frames of %d mixed", loud_frames, mixed_frames);
  check(mixed_frames >= rate && loud_frames > rate / 10, what, got);
}

static int by_name(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

static int ends_with(const char *s, const char *end) {
  const size_t n = strlen(s), m = strlen(end);
  return n >= m && strcmp(s + n - m, end) == 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: music-folder FOLDER\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    printf("music-folder: FAILED: the audio does not open: %s\n", Mix_GetError());
    return 1;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  Mix_SetPostMix(count_mix, NULL);

  /* The game's loader: every "music-*" file of the folder. */
  DIR *d = opendir(argv[1]);
  if (!d) {
    printf("music-folder: FAILED: no folder %s\n", argv[1]);
    return 1;
  }
  char *names[64];
  int n = 0;
  for (struct dirent *e; (e = readdir(d)) && n < 64;) {
    if (strncmp(e->d_name, "music-", 6) == 0) names[n++] = strdup(e->d_name);
  }
  closedir(d);
  qsort(names, (size_t)n, sizeof names[0], by_name);

  const int descriptors = open_descriptors();
  int good = 0, bad = 0;
  for (int i = 0; i < n; i++) {
    char path[1024], what[160];
    snprintf(path, sizeof path, "%s/%s", argv[1], names[i]);
    const int xml = ends_with(names[i], ".xml") || strstr(names[i], "-damaged") != NULL;
    Mix_SetError("%s", "");
    Mix_Music *music = Mix_LoadMUS(path);
    if (xml) {
      bad++;
      snprintf(what, sizeof what, "%s gives NULL and an error (Mix_LoadMUS)", names[i]);
      check(!music && Mix_GetError()[0] != '\0', what, Mix_GetError());
      Mix_FreeMusic(music);
      SDL_RWops *rw = SDL_RWFromFile(path, "rb");
      Mix_SetError("%s", "");
      music = rw ? Mix_LoadMUS_RW(rw) : NULL;
      snprintf(what, sizeof what, "%s gives NULL and an error (Mix_LoadMUS_RW)", names[i]);
      check(rw && !music && Mix_GetError()[0] != '\0', what, Mix_GetError());
      Mix_FreeMusic(music);
      if (rw) SDL_RWclose(rw);
    } else {
      good++;
      snprintf(what, sizeof what, "%s loads", names[i]);
      check(music != NULL, what, music ? NULL : Mix_GetError());
      if (music) play_first_second(names[i], music, rate);
      Mix_FreeMusic(music);
    }
    free(names[i]);
  }
  char got[64];
  snprintf(got, sizeof got, "%d pieces of music, %d XML or damaged files", good, bad);
  check(good >= 3 && bad >= 3, "the folder holds music with XML beside it", got);
  if (descriptors >= 0) {
    snprintf(got, sizeof got, "%d open before, %d after", descriptors, open_descriptors());
    check(open_descriptors() == descriptors, "no file is left open", got);
  }
  Mix_SetPostMix(NULL, NULL);
  Mix_CloseAudio();
  SDL_Quit();
  printf("music-folder: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
