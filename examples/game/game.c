/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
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
 *
 * The game is the four functions most games are made of, called once a
 * frame by main: game_input turns the pad's events into presses,
 * game_update plays them and moves the world on by one frame, game_draw
 * shows it; game_init and game_free set it all up and take it down.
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

/* How far ahead the sound is mixed: this many fragments of one buffer
 * (1024 samples: 46 ms) queued on the sound device.  The driver's default,
 * 16, puts 0.7 s between a jump seen and heard; 3 is what the README
 * recommends for games.  A player's own SDL_DSP_FRAGMENTS wins. */
#define SOUND_FRAGMENTS "3"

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

/* Everything the game holds: what it loaded, and where play stands. */
struct game {
  SDL_Surface *screen, *background, *hopper;
  SDL_Joystick *pad;
  TTF_Font *font;
  Mix_Music *music;
  Mix_Chunk *star_sound, *jump_sound;
  int presses[64]; /* the buttons pressed since the last frame, in order */
  int press_count;
  int lane, star, score;
  int jump, lift; /* frames of the jump still to go; the hopper's height */
  int running;
  long frame;
};

/* Starts SDL and its add-ons, loads the pictures, the font and the sounds,
 * and starts the music.  0 when all is there. */
static int game_init(struct game *g, const char *data, const char *font_path) {
  memset(g, 0, sizeof *g);
  g->lane = 1;
  g->running = 1;
  setenv("SDL_DSP_FRAGMENTS", SOUND_FRAGMENTS, 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) < 0) {
    fprintf(stderr, "game: SDL could not start: %s\n", SDL_GetError());
    return -1;
  }
  atexit(SDL_Quit);
  g->screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 16, SDL_SWSURFACE);
  if (!g->screen) {
    fprintf(stderr, "game: no %dx%d 16-bit screen: %s\n", SCREEN_W, SCREEN_H, SDL_GetError());
    return -1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  g->pad = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
  if (!g->pad) fprintf(stderr, "game: no pad (%s); only Start on the keyboard (Escape) works\n", SDL_GetError());

  if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    fprintf(stderr, "game: no sound: %s\n", Mix_GetError());
    return -1;
  }
  if (TTF_Init() != 0) {
    fprintf(stderr, "game: no fonts: %s\n", TTF_GetError());
    return -1;
  }
  g->font = TTF_OpenFont(font_path, 18);
  if (!g->font) {
    fprintf(stderr, "game: cannot open the font %s: %s\n", font_path, TTF_GetError());
    return -1;
  }

  g->background = load_image(data, "background.png");
  SDL_Surface *small = load_image(data, "sprite.png");
  if (!g->background || !small) return -1;
  /* The sprite is drawn at twice its size; zoomed without smoothing so its
   * see-through column stays see-through. */
  g->hopper = zoomSurface(small, 2.0, 2.0, SMOOTHING_OFF);
  SDL_FreeSurface(small);
  if (!g->hopper) {
    fprintf(stderr, "game: cannot zoom the sprite\n");
    return -1;
  }

  char path[1024];
  snprintf(path, sizeof path, "%s/song.mod", data);
  g->music = Mix_LoadMUS(path);
  g->star_sound = load_sound(data, "blip.wav");
  g->jump_sound = load_sound(data, "jump.wav");
  if (!g->music) fprintf(stderr, "game: cannot load %s: %s\n", path, Mix_GetError());
  if (!g->music || !g->star_sound || !g->jump_sound) return -1;
  /* The music sits under the effects. */
  Mix_VolumeMusic(MIX_MAX_VOLUME / 4);
  if (Mix_PlayMusic(g->music, -1) != 0) {
    fprintf(stderr, "game: the music does not play: %s\n", Mix_GetError());
    return -1;
  }
  printf("music start\n");
  return 0;
}

/* The pad's presses since the last frame, in the order they came: the
 * buttons as the console numbers them, Escape (on a keyboard) and a quit
 * request as Start. */
static void game_input(struct game *g) {
  SDL_Event event;
  g->press_count = 0;
  while (SDL_PollEvent(&event)) {
    int button = -1;
    if (event.type == SDL_JOYBUTTONDOWN) button = event.jbutton.button;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) button = BUTTON_START;
    if (event.type == SDL_QUIT) button = BUTTON_START;
    if (button >= 0 && g->press_count < (int)(sizeof g->presses / sizeof g->presses[0]))
      g->presses[g->press_count++] = button;
  }
}

/* One step into the next lane (-1 left, +1 right); the star's lane scores. */
static void step(struct game *g, int by) {
  int to = g->lane + by;
  if (to < 0 || to >= LANES) return;
  g->lane = to;
  printf("lane %d\n", g->lane);
  if (g->lane == star_lanes[g->star]) {
    g->score++;
    g->star = (g->star + 1) % STAR_STOPS;
    printf("score %d\n", g->score);
    Mix_PlayChannel(-1, g->star_sound, 0);
    printf("effect star\n");
  }
}

/* Plays the frame's presses, then moves the jump on by one frame: up and
 * down again in JUMP_FRAMES frames. */
static void game_update(struct game *g) {
  for (int i = 0; i < g->press_count; i++) {
    switch (g->presses[i]) {
      case BUTTON_LEFT:
        step(g, -1);
        break;
      case BUTTON_RIGHT:
        step(g, +1);
        break;
      case BUTTON_A:
        if (g->jump == 0) {
          g->jump = JUMP_FRAMES;
          Mix_PlayChannel(-1, g->jump_sound, 0);
          printf("effect jump\n");
        }
        break;
      case BUTTON_START:
        printf("quit\n");
        g->running = 0;
        break;
      default:
        break;
    }
  }
  g->lift = 0;
  if (g->jump > 0) {
    int t = JUMP_FRAMES - g->jump;
    g->lift = t * (JUMP_FRAMES - t) / 2;
    if (--g->jump == 0) printf("land\n");
  }
}

/* The frame: the backdrop, the lanes and the star (SDL_gfx), the hopper
 * (up by its jump), the score; then shown. */
static void game_draw(struct game *g) {
  SDL_Surface *screen = g->screen;
  SDL_BlitSurface(g->background, NULL, screen, NULL);
  for (int i = 0; i < LANES; i++) filledEllipseRGBA(screen, lane_x(i), GROUND_Y + 10, 12, 3, 20, 90, 20, 255);
  int sx = lane_x(star_lanes[g->star]), sy = GROUND_Y - 24;
  filledCircleRGBA(screen, sx, sy, 9, 255, 220, 0, 255);
  circleRGBA(screen, sx, sy, 11, 255, 255, 255, 255);
  aalineRGBA(screen, sx - 14, sy, sx + 14, sy, 255, 255, 255, 255);
  aalineRGBA(screen, sx, sy - 14, sx, sy + 14, 255, 255, 255, 255);
  SDL_Rect at = {(Sint16)(lane_x(g->lane) - g->hopper->w / 2), (Sint16)(GROUND_Y - g->hopper->h - g->lift), 0, 0};
  SDL_BlitSurface(g->hopper, NULL, screen, &at);
  draw_score(screen, g->font, g->score);
  SDL_Flip(screen);
}

/* Lets go of everything game_init took (whatever of it is there). */
static void game_free(struct game *g) {
  Mix_HaltMusic();
  if (g->music) Mix_FreeMusic(g->music);
  if (g->star_sound) Mix_FreeChunk(g->star_sound);
  if (g->jump_sound) Mix_FreeChunk(g->jump_sound);
  Mix_CloseAudio();
  if (g->hopper) SDL_FreeSurface(g->hopper);
  if (g->background) SDL_FreeSurface(g->background);
  if (g->font) TTF_CloseFont(g->font);
  TTF_Quit();
  if (g->pad) SDL_JoystickClose(g->pad);
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: game DATA_DIR FONT [FRAMES]\n");
    return 2;
  }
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

  static struct game g;
  if (game_init(&g, argv[1], argv[2]) != 0) return 1;
  printf("ready\n");
  while (g.running) {
    Uint32 frame_start = SDL_GetTicks();
    game_input(&g);
    game_update(&g);
    game_draw(&g);
    g.frame++;
    if (frame_limit > 0 && g.frame >= frame_limit) g.running = 0;
    /* 60 frames a second at best. */
    Uint32 spent = SDL_GetTicks() - frame_start;
    if (spent < 16) SDL_Delay(16 - spent);
  }
  printf("frames %ld\n", g.frame);
  game_free(&g);
  return 0;
}
