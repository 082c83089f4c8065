// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// system-check: the host side's measurements of what the emulated board
// produced.
//
//   system-check picture RAW WIDTH HEIGHT STRIDE BPP PNG [EXPECTED_PIXEL]
//       Reads the framebuffer memory saved from the board (RAW), writes it
//       as PNG and, given EXPECTED_PIXEL (e.g. 0xAA00), counts the pixels
//       that hold exactly that value.  Exit 0 when all do (or none was
//       expected), 1 otherwise.
//
//   system-check tone WAV FREQUENCY_HZ DURATION_MS AMPLITUDE
//       Finds the tone in the recording the board's sound device made and
//       compares it with the one played: its length, pitch, loudness, the
//       two channels, and gaps inside it.  AMPLITUDE is the peak as a
//       fraction of full scale.  Exit 0 when it matches, 1 otherwise.
//
// Every line printed is "what: measured (expected)".

#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Expands a field of `length` bits to 8 bits.
std::uint8_t widen(std::uint32_t value, int length)
{
    const std::uint32_t max = (1u << length) - 1;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

Rgb to_rgb(std::uint32_t pixel, int bpp)
{
    if (bpp == 16) {
        return {widen((pixel >> 11) & 0x1f, 5), widen((pixel >> 5) & 0x3f, 6), widen(pixel & 0x1f, 5)};
    }
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
            static_cast<std::uint8_t>(pixel)};
}

bool write_png(const std::string& path, int width, int height, const std::vector<Rgb>& rgb)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::cerr << "system-check: cannot write " << path << "\n";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::cerr << "system-check: libpng failed writing " << path << "\n";
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        auto* row = const_cast<png_bytep>(reinterpret_cast<const png_byte*>(&rgb[y * width]));
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

int picture(int argc, char** argv)
{
    if (argc < 8) {
        std::cerr << "usage: system-check picture RAW WIDTH HEIGHT STRIDE BPP PNG [EXPECTED_PIXEL]\n";
        return 2;
    }
    const std::string raw_path = argv[2];
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const int stride = std::atoi(argv[5]);
    const int bpp = std::atoi(argv[6]);
    const std::string png_path = argv[7];
    std::optional<std::uint32_t> expected;
    if (argc > 8) {
        expected = static_cast<std::uint32_t>(std::strtoul(argv[8], nullptr, 0));
    }
    if (bpp != 16 && bpp != 32) {
        std::cerr << "system-check: " << bpp << " bits per pixel is not read here (16 or 32)\n";
        return 2;
    }
    std::ifstream in(raw_path, std::ios::binary);
    const std::vector<unsigned char> raw{std::istreambuf_iterator<char>(in), {}};
    const std::size_t needed = static_cast<std::size_t>(stride) * height;
    if (raw.size() < needed) {
        std::cout << "picture: " << raw.size() << " bytes read from the board (" << needed
                  << " needed)\n";
        return 1;
    }

    const int bytes = bpp / 8;
    std::vector<Rgb> rgb(static_cast<std::size_t>(width) * height);
    long matching = 0;
    std::optional<std::string> first_other;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &raw[static_cast<std::size_t>(y) * stride + x * bytes];
            std::uint32_t pixel = 0;
            for (int i = bytes - 1; i >= 0; --i) {
                pixel = (pixel << 8) | p[i];  // little-endian memory
            }
            rgb[static_cast<std::size_t>(y) * width + x] = to_rgb(pixel, bpp);
            if (expected && pixel == *expected) {
                ++matching;
            } else if (expected && !first_other) {
                char text[64];
                std::snprintf(text, sizeof text, "0x%04X at (%d,%d)", pixel, x, y);
                first_other = text;
            }
        }
    }
    if (!write_png(png_path, width, height, rgb)) {
        return 1;
    }
    std::cout << "picture: " << width << "x" << height << " at " << bpp << " bits per pixel, "
              << png_path << "\n";
    if (!expected) {
        const unsigned char* p = raw.data();
        std::uint32_t pixel = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            pixel = (pixel << 8) | p[i];
        }
        std::printf("top left pixel: 0x%0*X\n", bytes * 2, pixel);
        return 0;
    }
    char want[16];
    std::snprintf(want, sizeof want, "0x%04X", *expected);
    std::cout << "pixels equal to " << want << ": " << matching << " of " << rgb.size() << " ("
              << rgb.size() << ")\n";
    if (first_other) {
        std::cout << "first other pixel: " << *first_other << "\n";
    }
    return matching == static_cast<long>(rgb.size()) ? 0 : 1;
}

struct Check {
    std::string what;
    double measured;
    double low, high;
    std::string unit;
};

int tone(int argc, char** argv)
{
    if (argc < 6) {
        std::cerr << "usage: system-check tone WAV FREQUENCY_HZ DURATION_MS AMPLITUDE\n";
        return 2;
    }
    const std::string path = argv[2];
    const double hz = std::atof(argv[3]);
    const double ms = std::atof(argv[4]);
    const double amplitude = std::atof(argv[5]);

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::cout << "recording: cannot read " << path << ": " << sf_strerror(nullptr) << "\n";
        return 1;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    const int channels = info.channels;
    const double rate = info.samplerate;
    std::cout << "recording: " << path << ", " << got << " frames, " << channels << " channels at " << rate
              << " Hz (" << got / rate << " s)\n";
    if (got == 0 || channels < 1) {
        std::cout << "recording: empty\n";
        return 1;
    }
    auto left = [&](sf_count_t i) { return frames[static_cast<std::size_t>(i) * channels]; };

    // The tone is where the recording is louder than a fiftieth of its peak.
    const float threshold = static_cast<float>(amplitude / 50);
    sf_count_t first = -1;
    sf_count_t last = -1;
    for (sf_count_t i = 0; i < got; ++i) {
        if (std::fabs(left(i)) > threshold) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }
    if (first < 0) {
        std::cout << "tone: not found (nothing louder than " << threshold << " of full scale)\n";
        return 1;
    }
    const double seconds = (last - first + 1) / rate;

    // Pitch: rising zero crossings over the steady middle of the tone.
    const sf_count_t from = first + (last - first) / 10;
    const sf_count_t to = last - (last - first) / 10;
    int rising = 0;
    sf_count_t first_cross = -1;
    sf_count_t last_cross = -1;
    for (sf_count_t i = from + 1; i <= to; ++i) {
        if (left(i - 1) < 0 && left(i) >= 0) {
            ++rising;
            if (first_cross < 0) {
                first_cross = i;
            }
            last_cross = i;
        }
    }
    const double pitch = rising > 1 ? (rising - 1) * rate / (last_cross - first_cross) : 0;

    float peak = 0;
    float channel_gap = 0;
    double square_sum = 0;
    for (sf_count_t i = from; i <= to; ++i) {
        peak = std::max(peak, std::fabs(left(i)));
        square_sum += double{left(i)} * left(i);
        for (int c = 1; c < channels; ++c) {
            channel_gap = std::max(channel_gap,
                                   std::fabs(frames[static_cast<std::size_t>(i) * channels + c] - left(i)));
        }
    }
    const double rms = std::sqrt(square_sum / static_cast<double>(to - from + 1));

    // A gap: a run inside the tone quieter than the threshold for longer than
    // one period and a half (a sine passes zero, but not for that long).
    const sf_count_t allowed = static_cast<sf_count_t>(1.5 * rate / hz);
    sf_count_t longest_quiet = 0;
    sf_count_t run = 0;
    for (sf_count_t i = first; i <= last; ++i) {
        run = std::fabs(left(i)) > threshold ? 0 : run + 1;
        longest_quiet = std::max(longest_quiet, run);
    }

    // The tone fades out over its last 5 ms: a tone cut short ends loud.
    const sf_count_t tail = static_cast<sf_count_t>(0.002 * rate);
    float end_peak = 0;
    for (sf_count_t i = std::max(first, last - tail); i <= last; ++i) {
        end_peak = std::max(end_peak, std::fabs(left(i)));
    }

    const std::vector<Check> checks = {
        {"tone length", seconds * 1000, ms * 0.95, ms * 1.05, "ms"},
        {"pitch", pitch, hz * 0.99, hz * 1.01, "Hz"},
        {"peak", peak, amplitude * 0.9, amplitude * 1.1, "of full scale"},
        {"rms", rms, amplitude / std::sqrt(2.0) * 0.9, amplitude / std::sqrt(2.0) * 1.1,
         "of full scale"},
        {"largest difference between channels", channel_gap, 0, amplitude * 0.02, "of full scale"},
        {"longest quiet run inside the tone", longest_quiet * 1000 / rate, 0,
         allowed * 1000 / rate, "ms"},
        {"peak of its last 2 ms (the fade-out)", end_peak, 0, amplitude * 0.5, "of full scale"},
    };
    std::cout << "tone: starts at " << first / rate << " s\n";
    bool ok = true;
    for (const Check& c : checks) {
        const bool pass = c.measured >= c.low && c.measured <= c.high;
        ok = ok && pass;
        std::printf("%s: %.4g %s (%.4g to %.4g)%s\n", c.what.c_str(), c.measured, c.unit.c_str(),
                    c.low, c.high, pass ? "" : "  <-- differs");
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "picture") {
        return picture(argc, argv);
    }
    if (command == "tone") {
        return tone(argc, argv);
    }
    std::cerr << "usage: system-check picture|tone ...  (see the top of tests/system/check.cpp)\n";
    return 2;
}
