// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the launcher hands the live window (libconsolesim-window.so), which
// it loads only for --window: the session it shows and drives, the
// program's terminal, and the launcher's own work to do between refreshes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "state.hpp"

namespace consolesim {

inline constexpr uint32_t kWindowAbi = 2;
inline constexpr const char* kWindowEntry = "consolesim_window_run";
inline constexpr const char* kWindowLibrary = "libconsolesim-window.so";
// Settings for the window's own SDL 2 carry this prefix
// (CONSOLESIM_WINDOW_SDL_VIDEODRIVER=x11): the window reads them without it,
// and the program never sees them.
inline constexpr const char* kWindowEnvPrefix = "CONSOLESIM_WINDOW_";

struct WindowKey {
  char name[32];  // an SDL 2 key name ("Left", "Z", "Keypad 8")
  int32_t bit;    // GPIO bit 0..18, or -1: the key drives no button
};

struct WindowHost {
  uint32_t abi;           // kWindowAbi
  SharedState* state;     // the session's shared state
  const uint8_t* fb;      // the framebuffer's backing file, mapped
  size_t fb_size;
  const char* dir;        // the session folder (screenshots, recordings)
  const char* program;    // for the title
  int pty_master;         // the program's terminal, -1 without one
  uint32_t scale;         // integer scale; 0: the largest that fits the screen, at most 2
  uint32_t close_on_exit; // close the window when the program ends
  const WindowKey* keys;  // the profile's key map changes, applied over the default
  uint32_t key_count;
  void* ctx;
  // The launcher's own work (key script, terminal, reaping the program);
  // called at every refresh. Returns false once the program has ended;
  // `status` then holds its exit status (128+N for signal N).
  bool (*tick)(void* ctx, int* status);
  // True once the launcher was asked to stop (interrupt, terminate,
  // hang-up): the window closes when the program has ended.
  bool (*interrupted)(void* ctx);
  // Stops (non-zero) or continues (0) the program's processes.
  void (*pause)(void* ctx, int paused);
  // The window's display went away (the connection to it broke): ends the
  // program as closing the window does, writes every output and ends the
  // process with the program's status. Never returns.
  void (*lost)(void* ctx);
};

// Why the window returned.
enum class WindowEnd : int { Closed = 0, ProgramEnded = 1, Failed = 2 };

}  // namespace consolesim

// Runs the window until it is closed (or the program ends, with
// close_on_exit). Returns a WindowEnd; on Failed, `error` holds the reason.
extern "C" int consolesim_window_run(const consolesim::WindowHost* host, char* error, size_t error_size);
