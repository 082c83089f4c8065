// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The OSS sample formats: each AFMT_ bit with the name profiles, reports
// and the device probe write for it and the bytes one sample takes. Linux's
// <linux/soundcard.h> stops at AC3; the later formats of OSS 4 (which ALSA's
// OSS emulation lists) are named here. The stream a fresh open starts with
// is OSS's own default.
#pragma once

#include <linux/soundcard.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace consolesim {

inline constexpr uint32_t kAfmtS32Le = 0x00001000;
inline constexpr uint32_t kAfmtS32Be = 0x00002000;
inline constexpr uint32_t kAfmtFloat = 0x00004000;
inline constexpr uint32_t kAfmtS24Le = 0x00008000;
inline constexpr uint32_t kAfmtS24Be = 0x00010000;
inline constexpr uint32_t kAfmtS24Packed = 0x00040000;

struct OssFormat {
  std::string_view name;
  uint32_t bit;             // AFMT_*
  uint32_t sample_bytes;
};

inline constexpr std::array<OssFormat, 17> kOssFormats{{
    {"U8", AFMT_U8, 1},
    {"S8", AFMT_S8, 1},
    {"S16_LE", AFMT_S16_LE, 2},
    {"S16_BE", AFMT_S16_BE, 2},
    {"U16_LE", AFMT_U16_LE, 2},
    {"U16_BE", AFMT_U16_BE, 2},
    {"MU_LAW", AFMT_MU_LAW, 1},
    {"A_LAW", AFMT_A_LAW, 1},
    {"IMA_ADPCM", AFMT_IMA_ADPCM, 1},
    {"MPEG", AFMT_MPEG, 1},
    {"AC3", AFMT_AC3, 1},
    {"S32_LE", kAfmtS32Le, 4},
    {"S32_BE", kAfmtS32Be, 4},
    {"FLOAT", kAfmtFloat, 4},
    {"S24_LE", kAfmtS24Le, 4},
    {"S24_BE", kAfmtS24Be, 4},
    {"S24_PACKED", kAfmtS24Packed, 3},
}};

// The format of one AFMT_ bit, or null for a bit no format has.
constexpr const OssFormat* oss_format(uint32_t bit) {
  for (const OssFormat& f : kOssFormats)
    if (f.bit == bit) return &f;
  return nullptr;
}

// The format of a name, or null.
constexpr const OssFormat* oss_format(std::string_view name) {
  for (const OssFormat& f : kOssFormats)
    if (f.name == name) return &f;
  return nullptr;
}

static_assert(oss_format("S16_LE")->bit == 0x10 && oss_format(kAfmtS24Packed)->sample_bytes == 3);

// What an open stream is before any request: U8, one channel, 8000 Hz.
inline constexpr uint32_t kOssDefaultFormat = AFMT_U8;
inline constexpr uint32_t kOssDefaultChannels = 1;
inline constexpr uint32_t kOssDefaultRate = 8000;

// SNDCTL_DSP_SETFRAGMENT's argument: 0xMMMMSSSS, at most MMMM fragments of
// 2^SSSS bytes.
constexpr uint32_t frag_request_count(uint32_t request) { return request >> 16; }
constexpr uint32_t frag_request_size_log(uint32_t request) { return request & 0xffffu; }

}  // namespace consolesim
