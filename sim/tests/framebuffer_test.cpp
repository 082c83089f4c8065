// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The framebuffer model, driven with plain system calls.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fixture.hpp"

namespace {

// Drives the framebuffer device through open, ioctl, mmap and stat, then compares the answers with
// what the in-process session recorded in its counters, its display state and its video memory. A
// test starts a session first, because sim() dereferences the pointer that start() fills, and then
// opens the device. The descriptor in fd_ is what var() and fix() query, and teardown closes it
// before the session goes. Mode setting and panning each run one test body over a table of cases,
// where a row names a profile, a request and the expected answer.
class Framebuffer : public SimTest {
 protected:
  // Stores the result even when open fails, so a -1 in fd_ tells TearDown there is nothing to
  // close. It does not close a descriptor already held, which is why the pseudo-colour loop closes
  // its own before going round again.
  int open_fb(const char* path = "/dev/fb0") {
    fd_ = open(path, O_RDWR);
    return fd_;
  }
  // The descriptor is closed while the session that serves it is still alive; the base class
  // destroys the session afterwards. This also runs when an ASSERT has ended the test early.
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    SimTest::TearDown();
  }
  // Uses EXPECT because ASSERT needs a function returning void. If the ioctl fails the test is
  // marked failed and the caller gets an all-zero structure. Each call adds one to the session's
  // ioctl counts.
  fb_var_screeninfo var() {
    fb_var_screeninfo v{};
    EXPECT_EQ(ioctl(fd_, FBIOGET_VSCREENINFO, &v), 0);
    return v;
  }
  fb_fix_screeninfo fix() {
    fb_fix_screeninfo f{};
    EXPECT_EQ(ioctl(fd_, FBIOGET_FSCREENINFO, &f), 0);
    return f;
  }
  int fd_ = -1;
};

TEST_F(Framebuffer, ConsoleReportsItsRgb565Screen) {
  start();
  ASSERT_GE(open_fb(), 0);
  const fb_var_screeninfo v = var();
  const fb_fix_screeninfo f = fix();
  EXPECT_EQ(v.xres, 320u);
  EXPECT_EQ(v.yres, 240u);
  EXPECT_EQ(v.bits_per_pixel, 16u);
  // Red takes the top five bits of a 16-bit pixel, green the six below and blue the lowest five,
  // so pure red is 0xF800 and pure green 0x07E0.
  EXPECT_EQ(v.red.offset, 11u);
  EXPECT_EQ(v.red.length, 5u);
  EXPECT_EQ(v.green.offset, 5u);
  EXPECT_EQ(v.green.length, 6u);
  EXPECT_EQ(v.blue.offset, 0u);
  EXPECT_EQ(v.blue.length, 5u);
  // Bytes per row: 320 pixels of 2 bytes make 640.
  EXPECT_EQ(f.line_length, 640u);
  EXPECT_EQ(f.type, static_cast<uint32_t>(FB_TYPE_PACKED_PIXELS));
  EXPECT_EQ(f.visual, static_cast<uint32_t>(FB_VISUAL_TRUECOLOR));
  // Two pages and video memory behind them.
  EXPECT_EQ(f.smem_len, 4u * 320 * 240 * 2);
  EXPECT_EQ(sim().counters("fb").opens, 1u);
}

// One FBIOPUT_VSCREENINFO request and its outcome. The got_ fields are what the ioctl writes back
// on success; rows expecting an error leave them zero and they are not read.
struct ModeCase {
  const char* name;
  const char* profile;
  uint32_t w, h, bpp, yres_virtual;
  uint32_t activate;
  int err;  // 0 or the errno expected
  uint32_t got_w, got_h, got_bpp, got_yres_virtual;
  // False for a test request, for a refusal, and also for a set that succeeds but hands back the
  // mode already shown, as the one-mode profile does.
  bool display_changes;
};

// The console has 614400 bytes of video memory. A virtual height of 480 needs 320 * 480 * 2 =
// 307200 and fits; 2000 would need 1280000 and gets EINVAL. The single-height profile does not
// refuse 480 but cuts it to 240, and that still counts as an applied mode.
const ModeCase kModeCases[] = {
    {"TestOfTheCurrentMode", "console", 320, 240, 16, 240, FB_ACTIVATE_TEST, 0, 320, 240, 16, 240, false},
    {"TestOfPortraitLeavesDisplay", "console", 240, 320, 16, 320, FB_ACTIVATE_TEST, 0, 240, 320, 16, 320, false},
    {"PortraitApplied", "console", 240, 320, 16, 320, FB_ACTIVATE_NOW, 0, 240, 320, 16, 320, true},
    {"DoubleHeightFitsMemory", "console", 320, 240, 16, 480, FB_ACTIVATE_NOW, 0, 320, 240, 16, 480, true},
    {"VirtualHeightBeyondMemoryRefused", "console", 320, 240, 16, 2000, FB_ACTIVATE_NOW, EINVAL, 0, 0, 0, 0, false},
    {"UnlistedSizeRefused", "console", 640, 480, 16, 480, FB_ACTIVATE_TEST, EINVAL, 0, 0, 0, 0, false},
    {"OtherDepthRefused", "console", 320, 240, 8, 240, FB_ACTIVATE_TEST, EINVAL, 0, 0, 0, 0, false},
    {"SingleHeightGrantedOnly", "single-height", 320, 240, 16, 480, FB_ACTIVATE_NOW, 0, 320, 240, 16, 240, true},
    {"OneModeHandsItBack", "one-mode", 640, 480, 32, 480, FB_ACTIVATE_TEST, 0, 320, 240, 16, 240, false},
    {"OneModeNeverChanges", "one-mode", 640, 480, 32, 480, FB_ACTIVATE_NOW, 0, 320, 240, 16, 240, false},
    {"RefusingDeviceRefusesTests", "refuse-modes", 320, 240, 16, 240, FB_ACTIVATE_TEST, EINVAL, 0, 0, 0, 0, false},
    {"RefusingDeviceRefusesSets", "refuse-modes", 320, 240, 16, 240, FB_ACTIVATE_NOW, EINVAL, 0, 0, 0, 0, false},
    {"AnySizeTakesLargeModes", "any-size", 1024, 768, 16, 768, FB_ACTIVATE_NOW, 0, 1024, 768, 16, 768, true},
    {"AnySizeOnlyAtItsDepth", "any-size", 1024, 768, 32, 768, FB_ACTIVATE_TEST, EINVAL, 0, 0, 0, 0, false},
};

class ModeSet : public Framebuffer, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSet, FollowsTheProfileRules) {
  const ModeCase& c = GetParam();
  start(c.profile);
  ASSERT_GE(open_fb(), 0);
  const fb_var_screeninfo before = var();
  // Starting from the current mode keeps the fields the table does not mention at values the
  // device itself reported, so only the requested ones can cause a refusal.
  fb_var_screeninfo v = before;
  v.xres = v.xres_virtual = c.w;
  v.yres = c.h;
  v.yres_virtual = c.yres_virtual;
  v.bits_per_pixel = c.bpp;
  v.activate = c.activate;
  // The structure is both request and reply: on success v holds the granted mode, which may differ
  // from the one asked for.
  const int rc = ioctl(fd_, FBIOPUT_VSCREENINFO, &v);
  if (c.err) {
    EXPECT_EQ(rc, -1);
    // Read before the counters call below, which could overwrite errno.
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(sim().counters("fb").fb_put_refused, 1u);
  } else {
    ASSERT_EQ(rc, 0) << strerror(errno);
    EXPECT_EQ(v.xres, c.got_w);
    EXPECT_EQ(v.yres, c.got_h);
    EXPECT_EQ(v.bits_per_pixel, c.got_bpp);
    EXPECT_EQ(v.yres_virtual, c.got_yres_virtual);
  }
  const fb_var_screeninfo after = var();
  if (c.display_changes) {
    EXPECT_EQ(after.xres, c.got_w);
    EXPECT_EQ(after.yres, c.got_h);
    EXPECT_EQ(after.yres_virtual, c.got_yres_virtual);
    // Bytes per row follow the new width: portrait gives 240 * 16 / 8 = 480, and 1024 pixels give
    // 2048.
    EXPECT_EQ(fix().line_length, c.got_w * c.got_bpp / 8);
    EXPECT_EQ(sim().framebuffer().modes_applied, 1u);
  } else {
    // Comparing raw bytes works because the structure consists of 32-bit fields without padding,
    // and both copies came from var(). It catches a change in fields the table does not list.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the display changed";
    EXPECT_EQ(sim().framebuffer().modes_applied, 0u);
  }
  const consolesim::Counters n = sim().counters("fb");
  // Refused requests are counted too, so every row expects exactly one put, filed under test or
  // now according to its activate value.
  EXPECT_EQ(n.ioctl(FBIOPUT_VSCREENINFO), 1u);
  EXPECT_EQ(c.activate == FB_ACTIVATE_TEST ? n.fb_put_test : n.fb_put_now, 1u);
}

// The generator turns each row's name into part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, ModeSet, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Framebuffer, PseudoColourDepthsReportAPalettedVisual) {
  // The last value is the row length in bytes: 320 pixels at 8 bits are 320, and at 4 bits, two
  // pixels to a byte, 160.
  for (const auto& [profile, bpp, line] : {std::tuple{"pseudo8", 8u, 320u}, std::tuple{"fourbit", 4u, 160u}}) {
    SCOPED_TRACE(profile);
    start(profile);
    ASSERT_GE(open_fb(), 0);
    const fb_var_screeninfo v = var();
    EXPECT_EQ(v.bits_per_pixel, bpp);
    EXPECT_EQ(v.red.length, bpp);
    EXPECT_EQ(fix().visual, static_cast<uint32_t>(FB_VISUAL_PSEUDOCOLOR));
    EXPECT_EQ(fix().line_length, line);
    // The next round replaces the session and overwrites fd_. Resetting it to -1 keeps TearDown
    // from closing the same number a second time.
    close(fd_);
    fd_ = -1;
  }
}

// A vertical offset to pan to after the virtual height has been doubled, and the errno expected,
// with 0 for success.
struct PanCase {
  const char* name;
  const char* profile;
  uint32_t yoffset;
  int err;
};

class Pan : public Framebuffer, public ::testing::WithParamInterface<PanCase> {};

TEST_P(Pan, RecordsTheShownOffsetOrRefuses) {
  const PanCase& c = GetParam();
  start(c.profile);
  ASSERT_GE(open_fb(), 0);
  fb_var_screeninfo v = var();
  // Room for a second page is needed before panning means anything. The shown rows must lie inside
  // the virtual screen: offset 240 plus 240 rows ends at 480 and passes, while 241 ends at 481 and
  // is refused. This set is also the first display change counted below.
  v.yres_virtual = 480;
  v.activate = FB_ACTIVATE_NOW;
  ASSERT_EQ(ioctl(fd_, FBIOPUT_VSCREENINFO, &v), 0);
  v.yoffset = c.yoffset;
  const int rc = ioctl(fd_, FBIOPAN_DISPLAY, &v);
  if (c.err) {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(sim().framebuffer().yoffset, 0u) << "a refused pan moved the display";
    EXPECT_EQ(sim().counters("fb").fb_pans_refused, 1u);
    EXPECT_EQ(sim().framebuffer().display_changes, 1u) << "only the mode set changed the display";
  } else {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sim().framebuffer().yoffset, c.yoffset);
    EXPECT_EQ(var().yoffset, c.yoffset);
    // The count goes up even for the row that pans to offset 0, where the display already was.
    EXPECT_EQ(sim().framebuffer().display_changes, 2u) << "the mode set and the pan";
  }
}

const PanCase kPanCases[] = {
    {"SecondPage", "console", 240, 0},
    {"BackToFirstPage", "console", 0, 0},
    {"PastTheVirtualScreen", "console", 241, EINVAL},
    {"DeviceThatRefusesPans", "no-pan", 240, EINVAL},
};
INSTANTIATE_TEST_SUITE_P(Profiles, Pan, ::testing::ValuesIn(kPanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Framebuffer, PaletteIsARealPalette) {
  start("pseudo8");
  ASSERT_GE(open_fb(), 0);
  uint16_t r[2] = {0xFF00, 0x0100}, g[2] = {0x8000, 0x0200}, b[2] = {0x0000, 0x0300};
  // Writes entries 5 and 6: the first two members are the start index and the length, followed by
  // the red, green, blue and transparency arrays.
  fb_cmap put{5, 2, r, g, b, nullptr};
  ASSERT_EQ(ioctl(fd_, FBIOPUTCMAP, &put), 0);
  uint16_t rr[3] = {}, gg[3] = {}, bb[3] = {};
  // Reads entries 4 to 6, one earlier than the write began, so entry 5 lands at index 1 and entry
  // 6 at index 2. A driver that ignored the start index would fail here.
  fb_cmap get{4, 3, rr, gg, bb, nullptr};
  ASSERT_EQ(ioctl(fd_, FBIOGETCMAP, &get), 0);
  EXPECT_EQ(rr[1], 0xFF00);
  EXPECT_EQ(gg[1], 0x8000);
  EXPECT_EQ(bb[2], 0x0300);
  EXPECT_EQ(sim().framebuffer().red[5], 0xFF00);
  EXPECT_EQ(sim().framebuffer().cmap_len, 256u);

  // Entry 255 exists but 256 does not, so the whole write must fail. Writing the part that fits
  // would put 0xFF00 into red[255], which the check below would notice.
  fb_cmap beyond{255, 2, r, g, b, nullptr};
  EXPECT_EQ(ioctl(fd_, FBIOPUTCMAP, &beyond), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(sim().framebuffer().red[255], 0xFFFF) << "a refused palette write changed entries";
  EXPECT_EQ(sim().framebuffer().display_changes, 1u) << "the palette write that was taken, not the refused one";
}

TEST_F(Framebuffer, BadRequestsAreAnsweredNotCrashed) {
  start();
  ASSERT_GE(open_fb(), 0);
  EXPECT_EQ(ioctl(fd_, 0x4699, nullptr), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(ioctl(fd_, FBIOGET_VSCREENINFO, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  // The structure itself is readable here, so EFAULT has to come from following the null colour
  // arrays.
  fb_cmap no_arrays{0, 1, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(ioctl(fd_, FBIOPUTCMAP, &no_arrays), -1);
  EXPECT_EQ(errno, EFAULT);
  // Failed requests count as well, the unknown one included.
  EXPECT_EQ(sim().counters("fb").ioctls, 3u);
}

TEST_F(Framebuffer, MappingCoversThePageOffsetOfSmemStart) {
  start("page-offset");
  ASSERT_GE(open_fb(), 0);
  const fb_fix_screeninfo f = fix();
  ASSERT_EQ(f.smem_start & 0xfff, 0x234u);
  // A mapping starts on a page boundary, while the picture starts 0x234 bytes into its page. The
  // length has to include that lead-in, or the last 0x234 bytes of video memory would be out of
  // reach.
  const size_t len = f.smem_len + 0x234;
  auto* map = static_cast<uint8_t*>(mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
  ASSERT_NE(map, MAP_FAILED) << strerror(errno);
  map[0x234] = 0xAB;                // first byte of the screen
  map[len - 1] = 0xCD;              // last byte of video memory
  EXPECT_EQ(sim().fb_memory()[0], 0xAB);
  EXPECT_EQ(sim().fb_memory()[f.smem_len - 1], 0xCD);
  munmap(map, len);
}

TEST_F(Framebuffer, MappingPastTheVideoMemoryIsRefused) {
  start("page-offset");
  ASSERT_GE(open_fb(), 0);
  const fb_fix_screeninfo f = fix();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds the lead-in plus the video memory up to whole pages. With 614400 bytes of memory and
  // 4096-byte pages, 614964 becomes 151 pages, or 618496 bytes.
  const size_t whole = (f.smem_len + 0x234 + page - 1) / page * page;
  struct Map {
    size_t length;
    off_t offset;
    bool ok;
  };
  // The first two maps end exactly at the limit and succeed. The others pass it by one page: by
  // length, by starting at the end, and by starting on the last page with a length of two.
  for (const Map m : {Map{whole, 0, true}, Map{page, static_cast<off_t>(whole - page), true},
                      Map{whole + page, 0, false}, Map{page, static_cast<off_t>(whole), false},
                      Map{2 * page, static_cast<off_t>(whole - page), false}}) {
    void* p = mmap(nullptr, m.length, PROT_READ, MAP_SHARED, fd_, m.offset);
    EXPECT_EQ(p != MAP_FAILED, m.ok) << m.length << " bytes at " << m.offset;
    if (p != MAP_FAILED) munmap(p, m.length);
    else EXPECT_EQ(errno, EINVAL);
  }
}

TEST_F(Framebuffer, DisplaySizeIsUnknown) {
  start();
  ASSERT_GE(open_fb(), 0);
  fb_var_screeninfo v = var();
  EXPECT_EQ(v.width, 0xffffffffu);
  EXPECT_EQ(v.height, 0xffffffffu);
  // Asks for a size of zero to show that the device answers with its own value and does not keep
  // the caller's.
  v.width = v.height = 0;
  v.activate = FB_ACTIVATE_NOW;
  ASSERT_EQ(ioctl(fd_, FBIOPUT_VSCREENINFO, &v), 0);
  EXPECT_EQ(v.width, 0xffffffffu);
  EXPECT_EQ(var().height, 0xffffffffu);
}

// simple-framebuffer: no blanking, and on a true-colour screen a palette
// that takes any write and cannot be read.
TEST_F(Framebuffer, DriverWithoutBlankingNorReadablePalette) {
  // The JSON names a base profile and changes two framebuffer settings on top of it.
  start_json(R"({"base": "console", "framebuffer": {"refuse_blank": true, "truecolour_cmap": "write_only"}})");
  ASSERT_GE(open_fb(), 0);
  EXPECT_EQ(ioctl(fd_, FBIOBLANK, FB_BLANK_UNBLANK), -1);
  EXPECT_EQ(errno, EINVAL);
  std::vector<uint16_t> r(256, 0x1234), g(256, 0x5678), b(256, 0x9abc);
  for (const uint32_t len : {16u, 256u}) {
    fb_cmap cm{0, len, r.data(), g.data(), b.data(), nullptr};
    EXPECT_EQ(ioctl(fd_, FBIOPUTCMAP, &cm), 0) << len;
    // The same structure that was just accepted for writing is refused for reading.
    EXPECT_EQ(ioctl(fd_, FBIOGETCMAP, &cm), -1) << len;
    EXPECT_EQ(errno, EINVAL);
  }
  // The session still keeps the written colours, so a test can inspect a palette the program
  // cannot read back.
  EXPECT_EQ(sim().framebuffer().red[15], 0x1234);
  // A plain console as the contrast: the blanking refusal came from the profile setting.
  start();
  ASSERT_GE(open_fb(), 0);
  EXPECT_EQ(ioctl(fd_, FBIOBLANK, FB_BLANK_UNBLANK), 0) << "the console blanks";
}

TEST_F(Framebuffer, CallsFailAsATestAsks) {
  start();
  using consolesim::CallFault;
  // The fourth value is the call at which failing starts, so 2 lets the first FBIOGET_FSCREENINFO
  // and the first open through. The fifth is 1 for the ioctl, which fails once and then works
  // again. The last is the errno to give.
  sim().set_call_faults({{"fb", CallFault::Ioctl, FBIOGET_FSCREENINFO, 2, 1, EIO},
                         {"fb", CallFault::FbPutNow, 0, 1, 0, EINVAL},
                         {"fb", CallFault::Mmap, 0, 1, 0, ENODEV},
                         {"fb", CallFault::Open, 0, 2, 0, EACCES}});
  ASSERT_GE(open_fb(), 0);
  fb_fix_screeninfo f{};
  EXPECT_EQ(ioctl(fd_, FBIOGET_FSCREENINFO, &f), 0);
  EXPECT_EQ(ioctl(fd_, FBIOGET_FSCREENINFO, &f), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(ioctl(fd_, FBIOGET_FSCREENINFO, &f), 0) << "one failure only";
  fb_var_screeninfo v = var();
  // The FbPutNow fault concerns activating requests only, so a test request still goes through
  // while it is armed.
  v.activate = FB_ACTIVATE_TEST;
  EXPECT_EQ(ioctl(fd_, FBIOPUT_VSCREENINFO, &v), 0) << "tests still answered";
  v.activate = FB_ACTIVATE_NOW;
  EXPECT_EQ(ioctl(fd_, FBIOPUT_VSCREENINFO, &v), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, 0), MAP_FAILED);
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(open("/dev/fb0", O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
  sim().set_fb_fix_override(FB_TYPE_PLANES, FB_VISUAL_MONO01);
  EXPECT_EQ(fix().type, static_cast<uint32_t>(FB_TYPE_PLANES));
  EXPECT_EQ(fix().visual, static_cast<uint32_t>(FB_VISUAL_MONO01));
  const auto c = sim().counters("fb");
  // One each from the ioctl, the mode set, the mmap and the second open.
  EXPECT_EQ(c.call_faults, 4u);
  // Three direct calls, the failed one among them, and two made by fix().
  EXPECT_EQ(c.ioctl(FBIOGET_FSCREENINFO), 5u);
  EXPECT_EQ(c.fb_put_refused, 1u);
  sim().set_call_faults({});
  EXPECT_NE(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, 0), MAP_FAILED) << "faults cleared";
}

TEST_F(Framebuffer, ShownPictureFollowsPanAndFormat) {
  start();
  ASSERT_GE(open_fb(), 0);
  fb_var_screeninfo v = var();
  v.yres_virtual = 480;
  ASSERT_EQ(ioctl(fd_, FBIOPUT_VSCREENINFO, &v), 0);
  auto* px = reinterpret_cast<uint16_t*>(sim().fb_memory());
  px[0] = 0xF800;             // page 0: red
  // Index 76800 is the first pixel below the 240 visible rows, at the top left of the second page.
  px[240 * 320] = 0x07E0;     // page 1: green
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb = sim().screen_rgb(&w, &h);
  ASSERT_EQ(rgb.size(), size_t{320} * 240 * 3);
  // Full five-bit red must widen to 0xFF; shifting the bits alone would give 0xF8.
  EXPECT_EQ(rgb[0], 0xFF);
  EXPECT_EQ(rgb[1], 0x00);
  v.yoffset = 240;
  ASSERT_EQ(ioctl(fd_, FBIOPAN_DISPLAY, &v), 0);
  rgb = sim().screen_rgb(&w, &h);
  EXPECT_EQ(rgb[0], 0x00);
  EXPECT_EQ(rgb[1], 0xFF);
}

TEST_F(Framebuffer, AbsentDevicesAreAbsentWhateverTheHostHas) {
  start("no-fb");
  struct stat sb {};
  for (const char* path : {"/dev/fb0", "/dev/fb1"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(open(path, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(stat(path, &sb), -1);
  }
  // Only the two opens count; the stat calls do not.
  EXPECT_EQ(sim().counters("fb").open_failures, 2u);
}

TEST_F(Framebuffer, RegisteredPathReachesTheSameDevice) {
  start();
  sim().register_fb_path("/dev/fb-sdl-test");
  ASSERT_GE(open_fb("/dev/fb-sdl-test"), 0);
  EXPECT_EQ(var().xres, 320u);
  struct stat sb {};
  ASSERT_EQ(stat("/dev/fb-sdl-test", &sb), 0);
  EXPECT_TRUE(S_ISCHR(sb.st_mode));
}

TEST_F(Framebuffer, OpenFlagsCannotTruncateThePicture) {
  start();
  // Written before any open, since the video memory exists as soon as the session does.
  sim().fb_memory()[10] = 0x5A;
  const int fd = open("/dev/fb0", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(sim().fb_memory()[10], 0x5A);
}

}  // namespace
