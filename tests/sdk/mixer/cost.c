/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* What SDL_mixer costs a program on the console, in steps the benchmark
   (cost.sh) runs one at a time under the console CPU model:
     mixer-cost empty         nothing: what the libraries cost before main()
     mixer-cost open          the audio opened, one second of silence mixed
     mixer-cost load MODULE   the same, with MODULE loaded first
     mixer-cost play MODULE   the same, MODULE playing through that second
   Each step's cost less the one above it is what that step adds. */
#include <stdio.h>
#include <string.h>

#include "SDL.h"
#include "SDL_mixer.h"

static volatile int mixed_frames, loud_frames;
static void count_mix(void *udata, Uint8 *stream, int len) {
  (void)udata;
  const Sint16 *s = (const Sint16 *)stream;
  for (int i = 0; i + 1 < len / 2; i += 2) loud_frames += s[i] > 300 || s[i] < -300;
  mixed_frames += len / 4;
}

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "empty") == 0) return 0;
  const int load = argc == 3 && strcmp(argv[1], "load") == 0;
  const int play = argc == 3 && strcmp(argv[1], "play") == 0;
  if (!(argc == 2 && strcmp(argv[1], "open") == 0) && !load && !play) {
    fprintf(stderr, "usage: mixer-cost empty | open | load MODULE | play MODULE\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    fprintf(stderr, "mixer-cost: the audio does not open: %s\n", Mix_GetError());
    return 1;
  }
  Mix_Music *music = NULL;
  if (load || play) {
    music = Mix_LoadMUS(argv[2]);
    if (!music) {
      fprintf(stderr, "mixer-cost: %s does not load: %s\n", argv[2], Mix_GetError());
      return 1;
    }
  }
  Mix_SetPostMix(count_mix, NULL);
  if (play && Mix_PlayMusic(music, -1) != 0) {
    fprintf(stderr, "mixer-cost: %s does not play: %s\n", argv[2], Mix_GetError());
    return 1;
  }
  SDL_LockAudio();
  mixed_frames = loud_frames = 0;
  SDL_UnlockAudio();
  /* one second at the mixer's own pace, however slow the machine */
  for (int waited = 0; mixed_frames < 22050 && waited < 120000; waited += 10) SDL_Delay(10);
  SDL_LockAudio();
  Mix_SetPostMix(NULL, NULL);
  Mix_HaltMusic();
  SDL_UnlockAudio();
  printf("mixer-cost: %s: %d frames mixed, %d loud\n", argv[1], mixed_frames, loud_frames);
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  SDL_Quit();
  return mixed_frames >= 22050 && (!play || loud_frames > 2205) ? 0 : 1;
}
