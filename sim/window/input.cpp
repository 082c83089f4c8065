// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The live window's input: the PC's keyboard and game controllers as the
// console's buttons (with each press held until the program has read the
// pad), the window's own keys, typing on the program's terminal.
#include "window.hpp"

namespace consolesim::window {

void Window::open_controller(int index) {
  if (!SDL_IsGameController(index)) return;
  if (SDL_GameController* c = SDL_GameControllerOpen(index)) pads_.push_back(c);
}

// The word the program reads: every button held now, and every button let
// go before the program read the pad once since it went down (a tap inside
// one of its polls, or while it was paused), which is let go at the first
// refresh after that read.
void Window::set_buttons() {
  const uint32_t held = key_bits_ | pad_bits_ | stick_;
  GpioState& g = h_.state->gpio;
  const std::atomic<uint32_t>& reads = h_.state->counters[static_cast<uint32_t>(Dev::Gpio)].reads;
  // A read counts from its start, before it takes the word: a count past
  // the one taken after the store is a read that saw the word.
  uint32_t unread = 0;
  const uint32_t now_reads = reads.load(std::memory_order_seq_cst);
  for (uint32_t rest = word_ & ~held; rest; rest &= rest - 1) {
    const int bit = __builtin_ctz(rest);
    if (now_reads == pressed_at_[size_t(bit)]) unread |= 1u << bit;
  }
  const uint32_t word = held | unread;
  const uint32_t pressed = word & ~word_;
  word_ = word;
  g.word.store(word, std::memory_order_seq_cst);
  const uint32_t after = reads.load(std::memory_order_seq_cst);
  for (uint32_t rest = pressed; rest; rest &= rest - 1) pressed_at_[size_t(__builtin_ctz(rest))] = after;
  log_.buttons(word);
  if (overlay_) overlay_dirty_ = true;
}

void Window::type(const std::string& bytes) {
  if (h_.pty_master < 0 || bytes.empty()) return;
  log_.keys(bytes);
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = write(h_.pty_master, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += size_t(n);
  }
}

// The buttons of every controller, taken whole.
void Window::controllers_changed() {
  uint32_t bits = 0, stick = 0;
  for (SDL_GameController* c : pads_) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
      const int bit = controller_bit(SDL_GameControllerButton(b));
      if (bit >= 0 && SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) bits |= 1u << bit;
    }
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000) bits |= 1u << SDL_CONSOLE_BUTTON_VOLUP;
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16000) bits |= 1u << SDL_CONSOLE_BUTTON_VOLDOWN;
    stick |= stick_bits(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  }
  if (bits != pad_bits_ || stick != stick_) {
    pad_bits_ = bits;
    stick_ = stick;
    set_buttons();
  }
}

// A key pressed: the window's own keys, else the terminal's or a button's.
void Window::key_down(const SDL_KeyboardEvent& ev) {
  const SDL_Keycode k = ev.keysym.sym;
  if (ev.repeat == 0) {
    if (k == kTerminalKey) {
      terminal_mode_ = !terminal_mode_;
      // Buttons held when the mode changes are let go.
      held_.clear();
      key_bits_ = 0;
      set_buttons();
      set_title();
      overlay_dirty_ = overlay_;
      return;
    }
    if (k == kOverlayKey) {
      // The overlay's strip comes and goes below the picture.
      overlay_ = !overlay_;
      whole_ = true;
      return size_window();
    }
    if (k == kScreenshotKey) return captures_.screenshot(frame_);
    if (k == kPauseKey || k == SDLK_PAUSE) return set_clock(!paused_, quarters_);
    if (k == kSlowerKey) return step_speed(-1);
    if (k == kFasterKey) return step_speed(+1);
    // Once the program has ended, Escape or Ctrl+Q closes the window.
    if (!running_ && (k == SDLK_ESCAPE || (k == SDLK_q && (ev.keysym.mod & KMOD_CTRL)))) {
      quit_ = true;
      return;
    }
    if (k == kRecordKey) {
      captures_.toggle_recording(frame_, sound_);
      return set_title();
    }
  }
  if (terminal_mode_) {
    type(terminal_bytes(ev.keysym));
    return;
  }
  if (ev.repeat) return;
  if (const int bit = keys_.bit(k); bit >= 0) {
    held_.emplace_back(k, bit);
    key_bits_ |= 1u << bit;
    set_buttons();
  }
}

void Window::handle(const SDL_Event& e) {
  if (e.type == display_event_) {
    // The program flipped, set a mode or a palette: shown now, not at the
    // next refresh.
    watch_->taken();
    stats_.display_wakes++;
    show_display();
    woken_ = true;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      // The user's size, unless it is the one the window asked for.
      if (e.window.event == SDL_WINDOWEVENT_RESIZED && (e.window.data1 != asked_w_ || e.window.data2 != asked_h_))
        user_sized_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED)
        whole_ = true;
      break;
    case SDL_KEYDOWN:
      key_down(e.key);
      break;
    case SDL_KEYUP: {
      const SDL_Keycode k = e.key.keysym.sym;
      const auto it = std::find_if(held_.begin(), held_.end(), [&](const auto& p) { return p.first == k; });
      if (it == held_.end()) return;
      held_.erase(it);
      key_bits_ = 0;
      for (const auto& p : held_) key_bits_ |= 1u << p.second;
      set_buttons();
      break;
    }
    case SDL_TEXTINPUT:
      if (terminal_mode_ && !(SDL_GetModState() & KMOD_CTRL)) type(e.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      open_controller(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads_.begin(); it != pads_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads_.erase(it);
          break;
        }
      controllers_changed();
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      controllers_changed();
      break;
    default:
      break;
  }
}

}  // namespace consolesim::window
