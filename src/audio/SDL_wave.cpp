// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A WAV file whose format chunk is shorter than the format it must hold is
// refused before SDL reads it.  SDL's own reader, compiled as
// SDL_core_LoadWAV_RW, takes the chunk at the length the file gives and
// reads the PCM format's 16 bytes from it whatever that length: a 14-byte
// chunk (the old format without its bits per sample) was read past its end.
// The chunks are looked over first, as SDL's reader walks them (the RIFF
// header, then any "fact" and "LIST" chunks before the format), and the
// source goes back to where it was; every other file is SDL's to read.

#include "SDL_audio.h"
#include "SDL_endian.h"
#include "SDL_error.h"
#include "SDL_rwops.h"

extern "C" SDL_AudioSpec *SDL_core_LoadWAV_RW(SDL_RWops *src, int freesrc, SDL_AudioSpec *spec,
                                              Uint8 **audio_buf, Uint32 *audio_len);

namespace {

constexpr Uint32 riff_magic = 0x46464952;  // "RIFF"
constexpr Uint32 wave_magic = 0x45564157;  // "WAVE"
constexpr Uint32 fact_magic = 0x74636166;  // "fact"
constexpr Uint32 list_magic = 0x5453494c;  // "LIST"
constexpr Uint32 fmt_magic = 0x20746D66;   // "fmt "
constexpr Uint32 pcm_format_bytes = 16;    // encoding ... bits per sample

bool read_le32(SDL_RWops *src, Uint32 *value)
{
    if (SDL_RWread(src, value, sizeof *value, 1) != 1) {
        return false;
    }
    *value = SDL_SwapLE32(*value);
    return true;
}

// Whether the format chunk SDL's reader would take is too short for it.
bool format_chunk_too_short(SDL_RWops *src)
{
    const int start = SDL_RWtell(src);
    if (start < 0) {
        return false;  // no way back: SDL reads it as it is
    }
    bool too_short = false;
    Uint32 riff = 0, length = 0, wave = 0;
    if (read_le32(src, &riff) && read_le32(src, &length) &&
        (length == wave_magic || (read_le32(src, &wave) && riff == riff_magic && wave == wave_magic))) {
        Uint32 magic = 0;
        while (read_le32(src, &magic) && read_le32(src, &length)) {
            if (magic == fact_magic || magic == list_magic) {
                if (length > 0x7FFFFFFF || SDL_RWseek(src, int(length), RW_SEEK_CUR) < 0) {
                    break;
                }
                continue;
            }
            too_short = magic == fmt_magic && length < pcm_format_bytes;
            break;
        }
    }
    SDL_RWseek(src, start, RW_SEEK_SET);
    return too_short;
}

}  // namespace

extern "C" SDL_AudioSpec *SDL_LoadWAV_RW(SDL_RWops *src, int freesrc, SDL_AudioSpec *spec, Uint8 **audio_buf,
                                         Uint32 *audio_len)
{
    if (src && format_chunk_too_short(src)) {
        if (freesrc) {
            SDL_RWclose(src);
        }
        SDL_SetError("WAVE format chunk too short");
        return nullptr;
    }
    return SDL_core_LoadWAV_RW(src, freesrc, spec, audio_buf, audio_len);
}
