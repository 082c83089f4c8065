// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// probe: asks the display, the sound device and the terminal the questions
// the console's SDL drivers ask, and prints every answer as one
// "area.question: answer" line.  It runs on the emulated board under the
// Linux kernel and, unchanged, on the simulated console; the system test
// compares the two lists line by line.
//
//   probe [FRAMEBUFFER [SOUND_DEVICE]]     (defaults: /dev/fb0, /dev/dsp)
//
// Only what a program can observe is printed.  Requests that would block
// (a second blocking open of the sound device, a drain) are not made.

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/soundcard.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "consolesim/oss_formats.hpp"

namespace {

// Callers pass the system call's outcome as an argument, so errno has been turned into text before
// printf can change it. The flush after each answer keeps the answers already given if a later
// request hangs or ends the process.
void line(const std::string& key, const std::string& value)
{
    std::printf("%s: %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

// 24 characters hold the longest result: "0x", 16 digits and the terminator make 19.
std::string hex(unsigned long v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

// "ok" or the error's symbolic name.
std::string outcome(int rc)
{
    // Any non-negative result counts as success, so an open that returned descriptor 3 prints "ok"
    // and the number, which may differ between runs, stays out of the list.
    if (rc >= 0) {
        return "ok";
    }
    // Reads errno as the failed call left it, so call this before anything else can set errno.
    // Callers that already know of the failure pass -1. The name is null for a number the C
    // library doesn't know, hence the numeric fallback.
    const char* name = strerrorname_np(errno);
    return name ? name : "errno " + std::to_string(errno);
}

// ---- display -------------------------------------------------------------

std::string bitfields(const fb_var_screeninfo& v)
{
    // Each colour prints as offset/length: 5-6-5 pixels give "r11/5 g5/6 b0/5 t0/0". Four pairs of
    // ten-digit numbers need 91 characters and the terminator, which fits in 96.
    char text[96];
    std::snprintf(text, sizeof text, "r%u/%u g%u/%u b%u/%u t%u/%u", v.red.offset, v.red.length,
                  v.green.offset, v.green.length, v.blue.offset, v.blue.length,
                  v.transp.offset, v.transp.length);
    return text;
}

// The geometry a program checks after a mode request.
std::string geometry(const fb_var_screeninfo& v)
{
    char text[160];
    std::snprintf(text, sizeof text, "%ux%u virtual %ux%u offset %u,%u %ubpp %s", v.xres, v.yres,
                  v.xres_virtual, v.yres_virtual, v.xoffset, v.yoffset, v.bits_per_pixel,
                  bitfields(v).c_str());
    return text;
}

// One key per property, so that a difference between the two lists points at the field that
// differs.
void print_var(const std::string& key, const fb_var_screeninfo& v)
{
    line(key + ".geometry", geometry(v));
    line(key + ".grayscale", std::to_string(v.grayscale));
    line(key + ".nonstd", std::to_string(v.nonstd));
    line(key + ".activate", std::to_string(v.activate));
    line(key + ".size_mm", std::to_string(v.width) + "x" + std::to_string(v.height));
    line(key + ".accel_flags", std::to_string(v.accel_flags));
    char timing[160];
    std::snprintf(timing, sizeof timing, "pixclock %u margins %u %u %u %u sync lengths %u %u",
                  v.pixclock, v.left_margin, v.right_margin, v.upper_margin, v.lower_margin,
                  v.hsync_len, v.vsync_len);
    line(key + ".timing", timing);
    line(key + ".sync", std::to_string(v.sync));
    line(key + ".vmode", std::to_string(v.vmode));
    line(key + ".rotate", std::to_string(v.rotate));
    line(key + ".colorspace", std::to_string(v.colorspace));
}

// An xres of 0 means that the geometry read from the device is sent back as it is; the other
// numbers are then ignored, except activate, which is set either way.
struct ModeRequest {
    const char* name;
    unsigned xres, yres, xres_virtual, yres_virtual, bpp;
    unsigned yoffset;
    unsigned activate;
};

// The mode requests a program may make, from the one the console's SDL
// makes (320x240 at 16 bits, nothing else changed) outwards.
constexpr std::array mode_requests = {
    ModeRequest{"unchanged", 0, 0, 0, 0, 0, 0, FB_ACTIVATE_NOW},
    ModeRequest{"320x240x16", 320, 240, 320, 240, 16, 0, FB_ACTIVATE_NOW},
    ModeRequest{"320x240x16-two-pages", 320, 240, 320, 480, 16, 0, FB_ACTIVATE_NOW},
    ModeRequest{"320x240x16-offset-240", 320, 240, 320, 480, 16, 240, FB_ACTIVATE_NOW},
    ModeRequest{"320x240x32", 320, 240, 320, 240, 32, 0, FB_ACTIVATE_NOW},
    ModeRequest{"320x240x8", 320, 240, 320, 240, 8, 0, FB_ACTIVATE_NOW},
    ModeRequest{"640x480x16", 640, 480, 640, 480, 16, 0, FB_ACTIVATE_NOW},
    ModeRequest{"240x320x16", 240, 320, 240, 320, 16, 0, FB_ACTIVATE_NOW},
    ModeRequest{"160x120x16", 160, 120, 160, 120, 16, 0, FB_ACTIVATE_NOW},
    ModeRequest{"640x480x16-test", 640, 480, 640, 480, 16, 0, FB_ACTIVATE_TEST},
    ModeRequest{"320x240x32-test", 320, 240, 320, 240, 32, 0, FB_ACTIVATE_TEST},
};

// Nothing is restored between requests: each starts from the mode the one before left behind, so
// reordering the table can change the answers. The caller puts the original mode back.
void probe_mode_requests(int fd)
{
    for (const ModeRequest& r : mode_requests) {
        const std::string key = std::string("fb.put.") + r.name;
        fb_var_screeninfo v{};
        // Starting from the current settings keeps the fields a request doesn't name, such as
        // timings and colour layout, as the device reported them.
        if (ioctl(fd, FBIOGET_VSCREENINFO, &v) < 0) {
            line(key, "get " + outcome(-1));
            continue;
        }
        if (r.xres != 0) {
            v.xres = r.xres;
            v.yres = r.yres;
            v.xres_virtual = r.xres_virtual;
            v.yres_virtual = r.yres_virtual;
            v.xoffset = 0;
            v.yoffset = r.yoffset;
            v.bits_per_pixel = r.bpp;
        }
        v.activate = r.activate;
        const int rc = ioctl(fd, FBIOPUT_VSCREENINFO, &v);
        line(key, outcome(rc));
        // The ioctl may write to v, so this shows what the driver made of the request, while
        // ".then" below reads the mode actually in force. With FB_ACTIVATE_TEST the two can
        // differ, as such a request is checked but not applied.
        line(key + ".handed_back", geometry(v));
        line(key + ".handed_back.activate", std::to_string(v.activate));
        fb_var_screeninfo after{};
        ioctl(fd, FBIOGET_VSCREENINFO, &after);
        line(key + ".then", geometry(after));
        // The line length is in the fixed information but can follow the mode, so it is read
        // again: 320 pixels take at least 640 bytes at 16 bits and 1280 at 32.
        fb_fix_screeninfo fix{};
        ioctl(fd, FBIOGET_FSCREENINFO, &fix);
        line(key + ".then.line_length", std::to_string(fix.line_length));
    }
}

// Pans within the mode that the last applied request left, so whether an offset such as 0,240 fits
// depends on that mode's virtual size. Reading the offset back shows whether a refused pan still
// moved the picture.
void probe_pan(int fd)
{
    struct Pan {
        const char* name;
        unsigned xoffset, yoffset, vmode;
    };
    constexpr std::array pans = {
        Pan{"0,0", 0, 0, 0},
        Pan{"0,240", 0, 240, 0},
        Pan{"8,0", 8, 0, 0},
        Pan{"0,1-ywrap", 0, 1, FB_VMODE_YWRAP},
    };
    for (const Pan& p : pans) {
        fb_var_screeninfo v{};
        ioctl(fd, FBIOGET_VSCREENINFO, &v);
        v.xoffset = p.xoffset;
        v.yoffset = p.yoffset;
        v.vmode = p.vmode;
        const int rc = ioctl(fd, FBIOPAN_DISPLAY, &v);
        fb_var_screeninfo after{};
        ioctl(fd, FBIOGET_VSCREENINFO, &after);
        line(std::string("fb.pan.") + p.name,
             outcome(rc) + ", then offset " + std::to_string(after.xoffset) + "," +
                 std::to_string(after.yoffset));
    }
}

// Writes a colour map of 16 and then of 256 entries and reads it back. Three different values tell
// the channels apart, though only red's second entry is printed.
void probe_cmap(int fd)
{
    for (unsigned len : {16u, 256u}) {
        std::vector<__u16> red(len, 0x1234), green(len, 0x5678), blue(len, 0x9abc);
        fb_cmap cmap{0, len, red.data(), green.data(), blue.data(), nullptr};
        const std::string key = "fb.cmap." + std::to_string(len);
        const int put = ioctl(fd, FBIOPUTCMAP, &cmap);
        line(key + ".put", outcome(put));
        // Cleared so that red[1] below shows what the device returned and not what was just
        // written; green and blue are not printed and keep their values.
        std::fill(red.begin(), red.end(), 0);
        const int get = ioctl(fd, FBIOGETCMAP, &cmap);
        line(key + ".get", outcome(get) + (get == 0 ? ", red[1] " + hex(red[1]) : ""));
    }
}

// Tries lengths and offsets at and beyond the end of the memory. The sizes come from the caller's
// earlier answers, so they must belong to the mode in force now.
void probe_mmap(int fd, unsigned smem_len, unsigned line_length, unsigned yres)
{
    const long page = sysconf(_SC_PAGESIZE);
    struct Map {
        const char* name;
        size_t length;
        off_t offset;
    };
    // The last offset is smem_len rounded up to a whole page, since mmap takes only page-aligned
    // offsets: with 153600 bytes and 4096-byte pages, (153600 + 4095) / 4096 * 4096 is 155648.
    const std::array maps = {
        Map{"smem_len", smem_len, 0},
        Map{"shown-lines", size_t{line_length} * yres, 0},
        Map{"smem_len-plus-page", smem_len + static_cast<size_t>(page), 0},
        Map{"page-past-end", static_cast<size_t>(page),
            static_cast<off_t>((smem_len + page - 1) / page * page)},
    };
    for (const Map& m : maps) {
        // Only whether the mapping is granted is asked; its memory is not touched, as access
        // beyond the device's memory could end the process with a signal.
        void* p = mmap(nullptr, m.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, m.offset);
        // mmap reports failure as MAP_FAILED, not as a negative number, so it is translated for
        // outcome(), which then reads the errno mmap set.
        line(std::string("fb.mmap.") + m.name, outcome(p == MAP_FAILED ? -1 : 0));
        if (p != MAP_FAILED) {
            munmap(p, m.length);
        }
    }
}

// Reads the device's description first, because the later probes need its sizes, then changes
// modes, and at the end puts the first mode back through the same descriptor.
void probe_framebuffer(const char* path)
{
    const int fd = open(path, O_RDWR);
    line("fb.open", outcome(fd));
    if (fd < 0) {
        return;
    }
    fb_fix_screeninfo fix{};
    line("fb.fix", outcome(ioctl(fd, FBIOGET_FSCREENINFO, &fix)));
    // The name is a fixed-size array that may lack a terminator when full, so its length is
    // bounded.
    line("fb.fix.id", std::string(fix.id, strnlen(fix.id, sizeof fix.id)));
    line("fb.fix.smem_start", hex(fix.smem_start));
    line("fb.fix.smem_len", std::to_string(fix.smem_len));
    line("fb.fix.type", std::to_string(fix.type) + " aux " + std::to_string(fix.type_aux));
    line("fb.fix.visual", std::to_string(fix.visual));
    line("fb.fix.panstep", "x " + std::to_string(fix.xpanstep) + " y " +
                               std::to_string(fix.ypanstep) + " ywrap " +
                               std::to_string(fix.ywrapstep));
    line("fb.fix.line_length", std::to_string(fix.line_length));
    line("fb.fix.mmio", hex(fix.mmio_start) + " len " + std::to_string(fix.mmio_len));
    line("fb.fix.accel", std::to_string(fix.accel));
    line("fb.fix.capabilities", std::to_string(fix.capabilities));

    fb_var_screeninfo var{};
    line("fb.var", outcome(ioctl(fd, FBIOGET_VSCREENINFO, &var)));
    print_var("fb.var", var);
    // Must be taken before probe_mode_requests, which leaves the device in another mode.
    const fb_var_screeninfo original = var;

    // Opened while the first descriptor is still held, to show whether the device can be shared.
    const int second = open(path, O_RDWR);
    line("fb.second_open", outcome(second));
    if (second >= 0) {
        close(second);
    }
    line("fb.blank.unblank", outcome(ioctl(fd, FBIOBLANK, FB_BLANK_UNBLANK)));

    // Comes before the mode requests, while line_length and yres still describe the current mode.
    probe_mmap(fd, fix.smem_len, fix.line_length, var.yres);
    probe_mode_requests(fd);
    probe_pan(fd);
    probe_cmap(fd);

    fb_var_screeninfo restore = original;
    // The saved activate value is whatever the device reported; this one makes the restored mode
    // take effect at once.
    restore.activate = FB_ACTIVATE_NOW;
    line("fb.restore", outcome(ioctl(fd, FBIOPUT_VSCREENINFO, &restore)));
    close(fd);
}

// ---- sound ---------------------------------------------------------------

std::string fmt_name(int f)
{
    // A format the table doesn't have prints as its number, so an unexpected one still shows up in
    // the list.
    const consolesim::OssFormat* format = consolesim::oss_format(static_cast<uint32_t>(f));
    return format ? std::string(format->name) : hex(static_cast<unsigned>(f));
}

std::string fmt_mask(int mask)
{
    std::string names;
    // Stops at bit 30, as the top bit is the sign of an int. A mask of 0x18 gives the names of 0x8
    // and 0x10, separated by a space.
    for (int bit = 0; bit < 31; ++bit) {
        if (mask & (1 << bit)) {
            names += (names.empty() ? "" : " ") + fmt_name(1 << bit);
        }
    }
    return names.empty() ? "none" : names;
}

// A request with one integer argument: "ok -> value" or the error.
std::string int_request(int fd, unsigned long request, int value, bool as_format = false)
{
    // The driver overwrites the argument with what it chose. The keys of the setting requests
    // carry the value asked for, so a line shows both, as in "dsp.speed.4000: ok -> ...".
    int v = value;
    const int rc = ioctl(fd, request, &v);
    if (rc < 0) {
        return outcome(rc);
    }
    return "ok -> " + (as_format ? fmt_name(v) : std::to_string(v));
}

// The free space; while sound plays it changes by the moment, so then only
// the fragment layout is shown.
std::string space(int fd, bool playing = false)
{
    audio_buf_info info{};
    const int rc = ioctl(fd, SNDCTL_DSP_GETOSPACE, &info);
    if (rc < 0) {
        return outcome(rc);
    }
    // The fragment count and size stay put during playback, whereas the free fragments and bytes
    // depend on when they are asked for.
    if (playing) {
        return "of " + std::to_string(info.fragstotal) + " x " + std::to_string(info.fragsize);
    }
    return "fragments " + std::to_string(info.fragments) + " of " +
           std::to_string(info.fragstotal) + " x " + std::to_string(info.fragsize) + ", bytes " +
           std::to_string(info.bytes);
}

bool writable_now(int fd)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // A zero timeout makes select report the present state without waiting. An error returns -1
    // and so counts as not writable.
    timeval none{0, 0};
    return select(fd + 1, nullptr, &set, nullptr, &none) == 1;
}

// The stream the console's SDL sets up for 16-bit stereo at 22050 Hz with
// 1024-sample buffers, in its order: fragments, format, channels, rate.
void set_up_stream(int fd, const std::string& key)
{
    // The upper half is the number of fragments and the lower half the size as a power of two: 16
    // fragments of 2^12 = 4096 bytes, each holding 1024 stereo samples of 2 x 2 bytes. The lambda
    // gives the ioctl an int to write to.
    line(key + ".setfragment", outcome([&] {
             int v = (16 << 16) | 12;
             return ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &v);
         }()));
    line(key + ".setfmt", int_request(fd, SNDCTL_DSP_SETFMT, AFMT_S16_LE, true));
    line(key + ".channels", int_request(fd, SNDCTL_DSP_CHANNELS, 2));
    line(key + ".speed", int_request(fd, SNDCTL_DSP_SPEED, 22050));
}

void probe_sound(const char* path)
{
    // O_NONBLOCK makes a busy device answer with an error at once where a plain open could wait
    // for it.
    const int fd = open(path, O_WRONLY | O_NONBLOCK);
    line("dsp.open.nonblock", outcome(fd));
    if (fd < 0) {
        return;
    }
    const int again = open(path, O_WRONLY | O_NONBLOCK);
    line("dsp.open.second", outcome(again));
    if (again >= 0) {
        close(again);
    }
    const int record = open(path, O_RDONLY | O_NONBLOCK);
    line("dsp.open.read", outcome(record));
    if (record >= 0) {
        close(record);
    }

    int mask = 0;
    const int rc = ioctl(fd, SNDCTL_DSP_GETFMTS, &mask);
    line("dsp.getfmts", rc < 0 ? outcome(rc) : fmt_mask(mask));
    line("dsp.getcaps", int_request(fd, SNDCTL_DSP_GETCAPS, 0));
    line("dsp.setfmt.query", int_request(fd, SNDCTL_DSP_SETFMT, AFMT_QUERY, true));
    for (int f : {AFMT_U8, AFMT_S8, AFMT_S16_BE, AFMT_U16_LE, AFMT_U16_BE, AFMT_MU_LAW,
                  AFMT_S16_LE, 0x40000000}) {
        line("dsp.setfmt." + fmt_name(f), int_request(fd, SNDCTL_DSP_SETFMT, f, true));
    }
    for (int c : {1, 2, 3, 6, 0}) {
        line("dsp.channels." + std::to_string(c), int_request(fd, SNDCTL_DSP_CHANNELS, c));
    }
    for (int s : {0, 1}) {
        line("dsp.stereo." + std::to_string(s), int_request(fd, SNDCTL_DSP_STEREO, s));
    }
    // The requests above leave some other channel count behind, so stereo is asked for again
    // before the rates are tried.
    line("dsp.channels.back-to-2", int_request(fd, SNDCTL_DSP_CHANNELS, 2));
    for (int r : {22050, 4000, 8000, 11025, 44100, 48000, 96000, 1000, 200000, 0, -1, 22050}) {
        line("dsp.speed." + std::to_string(r), int_request(fd, SNDCTL_DSP_SPEED, r));
    }
    // Asked after the settings, since asking for the block size can make an OSS driver fix its
    // buffer layout. No fragment request was made on this descriptor, so this is the device's own
    // choice.
    line("dsp.getblksize.default", int_request(fd, SNDCTL_DSP_GETBLKSIZE, 0));
    line("dsp.getospace.default", space(fd));
    // Closed before the next open, which a device with a single user would otherwise refuse.
    close(fd);

    // Fragment requests, each on a fresh open, followed by the stream
    // settings the console's SDL uses; the first is also repeated.
    const std::array<int, 6> fragment_requests = {
        0, (16 << 16) | 12, (2 << 16) | 4, (16 << 16) | 17, 0x7fff000d, (256 << 16) | 12};
    // The values include very small, large and numerous fragments: (2 << 16) | 4 is 2 of 16 bytes,
    // (16 << 16) | 17 is 16 of 131072, and (256 << 16) | 12 is 256 of 4096, or 1 MiB.
    for (const int f : fragment_requests) {
        const int each = open(path, O_WRONLY | O_NONBLOCK);
        if (each < 0) {
            line("dsp.fragments.open", outcome(each));
            break;
        }
        const std::string key = "dsp.fragments." + (f == 0 ? std::string("none") : hex(static_cast<unsigned>(f)));
        int v = f;
        // Zero stands for making no fragment request, so its line shows the layout the device
        // picks for this stream by itself.
        if (f != 0) {
            line(key, outcome(ioctl(each, SNDCTL_DSP_SETFRAGMENT, &v)));
            if (f == fragment_requests[1]) {
                // Set again because the first ioctl may have changed v; the repeat must ask for
                // exactly the same thing.
                v = f;
                line(key + ".again", outcome(ioctl(each, SNDCTL_DSP_SETFRAGMENT, &v)));
            }
        }
        // These results are not printed; the settings only matter for the free space below, since
        // the layout can depend on format, channels and rate.
        int value = AFMT_S16_LE;
        ioctl(each, SNDCTL_DSP_SETFMT, &value);
        value = 2;
        ioctl(each, SNDCTL_DSP_CHANNELS, &value);
        value = 22050;
        ioctl(each, SNDCTL_DSP_SPEED, &value);
        line(key + ".getospace", space(each));
        close(each);
    }

    // A fresh open, set up as the console's SDL does it.
    const int dsp = open(path, O_WRONLY | O_NONBLOCK);
    line("dsp.stream.open", outcome(dsp));
    if (dsp < 0) {
        return;
    }
    set_up_stream(dsp, "dsp.stream");
    line("dsp.stream.getblksize", int_request(dsp, SNDCTL_DSP_GETBLKSIZE, 0));
    line("dsp.stream.getospace", space(dsp));
    line("dsp.stream.getodelay", int_request(dsp, SNDCTL_DSP_GETODELAY, 0));
    line("dsp.stream.writable", writable_now(dsp) ? "yes" : "no");

    // Silence, written without blocking until the device takes no more.
    std::vector<char> silence(4096, 0);
    const ssize_t first = write(dsp, silence.data(), silence.size());
    line("dsp.stream.write.first", first < 0 ? outcome(-1) : std::to_string(first));
    line("dsp.stream.write.first.getospace", space(dsp, true));
    // A failed first write returns -1, which must not be counted as bytes.
    long accepted = first > 0 ? first : 0;
    int writes = 0;
    ssize_t n = 0;
    // Ends when the device refuses a write, normally with EAGAIN once its queue is full. The limit
    // of 1000 writes, about 4 MB, stops the loop on a device that keeps accepting; n is then
    // positive and the next line prints it as "stopped at".
    while (writes < 1000 && (n = write(dsp, silence.data(), silence.size())) > 0) {
        accepted += n;
        ++writes;
    }
    line("dsp.stream.write.until-full", n < 0 ? outcome(-1) : "stopped at " + std::to_string(n));
    // Real devices drain while this runs: the amount is reported in whole
    // fragments of 4096 bytes, which is what a full queue holds.
    line("dsp.stream.write.accepted-fragments", std::to_string(accepted / 4096));
    line("dsp.stream.full.writable", writable_now(dsp) ? "yes" : "no");
    // Asks for the layout once more with sound already queued, to show how the device treats a
    // late request.
    line("dsp.stream.setfragment.after-write", outcome([&] {
             int v = (16 << 16) | 12;
             return ioctl(dsp, SNDCTL_DSP_SETFRAGMENT, &v);
         }()));
    // Throws away the queued silence, so that the free space can be printed in full again and the
    // close below has no sound to wait for.
    line("dsp.stream.reset", outcome(ioctl(dsp, SNDCTL_DSP_RESET, 0)));
    line("dsp.stream.reset.getospace", space(dsp));
    line("dsp.stream.reset.getodelay", int_request(dsp, SNDCTL_DSP_GETODELAY, 0));
    line("dsp.stream.close", outcome(close(dsp)));
}

// ---- terminal ------------------------------------------------------------

std::string termios_text(const termios& t)
{
    // This text is also what "tty.restored.same" compares, so line speeds and control characters
    // other than these two don't count there.
    char text[160];
    std::snprintf(text, sizeof text, "iflag %s oflag %s cflag %s lflag %s vmin %u vtime %u",
                  hex(t.c_iflag).c_str(), hex(t.c_oflag).c_str(), hex(t.c_cflag).c_str(),
                  hex(t.c_lflag).c_str(), t.c_cc[VMIN], t.c_cc[VTIME]);
    return text;
}

void probe_terminal()
{
    for (const char* path : {"/dev/tty0", "/dev/vc/0"}) {
        const int fd = open(path, O_WRONLY);
        line(std::string("tty.open.") + path, outcome(fd));
        if (fd >= 0) {
            close(fd);
        }
    }
    // /dev/tty is the process's controlling terminal. Without one the open fails, and that answer
    // ends the terminal's part.
    const int fd = open("/dev/tty", O_RDWR);
    line("tty.open./dev/tty", outcome(fd));
    if (fd < 0) {
        return;
    }
    termios saved{};
    line("tty.tcgetattr", outcome(tcgetattr(fd, &saved)));
    line("tty.settings", termios_text(saved));
    // The raw mode the console's keyboard sets, and back.
    termios raw = saved;
    // Clears echo, line editing and signal keys together, so Ctrl-C raises no signal until the
    // settings are restored. The output flags are left alone, so lines printed meanwhile to the
    // same terminal look as before.
    raw.c_lflag = 0;
    raw.c_iflag &= ~(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // A read would return as soon as one byte is there, with no time limit.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    line("tty.raw", outcome(tcsetattr(fd, TCSAFLUSH, &raw)));
    termios now{};
    // tcsetattr succeeds if it could make any of the changes, so the settings are read back to see
    // which ones took hold.
    tcgetattr(fd, &now);
    line("tty.raw.settings", termios_text(now));
    line("tty.restore", outcome(tcsetattr(fd, TCSAFLUSH, &saved)));
    tcgetattr(fd, &now);
    line("tty.restored.same", termios_text(now) == termios_text(saved) ? "yes" : "no");
    close(fd);
}

} // namespace

// Errors are answers here, so the exit status is 0 even when a device can't be opened; each probe
// ends early by itself and the next still runs. The order fixes the order of the printed lines.
int main(int argc, char** argv)
{
    const char* fb = argc > 1 ? argv[1] : "/dev/fb0";
    const char* dsp = argc > 2 ? argv[2] : "/dev/dsp";
    probe_framebuffer(fb);
    probe_sound(dsp);
    probe_terminal();
    return 0;
}
