// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// SDL_mixer's loaders on any bytes, as a game hands them files: the first
// byte picks the way in and, for a file, its name's extension (way + 3 *
// extension); the rest is the file.  The ways: Mix_LoadWAV_RW (a sound,
// decoded whole: its first second of samples is read through), Mix_LoadMUS_RW
// and Mix_LoadMUS of a file named input.EXT (music: its first second is
// mixed, through the mixer's own music callback).  Anything may fail to load,
// with an error; nothing may crash, leak or run past its buffers.  SDL_mixer
// is built from Debian's source with our patches (mixer-source.sh), on SDL's
// disk audio driver writing to /dev/null, paused: the target mixes itself.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SDL.h"
#include "SDL_mixer.h"

extern "C" void music_mixer(void *udata, Uint8 *stream, int len);  // music.c

namespace {

constexpr int rate = 22050;
constexpr int second_bytes = rate * 2 * 2;
// mixer-seeds.sh writes its seeds' first bytes from this order.
constexpr std::array<const char *, 11> extensions{"wav", "ogg", "mod", "xm", "s3m", "it",
                                                  "mid", "voc", "aiff", "xml", ""};
std::filesystem::path folder;
volatile unsigned samples_sum;  // the samples read, so that reading them stays

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "mixer fuzz: %s: %s\n", what, Mix_GetError());
    std::abort();
}

bool open_mixer()
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(rate, AUDIO_S16SYS, 2, 1024) != 0) {
        fail("the audio does not open");
    }
    SDL_PauseAudio(1);
    char name[] = "/tmp/mixer_fuzz.XXXXXX";
    if (!mkdtemp(name)) {
        fail("no folder for the input files");
    }
    folder = name;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return true;
}

void check_error(const char *way)
{
    if (Mix_GetError()[0] == '\0') {
        std::fprintf(stderr, "mixer fuzz: %s failed without an error\n", way);
        std::abort();
    }
}

void mix_first_second(Mix_Music *music)
{
    if (Mix_PlayMusic(music, 0) != 0) {
        return;
    }
    std::array<Uint8, 4096> buffer{};
    for (int done = 0; done < second_bytes && Mix_PlayingMusic(); done += int(buffer.size())) {
        buffer.fill(0);
        SDL_LockAudio();
        music_mixer(nullptr, buffer.data(), int(buffer.size()));
        SDL_UnlockAudio();
    }
    Mix_HaltMusic();
}

}  // namespace

// A damaged file may ask for gigabytes (a chunk length of 0xFFFFFFF0):
// SDL's WAV reader and SDL_mixer's take a length as they find it and fail
// when the memory is not there, as on the console, whose memory is a small
// fraction of that.  Allocations over 256 MiB fail here too (NULL, not
// AddressSanitizer's report), rather than taking the fuzzer's seconds to
// be mapped and filled.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = open_mixer();
    (void)ready;
    if (size < 1) {
        return 0;
    }
    const int way = data[0] % 3;
    const char *extension = extensions[(data[0] / 3) % extensions.size()];
    ++data;
    --size;
    Mix_SetError("%s", "");
    if (way == 0) {
        Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1);
        if (!chunk) {
            check_error("Mix_LoadWAV_RW");
            return 0;
        }
        unsigned sum = 0;
        for (Uint32 i = 0; i < chunk->alen && i < Uint32(second_bytes); ++i) {
            sum += chunk->abuf[i];
        }
        samples_sum = sum;
        Mix_FreeChunk(chunk);
    } else if (way == 1) {
        SDL_RWops *rw = SDL_RWFromConstMem(data, int(size));
        Mix_Music *music = Mix_LoadMUS_RW(rw);
        if (music) {
            mix_first_second(music);
            Mix_FreeMusic(music);
        } else {
            check_error("Mix_LoadMUS_RW");
        }
        SDL_RWclose(rw);
    } else {
        const auto path = folder / (std::string("input") + (*extension ? "." : "") + extension);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
        Mix_Music *music = Mix_LoadMUS(path.c_str());
        if (music) {
            mix_first_second(music);
            Mix_FreeMusic(music);
        } else {
            check_error("Mix_LoadMUS");
        }
        std::filesystem::remove(path);
    }
    return 0;
}
