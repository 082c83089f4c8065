// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Real programs on the simulated console, started by its launcher: the
// start-up test opens no audio output, and the tone example leaves its tone
// in audio.wav.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"

namespace fs = std::filesystem;

namespace {

// Runs real programs under the simulator in a child process and judges them by what they leave
// behind: their output, their exit status, and the files in a scratch directory. Each test gets a
// fresh directory, passes it to the simulator through `--out`, and reads `session.json` or
// `audio.wav` from it once the run has returned. The start-up case checks the device log, the tone
// case measures the recorded waveform, and the last case checks the error text under a profile
// named `no-oss`. The directory is deleted after each test, so results must be read inside the
// test body.
class OnConsoleSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable string
        // of its own.
        std::string templ = (fs::temp_directory_path() / "dsp-e2e-XXXXXX").string();
        out = mkdtemp(templ.data());
    }
    void TearDown() override { fs::remove_all(out); }

    testsupport::RunResult run_on_sim(std::vector<std::string> program)
    {
        testsupport::RunOptions o;
        o.argv = {testsupport::build_path("sim/consolesim"), "--out", out.string()};
        const auto target = testsupport::launcher_target_options();
        // The launcher's target options must come before `--`; everything after it is the program
        // and its own arguments.
        o.argv.insert(o.argv.end(), target.begin(), target.end());
        o.argv.push_back("--");
        o.argv.insert(o.argv.end(), program.begin(), program.end());
        o.env = {{"SDL_PATH_DSP", std::nullopt}, {"AUDIODEV", std::nullopt},
                 {"SDL_AUDIODRIVER", std::nullopt}, {"SDL_DSP_NOSELECT", std::nullopt},
                 {"SDL_VIDEODRIVER", std::nullopt}};
        return testsupport::run(o);
    }

    // Call this only after a run has returned, since it parses the `session.json` found in the
    // output directory at that moment.
    nlohmann::json session() const
    {
        std::ifstream in(out / "session.json");
        return nlohmann::json::parse(in);
    }

    fs::path out;
};

TEST_F(OnConsoleSim, StartupTestProbesTheSoundDeviceAndOpensNoOutput)
{
    const auto r = run_on_sim({testsupport::target_path("startup/startup-test")});
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.out.find("SDL_INIT_FAILED"), std::string::npos)
        << "SDL did not start on the simulated console, so its audio start was not reached:\n"
        << r.out << r.err;
    const auto s = session();
    const auto &dsp = s["devices"]["dsp"];
    // Only the probe: one non-blocking open, closed again, nothing asked or written.
    EXPECT_EQ(dsp["opens"], 1) << dsp.dump(2);
    EXPECT_EQ(dsp["closes"], 1);
    EXPECT_TRUE(dsp["ioctls"].empty()) << dsp["ioctls"].dump();
    EXPECT_EQ(dsp["writes"], 0);
    EXPECT_EQ(dsp["selects"], 0);
    int dsp_opens = 0;
    // Counting the matches keeps the flag check from passing unnoticed when the log holds no dsp
    // entry.
    for (const auto &o : s["opens"]) {
        if (o["device"] == "dsp") {
            ++dsp_opens;
            EXPECT_EQ(o["flags"], "O_WRONLY|O_NONBLOCK");
        }
    }
    EXPECT_EQ(dsp_opens, 1);
    EXPECT_FALSE(fs::exists(out / "audio.wav"));
}

// A canonical WAV file's format and 16-bit samples.
struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
};

Wav read_wav(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    Wav w;
    // The length test comes first so that neither comparison reads past a short file. The empty
    // result returned here then fails the caller's check for two channels.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is no RIFF WAVE file";
        return w;
    }
    // Each chunk is a 4-byte tag, a 4-byte size and a body, so the body starts at `at + 8`. Within
    // the format body, channels are at offset 2, the rate at 4 and the bits at 14.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            w.channels = u16(at + 10);
            w.rate = static_cast<int>(u32(at + 12));
            w.bits = u16(at + 22);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The stated size is capped at the bytes really present: a header claiming 4096 with
            // 1000 bytes left yields 500 samples.
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            w.samples.resize(n);
            std::memcpy(w.samples.data(), bytes.data() + at + 8, n * 2);
        }
        // Chunks are padded to an even length, so a 5-byte body advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return w;
}

TEST_F(OnConsoleSim, ToneExampleLeavesItsToneInAudioWav)
{
    const auto r = run_on_sim({testsupport::target_path("examples/tone/tone"), "440", "1000"});
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "tone: 440 Hz for 1000 ms through the \"dsp\" audio driver\n");

    const Wav w = read_wav(out / "audio.wav");
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.rate, 22050);
    ASSERT_EQ(w.bits, 16);

    // The left channel: silence, one second of tone, silence.
    std::vector<int16_t> left;
    for (size_t i = 0; i < w.samples.size(); i += 2) {
        left.push_back(w.samples[i]);
        EXPECT_EQ(w.samples[i], w.samples[i + 1]) << "frame " << i / 2;
    }
    size_t first = 0;
    while (first < left.size() && left[first] == 0) {
        ++first;
    }
    size_t last = left.size();
    while (last > first && left[last - 1] == 0) {
        --last;
    }
    // This also guards the divisions by the tone's length below, because an all-silent channel
    // leaves first equal to last.
    ASSERT_LT(first, last) << "audio.wav holds only silence";
    EXPECT_NEAR(static_cast<double>(last - first) / w.rate, 1.0, 0.01);

    int rising = 0;
    int peak = 0;
    for (size_t i = first + 1; i < last; ++i) {
        // A step from negative to non-negative happens once per period, so crossings divided by
        // seconds give the frequency.
        rising += (left[i - 1] < 0 && left[i] >= 0) ? 1 : 0;
        peak = std::max(peak, std::abs(static_cast<int>(left[i])));
    }
    EXPECT_NEAR(rising / (static_cast<double>(last - first) / w.rate), 440.0, 4.0);
    EXPECT_NEAR(peak, 0.3 * 32767, 50);
}

TEST_F(OnConsoleSim, ToneExampleWithoutSoundDeviceSaysWhatFailed)
{
    // The options are built here because `run_on_sim` has no way to put `--profile` ahead of the
    // `--` separator.
    testsupport::RunOptions o;
    o.argv = {testsupport::build_path("sim/consolesim"), "--profile", "no-oss", "--out", out.string()};
    const auto target = testsupport::launcher_target_options();
    o.argv.insert(o.argv.end(), target.begin(), target.end());
    o.argv.insert(o.argv.end(), {"--", testsupport::target_path("examples/tone/tone")});
    o.env = {{"SDL_PATH_DSP", std::nullopt}, {"AUDIODEV", std::nullopt}, {"SDL_AUDIODRIVER", std::nullopt}};
    const auto r = testsupport::run(o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("tone: Couldn't open audio: No available audio device"), std::string::npos) << r.err;
}

} // namespace
