// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The framebuffer device (/dev/fb0 and any path the session registers).
//
// The descriptor a program gets is the session's real backing file, so
// mmap needs no help; the requests below keep the mode, the pan offset and
// the palette in the shared state, where the launcher finds them after the
// run.
#include <errno.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "devices.hpp"
#include "libc_real.hpp"
#include "sysutil.hpp"

namespace consolesim {

namespace {

bool depth_accepted(const FbProfile& p, uint32_t bpp) {
  return bpp >= 1 && bpp <= 32 && (p.depth_mask & depth_bit(bpp)) != 0;
}

// Applies the profile's size rule; false when the size is refused.
bool fit_size(const FbProfile& p, uint32_t& w, uint32_t& h) {
  if (w == 0 || h == 0 || w > p.max_xres || h > p.max_yres) return false;
  switch (p.size_rule) {
    case SizeRule::Any:
      return true;
    case SizeRule::Exact:
      for (uint32_t i = 0; i < p.size_count; ++i)
        if (p.sizes[i].w == w && p.sizes[i].h == h) return true;
      return false;
    case SizeRule::RoundUp: {
      const Size2* best = nullptr;
      for (uint32_t i = 0; i < p.size_count; ++i) {
        const Size2& s = p.sizes[i];
        if (s.w < w || s.h < h) continue;
        if (!best || uint64_t{s.w} * s.h < uint64_t{best->w} * best->h) best = &s;
      }
      if (!best) return false;
      w = best->w;
      h = best->h;
      return true;
    }
  }
  return false;
}

}  // namespace

void FramebufferDevice::attach(const SharedState& st) {
  snprintf(backing_, sizeof backing_, "%s/%s", st.dir, kFbMemFileName);
}

// The framebuffer maps as the kernel's framebuffer layer maps it: the
// device's memory, from the page boundary below smem_start, rounded up to
// whole pages; a mapping that reaches past it, or starts past it, is refused.
long FramebufferDevice::check_mmap(size_t length, uint64_t offset) {
  if (const long rc = injected_fault(Dev::Fb, FaultCall::Mmap); rc < 0) return rc;
  const uint64_t pages = fb_mapping_size(session()->profile.fb) / kPageSize;
  const uint64_t first = offset / kPageSize;
  const uint64_t count = (uint64_t{length} + kPageSize - 1) / kPageSize;
  if (first > pages || count > pages - first) return -EINVAL;
  return 0;
}

long FramebufferDevice::ioctl(int /*fd*/, unsigned long request, void* arg) {
  SharedState* s = session();
  count_ioctl(counters(), request);
  switch (request) {
    case FBIOGET_VSCREENINFO: {
      if (!arg) return -EFAULT;
      Guard g(s->fb.lock);
      std::memcpy(arg, &s->fb.var, sizeof(fb_var_screeninfo));
      return 0;
    }
    case FBIOPUT_VSCREENINFO:
      return put_var(arg);
    case FBIOGET_FSCREENINFO:
      return get_fix(arg);
    case FBIOPAN_DISPLAY:
      return pan(arg);
    case FBIOGETCMAP:
      return get_cmap(arg);
    case FBIOPUTCMAP:
      return put_cmap(arg);
    case FBIOBLANK:
      // A driver without blanking refuses every request.
      return s->profile.fb.refuse_blank ? -EINVAL : 0;
    default:
      return unknown_request(counters(), request, -ENOTTY);
  }
}

long FramebufferDevice::get_fix(void* arg) {
  if (!arg) return -EFAULT;
  SharedState* s = session();
  const FbProfile& p = s->profile.fb;
  fb_fix_screeninfo fix{};
  std::memcpy(fix.id, p.id, sizeof(fix.id));
  fix.smem_start = static_cast<unsigned long>(p.smem_start);
  fix.smem_len = p.smem_len;
  fix.type = FB_TYPE_PACKED_PIXELS;
  {
    Guard g(s->fb.lock);
    fix.visual = s->fb.visual;
    fix.line_length = s->fb.line_length;
    fix.ypanstep = s->fb.ypanstep;
    if (s->fb.fix_override & kOverrideFixType) fix.type = s->fb.fix_type;
    if (s->fb.fix_override & kOverrideFixVisual) fix.visual = s->fb.fix_visual;
  }
  fix.accel = FB_ACCEL_NONE;
  std::memcpy(arg, &fix, sizeof(fix));
  return 0;
}

long FramebufferDevice::put_var(void* arg) {
  if (!arg) return -EFAULT;
  SharedState* s = session();
  const FbProfile& p = s->profile.fb;
  DevCounters& c = counters();
  fb_var_screeninfo v;
  std::memcpy(&v, arg, sizeof(v));
  const bool test = (v.activate & FB_ACTIVATE_MASK) == FB_ACTIVATE_TEST;
  (test ? c.fb_put_test : c.fb_put_now).fetch_add(1, std::memory_order_relaxed);
  if (!test) {
    if (const long rc = injected_fault(Dev::Fb, FaultCall::FbPutNow); rc < 0) {
      c.fb_put_refused.fetch_add(1, std::memory_order_relaxed);
      return rc;
    }
  }

  auto refuse = [&c] {
    c.fb_put_refused.fetch_add(1, std::memory_order_relaxed);
    return -EINVAL;
  };
  Guard g(s->fb.lock);
  if (p.refuse_modes) return refuse();
  if (p.fixed_mode) {
    // This device has one mode: whatever is asked, it hands that one back.
    std::memcpy(arg, &s->fb.var, sizeof(v));
    return 0;
  }
  if (!depth_accepted(p, v.bits_per_pixel)) return refuse();
  if (!fit_size(p, v.xres, v.yres)) return refuse();
  v.xres_virtual = std::max(v.xres_virtual, v.xres);
  v.yres_virtual = std::max(v.yres_virtual, v.yres);
  if (v.xres_virtual > p.max_xres) return refuse();
  if (p.virtual_rule == VirtualRule::Single) v.yres_virtual = v.yres;
  const uint32_t line = fb_line_length(p, v.xres_virtual, v.bits_per_pixel);
  if (line == 0 || uint64_t{line} * v.yres > p.smem_len) return refuse();
  if (uint64_t{line} * v.yres_virtual > p.smem_len) {
    if (p.virtual_rule != VirtualRule::Clamp) return refuse();
    v.yres_virtual = p.smem_len / line;
  }
  if (v.xoffset + v.xres > v.xres_virtual || v.yoffset + v.yres > v.yres_virtual) {
    v.xoffset = 0;
    v.yoffset = 0;
  }
  uint32_t visual = 0;
  uint32_t cmap_len = 0;
  fb_layout_for_depth(v, visual, cmap_len);
  v.nonstd = 0;
  v.width = v.height = 0xffffffffu;  // the display's size is not known
  std::memcpy(arg, &v, sizeof(v));
  if (test) return 0;

  s->fb.var = v;
  s->fb.visual = visual;
  s->fb.line_length = fb_reported_line_length(p, line);
  s->fb.cmap_len = cmap_len;
  s->fb.mode_sets++;
  display_changed(s->fb);
  return 0;
}

long FramebufferDevice::pan(void* arg) {
  if (!arg) return -EFAULT;
  SharedState* s = session();
  DevCounters& c = counters();
  fb_var_screeninfo v;
  std::memcpy(&v, arg, sizeof(v));
  c.fb_pans.fetch_add(1, std::memory_order_relaxed);
  Guard g(s->fb.lock);
  const fb_var_screeninfo& cur = s->fb.var;
  if (s->profile.fb.refuse_pan || uint64_t{v.xoffset} + cur.xres > cur.xres_virtual ||
      uint64_t{v.yoffset} + cur.yres > cur.yres_virtual) {
    c.fb_pans_refused.fetch_add(1, std::memory_order_relaxed);
    return -EINVAL;
  }
  s->fb.var.xoffset = v.xoffset;
  s->fb.var.yoffset = v.yoffset;
  display_changed(s->fb);
  return 0;
}

namespace {

// The palette request's record, or -EFAULT when it or one of its colour
// arrays is missing (the transparency array is optional).
long read_cmap_arg(const void* arg, fb_cmap& cm) {
  if (!arg) return -EFAULT;
  std::memcpy(&cm, arg, sizeof(cm));
  if (!cm.red || !cm.green || !cm.blue) return -EFAULT;
  return 0;
}

}  // namespace

long FramebufferDevice::get_cmap(void* arg) {
  fb_cmap cm;
  if (const long err = read_cmap_arg(arg, cm)) return err;
  SharedState* s = session();
  Guard g(s->fb.lock);
  const uint32_t len = s->fb.cmap_len;
  // A driver that keeps no palette for a true-colour screen has none to read.
  if (s->profile.fb.truecolour_cmap == CmapRule::WriteOnly && s->fb.visual == FB_VISUAL_TRUECOLOR) return -EINVAL;
  // As the kernel does: copy the part the two ranges have in common.
  if (cm.start >= len || cm.len == 0) return -EINVAL;
  const uint32_t n = std::min(cm.len, len - cm.start);
  for (uint32_t i = 0; i < n; ++i) {
    cm.red[i] = s->fb.red[cm.start + i];
    cm.green[i] = s->fb.green[cm.start + i];
    cm.blue[i] = s->fb.blue[cm.start + i];
    if (cm.transp) cm.transp[i] = s->fb.transp[cm.start + i];
  }
  return 0;
}

long FramebufferDevice::put_cmap(void* arg) {
  fb_cmap cm;
  if (const long err = read_cmap_arg(arg, cm)) return err;
  SharedState* s = session();
  Guard g(s->fb.lock);
  if (s->profile.fb.refuse_cmap) return -EINVAL;
  uint32_t n = cm.len;
  if (s->profile.fb.truecolour_cmap == CmapRule::WriteOnly && s->fb.visual == FB_VISUAL_TRUECOLOR) {
    // Such a driver takes any range and keeps the entries it has.
    n = cm.start >= s->fb.cmap_len ? 0 : std::min(cm.len, s->fb.cmap_len - cm.start);
  } else if (uint64_t{cm.start} + cm.len > s->fb.cmap_len) {
    return -EINVAL;
  }
  for (uint32_t i = 0; i < n; ++i) {
    s->fb.red[cm.start + i] = cm.red[i];
    s->fb.green[cm.start + i] = cm.green[i];
    s->fb.blue[cm.start + i] = cm.blue[i];
    s->fb.transp[cm.start + i] = cm.transp ? cm.transp[i] : 0;
  }
  if (n) display_changed(s->fb);
  return 0;
}

namespace {

// read() and write() address the framebuffer memory from smem_start on,
// while the backing file starts at the page boundary below it. `io` moves
// up to n bytes at a file offset; the descriptor's position follows.
template <typename Io>
long fb_io(int fd, size_t n, bool writing, Io io) {
  const FbProfile& p = session()->profile.fb;
  const off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return -errno;
  if (static_cast<uint64_t>(pos) >= p.smem_len) return writing && n ? -ENOSPC : 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, p.smem_len - pos));
  const ssize_t done = io(n, pos + static_cast<off_t>(fb_page_offset(p)));
  if (done < 0) return -errno;
  lseek(fd, pos + done, SEEK_SET);
  return done;
}

}  // namespace

long FramebufferDevice::read(int fd, void* buf, size_t n) {
  DevCounters& c = counters();
  c.reads.fetch_add(1, std::memory_order_relaxed);
  c.bytes_requested.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  const long got = fb_io(fd, n, false, [&](size_t k, off_t at) { return pread(fd, buf, k, at); });
  if (got > 0) c.bytes_read.fetch_add(static_cast<uint32_t>(got), std::memory_order_relaxed);
  return got;
}

long FramebufferDevice::write(int fd, const void* buf, size_t n) {
  DevCounters& c = counters();
  c.writes.fetch_add(1, std::memory_order_relaxed);
  const long put = fb_io(fd, n, true, [&](size_t k, off_t at) { return pwrite(fd, buf, k, at); });
  if (put > 0) c.bytes_written.fetch_add(static_cast<uint32_t>(put), std::memory_order_relaxed);
  return put;
}

}  // namespace consolesim
