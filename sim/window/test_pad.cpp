// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "test_pad.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace consolesim::window {

bool TestPad::open(const char* fifo, std::string& error) {
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  pad_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!pad_) {
    error = std::string("the test controller could not be attached: ") + SDL_GetError();
    return false;
  }
  // Opening for both reading and writing keeps a writer on the FIFO, so a test closing its end
  // never gives end of file; O_NONBLOCK lets read() return once the FIFO is empty.
  fd_ = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("the test controller's FIFO ") + fifo + " could not be opened: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Each handle is tested on its own, as a failed open() can leave the controller without a FIFO;
// the resets make a second call, such as the destructor's, harmless.
void TestPad::close() {
  if (pad_) SDL_JoystickClose(pad_);
  if (fd_ >= 0) ::close(fd_);
  pad_ = nullptr;
  fd_ = -1;
}

void TestPad::read() {
  if (fd_ < 0) return;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    line_.append(buf, size_t(n));
  }
  size_t nl;
  // An unfinished line stays in line_ for the next call: "a do" waits until "wn\n" completes it.
  while ((nl = line_.find('\n')) != std::string::npos) {
    const std::string line = line_.substr(0, nl);
    line_.erase(0, nl + 1);
    char name[64] = {}, what[64] = {};
    if (std::sscanf(line.c_str(), "%63s %63s", name, what) != 2) continue;
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
    if (b != SDL_CONTROLLER_BUTTON_INVALID) {
      // Any second word other than "down" releases the button.
      SDL_JoystickSetVirtualButton(pad_, b, std::strcmp(what, "down") == 0);
      continue;
    }
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name);
    // Text that is not a number centres the axis, since atoi gives 0.
    if (a != SDL_CONTROLLER_AXIS_INVALID) SDL_JoystickSetVirtualAxis(pad_, a, Sint16(std::atoi(what)));
  }
}

}  // namespace consolesim::window
