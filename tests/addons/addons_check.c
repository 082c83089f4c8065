/* Loads each kind of media through the SDL add-ons, as a game would, and
   checks what came out against what make-addon-assets wrote:
     addons-check ASSET_DIR FONT.ttf
   Prints one line per check and "addons-check: N passed, M failed".  Built
   against an installed SDL with sdl-config and pkg-config alone. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

static void check_images(void) {
  SDL_Surface *png = IMG_Load(asset("sprite.png"));
  check(png != NULL, "PNG loads", png ? NULL : IMG_GetError());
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
  SDL_Surface *jpg = IMG_Load(asset("photo.jpg"));
  check(jpg != NULL, "JPEG loads", jpg ? NULL : IMG_GetError());
  if (jpg) {
    Uint8 r1, g1, b1, r2, g2, b2;
    SDL_GetRGB(get_pixel(jpg, 4, 8), jpg->format, &r1, &g1, &b1);
    SDL_GetRGB(get_pixel(jpg, 27, 8), jpg->format, &r2, &g2, &b2);
    check(jpg->w == 32 && jpg->h == 16 && near(r1, 255, 24) && near(g1, 0, 24) && near(b1, 0, 24) &&
              near(r2, 0, 24) && near(g2, 0, 24) && near(b2, 255, 24),
          "JPEG is red on the left, blue on the right", NULL);
    SDL_FreeSurface(jpg);
  }
  const char *opaque[] = {"sprite.ppm", "sprite.tga"};
  for (int i = 0; i < 2; i++) {
    SDL_Surface *s = IMG_Load(asset(opaque[i]));
    int ok = s && s->w == 16 && s->h == 8;
    for (int y = 0; ok && y < 8; y++) {
      for (int x = 0; ok && x < 16; x++) {
        Uint8 r, g, b;
        SDL_GetRGB(get_pixel(s, x, y), s->format, &r, &g, &b);
        ok = r == x * 16 && g == y * 32 && b == 200;
      }
    }
    char what[64];
    snprintf(what, sizeof what, "%s loads with its pixels", opaque[i]);
    check(ok, what, s ? NULL : IMG_GetError());
    SDL_FreeSurface(s);
  }
  /* A file cut short is an error, not a crash, and the stream is put back. */
  SDL_RWops *whole = SDL_RWFromFile(asset("sprite.png"), "rb");
  char buf[64];
  const int n = whole ? SDL_RWread(whole, buf, 1, sizeof buf) : 0;
  if (whole) SDL_RWclose(whole);
  SDL_RWops *cut = SDL_RWFromMem(buf, n);
  SDL_Surface *none = IMG_Load_RW(cut, 0);
  check(none == NULL && SDL_RWtell(cut) == 0, "a truncated PNG is refused", IMG_GetError());
  SDL_RWclose(cut);
}

/* Every prefix of NAME and every single-byte corruption of it: each load
   either fails with an error or gives a surface; none may crash or hang. */
static void check_hostile(const char *name, const char *type) {
  SDL_RWops *file = SDL_RWFromFile(asset(name), "rb");
  static Uint8 data[8192], copy[8192];
  const int size = file ? SDL_RWread(file, data, 1, sizeof data) : 0;
  if (file) SDL_RWclose(file);
  int loaded = 0, refused = 0;
  for (int variant = 0; variant < 2 * size; variant++) {
    int len = size;
    memcpy(copy, data, (size_t)size);
    if (variant < size) len = variant;                  /* cut short */
    else copy[variant - size] ^= 0xA5;                  /* one byte changed */
    SDL_Surface *s = IMG_LoadTyped_RW(SDL_RWFromMem(copy, len), 1, (char *)type);
    if (s) loaded++;
    else refused++;
    SDL_FreeSurface(s);
  }
  char got[96];
  snprintf(got, sizeof got, "%d variants of %d bytes: %d loaded, %d refused", 2 * size, size,
           loaded, refused);
  char what[64];
  snprintf(what, sizeof what, "damaged %s files are survived", type);
  check(size > 0 && refused >= size, what, got);
}

/* Mixed output, watched from the mixer's post-mix hook. */
static volatile int mixed_frames, loud_frames;
static void watch_mix(void *udata, Uint8 *stream, int len) {
  (void)udata;
  const Sint16 *s = (const Sint16 *)stream;
  for (int i = 0; i + 1 < len / 2; i += 2) {
    if (abs(s[i]) > 300) loud_frames++;
  }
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
  mixed_frames = loud_frames = 0;
  SDL_UnlockAudio();
  for (int waited = 0; mixed_frames < frames && waited < 120000; waited += 10) SDL_Delay(10);
  Mix_HaltMusic();
  return loud_frames;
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

static void check_text(const char *font_path) {
  if (TTF_Init() != 0) {
    check(0, "TTF_Init", TTF_GetError());
    return;
  }
  TTF_Font *font = TTF_OpenFont(font_path, 16);
  check(font != NULL, "TrueType font opens", font ? font_path : TTF_GetError());
  if (font) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, "Score 42", &w, &h);
    SDL_Color white = {255, 255, 255, 0};
    SDL_Surface *text = TTF_RenderUTF8_Blended(font, "Score 42", white);
    int inked = 0;
    if (text) {
      for (int y = 0; y < text->h; y++)
        for (int x = 0; x < text->w; x++) inked += (get_pixel(text, x, y) >> 24) > 128;
    }
    char got[80];
    snprintf(got, sizeof got, "%dx%d, %d inked pixels, font height %d", text ? text->w : 0,
             text ? text->h : 0, inked, TTF_FontHeight(font));
    check(text && text->w == w && text->h == h && h == TTF_FontHeight(font) && w > 40 &&
              inked > 40,
          "text renders at its measured size", got);
    SDL_FreeSurface(text);
    /* Broken UTF-8 renders (as replacement glyphs), and UCS-2 text with a
       swapped byte-order mark reads as the same text. */
    SDL_Surface *broken = TTF_RenderUTF8_Solid(font, "a\xC3\x28\xE2\x82\xF0\x9F\x98", white);
    check(broken != NULL, "broken UTF-8 renders", broken ? NULL : TTF_GetError());
    SDL_FreeSurface(broken);
    const Uint16 native[] = {'H', 'i', 0}, swapped[] = {UNICODE_BOM_SWAPPED, 0x4800, 0x6900, 0};
    int wn = 0, ws = 0;
    TTF_SizeUNICODE(font, native, &wn, NULL);
    TTF_SizeUNICODE(font, swapped, &ws, NULL);
    check(wn > 0 && wn == ws, "UCS-2 text honours a swapped byte-order mark", NULL);
    SDL_Surface *solid = TTF_RenderText_Solid(font, "", white);
    check(solid == NULL, "empty text is refused", TTF_GetError());
    TTF_CloseFont(font);
  }
  TTF_Quit();
}

static void check_gfx(void) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 30, 32, 0x00FF0000, 0x0000FF00,
                                        0x000000FF, 0);
  boxColor(s, 5, 5, 14, 14, 0xFF0000FF);
  filledCircleColor(s, 30, 20, 5, 0x00FF00FF);
  lineColor(s, 0, 29, 39, 29, 0x0000FFFF);
  check(get_pixel(s, 10, 10) == 0xFF0000 && get_pixel(s, 4, 10) == 0 &&
            get_pixel(s, 30, 20) == 0x00FF00 && get_pixel(s, 20, 29) == 0x0000FF &&
            get_pixel(s, 20, 28) == 0,
        "SDL_gfx draws a box, a disc and a line", NULL);
  /* Shapes far outside, or larger than, the clip rectangle touch nothing
     outside it. */
  SDL_Rect clip = {10, 10, 20, 10};
  SDL_FillRect(s, NULL, 0);
  SDL_SetClipRect(s, &clip);
  filledCircleColor(s, 20, 15, 30000, 0xFFFFFFFF);
  lineColor(s, -32768, -32768, 32767, 32767, 0xFFFFFFFF);
  Sint16 vx[3] = {-32768, 32767, 0}, vy[3] = {-32768, -32768, 32767};
  filledPolygonColor(s, vx, vy, 3, 0xFFFFFFFF);
  thickLineColor(s, -30000, 15, 30000, 15, 255, 0xFFFFFFFF);
  boxColor(s, 32767, 32767, -32768, -32768, 0xFFFFFFFF);
  int outside = 0, inside = 0;
  for (int y = 0; y < s->h; y++) {
    for (int x = 0; x < s->w; x++) {
      const int in = x >= 10 && x < 30 && y >= 10 && y < 20;
      if (get_pixel(s, x, y)) {
        if (in) inside++;
        else outside++;
      }
    }
  }
  char drawn[64];
  snprintf(drawn, sizeof drawn, "%d pixels inside, %d outside", inside, outside);
  check(inside == 200 && outside == 0, "SDL_gfx keeps huge shapes to the clip rectangle", drawn);
  SDL_SetClipRect(s, NULL);
  SDL_Surface *huge = rotozoomSurface(s, 45, 1000.0, SMOOTHING_ON);
  check(huge == NULL, "SDL_gfx refuses a zoom too large to allocate", SDL_GetError());
  SDL_Surface *big = zoomSurface(s, 2.0, 2.0, SMOOTHING_OFF);
  check(big && big->w == 80 && big->h == 60, "SDL_gfx zooms", NULL);
  SDL_FreeSurface(big);
  SDL_FreeSurface(s);
  FPSmanager fps;
  SDL_initFramerate(&fps);
  check(SDL_setFramerate(&fps, 50) == 0 && SDL_getFramerate(&fps) == 50, "SDL_gfx frame rate", NULL);
}

static void check_net(void) {
  if (SDLNet_Init() != 0) {
    check(0, "SDLNet_Init", SDLNet_GetError());
    return;
  }
  UDPsocket a = SDLNet_UDP_Open(0), b = SDLNet_UDP_Open(0);
  IPaddress to;
  int ok = a && b && SDLNet_ResolveHost(&to, "127.0.0.1", 0) == 0;
  if (ok) to.port = SDLNet_UDP_GetPeerAddress(b, -1)->port;
  UDPpacket *out = SDLNet_AllocPacket(64), *in = SDLNet_AllocPacket(64);
  if (ok && out && in) {
    memcpy(out->data, "ping", 5);
    out->len = 5;
    out->address = to;
    ok = SDLNet_UDP_Send(a, -1, out) == 1;
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(1);
    SDLNet_UDP_AddSocket(set, b);
    ok = ok && SDLNet_CheckSockets(set, 30000) == 1 && SDLNet_SocketReady(b) &&
         SDLNet_UDP_Recv(b, in) == 1 && in->len == 5 && strcmp((char *)in->data, "ping") == 0;
    SDLNet_FreeSocketSet(set);
  }
  check(ok, "SDL_net sends a UDP packet to itself", ok ? NULL : SDLNet_GetError());

  /* TCP: a server on a free port, a client, a message each way. */
  IPaddress any, where;
  int tcp_ok = 0;
  TCPsocket server = NULL, client = NULL, served = NULL;
  for (Uint16 port = 47000; port < 47100 && !server; port++) {
    SDLNet_ResolveHost(&any, NULL, port);
    server = SDLNet_TCP_Open(&any);
    where.port = any.port;
  }
  if (server && SDLNet_ResolveHost(&where, "127.0.0.1", SDLNet_Read16(&any.port)) == 0 &&
      (client = SDLNet_TCP_Open(&where)) != NULL) {
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(2);
    SDLNet_TCP_AddSocket(set, server);
    if (SDLNet_CheckSockets(set, 30000) == 1 && SDLNet_SocketReady(server))
      served = SDLNet_TCP_Accept(server);
    char buf[8] = {0};
    tcp_ok = served && SDLNet_TCP_Send(client, "hello", 6) == 6 &&
             SDLNet_TCP_Recv(served, buf, sizeof buf) == 6 && strcmp(buf, "hello") == 0 &&
             SDLNet_TCP_GetPeerAddress(served) != NULL;
    SDLNet_TCP_Close(client);
    client = NULL;
    /* The peer's close reads as the end of the stream. */
    tcp_ok = tcp_ok && SDLNet_TCP_Recv(served, buf, sizeof buf) == 0;
    SDLNet_FreeSocketSet(set);
  }
  check(tcp_ok, "SDL_net connects over TCP and sees the peer close", tcp_ok ? NULL : SDLNet_GetError());
  SDLNet_TCP_Close(served);
  SDLNet_TCP_Close(client);
  SDLNet_TCP_Close(server);
  SDLNet_FreePacket(out);
  SDLNet_FreePacket(in);
  SDLNet_UDP_Close(a);
  SDLNet_UDP_Close(b);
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
  check_hostile("sprite.png", "PNG");
  check_hostile("photo.jpg", "JPG");
  check_hostile("sprite.ppm", "PPM");
  check_hostile("sprite.tga", "TGA");
  check_sound();
  check_text(argv[2]);
  check_gfx();
  check_net();
  SDL_Quit();
  printf("addons-check: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
