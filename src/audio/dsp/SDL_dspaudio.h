/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The console's OSS audio output: SDL's audio driver "dsp" for /dev/dsp.
//
// The driver's private record hangs off SDL's audio device record (its
// `hidden` slot).  It is allocated by the driver's creator and freed when SDL
// disposes of the record.
#ifndef SDL_dspaudio_h_
#define SDL_dspaudio_h_

#include <sys/types.h>

#include "SDL_config.h"
#include "SDL_stdinc.h"

struct SDL_PrivateAudioData {
    int audio_fd;       // the open OSS device; -1 when closed
    pid_t parent;       // the process that opened the device; 0 until then
    Uint8 *mixbuf;      // one buffer of the obtained audio format's size
    int mixlen;         // its length in bytes
    float frame_ticks;  // milliseconds of sound per buffer under timer pacing; 0 with select
    float next_frame;   // SDL tick count at which the next buffer is due (timer pacing)
};

using DSP_PrivateData = SDL_PrivateAudioData;

#endif // SDL_dspaudio_h_
