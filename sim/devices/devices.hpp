// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The simulated console's devices, one class each. A device answers every
// request the way the console's Linux driver would: results are a value
// (0 or more) or a negative errno, never a crash. Device state lives in the
// shared session state (state.hpp); the objects here only hold the code.
#pragma once

#include <linux/soundcard.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "fb_layout.hpp"
#include "state.hpp"

namespace consolesim {

class Device {
 public:
  constexpr explicit Device(Dev kind) : kind_(kind) {}

  Dev kind() const { return kind_; }
  DevCounters& counters() const;

  // The file the interposer opens in place of the device path: a program's
  // descriptor on the device is a real descriptor of it. Null: the path
  // itself is opened and every call passes through (watched files).
  virtual const char* stand_in() const { return "/dev/null"; }

  // The descriptor is the real file itself (backing file, real terminal);
  // select and poll on it go straight to the kernel.
  virtual bool real_descriptor() const { return false; }

  // A session starts or stops (files the device keeps in its directory).
  virtual void attach(const SharedState& /*st*/) {}
  virtual void detach() {}

  // mmap of a descriptor on the device: 0 lets it through to the stand-in,
  // a negative errno refuses it.
  virtual long check_mmap(size_t /*length*/, uint64_t /*offset*/) { return 0; }

  // Called before the descriptor is created; a negative errno refuses it.
  virtual int check_open(int /*flags*/) { return 0; }
  virtual void opened(int /*fd*/, int /*flags*/) {}
  virtual void closing(int /*fd*/) {}

  virtual long ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual long read(int fd, void* buf, size_t n) = 0;
  virtual long write(int fd, const void* buf, size_t n) = 0;

  // Readiness for select and poll, and the next time (CLOCK_MONOTONIC ns)
  // it may change by itself; -1 when only an outside event changes it.
  virtual bool can_read() { return false; }
  virtual bool can_write() { return false; }
  virtual int64_t next_change_ns() { return -1; }

 protected:
  ~Device() = default;  // devices are static objects, never deleted

 private:
  Dev kind_;
};

class FramebufferDevice final : public Device {
 public:
  constexpr FramebufferDevice() : Device(Dev::Fb) {}
  const char* stand_in() const override { return backing_; }
  bool real_descriptor() const override { return true; }
  void attach(const SharedState& st) override;
  long check_mmap(size_t length, uint64_t offset) override;
  long ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, size_t n) override;
  long write(int fd, const void* buf, size_t n) override;

 private:
  long put_var(void* arg);
  long pan(void* arg);
  long get_cmap(void* arg);
  long put_cmap(void* arg);
  long get_fix(void* arg);

  char backing_[600]{};  // the session's framebuffer memory file
};

class GpioDevice final : public Device {
 public:
  constexpr GpioDevice() : Device(Dev::Gpio) {}
  long ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, size_t n) override;
  long write(int fd, const void* buf, size_t n) override;
  bool can_read() override;

 private:
  uint32_t current_word();
  uint32_t script_word();
};

class OssDevice final : public Device {
 public:
  constexpr OssDevice() : Device(Dev::Dsp) {}
  int check_open(int flags) override;
  void opened(int fd, int flags) override;
  void closing(int fd) override;
  long ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, size_t n) override;
  long write(int fd, const void* buf, size_t n) override;
  bool can_write() override;
  int64_t next_change_ns() override;

  void attach(const SharedState& st) override;
  void detach() override;

 private:
  // One method per request.
  long reset();
  long set_nonblocking(int fd);
  long get_formats(int* val);
  long set_format(int* val);
  long set_channels(int* val);
  long set_stereo(int* val);
  // The channels granted for ASKED (or the answer a profile forces), with
  // the buffer laid out again for them: CHANNELS and STEREO alike.
  uint32_t grant_and_lay_out(int asked);
  long set_rate(int* val);
  long set_fragments(int* val);
  long get_block_size(int* val);
  long get_delay(int* val);
  long get_space(audio_buf_info* out);
  long get_caps(int* val);

  long wait_played_out();
  void discard_queue(OssState& o);
  long injected_write_fault(OssState& o, size_t n, size_t& limit);
  void queue_sound(OssState& o, const unsigned char* bytes, size_t n, int64_t now);

  int played_fd_ = -1;  // the session's file of played sound
};

class ConsoleDevice final : public Device {
 public:
  constexpr ConsoleDevice() : Device(Dev::Console) {}
  long ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, size_t n) override;
  long write(int fd, const void* buf, size_t n) override;
  bool can_write() override { return true; }
};

// A real file opened under a path the session watches (the controlling
// terminal, the mode database): every call passes through and is counted.
class WatchedFile final : public Device {
 public:
  constexpr explicit WatchedFile(Dev kind) : Device(kind) {}
  const char* stand_in() const override { return nullptr; }
  bool real_descriptor() const override { return true; }
  long ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, size_t n) override;
  long write(int fd, const void* buf, size_t n) override;
};

// The session the interposer is attached to; null when none is.
SharedState* session();

// A failure a test asked for on this call of a device: 0, or the negative
// errno to answer with (counted in the device's call_faults).
long injected_fault(Dev dev, FaultCall call, uint32_t request = 0);

// Counts one ioctl by request number in a device's counters.
void count_ioctl(DevCounters& c, unsigned long request);

// A request the device does not know: counted and its number kept for the
// report (session.json names it); returns `answer`, the errno the device's
// driver gives.
long unknown_request(DevCounters& c, unsigned long request, long answer);

}  // namespace consolesim
