/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* Loads each kind of media through the SDL add-ons, as a game would, and
   checks what came out against what make-addon-assets wrote:
     addons-check ASSET_DIR FONT.ttf
   Prints one line per check and "addons-check: N passed, M failed".  Built
   against an installed SDL with sdl-config and pkg-config alone.
   ADDONS_CHECK_HOSTILE=all takes the formats SDL_image is known not to
   survive damaged into the damaged-file rounds (image_formats, below). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SDL.h"
#include "SDL_framerate.h"
#include "SDL_gfxPrimitives.h"
#include "SDL_image.h"
#include "SDL_mixer.h"
#include "SDL_net.h"
#include "SDL_rotozoom.h"
#include "SDL_ttf.h"

static int passed, failed;
static char dir[512];

static void check(int ok, const char *what, const char *detail) {
  if (ok) passed++;
  else failed++;
  printf("addons-check: %s %s%s%s\n", ok ? "ok:" : "FAILED:", what, detail ? " - " : "",
         detail ? detail : "");
  fflush(stdout);
}

static const char *asset(const char *name) {
  static char path[600];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return path;
}

static Uint32 get_pixel(SDL_Surface *s, int x, int y) {
  const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *(const Uint16 *)p;
    case 3: return (Uint32)p[0] | (Uint32)p[1] << 8 | (Uint32)p[2] << 16; /* little-endian */
    default: return *(const Uint32 *)p;
  }
}

static int near(int a, int b, int tolerance) { return abs(a - b) <= tolerance; }

/* The 24x16 picture make-addon-assets writes in every format: bands of
   three columns and four rows from a palette of 16. */
enum { PIC_W = 24, PIC_H = 16 };
static int picture_index(int x, int y) { return (x / 3 + (y / 4) * 8) % 16; }
static void picture_colour(int x, int y, Uint8 *r, Uint8 *g, Uint8 *b) {
  const int i = picture_index(x, y);
  *r = (Uint8)(i * 17);
  *g = (Uint8)(255 - i * 13);
  *b = (Uint8)((i * 53) % 256);
}

/* Every format SDL_image reads: the file, its type for IMG_LoadTyped_RW,
   how far a channel may be off (0: exactly; JPEG at quality 100 without
   chroma subsampling; XV holds 3-3-2 colour), grey (PGM: the palette index
   times 17), and whether damaged copies are tried (check_hostile): 1 for
   the formats SDL_image parses itself, 2 for three that Debian's SDL_image
   1.2.12 does not survive (a damaged GIF and an XCF cut short hang it, a
   damaged XPM crashes it), tried only with ADDONS_CHECK_HOSTILE=all, and 0
   for BMP, which SDL's core reads.  WEBP (lossy, its colour
   at half resolution) is judged by its mean error over the picture, at
   most MEAN per channel.  Debian's LBM reader makes the picture as wide as
   its padded rows (a multiple of 16 pixels): the picture is the left part;
   its XCF reader gives alpha 0 to an opaque layer: colours are judged. */
static const struct {
  const char *file, *type;
  int tolerance, mean, grey, hostile;
} image_formats[] = {
    {"picture.bmp", "BMP", 0, 0, 0, 0},   {"picture.gif", "GIF", 0, 0, 0, 2},
    {"picture.jpg", "JPG", 12, 0, 0, 0},  {"picture.lbm", "LBM", 0, 0, 0, 1},
    {"picture.pcx", "PCX", 0, 0, 0, 1},   {"picture.png", "PNG", 0, 0, 0, 0},
    {"picture.ppm", "PNM", 0, 0, 0, 1},   {"picture.pgm", "PNM", 0, 0, 1, 1},
    {"picture.tga", "TGA", 0, 0, 0, 1},   {"picture.tif", "TIF", 0, 0, 0, 0},
    {"picture.xpm", "XPM", 0, 0, 0, 2},   {"picture.xv", "XV", 63, 0, 0, 1},
    {"picture.webp", "WEBP", 255, 24, 0, 0}, {"picture.ico", "ICO", 0, 0, 0, 1},
    {"picture.xcf", "XCF", 0, 0, 0, 2},
};

/* How many pixels of S differ from the picture by more than TOLERANCE;
   the first of them in first_mismatch. */
static char first_mismatch[96];
static double mean_error;
static int picture_mismatches(SDL_Surface *s, int tolerance, int grey) {
  int bad = 0;
  long error = 0;
  first_mismatch[0] = 0;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < PIC_H; y++) {
    for (int x = 0; x < PIC_W; x++) {
      Uint8 r, g, b, er, eg, eb;
      SDL_GetRGB(get_pixel(s, x, y), s->format, &r, &g, &b);
      picture_colour(x, y, &er, &eg, &eb);
      if (grey) er = eg = eb = (Uint8)(picture_index(x, y) * 17);
      const int off = !near(r, er, tolerance) || !near(g, eg, tolerance) || !near(b, eb, tolerance);
      error += abs(r - er) + abs(g - eg) + abs(b - eb);
      if (off && !bad)
        snprintf(first_mismatch, sizeof first_mismatch, "; first at %d,%d: %d,%d,%d for %d,%d,%d", x, y, r,
                 g, b, er, eg, eb);
      bad += off;
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  mean_error = error / (3.0 * PIC_W * PIC_H);
  return bad;
}

static void check_hostile(const char *name, const char *type);

static void check_images(void) {
  const char *hostile_env = getenv("ADDONS_CHECK_HOSTILE");
  const int hostile_all = hostile_env && !strcmp(hostile_env, "all");
  for (size_t i = 0; i < sizeof image_formats / sizeof image_formats[0]; i++) {
    char what[96], got[256];
    /* By name, as games load, and typed from memory. */
    SDL_Surface *s = IMG_Load(asset(image_formats[i].file));
    if (!s) {
      snprintf(what, sizeof what, "%s (%s) loads", image_formats[i].file, image_formats[i].type);
      check(0, what, IMG_GetError());
      continue;
    }
    const int lbm_w = (PIC_W + 15) / 16 * 16;
    const int size_ok = (s->w == PIC_W || (s->w == lbm_w && !strcmp(image_formats[i].type, "LBM"))) &&
                        s->h == PIC_H;
    int bad = size_ok ? picture_mismatches(s, image_formats[i].tolerance, image_formats[i].grey) : -1;
    if (bad == 0 && image_formats[i].mean && mean_error > image_formats[i].mean) bad = -2;
    snprintf(what, sizeof what, "%s (%s) loads with its pixels", image_formats[i].file,
             image_formats[i].type);
    snprintf(got, sizeof got, "%dx%d at %d bits, %d of %d pixels off by more than %d, mean error %.1f%s",
             s->w, s->h, s->format->BitsPerPixel, bad, PIC_W * PIC_H, image_formats[i].tolerance,
             mean_error, first_mismatch);
    check(bad == 0, what, got);
    const int s_w = s->w;
    SDL_FreeSurface(s);
    SDL_RWops *rw = SDL_RWFromFile(asset(image_formats[i].file), "rb");
    SDL_Surface *typed = rw ? IMG_LoadTyped_RW(rw, 1, (char *)image_formats[i].type) : NULL;
    snprintf(what, sizeof what, "%s is recognised as %s", image_formats[i].file,
             image_formats[i].type);
    check(typed && typed->w == s_w && picture_mismatches(typed, image_formats[i].tolerance, image_formats[i].grey) == 0,
          what, typed ? NULL : IMG_GetError());
    SDL_FreeSurface(typed);
    if (image_formats[i].hostile == 1 || (image_formats[i].hostile == 2 && hostile_all))
      check_hostile(image_formats[i].file, image_formats[i].type);
  }

  SDL_Surface *png = IMG_Load(asset("sprite.png"));
  check(png != NULL, "PNG with alpha loads", png ? NULL : IMG_GetError());
  if (png) {
    int ok = png->w == 16 && png->h == 8 && png->format->BytesPerPixel == 4 && png->format->Amask;
    for (int y = 0; ok && y < 8; y++) {
      for (int x = 0; ok && x < 16; x++) {
        Uint8 r, g, b, a;
        SDL_GetRGBA(get_pixel(png, x, y), png->format, &r, &g, &b, &a);
        ok = r == x * 16 && g == y * 32 && b == 200 && a == (x == 0 ? 0 : 255);
      }
    }
    check(ok, "PNG pixels and alpha as written", NULL);
    SDL_FreeSurface(png);
  }
  /* A run-length TGA, as games ship them. */
  SDL_Surface *tga = IMG_Load(asset("sprite.tga"));
  int ok = tga && tga->w == 16 && tga->h == 8;
  for (int y = 0; ok && y < 8; y++) {
    for (int x = 0; ok && x < 16; x++) {
      Uint8 r, g, b;
      SDL_GetRGB(get_pixel(tga, x, y), tga->format, &r, &g, &b);
      ok = r == x * 16 && g == y * 32 && b == 200;
    }
  }
  check(ok, "run-length TGA loads with its pixels", tga ? NULL : IMG_GetError());
  SDL_FreeSurface(tga);
  /* A file cut short is an error, not a crash. */
  SDL_RWops *whole = SDL_RWFromFile(asset("sprite.png"), "rb");
  char buf[64];
  const int n = whole ? SDL_RWread(whole, buf, 1, sizeof buf) : 0;
  if (whole) SDL_RWclose(whole);
  SDL_RWops *cut = SDL_RWFromMem(buf, n);
  SDL_Surface *none = IMG_Load_RW(cut, 0);
  check(none == NULL, "a truncated PNG is refused", IMG_GetError());
  SDL_FreeSurface(none);
  SDL_RWclose(cut);
}

/* Every prefix of NAME and every single-byte corruption of it: each load
   either fails with an error or gives a surface; none may crash or hang,
   and a file cut to nothing never loads.  The copies are loaded in a child
   process that tells this one, through a pipe, each copy it starts and how
   it ended: a copy that has not ended within HOSTILE_LIMIT_MS is a hang
   (the child is killed), a child that dies a crash.  Either is reported
   with the copy it was, and the round goes on in a new child from the next
   copy, until MAX_HOSTILE_FAULTS copies have failed. */
enum { HOSTILE_LIMIT_MS = 5000, MAX_HOSTILE_FAULTS = 3 };
struct hostile_report {
  int variant, result; /* result: -1 started, 0 refused, 1 loaded */
};
static Uint8 hostile_data[8192], hostile_copy[8192];

_Noreturn static void hostile_child(int fd, int first, int size, const char *type) {
  for (int variant = first; variant < 2 * size; variant++) {
    struct hostile_report r = {variant, -1};
    if (write(fd, &r, sizeof r) != (ssize_t)sizeof r) _exit(3);
    int len = size;
    memcpy(hostile_copy, hostile_data, (size_t)size);
    if (variant < size) len = variant;                        /* cut short */
    else hostile_copy[variant - size] ^= 0xA5;                /* one byte changed */
    SDL_Surface *s = IMG_LoadTyped_RW(SDL_RWFromMem(hostile_copy, len), 1, (char *)type);
    r.result = s != NULL;
    SDL_FreeSurface(s);
    if (write(fd, &r, sizeof r) != (ssize_t)sizeof r) _exit(3);
  }
  _exit(0);
}

static void describe_variant(char *out, size_t n, int variant, int size) {
  if (variant < size) snprintf(out, n, "cut to %d bytes", variant);
  else snprintf(out, n, "byte %d changed", variant - size);
}

static void check_hostile(const char *name, const char *type) {
  SDL_RWops *file = SDL_RWFromFile(asset(name), "rb");
  const int size = file ? SDL_RWread(file, hostile_data, 1, sizeof hostile_data) : 0;
  if (file) SDL_RWclose(file);
  int loaded = 0, refused = 0, short_loaded = 0, faults = 0, next = 0;
  char faults_text[512] = "";
  fflush(stdout);
  while (size > 0 && next < 2 * size && faults < MAX_HOSTILE_FAULTS) {
    int fds[2];
    if (pipe(fds) != 0) {
      perror("addons-check: pipe");
      break;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      perror("addons-check: fork");
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      hostile_child(fds[1], next, size, type);
    }
    close(fds[1]);
    int current = -1, hung = 0;
    for (;;) {
      struct pollfd p = {fds[0], POLLIN, 0};
      const int ready = poll(&p, 1, HOSTILE_LIMIT_MS);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        hung = 1;
        kill(pid, SIGKILL);
        break;
      }
      struct hostile_report r;
      const ssize_t got = read(fds[0], &r, sizeof r);
      if (got < 0 && errno == EINTR) continue;
      if (got != (ssize_t)sizeof r) break; /* the child has ended */
      if (r.result < 0) {
        current = r.variant;
        continue;
      }
      current = -1;
      next = r.variant + 1;
      if (r.result) loaded++;
      else refused++;
      if (r.result && r.variant == 0) short_loaded++;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const int crashed = !hung && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!hung && !crashed) break;
    const int at = current >= 0 ? current : next;
    char variant[48], fault[96];
    describe_variant(variant, sizeof variant, at, size);
    if (hung) snprintf(fault, sizeof fault, "; %s hangs (no end within %d s)", variant, HOSTILE_LIMIT_MS / 1000);
    else if (WIFSIGNALED(status)) snprintf(fault, sizeof fault, "; %s crashes (signal %d)", variant, WTERMSIG(status));
    else snprintf(fault, sizeof fault, "; %s ends the process (status %d)", variant, WEXITSTATUS(status));
    strncat(faults_text, fault, sizeof faults_text - strlen(faults_text) - 1);
    faults++;
    next = at + 1;
  }
  char got[700];
  snprintf(got, sizeof got, "%d variants of %d bytes: %d loaded, %d refused%s%s", 2 * size, size, loaded,
           refused, faults_text,
           faults >= MAX_HOSTILE_FAULTS && next < 2 * size ? "; the rest not tried" : "");
  char what[64];
  snprintf(what, sizeof what, "damaged %s files are survived", name);
  check(size > 0 && short_loaded == 0 && faults == 0, what, got);
}

/* Mixed output, watched from the mixer's post-mix hook: loud frames, and
   for levels the sum of squares, the peak and the clipped samples (at
   full scale) of all samples. */
static volatile int mixed_frames, loud_frames, peak_sample, clipped_samples;
static volatile double square_sum;
static void watch_mix(void *udata, Uint8 *stream, int len) {
  (void)udata;
  const Sint16 *s = (const Sint16 *)stream;
  for (int i = 0; i + 1 < len / 2; i += 2) {
    if (abs(s[i]) > 300) loud_frames++;
  }
  double sum = 0;
  int peak = peak_sample, clipped = 0;
  for (int i = 0; i < len / 2; i++) {
    const int v = abs(s[i]);
    sum += (double)s[i] * s[i];
    if (v > peak) peak = v;
    clipped += v >= 32767;
  }
  square_sum += sum;
  peak_sample = peak;
  clipped_samples += clipped;
  mixed_frames += len / 4;
}

/* Plays MUSIC until FRAMES frames have been mixed (the mixer's own pace,
   however slow the machine); how many of them were loud.  The count starts
   once the music plays, under the audio lock the post-mix hook runs in: an
   audio thread catching up after a stall refills the device's whole queue
   in one burst, and counted from before the start that burst was all
   silence. */
static int play_and_listen(Mix_Music *music, int frames) {
  if (Mix_PlayMusic(music, -1) != 0) return -1;
  SDL_LockAudio();
  mixed_frames = loud_frames = peak_sample = clipped_samples = 0;
  square_sum = 0;
  SDL_UnlockAudio();
  for (int waited = 0; mixed_frames < frames && waited < 120000; waited += 10) SDL_Delay(10);
  SDL_LockAudio();
  Mix_HaltMusic();
  SDL_UnlockAudio();
  return loud_frames;
}

/* Module music plays at the level of Debian's own SDL_mixer build
   (libmikmod) on the same modules, measured with this check (RMS over a
   second of music at 22050 Hz stereo, on our libSDL), and never clips:
   the song (one channel, three-quarter scale) and the chord (four
   channels at full scale).  Debian's: song RMS 4993, peak 6864; chord RMS
   13225, peak 24576; nothing clipped. */
static const struct {
  const char *file;
  double rms;
} module_levels[] = {
    {"song.mod", 4993},
    {"chord.mod", 13225},
};
static const double module_level_tolerance = 0.2; /* +-20% of the RMS */

static void check_module_levels(int rate) {
  for (size_t i = 0; i < sizeof module_levels / sizeof module_levels[0]; i++) {
    Mix_Music *mod = Mix_LoadMUS(asset(module_levels[i].file));
    if (!mod) {
      check(0, module_levels[i].file, Mix_GetError());
      continue;
    }
    play_and_listen(mod, rate);
    const double rms = mixed_frames ? sqrt(square_sum / (2.0 * mixed_frames)) : 0;
    char what[80], got[160];
    snprintf(what, sizeof what, "%s plays at its level without clipping", module_levels[i].file);
    snprintf(got, sizeof got, "RMS %.0f (target %.0f), peak %d, %d clipped samples, over %d frames", rms,
             module_levels[i].rms, peak_sample, clipped_samples, mixed_frames);
    printf("addons-check: module level: %s RMS %.0f peak %d clipped %d\n", module_levels[i].file, rms,
           peak_sample, clipped_samples);
    check(mixed_frames >= rate && clipped_samples == 0 &&
              fabs(rms - module_levels[i].rms) <= module_level_tolerance * module_levels[i].rms,
          what, got);
    Mix_FreeMusic(mod);
  }
}

static void check_sound(void) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    check(0, "audio opens", Mix_GetError());
    return;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  char spec[64];
  snprintf(spec, sizeof spec, "%d Hz, %d channels", rate, channels);
  check(rate > 0 && channels == 2, "audio opens", spec);
  const int frame_bytes = 2 * channels;

  Mix_Chunk *wav = Mix_LoadWAV(asset("blip.wav"));
  check(wav != NULL, "WAV loads", wav ? NULL : Mix_GetError());
  if (wav) {
    /* 4410 frames at 22050 Hz, in the device's rate. */
    const int want = (int)(4410LL * rate / 22050) * frame_bytes;
    char got[64];
    snprintf(got, sizeof got, "%u bytes, %d expected", wav->alen, want);
    check(near((int)wav->alen, want, 16 * frame_bytes), "WAV has its length", got);
    Mix_FreeChunk(wav);
  }
  Mix_Chunk *ogg = Mix_LoadWAV(asset("tone.ogg"));
  check(ogg != NULL, "Ogg Vorbis loads as a sound", ogg ? NULL : Mix_GetError());
  if (ogg) {
    const int want = (int)(11025LL * rate / 22050) * frame_bytes;
    int peak = 0;
    const Sint16 *s = (const Sint16 *)ogg->abuf;
    for (Uint32 i = 0; i < ogg->alen / 2; i++) peak = abs(s[i]) > peak ? abs(s[i]) : peak;
    char got[80];
    snprintf(got, sizeof got, "%u bytes, %d expected, peak %d", ogg->alen, want, peak);
    check(near((int)ogg->alen, want, 1024 * frame_bytes) && peak > 8000 && peak < 24000,
          "Ogg Vorbis decodes to the tone", got);
    Mix_FreeChunk(ogg);
  }
  Mix_SetPostMix(watch_mix, NULL);
  Mix_Music *mod = Mix_LoadMUS(asset("song.mod"));
  check(mod != NULL, "module loads as music", mod ? NULL : Mix_GetError());
  if (mod) {
    const int loud = play_and_listen(mod, rate / 2);
    char got[64];
    snprintf(got, sizeof got, "%d loud frames of %d", loud, mixed_frames);
    check((Mix_GetMusicType(mod) == MUS_MOD || Mix_GetMusicType(mod) == MUS_MODPLUG) && loud > rate / 20, "module plays", got);
    Mix_FreeMusic(mod);
  }
  check_module_levels(rate);
  Mix_Music *song = Mix_LoadMUS(asset("tone.ogg"));
  check(song != NULL, "Ogg Vorbis loads as music", song ? NULL : Mix_GetError());
  if (song) {
    const int loud = play_and_listen(song, rate / 4);
    char got[64];
    snprintf(got, sizeof got, "%d loud frames of %d", loud, mixed_frames);
    check(Mix_GetMusicType(song) == MUS_OGG && loud > rate / 20, "Ogg Vorbis music plays", got);
    Mix_FreeMusic(song);
  }
  Mix_SetPostMix(NULL, NULL);
  Mix_CloseAudio();
}

/* TrueType text: the same words in Latin-1 and in UTF-8, in each of the
   three render modes.  Ink is judged per mode: solid is 8-bit with the
   colour key on index 0 and the text colour at index 1; shaded is 8-bit
   from the background (index 0) to the text colour (the last index), with
   grey levels between; blended is 32-bit ARGB in the text colour with
   alpha for coverage, partial at the edges. */
enum render_mode { SOLID, SHADED, BLENDED };
static const struct {
  const char *name;
  int utf8;
  enum render_mode mode;
} text_cases[] = {
    {"Latin-1, solid", 0, SOLID},   {"Latin-1, shaded", 0, SHADED},
    {"Latin-1, blended", 0, BLENDED}, {"UTF-8, solid", 1, SOLID},
    {"UTF-8, shaded", 1, SHADED},   {"UTF-8, blended", 1, BLENDED},
};
static const char latin1_text[] = "Caf\xE9 \xDC" "ber", utf8_text[] = "Caf\xC3\xA9 \xC3\x9C" "ber",
                  plain_text[] = "Cafe Uber";

static SDL_Surface *render(TTF_Font *font, const char *text, int utf8, enum render_mode mode) {
  const SDL_Color fg = {250, 200, 40, 0}, bg = {10, 20, 90, 0};
  switch (mode) {
    case SOLID: return utf8 ? TTF_RenderUTF8_Solid(font, text, fg) : TTF_RenderText_Solid(font, text, fg);
    case SHADED:
      return utf8 ? TTF_RenderUTF8_Shaded(font, text, fg, bg) : TTF_RenderText_Shaded(font, text, fg, bg);
    default: return utf8 ? TTF_RenderUTF8_Blended(font, text, fg) : TTF_RenderText_Blended(font, text, fg);
  }
}

/* 1 where the pixel is ink, 0 where it is not; partial coverage counted in
   *PARTIAL; *WRONG counts pixels in a colour the mode never gives. */
static int ink_at(SDL_Surface *s, int x, int y, enum render_mode mode, int *partial, int *wrong) {
  const Uint32 p = get_pixel(s, x, y);
  if (mode == BLENDED) {
    Uint8 r, g, b, a;
    SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
    if (a > 0 && a < 255) ++*partial;
    if (a > 0 && (r != 250 || g != 200 || b != 40)) ++*wrong;
    return a > 128;
  }
  const SDL_Color *c = &s->format->palette->colors[p];
  if (mode == SOLID) {
    if (p > 1) ++*wrong;
    return p == 1;
  }
  if (p > 0 && p < 255) ++*partial;
  if (p == 0 && (c->r != 10 || c->g != 20 || c->b != 90)) ++*wrong;
  if (p == 255 && (c->r != 250 || c->g != 200 || c->b != 40)) ++*wrong;
  return p > 128;
}

static void check_text(const char *font_path) {
  if (TTF_Init() != 0) {
    check(0, "TTF_Init", TTF_GetError());
    return;
  }
  TTF_Font *font = TTF_OpenFont(font_path, 16);
  check(font != NULL, "TrueType font opens", font ? font_path : TTF_GetError());
  if (!font) {
    TTF_Quit();
    return;
  }
  static Uint8 masks[2][3][64 * 256];
  int widths[2][3] = {{0}}, inks[2][3] = {{0}};
  for (size_t i = 0; i < sizeof text_cases / sizeof text_cases[0]; i++) {
    const int utf8 = text_cases[i].utf8;
    const enum render_mode mode = text_cases[i].mode;
    const char *text = utf8 ? utf8_text : latin1_text;
    int w = 0, h = 0;
    if (utf8) TTF_SizeUTF8(font, text, &w, &h);
    else TTF_SizeText(font, text, &w, &h);
    SDL_Surface *s = render(font, text, utf8, mode);
    int ink = 0, partial = 0, wrong = 0;
    const int bpp_ok = s && s->format->BytesPerPixel == (mode == BLENDED ? 4 : 1);
    if (bpp_ok && s->w <= 256 && s->h <= 64) {
      for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
          const int on = ink_at(s, x, y, mode, &partial, &wrong);
          masks[utf8][mode][y * 256 + x] = (Uint8)on;
          ink += on;
        }
      widths[utf8][mode] = s->w;
      inks[utf8][mode] = ink;
    }
    const int key_ok = mode != SOLID || (s && (s->flags & SDL_SRCCOLORKEY) && s->format->colorkey == 0);
    char what[64], got[160];
    snprintf(what, sizeof what, "text renders (%s)", text_cases[i].name);
    snprintf(got, sizeof got, "%dx%d (measured %dx%d, font height %d), %d ink, %d partial, %d off-colour",
             s ? s->w : 0, s ? s->h : 0, w, h, TTF_FontHeight(font), ink, partial, wrong);
    check(s && bpp_ok && key_ok && s->w == w && s->h == h && h == TTF_FontHeight(font) && w > 50 &&
              ink > 60 && wrong == 0 && (mode == SOLID ? partial == 0 : partial > 20),
          what, s ? got : TTF_GetError());
    SDL_FreeSurface(s);
  }
  /* The two encodings of the same words draw the same pixels, and the
     accents are drawn: more ink than the words without them. */
  for (int mode = SOLID; mode <= BLENDED; mode++) {
    int same = widths[0][mode] > 0 && widths[0][mode] == widths[1][mode];
    for (int y = 0; same && y < 64; y++)
      same = memcmp(&masks[0][mode][y * 256], &masks[1][mode][y * 256], 256) == 0;
    SDL_Surface *plain = render(font, plain_text, 0, (enum render_mode)mode);
    int plain_ink = 0, partial = 0, wrong = 0;
    if (plain && plain->format->BytesPerPixel == (mode == BLENDED ? 4 : 1))
      for (int y = 0; y < plain->h; y++)
        for (int x = 0; x < plain->w; x++) plain_ink += ink_at(plain, x, y, (enum render_mode)mode, &partial, &wrong);
    SDL_FreeSurface(plain);
    char what[80], got[96];
    snprintf(what, sizeof what, "Latin-1 and UTF-8 draw the same accented text (%s)",
             mode == SOLID ? "solid" : mode == SHADED ? "shaded" : "blended");
    snprintf(got, sizeof got, "ink %d and %d; without accents %d", inks[0][mode], inks[1][mode], plain_ink);
    check(same && inks[0][mode] > plain_ink + 4, what, got);
  }
  /* Broken UTF-8 renders (as replacement glyphs), and UCS-2 text with a
     swapped byte-order mark reads as the same text. */
  const SDL_Color white = {255, 255, 255, 0};
  SDL_Surface *broken = TTF_RenderUTF8_Solid(font, "a\xC3\x28\xE2\x82\xF0\x9F\x98", white);
  check(broken != NULL, "broken UTF-8 renders", broken ? NULL : TTF_GetError());
  SDL_FreeSurface(broken);
  const Uint16 native[] = {'H', 'i', 0}, swapped[] = {UNICODE_BOM_SWAPPED, 0x4800, 0x6900, 0};
  int wn = 0, ws = 0;
  TTF_SizeUNICODE(font, native, &wn, NULL);
  TTF_SizeUNICODE(font, swapped, &ws, NULL);
  check(wn > 0 && wn == ws, "UCS-2 text honours a swapped byte-order mark", NULL);
  TTF_CloseFont(font);
  TTF_Quit();
}

/* ---- SDL_gfx -------------------------------------------------------------- */
typedef struct {
  Sint16 x, y;
} point;
enum { GW = 40, GH = 30, WHITE = (int)0xFFFFFFFF };
static const Sint16 square_x[] = {5, 30, 30, 5}, square_y[] = {5, 5, 25, 25};
static const Sint16 diamond_x[] = {20, 35, 20, 5}, diamond_y[] = {3, 15, 27, 15};
static const Sint16 curve_x[] = {5, 20, 35}, curve_y[] = {25, 0, 25};
static void draw_pixel(SDL_Surface *s) { pixelColor(s, 5, 5, WHITE); }
static void draw_hline(SDL_Surface *s) { hlineColor(s, 2, 20, 3, WHITE); }
static void draw_vline(SDL_Surface *s) { vlineColor(s, 7, 2, 20, WHITE); }
static void draw_rectangle(SDL_Surface *s) { rectangleColor(s, 5, 5, 20, 15, WHITE); }
static void draw_box(SDL_Surface *s) { boxColor(s, 5, 5, 20, 15, WHITE); }
static void draw_rounded_box(SDL_Surface *s) { roundedBoxColor(s, 5, 5, 34, 24, 6, WHITE); }
static void draw_line(SDL_Surface *s) { lineColor(s, 0, 0, 29, 29, WHITE); }
static void draw_thick_line(SDL_Surface *s) { thickLineColor(s, 5, 15, 35, 15, 5, WHITE); }
static void draw_circle(SDL_Surface *s) { circleColor(s, 20, 15, 10, WHITE); }
static void draw_filled_circle(SDL_Surface *s) { filledCircleColor(s, 20, 15, 10, WHITE); }
static void draw_ellipse(SDL_Surface *s) { ellipseColor(s, 20, 15, 15, 5, WHITE); }
static void draw_filled_ellipse(SDL_Surface *s) { filledEllipseColor(s, 20, 15, 15, 5, WHITE); }
static void draw_arc(SDL_Surface *s) { arcColor(s, 20, 15, 10, 0, 90, WHITE); }
static void draw_filled_pie(SDL_Surface *s) { filledPieColor(s, 20, 15, 10, 0, 90, WHITE); }
static void draw_trigon(SDL_Surface *s) { trigonColor(s, 5, 25, 35, 25, 20, 5, WHITE); }
static void draw_filled_trigon(SDL_Surface *s) { filledTrigonColor(s, 5, 25, 35, 25, 20, 5, WHITE); }
static void draw_polygon(SDL_Surface *s) { polygonColor(s, square_x, square_y, 4, WHITE); }
static void draw_filled_polygon(SDL_Surface *s) { filledPolygonColor(s, square_x, square_y, 4, WHITE); }
static void draw_bezier(SDL_Surface *s) { bezierColor(s, curve_x, curve_y, 3, 20, WHITE); }
static void draw_aaline(SDL_Surface *s) { aalineColor(s, 0, 0, 39, 13, WHITE); }
static void draw_aacircle(SDL_Surface *s) { aacircleColor(s, 20, 15, 10, WHITE); }
static void draw_aaellipse(SDL_Surface *s) { aaellipseColor(s, 20, 15, 15, 5, WHITE); }
static void draw_aatrigon(SDL_Surface *s) { aatrigonColor(s, 5, 25, 35, 25, 20, 5, WHITE); }
static void draw_aapolygon(SDL_Surface *s) { aapolygonColor(s, diamond_x, diamond_y, 4, WHITE); }

/* Each shape drawn in white on black: the points it must cover, the points
   it must leave, and whether it is anti-aliased (partly covered pixels at
   its edges) or not (every pixel fully white or untouched). */
static const struct {
  const char *name;
  void (*draw)(SDL_Surface *);
  int aa;
  point on[5], off[4];
} shapes[] = {
    {"pixel", draw_pixel, 0, {{5, 5}}, {{6, 5}, {5, 6}, {4, 5}}},
    {"horizontal line", draw_hline, 0, {{2, 3}, {11, 3}, {20, 3}}, {{1, 3}, {21, 3}, {11, 4}}},
    {"vertical line", draw_vline, 0, {{7, 2}, {7, 11}, {7, 20}}, {{7, 1}, {7, 21}, {8, 10}}},
    {"rectangle", draw_rectangle, 0, {{5, 5}, {20, 15}, {12, 5}, {5, 10}}, {{12, 10}, {4, 5}, {21, 15}}},
    {"box", draw_box, 0, {{5, 5}, {12, 10}, {20, 15}}, {{4, 10}, {21, 10}, {12, 16}}},
    {"rounded box", draw_rounded_box, 0, {{20, 15}, {5, 15}, {20, 5}, {34, 15}}, {{5, 5}, {34, 24}, {4, 15}}},
    {"line", draw_line, 0, {{0, 0}, {15, 15}, {29, 29}}, {{1, 0}, {0, 1}, {20, 10}}},
    {"thick line", draw_thick_line, 0, {{20, 13}, {20, 15}, {20, 17}}, {{20, 10}, {20, 20}}},
    {"circle", draw_circle, 0, {{30, 15}, {10, 15}, {20, 5}, {20, 25}}, {{20, 15}, {31, 15}, {25, 15}}},
    {"filled circle", draw_filled_circle, 0, {{20, 15}, {29, 15}, {20, 6}}, {{31, 15}, {20, 26}, {28, 7}}},
    {"ellipse", draw_ellipse, 0, {{35, 15}, {5, 15}, {20, 10}, {20, 20}}, {{20, 15}, {36, 15}, {20, 9}}},
    {"filled ellipse", draw_filled_ellipse, 0, {{20, 15}, {34, 15}, {20, 11}}, {{20, 9}, {36, 15}, {20, 21}}},
    {"arc", draw_arc, 0, {{30, 17}, {20, 25}}, {{10, 15}, {20, 5}, {20, 15}}},
    {"filled pie", draw_filled_pie, 0, {{20, 15}, {24, 19}}, {{16, 11}, {24, 11}, {16, 19}}},
    {"trigon", draw_trigon, 0, {{5, 25}, {35, 25}, {20, 5}, {20, 25}}, {{20, 15}}},
    {"filled trigon", draw_filled_trigon, 0, {{20, 15}, {20, 24}, {20, 6}}, {{3, 5}, {36, 5}}},
    {"polygon", draw_polygon, 0, {{5, 5}, {30, 25}, {17, 5}, {5, 15}}, {{17, 15}, {2, 2}}},
    {"filled polygon", draw_filled_polygon, 0, {{17, 15}, {5, 5}, {29, 24}}, {{2, 2}, {32, 15}, {17, 27}}},
    {"Bezier curve", draw_bezier, 0, {{5, 25}, {35, 25}}, {{20, 25}, {20, 2}}},
    {"anti-aliased line", draw_aaline, 1, {{0, 0}, {39, 13}}, {{0, 13}, {39, 0}}},
    {"anti-aliased circle", draw_aacircle, 1, {{20, 5}, {20, 25}}, {{20, 15}, {1, 1}}},
    {"anti-aliased ellipse", draw_aaellipse, 1, {{20, 10}, {20, 20}}, {{20, 15}, {1, 1}}},
    {"anti-aliased trigon", draw_aatrigon, 1, {{5, 25}, {35, 25}}, {{20, 15}}},
    {"anti-aliased polygon", draw_aapolygon, 1, {{20, 3}, {35, 15}, {5, 15}}, {{20, 15}, {2, 2}}},
};

static SDL_Surface *rgb_surface(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
}

static void check_shapes(void) {
  for (size_t i = 0; i < sizeof shapes / sizeof shapes[0]; i++) {
    SDL_Surface *s = rgb_surface(GW, GH);
    shapes[i].draw(s);
    int missing = 0, stray = 0, partial = 0, full = 0;
    for (int k = 0; k < 5 && (shapes[i].on[k].x || shapes[i].on[k].y || k == 0); k++)
      missing += get_pixel(s, shapes[i].on[k].x, shapes[i].on[k].y) == 0;
    for (int k = 0; k < 4 && (shapes[i].off[k].x || shapes[i].off[k].y || k == 0); k++)
      stray += get_pixel(s, shapes[i].off[k].x, shapes[i].off[k].y) != 0;
    for (int y = 0; y < GH; y++)
      for (int x = 0; x < GW; x++) {
        const Uint32 p = get_pixel(s, x, y);
        if (p == 0xFFFFFF) full++;
        else if (p) partial++;
      }
    char what[64], got[128];
    snprintf(what, sizeof what, "SDL_gfx draws: %s", shapes[i].name);
    snprintf(got, sizeof got, "%d points missed, %d stray, %d pixels white, %d partly covered",
             missing, stray, full, partial);
    check(missing == 0 && stray == 0 && full > 0 && (shapes[i].aa ? partial > 3 : partial == 0), what, got);
    SDL_FreeSurface(s);
  }

  /* The built-in 8x8 font: text lands in its cells and nowhere else, and
     different characters look different. */
  gfxPrimitivesSetFont(NULL, 0, 0);
  SDL_Surface *s = rgb_surface(GW, GH);
  stringColor(s, 4, 6, "Hi!", WHITE);
  int inside = 0, outside = 0;
  for (int y = 0; y < GH; y++)
    for (int x = 0; x < GW; x++) {
      const int in = x >= 4 && x < 28 && y >= 6 && y < 14;
      if (get_pixel(s, x, y)) {
        if (in) inside++;
        else outside++;
      }
    }
  SDL_FillRect(s, NULL, 0);
  characterColor(s, 0, 0, 'A', WHITE);
  characterColor(s, 8, 0, 'B', WHITE);
  int differ = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) differ += (get_pixel(s, x, y) != 0) != (get_pixel(s, x + 8, y) != 0);
  char got[96];
  snprintf(got, sizeof got, "%d pixels in the text's cells, %d outside; A and B differ in %d", inside,
           outside, differ);
  check(inside > 20 && outside == 0 && differ > 4, "SDL_gfx's built-in font draws text", got);

  /* Shapes far outside, or larger than, the clip rectangle touch nothing
     outside it. */
  SDL_Rect clip = {10, 10, 20, 10};
  SDL_FillRect(s, NULL, 0);
  SDL_SetClipRect(s, &clip);
  filledCircleColor(s, 20, 15, 30000, WHITE);
  lineColor(s, -32768, -32768, 32767, 32767, WHITE);
  Sint16 vx[3] = {-32768, 32767, 0}, vy[3] = {-32768, -32768, 32767};
  filledPolygonColor(s, vx, vy, 3, WHITE);
  thickLineColor(s, -30000, 15, 30000, 15, 255, WHITE);
  boxColor(s, 32767, 32767, -32768, -32768, WHITE);
  inside = outside = 0;
  for (int y = 0; y < s->h; y++) {
    for (int x = 0; x < s->w; x++) {
      const int in = x >= 10 && x < 30 && y >= 10 && y < 20;
      if (get_pixel(s, x, y)) {
        if (in) inside++;
        else outside++;
      }
    }
  }
  snprintf(got, sizeof got, "%d pixels inside, %d outside", inside, outside);
  check(inside == 200 && outside == 0, "SDL_gfx keeps huge shapes to the clip rectangle", got);
  SDL_FreeSurface(s);
}

/* Zoom and rotation, judged pixel by pixel on a 4x3 source of 12 colours. */
static Uint32 source_colour(int x, int y) { return (Uint32)(x * 60) << 16 | (Uint32)(y * 80) << 8 | 100; }

static void check_transforms(void) {
  SDL_Surface *src = rgb_surface(4, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) *(Uint32 *)((Uint8 *)src->pixels + y * src->pitch + x * 4) = source_colour(x, y);
  static const struct {
    const char *name;
    int kind;  /* 0 zoom x2, 1 mirror, 2 quarter turn clockwise, 3 half turn, 4 shrink back */
    int w, h;
  } cases[] = {
      {"zooms to twice the size", 0, 8, 6},
      {"mirrors with a negative zoom", 1, 4, 3},
      {"turns a quarter clockwise", 2, 3, 4},
      {"turns a half turn", 3, 4, 3},
      {"shrinks a zoomed surface back", 4, 4, 3},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SDL_Surface *d = NULL;
    switch (cases[i].kind) {
      case 0: d = zoomSurface(src, 2.0, 2.0, SMOOTHING_OFF); break;
      case 1: d = zoomSurface(src, -1.0, 1.0, SMOOTHING_OFF); break;
      case 2: d = rotateSurface90Degrees(src, 1); break;
      case 3: d = rotateSurface90Degrees(src, 2); break;
      default: {
        SDL_Surface *big = zoomSurface(src, 2.0, 2.0, SMOOTHING_OFF);
        d = big ? shrinkSurface(big, 2, 2) : NULL;
        SDL_FreeSurface(big);
      }
    }
    int bad = d && d->w == cases[i].w && d->h == cases[i].h ? 0 : -1;
    for (int y = 0; bad >= 0 && y < cases[i].h; y++)
      for (int x = 0; x < cases[i].w; x++) {
        int sx = x, sy = y;
        switch (cases[i].kind) {
          case 0: sx = x / 2, sy = y / 2; break;
          case 1: sx = 3 - x; break;
          case 2: sx = y, sy = 2 - x; break;
          case 3: sx = 3 - x, sy = 2 - y; break;
          default: break;
        }
        Uint8 r, g, b;
        SDL_GetRGB(get_pixel(d, x, y), d->format, &r, &g, &b);
        const Uint32 want = source_colour(sx, sy);
        bad += !near(r, (int)(want >> 16), 1) || !near(g, (int)(want >> 8 & 0xFF), 1) || !near(b, 100, 1);
      }
    char what[64], got[80];
    snprintf(what, sizeof what, "SDL_gfx %s", cases[i].name);
    snprintf(got, sizeof got, "%dx%d, %d pixels wrong", d ? d->w : 0, d ? d->h : 0, bad);
    check(bad == 0, what, got);
    SDL_FreeSurface(d);
  }
  SDL_FreeSurface(src);

  /* A free angle: a square, red above and blue below, turned 45 degrees
     grows to its diagonal, keeps red at the top and blue at the bottom,
     leaves the corners empty, and smoothing blends red into blue. */
  SDL_Surface *square = rgb_surface(20, 20);
  SDL_FillRect(square, NULL, 0xFF0000);
  SDL_Rect lower = {0, 10, 20, 10};
  SDL_FillRect(square, &lower, 0x0000FF);
  SDL_Surface *turned = rotozoomSurface(square, 45.0, 1.0, SMOOTHING_ON);
  int blended = 0;
  if (turned)
    for (int y = 0; y < turned->h; y++)
      for (int x = 0; x < turned->w; x++) {
        Uint8 r, g, b, a;
        SDL_GetRGBA(get_pixel(turned, x, y), turned->format, &r, &g, &b, &a);
        blended += r > 16 && b > 16 && a > 0;
      }
  Uint8 cr = 0, cg = 0, cb = 0, kr = 255, kg, kb, ka = 255, bottom_blue = 0;
  if (turned) {
    SDL_GetRGB(get_pixel(turned, turned->w / 2, turned->h / 4), turned->format, &cr, &cg, &cb);
    Uint8 br, bg;
    SDL_GetRGB(get_pixel(turned, turned->w / 2, turned->h * 3 / 4), turned->format, &br, &bg, &bottom_blue);
    SDL_GetRGBA(get_pixel(turned, 0, 0), turned->format, &kr, &kg, &kb, &ka);
  }
  char got[96];
  snprintf(got, sizeof got, "%dx%d, top %d,%d,%d, bottom blue %d, corner %d alpha %d, %d blended",
           turned ? turned->w : 0, turned ? turned->h : 0, cr, cg, cb, bottom_blue, kr, ka, blended);
  check(turned && near(turned->w, 29, 2) && near(turned->h, 29, 2) && cr == 255 && cg == 0 && cb == 0 &&
            bottom_blue == 255 &&
            (kr == 0 || ka == 0) && blended > 4,
        "SDL_gfx rotates and smooths at 45 degrees", got);
  SDL_FreeSurface(turned);
  SDL_Surface *huge = rotozoomSurface(square, 45, 1000.0, SMOOTHING_ON);
  check(huge == NULL, "SDL_gfx refuses a zoom too large to allocate", SDL_GetError());
  SDL_FreeSurface(huge);
  SDL_FreeSurface(square);
  FPSmanager fps;
  SDL_initFramerate(&fps);
  check(SDL_setFramerate(&fps, 50) == 0 && SDL_getFramerate(&fps) == 50, "SDL_gfx frame rate", NULL);
}

/* ---- SDL_net: bytes over the loopback ---------------------------------------- */
static Uint8 payload_byte(int i) { return (Uint8)(i * 7 + 3 + i / 251); }

static int udp_round(int size) {
  UDPsocket a = SDLNet_UDP_Open(0), b = SDLNet_UDP_Open(0);
  UDPpacket *out = SDLNet_AllocPacket(size), *in = SDLNet_AllocPacket(size + 16);
  IPaddress to;
  int ok = a && b && out && in && SDLNet_ResolveHost(&to, "127.0.0.1", 0) == 0;
  if (ok) {
    to.port = SDLNet_UDP_GetPeerAddress(b, -1)->port;
    for (int i = 0; i < size; i++) out->data[i] = payload_byte(i);
    out->len = size;
    out->address = to;
    ok = SDLNet_UDP_Send(a, -1, out) == 1;
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(1);
    SDLNet_UDP_AddSocket(set, b);
    ok = ok && SDLNet_CheckSockets(set, 30000) == 1 && SDLNet_SocketReady(b) && SDLNet_UDP_Recv(b, in) == 1 &&
         in->len == size && memcmp(in->data, out->data, (size_t)size) == 0 &&
         in->address.host == to.host && in->address.port == SDLNet_UDP_GetPeerAddress(a, -1)->port;
    SDLNet_FreeSocketSet(set);
  }
  SDLNet_FreePacket(out);
  SDLNet_FreePacket(in);
  SDLNet_UDP_Close(a);
  SDLNet_UDP_Close(b);
  return ok;
}

static int tcp_round(int size) {
  IPaddress any, where;
  TCPsocket server = NULL, client = NULL, served = NULL;
  int ok = 0;
  for (Uint16 port = 47000; port < 47200 && !server; port++) {
    SDLNet_ResolveHost(&any, NULL, port);
    server = SDLNet_TCP_Open(&any);
  }
  Uint8 *sent = malloc((size_t)size), *got = malloc((size_t)size + 1);
  if (server && sent && got && SDLNet_ResolveHost(&where, "127.0.0.1", SDLNet_Read16(&any.port)) == 0 &&
      (client = SDLNet_TCP_Open(&where)) != NULL) {
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(2);
    SDLNet_TCP_AddSocket(set, server);
    if (SDLNet_CheckSockets(set, 30000) == 1 && SDLNet_SocketReady(server)) served = SDLNet_TCP_Accept(server);
    for (int i = 0; i < size; i++) sent[i] = payload_byte(i);
    /* The client writes the whole block (SDL_net sends until done, so the
       block stays well within the loopback's socket buffers); the server
       reads until it has it, in whatever pieces arrive. */
    ok = served && SDLNet_TCP_Send(client, sent, size) == size;
    int have = 0;
    while (ok && have < size) {
      const int n = SDLNet_TCP_Recv(served, got + have, size - have);
      if (n <= 0) ok = 0;
      else have += n;
    }
    ok = ok && memcmp(sent, got, (size_t)size) == 0 && SDLNet_TCP_GetPeerAddress(served) != NULL &&
         SDLNet_TCP_GetPeerAddress(served)->host == where.host;
    SDLNet_TCP_Close(client);
    client = NULL;
    /* The peer's close reads as the end of the stream. */
    ok = ok && SDLNet_TCP_Recv(served, got, 1) == 0;
    SDLNet_FreeSocketSet(set);
  }
  free(sent);
  free(got);
  SDLNet_TCP_Close(served);
  SDLNet_TCP_Close(client);
  SDLNet_TCP_Close(server);
  return ok;
}

static void check_net(void) {
  if (SDLNet_Init() != 0) {
    check(0, "SDLNet_Init", SDLNet_GetError());
    return;
  }
  static const struct {
    const char *name;
    int tcp, size;
  } rounds[] = {
      {"UDP, 1 byte", 0, 1},          {"UDP, 1400 bytes", 0, 1400},
      {"TCP, 1 byte", 1, 1},          {"TCP, 1000 bytes", 1, 1000},
      {"TCP, 50000 bytes", 1, 50000},
  };
  for (size_t i = 0; i < sizeof rounds / sizeof rounds[0]; i++) {
    const int ok = rounds[i].tcp ? tcp_round(rounds[i].size) : udp_round(rounds[i].size);
    char what[80];
    snprintf(what, sizeof what, "SDL_net carries every byte over the loopback (%s)", rounds[i].name);
    check(ok, what, ok ? NULL : SDLNet_GetError());
  }
  Uint8 wire[4];
  SDLNet_Write32(0x12345678, wire);
  SDLNet_Write16(0xABCD, wire);
  Uint8 wire32[4];
  SDLNet_Write32(0x12345678, wire32);
  check(wire[0] == 0xAB && wire[1] == 0xCD && wire32[0] == 0x12 && wire32[3] == 0x78 &&
            SDLNet_Read32(wire32) == 0x12345678 && SDLNet_Read16(wire) == 0xABCD,
        "SDL_net reads and writes numbers in network order", NULL);
  IPaddress bad;
  check(SDLNet_ResolveHost(&bad, "no-such-host.invalid", 1) != 0, "SDL_net reports a name it cannot resolve",
        SDLNet_GetError());
  SDLNet_Quit();
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: addons-check ASSET_DIR FONT.ttf\n");
    return 2;
  }
  snprintf(dir, sizeof dir, "%s", argv[1]);
  if (SDL_Init(0) != 0) {
    fprintf(stderr, "addons-check: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  const SDL_version *v = IMG_Linked_Version();
  printf("addons-check: SDL_image %d.%d.%d, SDL_mixer %d.%d.%d, SDL_ttf %d.%d.%d\n", v->major,
         v->minor, v->patch, Mix_Linked_Version()->major, Mix_Linked_Version()->minor,
         Mix_Linked_Version()->patch, TTF_Linked_Version()->major, TTF_Linked_Version()->minor,
         TTF_Linked_Version()->patch);
  check_images();
  check_sound();
  check_text(argv[2]);
  check_shapes();
  check_transforms();
  check_net();
  SDL_Quit();
  printf("addons-check: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
