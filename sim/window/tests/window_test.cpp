// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The live window on a real X server (Xvfb, started here) with SDL 2's X11
// driver: what it shows, read back from the server; keys sent through the
// server's input extension (xdotool); a virtual game controller; the sound
// it hands to SDL 2's file-writing audio driver; closing it.
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "console_cpu_live.h"
#include "report.hpp"
#include "webm_audio.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;

struct Picture {
  const char* name;
  const char* profile;
  const char* mode;  // the helper's
  uint32_t scale;
  bool asks_the_display;  // sets a mode, pans or sets a palette: each wakes the window
};

class WindowPicture : public WindowTest, public ::testing::WithParamInterface<Picture> {};

// The window shows the display pixel for pixel, scaled: the mode, the
// palette, the page the display was panned to.
TEST_P(WindowPicture, EqualsTheDisplayScaled) {
  const Picture& c = GetParam();
  const fs::path stats = dir_ / "stats.json";
  Launch run({"--window", "--scale", std::to_string(c.scale), "--profile", c.profile, "--out", out(), "--",
              CONSOLESIM_WINDOW_HELPER, c.mode},
             {"CONSOLESIM_WINDOW_STATS=" + stats.string()});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_display(w, c.scale));
  EXPECT_EQ(close_and_wait(run, w), 130) << "closing the window interrupts the program";
  const auto figures = nlohmann::json::parse(slurp(stats), nullptr, false);
  ASSERT_FALSE(figures.is_discarded()) << slurp(stats);
  // Requests close together may wake the window once.
  if (c.asks_the_display)
    EXPECT_GE(figures.value("display_wakes", 0), 1) << "the device's requests did not wake the window";
  else
    EXPECT_EQ(figures.value("display_wakes", -1), 0) << "drawing alone woke the window";
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPicture,
                         ::testing::Values(Picture{"Rgb565", "console", "paint16", 2, false},
                                           Picture{"Palette8", "pseudo8", "paint8", 3, true},
                                           Picture{"AfterFlip", "console", "flip", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts of the picture drawn after it first showed reach the window.
TEST_F(WindowTest, ChangedRowsFollowTheDisplay) {
  Launch run({"--window", "--scale", "2", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "bands"});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_display(w, 2));
  for (int band = 1; band <= 4; ++band) {
    run.send("b");
    ASSERT_TRUE(run.wait_line("band " + std::to_string(band))) << run.lines();
    ASSERT_TRUE(shows_display(w, 2)) << "after band " << band;
  }
  EXPECT_EQ(close_and_wait(run, w), 130);
}

// The buttons overlay (F1) is a strip below the picture, the window grown
// by it: the whole picture stays in sight, at scale 1 too, and goes on
// following the display; a held button lights its label; F1 again takes
// the strip away.
TEST_F(WindowTest, TheOverlayHidesNothingOfThePicture) {
  for (const uint32_t k : {1u, 2u}) {
    SCOPED_TRACE("scale " + std::to_string(k));
    Launch run({"--window", "--scale", std::to_string(k), "--out", out(), "--",
                CONSOLESIM_WINDOW_HELPER, "bands"});
    const Window w = shown(run);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(shows_display(w, k));
    int width = 0, height = 0;
    grab(w, width, height);
    const int picture = height;
    send_keys(w, {"key", "F1"});
    // The strip, once the window has grown.
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (height == picture && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
      grab(w, width, height);
    }
    const int strip = height - picture;
    ASSERT_GT(strip, 20) << "the window grew by the overlay's strip";
    ASSERT_TRUE(shows_display(w, k, strip));
    run.send("b");
    ASSERT_TRUE(run.wait_line("band 1")) << run.lines();
    ASSERT_TRUE(shows_display(w, k, strip)) << "after a band drawn under the overlay";
    auto strip_pixels = [&] {
      const std::vector<uint32_t> px = grab(w, width, height);
      return std::vector<uint32_t>(px.end() - std::min(px.size(), size_t(strip) * size_t(width)), px.end());
    };
    const std::vector<uint32_t> idle = strip_pixels();
    EXPECT_NE(std::count(idle.begin(), idle.end(), 0xebebebu), 0) << "the labels are drawn";
    send_keys(w, {"keydown", "z"});
    std::vector<uint32_t> held = strip_pixels();
    for (auto until2 = std::chrono::steady_clock::now() + kLong;
         held == idle && std::chrono::steady_clock::now() < until2; held = strip_pixels())
      std::this_thread::sleep_for(20ms);
    EXPECT_NE(held, idle) << "A held lights its cell";
    send_keys(w, {"keyup", "z"});
    send_keys(w, {"key", "F1"});
    EXPECT_TRUE(shows_display(w, k)) << "with the overlay taken away";
    EXPECT_EQ(close_and_wait(run, w), 130);
  }
}

// Keys held on the PC's keyboard are the mapped buttons, down and up, in
// the order they happen.
TEST_F(WindowTest, KeysReachThePadAsButtons) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  const Window w = shown(run, "VYK Joy: 19 buttons; watching");
  ASSERT_NE(w, 0u);
  struct Step {
    const char* xdotool;
    const char* key;
    const char* line;
  } steps[] = {
      {"keydown", "Left", "button 2 down (left)"}, {"keydown", "z", "button 12 down (A)"}, {"keyup", "Left", "button 2 up (left)"},
      {"keydown", "Return", "button 8 down (start)"}, {"keyup", "z", "button 12 up (A)"}, {"keyup", "Return", "button 8 up (start)"},
      {"keydown", "Up", "button 0 down (up)"},   {"keyup", "Up", "button 0 up (up)"},
  };
  for (const Step& s : steps) {
    send_keys(w, {s.xdotool, s.key});
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.xdotool << " " << s.key << ":\n" << run.lines();
  }
  EXPECT_EQ(close_and_wait(run, w), 0);
  EXPECT_EQ(run.lines().find("button 2 down (left)\nbutton 12 down (A)\nbutton 2 up (left)\nbutton 8 down (start)\nbutton 12 up (A)\n"
                             "button 8 up (start)\nbutton 0 down (up)\nbutton 0 up (up)\n"),
            run.lines().find("button 2 down (left)"))
      << "no other button events between them:\n"
      << run.lines();
}

// A profile's "window" section changes the key map: a key moved to another
// button, a key that drives none, a new key; a key name SDL does not know
// stops the run before the program starts.
TEST_F(WindowTest, ProfileChangesTheKeyMap) {
  const fs::path profile = dir_ / "keys.json";
  std::ofstream(profile) << R"({"base": "console", "window": {"keys": {"Left": 13, "Z": null, "Q": "A"}}})";
  Launch run({"--window", "--profile", profile.string(), "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  const Window w = shown(run, "VYK Joy: 19 buttons; watching");
  ASSERT_NE(w, 0u);
  // Held keys, as a player holds them: a press and release between two of
  // the pad's polls leaves the state word as it was, as on the console.
  send_keys(w, {"keydown", "z"});
  send_keys(w, {"keyup", "z"});
  send_keys(w, {"keydown", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 down (B)")) << run.lines();
  send_keys(w, {"keyup", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 up (B)")) << run.lines();
  send_keys(w, {"keydown", "q"});
  ASSERT_TRUE(run.wait_line("button 12 down (A)")) << run.lines();
  send_keys(w, {"keyup", "q"});
  ASSERT_TRUE(run.wait_line("button 12 up (A)")) << run.lines();
  EXPECT_EQ(close_and_wait(run, w), 0);
  EXPECT_EQ(run.lines().find("button 2 "), std::string::npos) << "Left no longer drives button 2";
  EXPECT_EQ(run.lines().find("button 13 up (B)\nbutton 12 down (A)"), run.lines().find("button 13 up (B)"))
      << "z drives nothing:\n" << run.lines();

  std::ofstream(profile) << R"({"base": "console", "window": {"keys": {"NoSuchKey": 3}}})";
  Launch bad({"--window", "--profile", profile.string(), "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "paint16"});
  EXPECT_EQ(bad.wait_exit(), 125);
  EXPECT_FALSE(fs::exists(fs::path(out()) / "screen.png")) << "the program never ran";
}

// In terminal mode (F2) typed keys are bytes on the program's terminal,
// and the buttons stay still.
TEST_F(WindowTest, TerminalModeTypesOnTheTerminal) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "echo"});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  send_keys(w, {"key", "F2"});
  send_keys(w, {"type", "hi"});
  ASSERT_TRUE(run.wait_line("68")) << run.lines();
  ASSERT_TRUE(run.wait_line("69")) << run.lines();
  send_keys(w, {"key", "Return", "ctrl+c", "Left"});
  ASSERT_TRUE(run.wait_line("0d")) << run.lines();
  ASSERT_TRUE(run.wait_line("03")) << run.lines();
  ASSERT_TRUE(run.wait_line("1b")) << run.lines();
  ASSERT_TRUE(run.wait_line("5b")) << run.lines();
  ASSERT_TRUE(run.wait_line("44")) << run.lines();
  send_keys(w, {"type", "q"});
  ASSERT_TRUE(run.wait_line("done")) << run.lines();
  EXPECT_EQ(close_and_wait(run, w), 0);
  const std::string session = slurp(fs::path(out()) / "session.json");
  EXPECT_NE(session.find("\"restored\": true"), std::string::npos) << session;
}

// A game controller (SDL 2's virtual one, driven through the test hook)
// reaches the program as the mapped buttons.
TEST_F(WindowTest, ControllerReachesThePad) {
  const std::string fifo = (dir_ / "pad").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"},
          {"CONSOLESIM_WINDOW_TEST_PAD=" + fifo});
  const Window w = shown(run, "VYK Joy: 19 buttons; watching");
  ASSERT_NE(w, 0u);
  const int pad = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(pad, 0);
  struct Step {
    const char* command;
    const char* line;
  } steps[] = {{"a down", "button 12 down (A)"},     {"a up", "button 12 up (A)"},       {"dpup down", "button 0 down (up)"},
               {"start down", "button 8 down (start)"},  {"dpup up", "button 0 up (up)"},     {"start up", "button 8 up (start)"},
               {"leftx 32767", "button 6 down (right)"}, {"leftx 0", "button 6 up (right)"},
               {"righttrigger 32767", "button 16 down (volume-up)"}, {"righttrigger -32768", "button 16 up (volume-up)"}};
  for (const Step& s : steps) {
    const std::string line = std::string(s.command) + "\n";
    ASSERT_EQ(write(pad, line.data(), line.size()), ssize_t(line.size()));
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.command << ":\n" << run.lines();
  }
  close(pad);
  EXPECT_EQ(close_and_wait(run, w), 0);
}

// What the window hands the PC's audio device is what the device played,
// sample for sample (SDL 2's disk driver writes it to a file). Where the
// program was late to write (a loaded machine), the host may have been
// given silence between two of the device's samples; nothing else may
// stand between them, and nothing the device played may be missing.
TEST_F(WindowTest, SoundIsWhatTheDevicePlayed) {
  const std::string file = (dir_ / "host.raw").string();
  Launch run({"--window", "--window-close-on-exit", "--out", out(), "--", CONSOLESIM_TONE, "440", "700"},
          {"CONSOLESIM_WINDOW_SDL_AUDIODRIVER=disk", "CONSOLESIM_WINDOW_SDL_DISKAUDIOFILE=" + file,
           "SDL_AUDIODRIVER=dsp"});
  ASSERT_EQ(run.wait_exit(), 0) << run.lines();
  const std::string played = slurp(fs::path(out()) / consolesim::kAudioRawFileName);
  const std::string host = slurp(file);
  ASSERT_GE(played.size(), size_t(22050 * 4 * 7 / 10)) << "the tone was played";
  ASSERT_GE(host.size(), played.size() / 2) << "the window passed the sound on";
  constexpr size_t kFrame = 4;  // 16-bit stereo
  const auto frame_at = [](const std::string& s, size_t at) { return std::string_view(s).substr(at, kFrame); };
  const std::string_view silent("\0\0\0\0", kFrame);
  size_t h = 0, p = 0, inserted = 0;
  bool differs = false;
  while (p + kFrame <= played.size() && h + kFrame <= host.size()) {
    if (frame_at(host, h) == frame_at(played, p)) {
      h += kFrame;
      p += kFrame;
    } else if (frame_at(host, h) == silent) {
      h += kFrame;
      ++inserted;
    } else {
      differs = true;
      break;
    }
  }
  EXPECT_FALSE(differs) << "the host's sound left the device's at its byte " << p << " (the host's byte " << h
                        << ", after " << inserted << " frames of silence between)";
  EXPECT_GE(p, size_t(22050 * 4 * 7 / 10)) << "the whole tone went out";
  for (; h < host.size(); ++h) ASSERT_EQ(host[h], 0) << "only silence follows, at the host's byte " << h;
}

// Closing the window ends even a program that ignores interrupt and
// terminate signals, and the session keeps its outputs and the recording.
TEST_F(WindowTest, ClosingEndsAStubbornProgram) {
  const fs::path err = dir_ / "stderr.txt";
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "stubborn"}, {}, err.string());
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_display(w, 2));
  send_keys(w, {"key", "F9"});  // recording on
  send_keys(w, {"key", "F12"});  // a screenshot
  const auto until = std::chrono::steady_clock::now() + kLong;
  while (!fs::exists(fs::path(out()) / "screenshot-001.png") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(close_and_wait(run, w), 128 + SIGKILL) << "SIGINT and SIGTERM were ignored; SIGKILL ended it";
  EXPECT_NE(slurp(err).find("the program ignored the interrupt and terminate signals of the close; it was killed"),
            std::string::npos)
      << slurp(err);
  for (const char* f : {"screen.png", "session.json", "screenshot-001.png", "recording-001.webm"})
    EXPECT_TRUE(fs::exists(fs::path(out()) / f)) << f;
  const std::string webm = slurp(fs::path(out()) / "recording-001.webm");
  ASSERT_GE(webm.size(), 4u);
  EXPECT_EQ(webm.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4)) << "a Matroska/WebM file";
  EXPECT_NE(webm.find("V_VP8"), std::string::npos);
  EXPECT_NE(webm.find("A_VORBIS"), std::string::npos);
  // The screenshot is the picture as shown: the same as screen.png.
  auto read_png = [](const fs::path& p) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> px;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return px;
    img.format = PNG_FORMAT_RGB;
    px.resize(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    return px;
  };
  const auto shot = read_png(fs::path(out()) / "screenshot-001.png");
  EXPECT_FALSE(shot.empty());
  EXPECT_TRUE(shot == read_png(fs::path(out()) / "screen.png"));
}

// A recording's sound is the sound the device played, resampled: a 16-bit
// stereo tone keeps its loudness and its pitch (chunks cut mid-sample once
// made it twice as loud, and noise).
TEST_F(WindowTest, RecordingSoundIsWhatWasPlayed) {
  Launch run({"--window", "--window-close-on-exit", "--out", out(), "--", CONSOLESIM_TONE, "440", "2500"},
             {"CONSOLESIM_WINDOW_SDL_AUDIODRIVER=disk",
              "CONSOLESIM_WINDOW_SDL_DISKAUDIOFILE=" + (dir_ / "host.raw").string(), "SDL_AUDIODRIVER=dsp"});
  const Window w = shown(run, "");
  ASSERT_NE(w, 0u);
  send_keys(w, {"key", "F9"});
  ASSERT_EQ(run.wait_exit(), 0) << run.lines();
  const std::string raw = slurp(fs::path(out()) / consolesim::kAudioRawFileName);
  std::vector<float> played;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4)
    played.push_back(float(int16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8))) / 32768.f);
  const Tone want = judge_tone(played, 22050);
  ASSERT_GT(want.length, 0u) << "the tone was played";
  const Track track = decode_sound((fs::path(out()) / "recording-001.webm").string());
  ASSERT_EQ(track.error, "");
  const Tone got = judge_tone(track.samples, track.rate);
  ASSERT_GT(got.length, size_t(track.rate / 10)) << "the recording holds the tone";
  EXPECT_NEAR(got.rms, want.rms, want.rms * 0.15) << "as loud as played";
  EXPECT_NEAR(got.hz, 440, 20) << "the tone's pitch";
}

// Without a display the window fails at once with the launcher's own
// status, and the program never runs; a user who chose SDL 2's offscreen
// driver gets it.
TEST_F(WindowTest, NoDisplayFailsAtOnce) {
  const fs::path err = dir_ / "stderr.txt";
  for (const char* display : {"DISPLAY=", "DISPLAY=:4321"}) {
    Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "1"}, {display}, err.string());
    EXPECT_EQ(run.wait_exit(), 125) << display;
    EXPECT_EQ(run.read_all(), "") << display << ": the program never ran";
    // One line, the launcher's: no other library's about a display it
    // looked for.
    const std::string said = slurp(err);
    EXPECT_EQ(said.rfind("consolesim: no display to open the window on (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  Launch chosen({"--window", "--window-close-on-exit", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "1"},
                {"DISPLAY=", "CONSOLESIM_WINDOW_SDL_VIDEODRIVER=offscreen"});
  EXPECT_EQ(chosen.wait_exit(), 0);
  EXPECT_NE(chosen.read_all().find("VYK Joy: 19 buttons"), std::string::npos) << chosen.lines();
}

// The button events of a pad-events run, in order.
std::vector<std::string> button_lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (out.compare(at, 7, "button ") == 0) lines.push_back(out.substr(at, nl - at));
  return lines;
}

// A play session is a test: the window writes the buttons as played into
// buttons.txt, and the program, replayed headless with it, sees the same
// pad events in the same order.
TEST_F(WindowTest, PlayedButtonsReplayHeadless) {
  std::string live;
  {
    Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
    const Window w = shown(run, "VYK Joy: 19 buttons; watching");
    ASSERT_NE(w, 0u);
    struct Step {
      const char* xdotool;
      const char* key;
      const char* line;
    } steps[] = {
        {"keydown", "Right", "button 6 down (right)"}, {"keydown", "z", "button 12 down (A)"},
        {"keyup", "Right", "button 6 up (right)"},     {"keyup", "z", "button 12 up (A)"},
        {"keydown", "Left", "button 2 down (left)"},   {"keydown", "Down", "button 4 down (down)"},
        {"keyup", "Down", "button 4 up (down)"},       {"keyup", "Left", "button 2 up (left)"},
    };
    for (const Step& st : steps) {
      send_keys(w, {st.xdotool, st.key});
      ASSERT_TRUE(run.wait_line(st.line)) << "after " << st.xdotool << " " << st.key << ":\n" << run.lines();
    }
    EXPECT_EQ(close_and_wait(run, w), 0);
    live = run.read_all();
  }
  const fs::path script = fs::path(out()) / "buttons.txt";
  ASSERT_TRUE(fs::exists(script));
  // Long enough for the last step, then the program ends by itself.
  uint32_t last_ms = 0;
  std::istringstream in(slurp(script));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') last_ms = std::max(last_ms, uint32_t(std::stoul(line)));
  Launch replay({"--buttons", script.string(), "--out", (dir_ / "replay").string(), "--", CONSOLESIM_PAD_EVENTS,
                 std::to_string(last_ms / 1000 + 2)});
  EXPECT_EQ(replay.wait_exit(), 0);
  const auto want = button_lines(live);
  EXPECT_EQ(want.size(), 8u) << live;
  EXPECT_EQ(button_lines(replay.read_all()), want) << slurp(script);
}

// What terminal mode typed is in keys.txt, and a headless run with it
// types the same bytes.
TEST_F(WindowTest, TypedKeysReplayHeadless) {
  std::string live;
  {
    Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "echo"});
    const Window w = shown(run);
    ASSERT_NE(w, 0u);
    send_keys(w, {"key", "F2"});
    send_keys(w, {"type", "a\"\\"});
    ASSERT_TRUE(run.wait_line("5c")) << run.lines();
    send_keys(w, {"key", "Return", "ctrl+c", "Up"});
    ASSERT_TRUE(run.wait_line("41")) << run.lines();
    send_keys(w, {"type", "q"});
    ASSERT_TRUE(run.wait_line("done")) << run.lines();
    EXPECT_EQ(close_and_wait(run, w), 0);
    live = run.read_all();
  }
  const fs::path keys = fs::path(out()) / "keys.txt";
  ASSERT_TRUE(fs::exists(keys));
  Launch replay({"--keys", keys.string(), "--out", (dir_ / "replay").string(), "--", CONSOLESIM_WINDOW_HELPER,
                 "echo"});
  EXPECT_EQ(replay.wait_exit(), 0);
  EXPECT_EQ(replay.read_all(), live) << slurp(keys);
}

// The program's time of the next "tick MS" line, or -1.
int64_t next_tick(Launch& run) {
  std::string line;
  while (run.next_line(line))
    if (line.rfind("tick ", 0) == 0) return std::stoll(line.substr(5));
  return -1;
}

size_t count_ticks(const std::string& out) {
  size_t n = 0;
  for (size_t at = out.find("tick "); at != std::string::npos; at = out.find("tick ", at + 1)) ++n;
  return n;
}

// F5 (or Pause) stops the program and its clock: no tick while paused,
// and its time goes on afterwards where it stopped. The title says so.
TEST_F(WindowTest, PauseStopsTheProgramAndItsTime) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "ticks"});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  int64_t t = 0;
  while ((t = next_tick(run)) >= 0 && t < 300) {
  }
  send_keys(w, {"key", "F5"});
  ASSERT_TRUE(title_says(w, "PAUSED"));
  run.read_available();
  const std::string at_pause = run.lines();
  const size_t ticks_at_pause = count_ticks(at_pause);
  const int64_t before = std::stoll(at_pause.substr(at_pause.rfind("tick ") + 5));
  // A span of real time with nothing to wait for: the program is stopped.
  std::this_thread::sleep_for(1500ms);
  run.read_available();
  EXPECT_EQ(count_ticks(run.lines()), ticks_at_pause) << "no tick while paused";
  send_keys(w, {"key", "Pause"});
  ASSERT_TRUE(title_says(w, "PAUSED", false));
  const int64_t after = next_tick(run);
  ASSERT_GE(after, 0) << "it runs again";
  EXPECT_LT(after - before, 1000) << "the program's clock stood still while paused";
  EXPECT_EQ(close_and_wait(run, w), 130);
}

// F7 and F6 run the program at 2x and 1/2x of real time: its clock and
// its sleeps both; the title shows the speed.
TEST_F(WindowTest, SpeedScalesTheProgramsTime) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "ticks"});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  // The program's time against real time over 20 ticks (2 s of its time).
  auto ratio = [&] {
    run.skip_to_now();
    const int64_t first = next_tick(run);
    const auto real_first = std::chrono::steady_clock::now();
    int64_t last = first;
    for (int i = 0; i < 20; ++i) last = next_tick(run);
    const double real_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - real_first).count();
    return double(last - first) / real_ms;
  };
  send_keys(w, {"key", "F7"});
  ASSERT_TRUE(title_says(w, " 2x"));
  next_tick(run);  // one sleep begun before the change
  const double fast = ratio();
  send_keys(w, {"key", "F6", "F6"});
  ASSERT_TRUE(title_says(w, "1/2x"));
  next_tick(run);
  const double slow = ratio();
  // Wide bounds: a busy machine delays the lines, never the clock's rate.
  EXPECT_GT(fast, 1.5) << "at 2x";
  EXPECT_LT(fast, 2.5) << "at 2x";
  EXPECT_GT(slow, 0.35) << "at 1/2x";
  EXPECT_LT(slow, 0.65) << "at 1/2x";
  EXPECT_EQ(close_and_wait(run, w), 130);
}

// The title counts what the program shows: the same pictures shown by
// pans (10 a second) or by SDL_Flip of a software screen (50 a second) are
// so many frames a second, not 0.
TEST_F(WindowTest, TitleCountsFlipsNotChangedPictures) {
  struct Case {
    const char* program;
    const char* arg;
    int low, high;  // wide: a busy machine runs the program slower
  } cases[] = {{CONSOLESIM_WINDOW_HELPER, "ticks", 5, 12}, {CONSOLESIM_FLIPPER, nullptr, 15, 60}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"--window", "--out", out(), "--", c.program};
    if (c.arg) args.push_back(c.arg);
    Launch run(args);
    const Window w = shown(run);
    ASSERT_NE(w, 0u);
    const auto until = std::chrono::steady_clock::now() + kLong;
    std::string t;
    int fps = 0;
    while (std::chrono::steady_clock::now() < until && !(fps >= c.low && fps <= c.high)) {
      t = title(w);
      const size_t at = t.find(" fps");
      const size_t from = at == std::string::npos ? at : t.rfind(' ', at - 1);
      fps = from != std::string::npos ? std::atoi(t.c_str() + from + 1) : 0;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(fps >= c.low && fps <= c.high) << c.program << ": " << t;
    EXPECT_EQ(close_and_wait(run, w), c.arg ? 130 : 0);
  }
}

// Under qemu-user the console CPU model keeps a live record in the session
// folder; the title shows the share of the console's CPU the frames of the
// last second needed, and whether the PC fell behind the console's pace.
// Here the test writes the record as the plugin would: frames of 8.6 ms at
// the record's clock against a 20 ms budget (50 Hz) are 43%. The title's
// "(PC behind)" must say what session.json's "kept_up" says of the same
// figures: a run 68 ms behind in 11.4 s kept up.
TEST_F(WindowTest, TitleShowsTheConsoleCpuShare) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "ticks"});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  const std::string path = out() + "/cpu.live";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(m, MAP_FAILED);
  auto* live = static_cast<console_cpu_live*>(m);
  live->clock_mhz = 100;
  live->refresh_hz = 50;
  __atomic_store_n(&live->magic, CONSOLE_CPU_LIVE_MAGIC, __ATOMIC_RELEASE);
  // a frame of the given cost every 50 ms until the title shows the share
  const auto shows = [&](uint64_t frame_cycles, const std::string& share) {
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (std::chrono::steady_clock::now() < until && title(w).find(share) == std::string::npos) {
      __atomic_fetch_add(&live->frame_cycles, frame_cycles, __ATOMIC_RELAXED);
      __atomic_fetch_add(&live->frames, 1, __ATOMIC_RELAXED);
      std::this_thread::sleep_for(50ms);
    }
    return title(w).find(share) != std::string::npos;
  };
  ASSERT_TRUE(shows(860000, "console CPU 43%")) << title(w);
  EXPECT_EQ(title(w).find("PC behind"), std::string::npos) << title(w);
  // Console pace: the record's figures, then frames of another cost, so
  // that the title showing the new share was read after the figures.
  struct Pace {
    double lagged_ms, wall_ms;
    bool behind;
    uint64_t frame_cycles;
    const char* share;
  } paces[] = {
      {68, 11400, false, 300000, "console CPU 15%"},  // a stall: kept up
      {300, 11400, true, 860000, "console CPU 43%"},  // behind for 2.6% of the run
      {300, 40000, false, 300000, "console CPU 15%"},  // a run that went on at the pace
  };
  live->pace = 1;
  for (const Pace& p : paces) {
    __atomic_store_n(&live->wall_ns, uint64_t(p.wall_ms * 1e6), __ATOMIC_RELAXED);
    __atomic_store_n(&live->lagged_ns, uint64_t(p.lagged_ms * 1e6), __ATOMIC_RELAXED);
    ASSERT_TRUE(shows(p.frame_cycles, p.share)) << title(w);
    const bool title_behind = title(w).find(std::string(p.share) + " (PC behind)") != std::string::npos;
    const consolesim::CpuTotals totals{100, 0, 0, p.wall_ms, true, p.lagged_ms};
    const bool kept_up = consolesim::cpu_report(totals, {}, 50, false)["pace"]["kept_up"].get<bool>();
    EXPECT_EQ(title_behind, p.behind) << p.lagged_ms << " ms behind in " << p.wall_ms << " ms: " << title(w);
    EXPECT_EQ(title_behind, !kept_up) << "the title and session.json disagree on " << p.lagged_ms
                                      << " ms behind in " << p.wall_ms << " ms: " << title(w);
  }
  munmap(m, 4096);
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 130);
}

// Escape or Ctrl+Q closes the window once the program has ended (before,
// they are the program's); the session's outputs are written at the end
// of the program, not of the window.
TEST_F(WindowTest, EscapeClosesOnceTheProgramEnded) {
  // A program that never opens the display: the window shows the
  // console's own size.
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "slowpad", "1"});
  const Window w = shown(run, "");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(title_says(w, "ended (0)"));
  // The default scale: 2 for 320x240 on this screen (1600x1200).
  XWindowAttributes a{};
  XGetWindowAttributes(x_, w, &a);
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 480);
  // The outputs are there as the program ends, before the window closes.
  EXPECT_TRUE(fs::exists(fs::path(out()) / "session.json"));
  // A program that never opened the display leaves nothing to screenshot.
  send_keys(w, {"key", "F12", "Escape"});
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_FALSE(fs::exists(fs::path(out()) / "screenshot-001.png"));
}

// Whether a process ignores SIGPIPE, from its status; nullopt when it is gone.
std::optional<bool> ignores_sigpipe(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGPIPE - 1)) & 1;
  return std::nullopt;
}

// The window's display going away (the X server ends) ends the session as
// closing the window does: the program is interrupted, every output is
// written, the recording is finished and opens. The server may go while
// the window writes to it: that must not end the launcher with SIGPIPE
// (it did, now and then, under the sanitizers), so the launcher ignores
// SIGPIPE while the program it started keeps the default.
TEST_F(WindowTest, LosingTheDisplayKeepsTheSession) {
  consolesim::testing::Xvfb lost;
  ASSERT_TRUE(lost.start(false));
  Display* x = XOpenDisplay(lost.display().c_str());
  ASSERT_NE(x, nullptr);
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "ticks"},
             {"DISPLAY=" + lost.display()});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  EXPECT_EQ(ignores_sigpipe(run.pid()), std::optional<bool>(true)) << "the launcher";
  {
    std::ifstream kids("/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid()) + "/children");
    pid_t program = 0;
    ASSERT_TRUE(kids >> program) << "the launcher's program";
    EXPECT_EQ(ignores_sigpipe(program), std::optional<bool>(false)) << "the program";
  }
  // The window on that server; keys to it through xdotool there.
  Window w = 0;
  const Atom net_pid = XInternAtom(x, "_NET_WM_PID", False);
  for (auto until = std::chrono::steady_clock::now() + kLong; !w && std::chrono::steady_clock::now() < until;) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !w; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, kids[i], net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
              Success &&
          data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(run.pid()))
        w = kids[i];
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(w, 0u);
  XSetInputFocus(x, w, RevertToParent, CurrentTime);
  XSync(x, False);
  ASSERT_EQ(run_tool({"env", "DISPLAY=" + lost.display(), "xdotool", "key", "F9"}), 0);
  const auto until = std::chrono::steady_clock::now() + kLong;
  while (!fs::exists(fs::path(out()) / "recording-001.webm") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  for (int i = 0; i < 5; ++i) next_tick(run);  // a few pictures recorded
  XCloseDisplay(x);
  lost.stop();
  EXPECT_EQ(run.wait_exit(), 130) << "the program was interrupted, as a close does";
  for (const char* f : {"screen.png", "session.json", "buttons.txt"})
    EXPECT_TRUE(fs::exists(fs::path(out()) / f)) << f;
  EXPECT_NE(slurp(fs::path(out()) / "session.json").find("\"exit_status\": 130"), std::string::npos);
  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, (fs::path(out()) / "recording-001.webm").c_str(), nullptr, nullptr), 0)
      << "the recording opens";
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  EXPECT_GT(fmt->duration, 0) << "and has a length";
  avformat_close_input(&fmt);
}

// A recording's length in seconds as its container gives it; -1 when it
// does not open.
double recording_length(const fs::path& file) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) != 0) return -1;
  const bool info = avformat_find_stream_info(fmt, nullptr) >= 0;
  const double s = info && fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : -1;
  avformat_close_input(&fmt);
  return s;
}

// Any X error about the window (here another client destroys it, as
// `xdotool windowclose` does: BadWindow at the window's next request) ends
// the session as closing the window does: the program's own status, every
// output written, a recording finished. Whether or not the program draws.
TEST_F(WindowTest, AnXErrorClosesTheWindow) {
  struct Case {
    const char* name;
    std::vector<std::string> program;
    const char* ready;
    int status;   // the program's own, ended by the close's interrupt
    bool draws;   // and so is recorded
  } cases[] = {{"drawing", {CONSOLESIM_WINDOW_HELPER, "ticks"}, "ready", 130, true},
               {"idle", {CONSOLESIM_PAD_EVENTS, "600"}, "VYK Joy: 19 buttons; watching", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path o = dir_ / c.name;
    std::vector<std::string> args{"--window", "--out", o.string(), "--"};
    args.insert(args.end(), c.program.begin(), c.program.end());
    const fs::path err = dir_ / (std::string(c.name) + ".err");
    Launch run(args, {}, err.string());
    const Window w = shown(run, c.ready);
    ASSERT_NE(w, 0u);
    if (c.draws) {
      send_keys(w, {"key", "F9"});
      const auto until = std::chrono::steady_clock::now() + kLong;
      while (!fs::exists(o / "recording-001.webm") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
      for (int i = 0; i < 5; ++i) next_tick(run);  // a few pictures recorded
    }
    XDestroyWindow(x_, w);
    XSync(x_, False);
    EXPECT_EQ(run.wait_exit(), c.status) << slurp(err);
    EXPECT_NE(slurp(err).find("X error"), std::string::npos) << slurp(err);
    EXPECT_NE(slurp(o / "session.json").find("\"exit_status\": " + std::to_string(c.status)), std::string::npos)
        << slurp(o / "session.json");
    if (c.draws) {
      EXPECT_TRUE(fs::exists(o / "screen.png"));
      EXPECT_GT(recording_length(o / "recording-001.webm"), 0) << "the recording is finished and opens";
    }
  }
}

// A program that cannot be started opens no window: the launcher says why
// and ends with its own status, 125.
TEST_F(WindowTest, AProgramThatCannotStartOpensNoWindow) {
  const fs::path text = dir_ / "not-a-program.txt";
  std::ofstream(text) << "hello\n";
  struct Case {
    std::string program;
    const char* why;
  } cases[] = {{"/nonexistent/program", "No such file or directory"},
               {"no-such-program-on-the-path", "No such file or directory"},
               {text.string(), "Permission denied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const fs::path err = dir_ / "stderr.txt";
    Launch run({"--window", "--out", out(), "--", c.program}, {}, err.string());
    // Until it ends, no window of its own may appear.
    int status = -1;
    bool window = false;
    const auto until = std::chrono::steady_clock::now() + kLong;
    while (status < 0 && !window && std::chrono::steady_clock::now() < until) {
      window = window_of(run.pid()) != 0;
      int st = 0;
      if (waitpid(run.pid(), &st, WNOHANG) == run.pid()) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      else std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(window) << "a window opened";
    EXPECT_EQ(status, 125);
    EXPECT_NE(slurp(err).find("cannot run " + c.program + ": " + c.why), std::string::npos) << slurp(err);
  }
}

// Every press reaches the program, however short: a press and release
// inside one of its reads of the pad, or while it is paused, is held until
// it has read the pad once. Live and when replayed headless.
TEST_F(WindowTest, ShortPressesReachTheProgram) {
  std::string live;
  {
    Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "slowpad"});
    const Window w = shown(run);
    ASSERT_NE(w, 0u);
    // Inside one read: the program reads every 300 ms.
    send_keys(w, {"key", "z"});
    ASSERT_TRUE(run.wait_line("pad 4096")) << run.lines();
    ASSERT_TRUE(run.wait_line("pad 0")) << run.lines();
    // While paused.
    send_keys(w, {"key", "F5"});
    ASSERT_TRUE(title_says(w, "PAUSED"));
    send_keys(w, {"key", "Return"});
    send_keys(w, {"key", "F5"});
    ASSERT_TRUE(run.wait_line("pad 256")) << run.lines();
    ASSERT_TRUE(run.wait_line("pad 0")) << run.lines();
    EXPECT_EQ(close_and_wait(run, w), 130);
    live = run.lines();
  }
  const fs::path script = fs::path(out()) / "buttons.txt";
  uint32_t last_ms = 0;
  std::istringstream in(slurp(script));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') last_ms = std::max(last_ms, uint32_t(std::stoul(line)));
  Launch replay({"--buttons", script.string(), "--out", (dir_ / "replay").string(), "--", CONSOLESIM_WINDOW_HELPER,
                 "slowpad", std::to_string(last_ms / 1000 + 2)});
  EXPECT_EQ(replay.wait_exit(), 0);
  auto pads = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string l; std::getline(s, l);)
      if (l.rfind("pad ", 0) == 0) lines.push_back(l);
    return lines;
  };
  EXPECT_EQ(pads(live), (std::vector<std::string>{"pad 4096", "pad 0", "pad 256", "pad 0"})) << live;
  // Replayed, each press reaches a read too; a release may share its read
  // with the next press (the pause made them close on the program's clock).
  std::vector<std::string> pressed = pads(replay.read_all());
  std::erase(pressed, "pad 0");
  EXPECT_EQ(pressed, (std::vector<std::string>{"pad 4096", "pad 256"})) << slurp(script) << replay.lines();
}

// A recording stays in step with the program at every speed and through
// pauses: it is made on the program's clock, so each beep's sound starts
// with the white picture shown with it, however the window ran the program.
TEST_F(WindowTest, RecordingStaysInSyncAcrossSpeedsAndPauses) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "beeps"},
             {"CONSOLESIM_WINDOW_SDL_AUDIODRIVER=dummy"});
  const Window w = shown(run);
  ASSERT_NE(w, 0u);
  send_keys(w, {"key", "F9"});
  ASSERT_TRUE(title_says(w, "REC"));
  // `n` beeps begun from now on (lines already written may be older).
  auto beeps = [&](int n) {
    run.skip_to_now();
    std::string line;
    for (int seen = 0; seen < n;) {
      ASSERT_TRUE(run.next_line(line)) << run.lines();
      if (line.rfind("beep ", 0) == 0) ++seen;
    }
  };
  beeps(2);
  send_keys(w, {"key", "F7"});
  ASSERT_TRUE(title_says(w, " 2x"));
  beeps(6);
  send_keys(w, {"key", "F6", "F6"});
  ASSERT_TRUE(title_says(w, "1/2x"));
  beeps(2);
  send_keys(w, {"key", "F7", "F5"});
  ASSERT_TRUE(title_says(w, "PAUSED"));
  std::this_thread::sleep_for(1s);  // a span of real time with the program stopped
  send_keys(w, {"key", "F5"});
  beeps(2);
  EXPECT_EQ(close_and_wait(run, w), 130);

  const fs::path file = fs::path(out()) / "recording-001.webm";
  std::string error;
  const std::vector<Shot> shots = decode_pictures(file.string(), error);
  ASSERT_EQ(error, "");
  const Track sound = decode_sound(file.string());
  ASSERT_EQ(sound.error, "");
  // The sound still queued in the device when the window closed is not
  // in the recording, and one begun before it started is: beeps in its
  // first and last moments are left out.
  const double length = double(sound.samples.size()) / sound.rate;
  auto inside = [&](double t) { return t > 0.3 && t < length - 0.3; };
  std::vector<double> white;
  for (size_t i = 1; i < shots.size(); ++i)
    if (shots[i].brightness > 128 && shots[i - 1].brightness <= 128) white.push_back(shots[i].at);
  const std::vector<double> heard = sound_onsets(sound.samples, sound.rate);
  ASSERT_GE(std::count_if(white.begin(), white.end(), inside), 9);
  std::ostringstream both;
  for (double t : white) both << " " << t;
  both << " (pictures) against";
  for (double t : heard) both << " " << t;
  both << " (sound)";
  // The game's own latency (its two fragments, one picture) and the
  // window's reading of the sound in its refreshes; never seconds.
  for (double t : white) {
    if (!inside(t)) continue;
    double nearest = 1e9;
    for (double h : heard) nearest = std::min(nearest, std::fabs(h - t));
    EXPECT_LT(nearest, 0.15) << "the beep shown at " << t << " s:" << both.str();
  }
  // And each beep heard was seen, but for one at most: at 2x a white page
  // shows for 50 ms, which a busy machine's window may not look at.
  size_t unseen = 0;
  for (double h : heard) {
    if (!inside(h)) continue;
    double nearest = 1e9;
    for (double t : white) nearest = std::min(nearest, std::fabs(h - t));
    unseen += nearest >= 0.15;
  }
  EXPECT_LE(unseen, 1u) << both.str();
  EXPECT_NEAR(length, shots.back().at, 0.3) << "the sound track lasts as long as the pictures";
}

}  // namespace
