// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The OSS sound device, driven with plain system calls: negotiation by the
// profile's rules, real-time pacing, injected faults and the capture.
#include <fcntl.h>
#include <linux/soundcard.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Shared ground for the sound tests: a test starts a profile, opens the device through open_dsp,
// which keeps the descriptor in fd_, and then talks to it with plain ioctl, write and select
// calls. Meanwhile sim() shows the device's side: its counters, its status and the captured bytes.
// TearDown cleans up whatever descriptor fd_ still holds.
class Oss : public SimTest {
 protected:
  int open_dsp(int flags = O_WRONLY, const char* path = "/dev/dsp") {
    // Overwrites fd_ without closing what it held, so a test that opens again closes the old
    // descriptor first. A failed open leaves -1 here, which TearDown skips.
    fd_ = open(path, flags);
    return fd_;
  }
  void TearDown() override {
    if (fd_ >= 0) {
      // Throwing the queue away first leaves a blocking descriptor nothing to play out when it
      // closes.
      ioctl(fd_, SNDCTL_DSP_RESET, 0);
      close(fd_);
    }
    SimTest::TearDown();
  }
  // 22050 Hz, signed 16-bit, stereo: 88200 bytes a second.
  void negotiate_cd_quarter() {
    // The device writes what it granted back into v, so v is set anew before each request. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    int v = AFMT_S16_LE;
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
    v = 2;
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_CHANNELS, &v), 0);
    v = 22050;
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SPEED, &v), 0);
  }
  // -1 means that nothing is open. A test that closes the device itself must reopen it or put -1
  // back, or TearDown would act on a stale number.
  int fd_ = -1;
};

// One ioctl sent to a freshly opened device and the answer expected from the named profile.
struct RequestCase {
  const char* name;
  const char* profile;
  unsigned long request;
  // Handed over by pointer; the same int then holds the answer.
  int value;
  int err;        // 0: success expected
  // Compared only when err is 0.
  int value_back;
};

class OssRequest : public Oss, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(OssRequest, IsAnsweredAsTheProfileSays) {
  const RequestCase& c = GetParam();
  start(c.profile);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  int v = c.value;
  const int rc = ioctl(fd_, c.request, &v);
  if (c.err) {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, c.err);
  } else {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v, c.value_back);
  }
  // Refused requests are counted too, so this holds for the error rows as well. It is exactly 1
  // because open_dsp sends no ioctl of its own.
  EXPECT_EQ(sim().counters("dsp").ioctl(c.request), 1u);
}

// The device has two ways to say no. Often the call succeeds and hands back what is used instead:
// 6 channels come back as 2, a rate of 22000 as 22050, U8 on the S16-only device as S16_LE. The
// rows with EINVAL fail outright. A fragment request packs the count into the high half and the
// power of two of the size into the low half: 0x0010000C is 16 fragments of 2^12 = 4096 bytes.
const RequestCase kRequests[] = {
    {"FormatsOfTheConsole", "console", SNDCTL_DSP_GETFMTS, 0, 0, AFMT_S16_LE | AFMT_U8},
    {"SupportedFormatTaken", "console", SNDCTL_DSP_SETFMT, AFMT_S16_LE, 0, AFMT_S16_LE},
    {"UnsupportedFormatKeepsCurrent", "console", SNDCTL_DSP_SETFMT, AFMT_S16_BE, 0, AFMT_U8},
    {"S16OnlyDeviceAnswersS16", "oss-s16-only", SNDCTL_DSP_SETFMT, AFMT_U8, 0, AFMT_S16_LE},
    {"StereoGranted", "console", SNDCTL_DSP_CHANNELS, 2, 0, 2},
    {"SixChannelsClampedToTwo", "console", SNDCTL_DSP_CHANNELS, 6, 0, 2},
    {"MonoDeviceForcesOne", "oss-mono", SNDCTL_DSP_CHANNELS, 2, 0, 1},
    {"ChannelRequestRefused", "oss-no-channels", SNDCTL_DSP_CHANNELS, 2, EINVAL, 0},
    {"StereoSwitchStillWorks", "oss-no-channels", SNDCTL_DSP_STEREO, 1, 0, 1},
    {"StereoSwitchOnMonoDevice", "oss-mono", SNDCTL_DSP_STEREO, 1, 0, 0},
    {"ExactRate", "console", SNDCTL_DSP_SPEED, 22050, 0, 22050},
    {"RateRoundedToNearest", "console", SNDCTL_DSP_SPEED, 22000, 0, 22050},
    {"RateAboveMaximum", "console", SNDCTL_DSP_SPEED, 96000, 0, 48000},
    {"ZeroRateRaisedToTheLeast", "console", SNDCTL_DSP_SPEED, 0, 0, 8000},
    {"NegativeRateRaisedToTheLeast", "console", SNDCTL_DSP_SPEED, -1, 0, 8000},
    {"CapsOfTheKernelsOssLayer", "console", SNDCTL_DSP_GETCAPS, 0, 0, 0x3201},
    {"FragmentsAccepted", "console", SNDCTL_DSP_SETFRAGMENT, 0x0010000C, 0, 0x0010000C},
    {"FragmentsRefused", "oss-no-fragments", SNDCTL_DSP_SETFRAGMENT, 0x0010000C, EINVAL, 0},
    {"DefaultFragmentSize", "console", SNDCTL_DSP_GETBLKSIZE, 0, 0, 4096},
    {"UnknownRequest", "console", 0xC0045099, 0, EINVAL, 0},
};
// The name of the row becomes part of the test's name, so names must differ within the table and
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, OssRequest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Oss, UnsupportedFormatFallsBackToU8) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // S16_LE is set first so that falling back to U8 can be told from keeping the current format; on
  // a fresh device both would answer U8.
  int v = AFMT_S16_LE;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
  v = AFMT_MU_LAW;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
  EXPECT_EQ(v, AFMT_U8);
  // The device's own status must agree with the answer the ioctl gave.
  EXPECT_EQ(sim().oss().format, static_cast<uint32_t>(AFMT_U8));
}

TEST_F(Oss, FragmentsAreSetOncePerOpen) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  int v = 0x0010000C;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), 0);
  // 4 fragments of 2^11 = 2048 bytes: unlike the first request, so a wrongly accepted second one
  // would show in frag_size below.
  v = 0x0004000B;
  EXPECT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), -1);
  EXPECT_EQ(errno, EINVAL);
  // The refused request leaves the first layout standing: 2^12 = 4096.
  EXPECT_EQ(sim().oss().frag_size, 4096u);
  // The device admits one open at a time, so the old descriptor has to go before the next open.
  close(fd_);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  v = 0x0004000B;
  EXPECT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), 0) << "a fresh open takes a request again";
}

// A device like ALSA's OSS emulation: the fragment request is a hint fitted
// into the buffer the device keeps, layouts it lists win, and writes fill one
// fragment more than the queue.
constexpr const char* kHintProfile = R"({"base": "console", "oss": {
  "formats": ["U8", "S16_LE", "MU_LAW", "S32_LE"],
  "rates": {"rule": "any", "min": 1000, "max": 192000, "above_max": "enomem"},
  "fragments": {"rule": "hint", "default_count": 8, "default_size": 11304, "staging_fragment": true,
                "layouts": [{"format": "U8", "channels": 1, "rate": 8000, "count": 2, "size": 22408},
                            {"format": "S16_LE", "channels": 2, "rate": 22050, "request": "0x0010000c",
                             "count": 8, "size": 11304}]}}})";

// One fragment request, made or left out, and the queue layout the hint device should report for
// it.
struct Layout {
  const char* name;
  int request;  // 0: none
  // True: the stream is set to 22050 Hz stereo S16. False: it stays as it was at the open.
  bool cd_quarter;
  int count, size;
};

class OssLayout : public Oss, public ::testing::WithParamInterface<Layout> {};

TEST_P(OssLayout, FollowsTheStreamAndTheHint) {
  const Layout& l = GetParam();
  start_json(kHintProfile);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // The hint goes in before the stream is negotiated, while the layout is read after both, so the
  // device has to fit the remembered request to the final stream.
  int v = l.request;
  if (l.request) {
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), 0);
  }
  if (l.cd_quarter) negotiate_cd_quarter();
  audio_buf_info info{};
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_GETOSPACE, &info), 0);
  EXPECT_EQ(info.fragstotal, l.count);
  EXPECT_EQ(info.fragsize, l.size);
  // Nothing was written yet, so the whole queue is free room.
  EXPECT_EQ(info.bytes, l.count * l.size);
}

// The buffer for the 22050 Hz stream is 8 * 11304 = 90432 bytes. Asking for 16 fragments of 2^13 =
// 8192 gives 90432 / 8192 = 11 whole ones; asking for 2 of them gives just 2. Asking for 2^17 =
// 131072 exceeds half the buffer, so the size becomes 45216 and the count 2. The request
// 0x0010000c is listed in the profile, and its listed layout is used instead of such a cut. With
// no request and no negotiation, the layout listed for U8 mono at 8000 Hz applies.
const Layout kLayouts[] = {
    {"ListedAtOpen", 0, false, 2, 22408},
    {"DefaultForTheStream", 0, true, 8, 11304},
    {"ListedForTheRequest", 0x0010000c, true, 8, 11304},
    {"HintCutsTheBufferIntoTheAskedSize", 0x0010000d, true, 11, 8192},
    {"HintKeepsTheBufferWithFewerFragments", 0x0002000d, true, 2, 8192},
    {"HintedSizeAtMostHalfTheBuffer", 0x00100011, true, 2, 45216},
};
INSTANTIATE_TEST_SUITE_P(Hint, OssLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Oss, HintDeviceTakesOneFragmentMoreThanItsQueue) {
  start_json(kHintProfile);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  negotiate_cd_quarter();
  // Eight queued fragments and the one being collected make 9 * 11304 = 101736 bytes. The 20000 on
  // top make sure that the device, not the end of the buffer, limits the write; they are worth
  // about 0.23 s of draining.
  std::vector<uint8_t> all(9 * 11304 + 20000, 0);
  const auto before = std::chrono::steady_clock::now();
  const ssize_t n = write(fd_, all.data(), all.size());
  const auto took = std::chrono::steady_clock::now() - before;
  // The queue drains 88200 bytes a second while the write runs; what it
  // drained is free room again, so allow for the time the write took.
  const auto drained = 88200 * std::chrono::duration_cast<std::chrono::microseconds>(took).count() / 1000000;
  EXPECT_GE(n, 9 * 11304);
  // The last 4 bytes of leeway are one stereo 16-bit frame.
  EXPECT_LE(n, 9 * 11304 + drained + 4);
  audio_buf_info info{};
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_GETOSPACE, &info), 0);
  // The extra fragment that writes can fill is not reported as part of the queue.
  EXPECT_EQ(info.fragstotal, 8);
  EXPECT_LT(info.bytes, 11304) << "the collected fragment is not free room";
}

TEST_F(Oss, RatesOutsideTheDevicesRange) {
  start_json(kHintProfile);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // Above the profile's maximum of 192000 this device fails with ENOMEM, where the console profile
  // grants its highest rate instead.
  int v = 200000;
  EXPECT_EQ(ioctl(fd_, SNDCTL_DSP_SPEED, &v), -1);
  EXPECT_EQ(errno, ENOMEM);
  // Rates below the minimum, zero and negative ones included, are raised to 1000 and the call
  // succeeds.
  for (const int low : {999, 0, -5}) {
    v = low;
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SPEED, &v), 0);
    EXPECT_EQ(v, 1000) << low;
  }
  v = 0;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_GETFMTS, &v), 0);
  // One bit for each of the four formats the profile lists; 0x1000 is the one left for S32_LE.
  EXPECT_EQ(v, AFMT_U8 | AFMT_S16_LE | AFMT_MU_LAW | 0x1000);
  v = AFMT_MU_LAW;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
  EXPECT_EQ(v, AFMT_MU_LAW);
}

TEST_F(Oss, AnswersSetByATestOverrideTheDevice) {
  start();
  // The leading 2 picks the second open. From then on the format is answered with U8 and the
  // channel count with 1, though the profile itself would grant S16_LE and stereo.
  sim().set_oss_answers({2, AFMT_U8, 1});
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  int v = AFMT_S16_LE;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
  EXPECT_EQ(v, AFMT_S16_LE) << "the first open answers as the device";
  // Closing and opening again is what brings the answers into force; the number of opens decides,
  // not the number of requests.
  close(fd_);
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  v = AFMT_S16_LE;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFMT, &v), 0);
  EXPECT_EQ(v, AFMT_U8);
  v = 2;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_CHANNELS, &v), 0);
  EXPECT_EQ(v, 1);
}

TEST_F(Oss, WriteFaultsCanLast) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  using consolesim::OssWriteFault;
  // Each entry names the write it hits, counted from 1, then the error. The true in the second
  // entry makes it last: write 4 and those after it fail, where the EIO entry hits write 2 alone.
  sim().set_oss_faults({{2, OssWriteFault::Eio}, {4, OssWriteFault::Eagain, 0, true}});
  // Small enough for the queue to have room throughout, so an EAGAIN here comes from the fault and
  // not from a full queue.
  const std::vector<uint8_t> chunk(64, 0x80);
  EXPECT_EQ(write(fd_, chunk.data(), chunk.size()), 64);
  EXPECT_EQ(write(fd_, chunk.data(), chunk.size()), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(write(fd_, chunk.data(), chunk.size()), 64);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(write(fd_, chunk.data(), chunk.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
  // One EIO and five times EAGAIN.
  EXPECT_EQ(sim().counters("dsp").write_faults, 6u);
}

TEST_F(Oss, GrantedFragmentsAreTheQueue) {
  start();
  ASSERT_GE(open_dsp(), 0);
  // 16 fragments of 2^12 = 4096 bytes, 65536 in all.
  int v = 0x0010000C;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), 0);
  audio_buf_info info{};
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_GETOSPACE, &info), 0);
  EXPECT_EQ(info.fragsize, 4096);
  EXPECT_EQ(info.fragstotal, 16);
  // With nothing queued yet, the free room is the whole granted queue.
  EXPECT_EQ(info.bytes, 16 * 4096);
  EXPECT_TRUE(sim().oss().fragments_requested);
}

// One path opened under one profile. An err of 0 means the open must succeed.
struct OpenCase {
  const char* name;
  const char* profile;
  const char* path;
  int flags;
  int err;
};

class OssOpen : public Oss, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OssOpen, OnlyTheProfilesDevicesExist) {
  const OpenCase& c = GetParam();
  start(c.profile);
  const int fd = open_dsp(c.flags, c.path);
  if (c.err) {
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, c.err);
  } else {
    EXPECT_GE(fd, 0) << strerror(errno);
  }
}

// A path the profile does not have gives ENOENT, even when the device exists under another name:
// with dsp-numbered, /dev/dsp1 opens and /dev/dsp does not. Opening for reading alone gives EINVAL
// instead, since the path exists but the device does not record.
const OpenCase kOpens[] = {
    {"Console", "console", "/dev/dsp", O_WRONLY | O_NONBLOCK, 0},
    {"NoSoundDevice", "no-oss", "/dev/dsp", O_WRONLY | O_NONBLOCK, ENOENT},
    {"NoSoundDirByDefault", "console", "/dev/sound/dsp", O_WRONLY, ENOENT},
    {"SoundDirDevice", "sound-dir", "/dev/sound/dsp", O_WRONLY, 0},
    {"NumberedOnly", "dsp-numbered", "/dev/dsp1", O_WRONLY, 0},
    {"NumberedOnlyHasNoPlainName", "dsp-numbered", "/dev/dsp", O_WRONLY, ENOENT},
    {"NoRecording", "console", "/dev/dsp", O_RDONLY, EINVAL},
};
INSTANTIATE_TEST_SUITE_P(Profiles, OssOpen, ::testing::ValuesIn(kOpens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Oss, StatSeesTheSoundDirectoryAndNumberedNames) {
  start("sound-dir");
  struct stat sb {};
  ASSERT_EQ(stat("/dev/sound", &sb), 0);
  EXPECT_TRUE(S_ISDIR(sb.st_mode));
  ASSERT_EQ(stat("/dev/sound/dsp", &sb), 0);
  EXPECT_TRUE(S_ISCHR(sb.st_mode));
  // The numbered name is absent here because stat follows the profile as open does.
  EXPECT_EQ(stat("/dev/dsp1", &sb), -1);
  EXPECT_EQ(errno, ENOENT);
  // Starting again within the test switches the profile, and paths of the earlier one must not
  // linger.
  start("console");
  EXPECT_EQ(stat("/dev/sound", &sb), -1) << "no /dev/sound on the console profile";
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Oss, SecondOpenIsBusyUntilTheFirstCloses) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // This open blocks by its flags, yet it fails at once with EBUSY instead of waiting for the
  // first descriptor to close.
  EXPECT_EQ(open("/dev/dsp", O_WRONLY), -1);
  EXPECT_EQ(errno, EBUSY);
  close(fd_);
  // Forgets the closed number, so TearDown cannot touch it.
  fd_ = -1;
  ASSERT_GE(open_dsp(), 0);
}

TEST_F(Oss, OneSecondOfSoundTakesAboutOneSecond) {
  start();
  ASSERT_GE(open_dsp(), 0);
  negotiate_cd_quarter();
  // 22050 frames of 2 channels with 2 bytes each: 88200 bytes, one second.
  const std::vector<uint8_t> second(88200, 0x11);
  const auto t0 = Clock::now();
  // A blocking write returns only when the last byte has found room, so the full count is expected
  // and not a part of it.
  ASSERT_EQ(write(fd_, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  const double written = seconds_since(t0);
  // Waits until the queue has played out, which the return of the write does not show.
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SYNC, 0), 0);
  const double drained = seconds_since(t0);
  std::printf("[ figures ] 1 s at 22050 Hz stereo S16: blocking write returned after %.3f s, drained after %.3f s\n",
              written, drained);
  // The queue (16 x 4096 bytes) takes 0.74 s; the rest waits for room.
  EXPECT_GT(written, 0.15);
  EXPECT_GT(drained, 0.85);
  // The upper bound is loose because a busy machine may be slow; it is there to catch a stall.
  EXPECT_LT(drained, 30.0) << "the queue never drained";
  EXPECT_EQ(sim().oss().bytes_played, 88200u);
}

TEST_F(Oss, SelectForWritingWaitsWhileTheQueueIsFull) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // 4 fragments of 4096 bytes at 8000 bytes a second: one frees every 0.51 s.
  int v = 0x0004000C;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), 0);
  v = 8000;
  ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_SPEED, &v), 0);
  const std::vector<uint8_t> chunk(4096, 0x80);
  double accepted = 0;  // bytes
  const auto filling = Clock::now();
  // Ends at the first write that takes nothing. Partial writes count with the bytes they took,
  // which is why bytes are added up and not calls.
  for (ssize_t n; (n = write(fd_, chunk.data(), chunk.size())) > 0;) accepted += static_cast<double>(n);
  EXPECT_EQ(errno, EAGAIN);
  const auto full = Clock::now();
  // The queue drains byte by byte while the loop runs, and a write takes
  // whatever room there is: on a busy machine (or under qemu-user) more
  // writes go in, never more bytes than drained meanwhile.
  const double drained = std::chrono::duration<double>(full - filling).count() * 8000;
  EXPECT_GE(accepted, 4 * 4096);
  // One fragment of slack on top of the four that fit and of what drained.
  EXPECT_LE(accepted, 5 * 4096 + drained);

  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd_, &set);
  // A zero timeout makes select look once and return.
  timeval zero{0, 0};
  const int ready_now = select(fd_ + 1, nullptr, &set, nullptr, &zero);
  const double since_full = seconds_since(full);
  // Judged only while little time has passed: after 0.512 s a fragment may rightly be free, and a
  // slow machine could get here that late.
  if (since_full < 0.4) {
    EXPECT_EQ(ready_now, 0) << "writable while full";
  }

  // select rewrote the set with its result, so it has to be filled again.
  FD_ZERO(&set);
  FD_SET(fd_, &set);
  // An end to the wait, so that a device that never frees room fails the test instead of hanging
  // it.
  timeval limit{30, 0};
  const auto t0 = Clock::now();
  EXPECT_EQ(select(fd_ + 1, nullptr, &set, nullptr, &limit), 1);
  const double waited = seconds_since(t0);
  std::printf("[ figures ] select waited %.3f s for one 4096-byte fragment (0.512 s at 8000 B/s)\n", waited);
  EXPECT_TRUE(FD_ISSET(fd_, &set));
  // A fragment frees 0.512 s after the queue filled: select waits for it
  // unless the machine already spent that long getting here.
  if (since_full < 0.3) {
    // With less than 0.3 s gone, at least 0.512 - 0.3 = 0.212 s of waiting is left.
    EXPECT_GT(waited, 0.2);
  }
  // The quick look and the real wait.
  EXPECT_EQ(sim().counters("dsp").selects, 2u);

  pollfd p{fd_, POLLOUT, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_TRUE(p.revents & POLLOUT);
}

TEST_F(Oss, InjectedWriteFaultsHitTheChosenWrites) {
  start();
  ASSERT_GE(open_dsp(), 0);
  negotiate_cd_quarter();
  // Entries hold the number of the write, the fault and, for a short write, the bytes to take.
  // Write 1 takes 100 of the 1000 bytes; writes 2 and 3 take none; write 4 names no count. Write 5
  // has no entry and goes through whole.
  sim().set_oss_faults({{1, consolesim::OssWriteFault::Short, 100},
                        {2, consolesim::OssWriteFault::Eintr},
                        {3, consolesim::OssWriteFault::Eagain},
                        {4, consolesim::OssWriteFault::Short}});
  const std::vector<uint8_t> buf(1000, 0x22);
  EXPECT_EQ(write(fd_, buf.data(), buf.size()), 100);
  EXPECT_EQ(write(fd_, buf.data(), buf.size()), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(write(fd_, buf.data(), buf.size()), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(write(fd_, buf.data(), buf.size()), 500) << "a short write without a count takes half";
  EXPECT_EQ(write(fd_, buf.data(), buf.size()), 1000);
  // Short writes count as faults too, so all four entries are in it.
  EXPECT_EQ(sim().counters("dsp").write_faults, 4u);
  // 100 + 500 + 1000: the writes that failed add nothing.
  EXPECT_EQ(sim().oss().bytes_played, 1600u);
}

TEST_F(Oss, NeverWritableDeviceLetsSelectTimeOut) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  sim().set_oss_never_writable(true);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd_, &set);
  timeval tv{0, 150000};
  const auto t0 = Clock::now();
  // The queue is empty, so it is the switch alone that holds select back until its 150 ms are
  // over.
  EXPECT_EQ(select(fd_ + 1, nullptr, &set, nullptr, &tv), 0);
  // 10 ms under the timeout, as slack for the clocks.
  EXPECT_GE(seconds_since(t0), 0.14);
  const char b[4] = {};
  // write has to agree with select: no room, even for 4 bytes.
  EXPECT_EQ(write(fd_, b, sizeof b), -1);
  EXPECT_EQ(errno, EAGAIN);
  sim().set_oss_never_writable(false);
}

// A reset, or a close that does not wait, throws the queue away: what was
// still queued was never played, so neither the count nor the capture has it.
struct ThrownAway {
  const char* name;
  bool by_reset;
};

class OssQueueThrownAway : public Oss, public ::testing::WithParamInterface<ThrownAway> {};

TEST_P(OssQueueThrownAway, LeavesOnlyWhatWasPlayed) {
  start();
  ASSERT_GE(open_dsp(O_WRONLY | O_NONBLOCK), 0);
  // U8 mono at 8000 bytes a second: the 60000 bytes take 7.5 s to play.
  std::vector<uint8_t> sound(60000);
  // Values run from 1 to 250 and never reach 0, so zero filler in the capture would not match.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(1 + i % 250);
  const auto written = Clock::now();  // the queue starts playing within the write
  // The non-blocking write has to take all 60000 bytes at once, so that nearly all of them are
  // still queued when the queue is thrown away.
  ASSERT_EQ(write(fd_, sound.data(), sound.size()), 60000);
  if (GetParam().by_reset) {
    ASSERT_EQ(ioctl(fd_, SNDCTL_DSP_RESET, 0), 0);
  } else {
    ASSERT_EQ(close(fd_), 0);
    fd_ = -1;
  }
  // Taken after the reset or close, so it covers the longest time the device can have been
  // playing.
  const double took = seconds_since(written);
  const uint64_t played = sim().oss().bytes_played;
  // No more can have played than the time allows, with 8 bytes for rounding: after 0.01 s, at most
  // 80 + 8.
  EXPECT_LE(played, static_cast<uint64_t>(took * 8000) + 8) << "bytes still queued counted as played";
  const std::vector<uint8_t> captured = sim().audio_bytes();
  // Has to stop the test on a mismatch: the comparison below walks the sound for the length of the
  // capture.
  ASSERT_EQ(captured.size(), played);
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), sound.begin())) << "the capture keeps the start";
}

// Both ways of losing the queue: the reset request, and closing a descriptor opened with
// O_NONBLOCK.
INSTANTIATE_TEST_SUITE_P(Cases, OssQueueThrownAway,
                         ::testing::Values(ThrownAway{"Reset", true}, ThrownAway{"NonBlockingClose", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Oss, PlayedBytesAreCapturedWithTheirFormat) {
  start();
  ASSERT_GE(open_dsp(), 0);
  negotiate_cd_quarter();
  std::vector<uint8_t> buf(4000);
  // Since 7 is odd, the bytes go through all 256 values before repeating, so lost or swapped bytes
  // show up.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(write(fd_, buf.data(), buf.size()), 4000);
  EXPECT_EQ(sim().audio_bytes(), buf);
  const consolesim::OssStatus s = sim().oss();
  // The stream_ fields tell how the captured bytes are to be read, so they must match what was
  // negotiated before the write.
  EXPECT_EQ(s.stream_format, static_cast<uint32_t>(AFMT_S16_LE));
  EXPECT_EQ(s.stream_channels, 2u);
  EXPECT_EQ(s.stream_rate, 22050u);
}

TEST_F(Oss, FragmentsCannotChangeOnceSoundIsQueued) {
  start();
  ASSERT_GE(open_dsp(), 0);
  const char b[16] = {};
  ASSERT_EQ(write(fd_, b, sizeof b), 16);
  int v = 0x0010000C;
  EXPECT_EQ(ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v), -1);
  // This is the first fragment request on this descriptor, so the rule of one request per open
  // cannot be the cause; the 16 bytes already written are.
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
