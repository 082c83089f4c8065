/* Star Hop: a one-screen game for the console.
 *
 *   game DATA_DIR FONT [FRAMES]
 *
 * The hopper stands on the grass in one of five lanes; a star waits in
 * another.  Left and right on the pad step one lane, A jumps, Start quits
 * (the console's buttons: SDL_console_buttons.h).  Stepping into the star's lane scores a point and
 * sends the star to its next lane.  Music plays all the time (a module),
 * each step into a star and each jump plays an effect (WAV).
 *
 * DATA_DIR holds background.png, sprite.png, song.mod, blip.wav and
 * jump.wav; FONT is a TrueType font for the score.  With FRAMES the game
 * ends by itself after that many frames (0: never).  Play runs in frames
 * (60 a second at best, slower on a slow machine, never skipped), and every
 * notable event prints a line: "ready", "music start", "lane N",
 * "effect jump", "land", "score N", "effect star", "quit", "frames N".
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SDL.h"
#include "SDL_console_buttons.h"
#include "SDL_image.h"
#include "SDL_mixer.h"
#include "SDL_ttf.h"
#include "SDL_gfxPrimitives.h"
#include "SDL_rotozoom.h"

#define SCREEN_W 320
#define SCREEN_H 240
#define GROUND_Y 200 /* the top row of the grass */
#define LANES 5
#define JUMP_FRAMES 16

#define BUTTON_LEFT SDL_CONSOLE_BUTTON_LEFT
#define BUTTON_RIGHT SDL_CONSOLE_BUTTON_RIGHT
#define BUTTON_A SDL_CONSOLE_BUTTON_A
#define BUTTON_START SDL_CONSOLE_BUTTON_START

static const int star_lanes[] = {3, 0, 4, 1, 2};
#define STAR_STOPS (int)(sizeof star_lanes / sizeof star_lanes[0])

static int lane_x(int lane) { return 32 + lane * 64; }

static SDL_Surface *load_image(const char *dir, const char *name) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  SDL_Surface *loaded = IMG_Load(path);
  if (!loaded) {
    fprintf(stderr, "game: cannot load %s: %s\n", path, IMG_GetError());
    return NULL;
  }
  SDL_Surface *shown = loaded->format->Amask ? SDL_DisplayFormatAlpha(loaded) : SDL_DisplayFormat(loaded);
  SDL_FreeSurface(loaded);
  return shown;
}

static Mix_Chunk *load_sound(const char *dir, const char *name) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  Mix_Chunk *chunk = Mix_LoadWAV(path);
  if (!chunk) fprintf(stderr, "game: cannot load %s: %s\n", path, Mix_GetError());
  return chunk;
}

static void draw_score(SDL_Surface *screen, TTF_Font *font, int score) {
  char text[32];
  snprintf(text, sizeof text, "Score %d", score);
  SDL_Color white = {255, 255, 255, 0};
  SDL_Surface *s = TTF_RenderUTF8_Blended(font, text, white);
  if (!s) return;
  /* A dark plate behind the text, so it reads on any backdrop. */
  boxRGBA(screen, 4, 4, 8 + s->w + 4, 8 + s->h + 2, 0, 0, 0, 160);
  SDL_Rect at = {8, 8, 0, 0};
  SDL_BlitSurface(s, NULL, screen, &at);
  SDL_FreeSurface(s);
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: game DATA_DIR FONT [FRAMES]\n");
    return 2;
  }
  const char *data = argv[1], *font_path = argv[2];
  long frame_limit = 0;
  if (argc == 4) {
    char *end;
    frame_limit = strtol(argv[3], &end, 10);
    if (*argv[3] == '\0' || *end != '\0' || frame_limit < 0) {
      fprintf(stderr, "game: FRAMES must be a whole number of frames (0: no limit), not '%s'\n", argv[3]);
      return 2;
    }
  }
  setvbuf(stdout, NULL, _IOLBF, 0);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) < 0) {
    fprintf(stderr, "game: SDL could not start: %s\n", SDL_GetError());
    return 1;
  }
  atexit(SDL_Quit);
  SDL_Surface *screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 16, SDL_SWSURFACE);
  if (!screen) {
    fprintf(stderr, "game: no %dx%d 16-bit screen: %s\n", SCREEN_W, SCREEN_H, SDL_GetError());
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_Joystick *pad = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
  if (!pad) fprintf(stderr, "game: no pad (%s); only Start on the keyboard (Escape) works\n", SDL_GetError());

  if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    fprintf(stderr, "game: no sound: %s\n", Mix_GetError());
    return 1;
  }
  if (TTF_Init() != 0) {
    fprintf(stderr, "game: no fonts: %s\n", TTF_GetError());
    return 1;
  }
  TTF_Font *font = TTF_OpenFont(font_path, 18);
  if (!font) {
    fprintf(stderr, "game: cannot open the font %s: %s\n", font_path, TTF_GetError());
    return 1;
  }

  SDL_Surface *background = load_image(data, "background.png");
  SDL_Surface *small = load_image(data, "sprite.png");
  if (!background || !small) return 1;
  /* The sprite is drawn at twice its size; zoomed without smoothing so its
   * see-through column stays see-through. */
  SDL_Surface *hopper = zoomSurface(small, 2.0, 2.0, SMOOTHING_OFF);
  SDL_FreeSurface(small);
  if (!hopper) {
    fprintf(stderr, "game: cannot zoom the sprite\n");
    return 1;
  }

  char path[1024];
  snprintf(path, sizeof path, "%s/song.mod", data);
  Mix_Music *music = Mix_LoadMUS(path);
  Mix_Chunk *star_sound = load_sound(data, "blip.wav");
  Mix_Chunk *jump_sound = load_sound(data, "jump.wav");
  if (!music) fprintf(stderr, "game: cannot load %s: %s\n", path, Mix_GetError());
  if (!music || !star_sound || !jump_sound) return 1;
  /* The music sits under the effects. */
  Mix_VolumeMusic(MIX_MAX_VOLUME / 4);
  if (Mix_PlayMusic(music, -1) != 0) {
    fprintf(stderr, "game: the music does not play: %s\n", Mix_GetError());
    return 1;
  }
  printf("music start\n");

  int lane = 1, star = 0, score = 0, jump = 0, running = 1;
  long frame = 0;
  printf("ready\n");
  while (running) {
    Uint32 frame_start = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      int button = -1;
      if (event.type == SDL_JOYBUTTONDOWN) button = event.jbutton.button;
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) button = BUTTON_START;
      if (event.type == SDL_QUIT) button = BUTTON_START;
      switch (button) {
        case BUTTON_LEFT:
        case BUTTON_RIGHT: {
          int to = lane + (button == BUTTON_LEFT ? -1 : 1);
          if (to < 0 || to >= LANES) break;
          lane = to;
          printf("lane %d\n", lane);
          if (lane == star_lanes[star]) {
            score++;
            star = (star + 1) % STAR_STOPS;
            printf("score %d\n", score);
            Mix_PlayChannel(-1, star_sound, 0);
            printf("effect star\n");
          }
          break;
        }
        case BUTTON_A:
          if (jump == 0) {
            jump = JUMP_FRAMES;
            Mix_PlayChannel(-1, jump_sound, 0);
            printf("effect jump\n");
          }
          break;
        case BUTTON_START:
          printf("quit\n");
          running = 0;
          break;
        default:
          break;
      }
    }

    /* The jump: up and down again in JUMP_FRAMES frames. */
    int lift = 0;
    if (jump > 0) {
      int t = JUMP_FRAMES - jump;
      lift = t * (JUMP_FRAMES - t) / 2;
      if (--jump == 0) printf("land\n");
    }

    SDL_BlitSurface(background, NULL, screen, NULL);
    /* The lanes' marks on the grass and the star, drawn with SDL_gfx. */
    for (int i = 0; i < LANES; i++) filledEllipseRGBA(screen, lane_x(i), GROUND_Y + 10, 12, 3, 20, 90, 20, 255);
    int sx = lane_x(star_lanes[star]), sy = GROUND_Y - 24;
    filledCircleRGBA(screen, sx, sy, 9, 255, 220, 0, 255);
    circleRGBA(screen, sx, sy, 11, 255, 255, 255, 255);
    aalineRGBA(screen, sx - 14, sy, sx + 14, sy, 255, 255, 255, 255);
    aalineRGBA(screen, sx, sy - 14, sx, sy + 14, 255, 255, 255, 255);
    SDL_Rect at = {(Sint16)(lane_x(lane) - hopper->w / 2), (Sint16)(GROUND_Y - hopper->h - lift), 0, 0};
    SDL_BlitSurface(hopper, NULL, screen, &at);
    draw_score(screen, font, score);
    SDL_Flip(screen);

    frame++;
    if (frame_limit > 0 && frame >= frame_limit) running = 0;
    Uint32 spent = SDL_GetTicks() - frame_start;
    if (spent < 16) SDL_Delay(16 - spent);
  }
  printf("frames %ld\n", frame);

  Mix_HaltMusic();
  Mix_FreeMusic(music);
  Mix_FreeChunk(star_sound);
  Mix_FreeChunk(jump_sound);
  Mix_CloseAudio();
  SDL_FreeSurface(hopper);
  SDL_FreeSurface(background);
  TTF_CloseFont(font);
  TTF_Quit();
  if (pad) SDL_JoystickClose(pad);
  return 0;
}
