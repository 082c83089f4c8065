// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Judges a run of the example game (examples/game) on the simulated console:
//   game-check LOG SIM_OUT
// LOG: what the game printed; SIM_OUT: consolesim's --out folder.  The play
// is tests/game/buttons.txt: checked are the lines in order, the last
// picture (background, the sprite in lane 0, the star in lane 4, the score
// text) and the sound (music throughout, three louder effects).
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what, const std::string& detail) {
  std::printf("game-check: %s %s (%s)\n", ok ? "ok    " : "FAILED", what.c_str(), detail.c_str());
  if (!ok) failures++;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(y * w + x) * 3]; }
  int count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& want) const {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); y++)
      for (int x = std::max(0, x0); x <= std::min(w - 1, x1); x++) {
        const unsigned char* p = at(x, y);
        if (want(p[0], p[1], p[2])) n++;
      }
    return n;
  }
};

bool read_png(const std::string& path, Picture& pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  pic.w = image.width;
  pic.h = image.height;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

bool near(int v, int want) { return std::abs(v - want) <= 12; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: game-check LOG SIM_OUT\n");
    return 2;
  }
  const std::string out = argv[2];

  // The lines, in the order the play makes them.
  std::vector<std::string> lines;
  {
    std::ifstream log(argv[1]);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
  }
  const std::vector<std::string> expected = {"music start", "ready", "lane 2", "lane 3", "score 1", "effect star",
                                             "effect jump", "land", "lane 2", "lane 1", "lane 0", "score 2",
                                             "effect star", "quit"};
  std::vector<std::string> events;
  for (const std::string& l : lines)
    if (std::find(expected.begin(), expected.end(), l) != expected.end()) events.push_back(l);
  std::string got;
  for (const std::string& e : events) got += (got.empty() ? "" : ", ") + e;
  check(events == expected, "the game printed the play's events in order", got);
  check(!lines.empty() && lines.back().rfind("frames ", 0) == 0, "the game ended by the Start button and said so",
        lines.empty() ? "no output" : lines.back());

  // The last picture.
  Picture pic;
  if (!read_png(out + "/screen.png", pic) || pic.w != 320 || pic.h != 240) {
    check(false, "the screen is a 320x240 picture", out + "/screen.png");
  } else {
    const auto sky = [](int r, int g, int b) { return near(r, 40) && near(g, 40) && near(b, 100); };
    const auto grass = [](int r, int g, int b) { return near(r, 40) && near(g, 140) && near(b, 40); };
    // The sprite's colours: blue 200, red and green in steps of 16 and 32.
    const auto sprite = [](int r, int g, int b) { return b >= 190 && b <= 215 && r <= 250 && g <= 235 && !(r > 200 && g > 200); };
    const auto star = [](int r, int g, int b) { return r > 220 && g > 190 && b < 60; };
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    int n = pic.count(150, 40, 319, 150, sky);
    check(n > 150 * 100, "the background's sky (x 150-319, y 40-150)", std::to_string(n) + " sky pixels");
    n = pic.count(0, 222, 319, 239, grass);
    check(n > 320 * 14, "the background's grass (y 222-239)", std::to_string(n) + " grass pixels");
    n = pic.count(0, 150, 63, 199, sprite);
    check(n >= 300, "the sprite stands in lane 0 (x 0-63, y 150-199)", std::to_string(n) + " sprite pixels");
    n = pic.count(64, 100, 319, 199, sprite);
    check(n == 0, "the sprite is nowhere else", std::to_string(n) + " sprite pixels right of x 64");
    n = pic.count(270, 160, 306, 192, star);
    check(n >= 100, "the star waits in lane 4 (x 270-306, y 160-192)", std::to_string(n) + " star pixels");
    n = pic.count(0, 0, 319, 239, star) - n;
    check(n == 0, "no star elsewhere", std::to_string(n) + " star pixels");
    n = pic.count(6, 6, 120, 34, white);
    check(n >= 40, "the score text (x 6-120, y 6-34)", std::to_string(n) + " white pixels");
  }

  // The sound: music all along, effects clearly louder than it.
  SF_INFO info{};
  SNDFILE* snd = sf_open((out + "/audio.wav").c_str(), SFM_READ, &info);
  if (!snd) {
    check(false, "the game played sound", out + "/audio.wav: " + sf_strerror(nullptr));
  } else {
    std::vector<short> samples(info.frames * info.channels);
    sf_readf_short(snd, samples.data(), info.frames);
    sf_close(snd);
    const int window = info.samplerate / 20;  // 50 ms
    std::vector<int> peaks;
    for (sf_count_t start = 0; start + window <= info.frames; start += window) {
      int peak = 0;
      for (sf_count_t i = start * info.channels; i < (start + window) * info.channels; i++)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
      peaks.push_back(peak);
    }
    // From the first sound to the last: music in (nearly) every window.
    auto first = std::find_if(peaks.begin(), peaks.end(), [](int p) { return p > 300; });
    auto last = std::find_if(peaks.rbegin(), peaks.rend(), [](int p) { return p > 300; });
    int played = 0, quiet = 0;
    if (first != peaks.end()) {
      for (auto it = first; it != last.base(); ++it) (*it > 300 ? played : quiet)++;
    }
    check(played >= 40 && quiet * 10 <= played, "music plays all along",
          std::to_string(played) + " windows of 50 ms with sound, " + std::to_string(quiet) + " silent, of " +
              std::to_string(peaks.size()));
    // Effects: bursts of windows well above the music's usual level (the
    // median of the windows with sound); an effect adds 8000 at its peak.
    std::vector<int> sounding;
    for (int p : peaks)
      if (p > 300) sounding.push_back(p);
    int music = 0;
    if (!sounding.empty()) {
      std::nth_element(sounding.begin(), sounding.begin() + sounding.size() / 2, sounding.end());
      music = sounding[sounding.size() / 2];
    }
    int bursts = 0, loudest = 0;
    bool in_burst = false;
    for (int p : peaks) {
      bool loud = p > music + 4000;
      if (loud && !in_burst) bursts++;
      in_burst = loud;
      loudest = std::max(loudest, p);
    }
    check(bursts >= 3, "the effects: three bursts over the music",
          std::to_string(bursts) + " bursts above " + std::to_string(music + 4000) + ", music at " +
              std::to_string(music) + ", loudest " + std::to_string(loudest));
  }
  std::printf("game-check: %s\n", failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
