// The live window on a real X server (Xvfb, started here) with SDL 2's X11
// driver: what it shows, read back from the server; keys sent through the
// server's input extension (xdotool); a virtual game controller; the sound
// it hands to SDL 2's file-writing audio driver; closing it.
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
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u) << "no window appeared";
  ASSERT_TRUE(shows_display(w, c.scale));
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 130) << "closing the window interrupts the program";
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

// Parts of the picture drawn after it first showed reach the window, and
// the buttons overlay, once taken away, leaves the picture whole.
TEST_F(WindowTest, ChangedRowsAndTheOverlayFollowTheDisplay) {
  Launch run({"--window", "--scale", "2", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "bands"});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u) << "no window appeared";
  ASSERT_TRUE(shows_display(w, 2));
  for (int band = 1; band <= 3; ++band) {
    run.send("b");
    ASSERT_TRUE(run.wait_line("band " + std::to_string(band))) << run.lines();
    ASSERT_TRUE(shows_display(w, 2)) << "after band " << band;
  }
  send_keys(w, {"key", "F1"});
  run.send("b");
  ASSERT_TRUE(run.wait_line("band 4")) << run.lines();
  send_keys(w, {"key", "F1"});
  EXPECT_TRUE(shows_display(w, 2)) << "with the overlay taken away";
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 130);
}

// Keys held on the PC's keyboard are the mapped buttons, down and up, in
// the order they happen.
TEST_F(WindowTest, KeysReachThePadAsButtons) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  struct Step {
    const char* xdotool;
    const char* key;
    const char* line;
  } steps[] = {
      {"keydown", "Left", "button 2 down"}, {"keydown", "z", "button 12 down"}, {"keyup", "Left", "button 2 up"},
      {"keydown", "Return", "button 8 down"}, {"keyup", "z", "button 12 up"}, {"keyup", "Return", "button 8 up"},
      {"keydown", "Up", "button 0 down"},   {"keyup", "Up", "button 0 up"},
  };
  for (const Step& s : steps) {
    send_keys(w, {s.xdotool, s.key});
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.xdotool << " " << s.key << ":\n" << run.lines();
  }
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.lines().find("button 2 down\nbutton 12 down\nbutton 2 up\nbutton 8 down\nbutton 12 up\n"
                             "button 8 up\nbutton 0 down\nbutton 0 up\n"),
            run.lines().find("button 2 down"))
      << "no other button events between them:\n"
      << run.lines();
}

// A profile's "window" section changes the key map: a key moved to another
// button, a key that drives none, a new key; a key name SDL does not know
// stops the run before the program starts.
TEST_F(WindowTest, ProfileChangesTheKeyMap) {
  const fs::path profile = dir_ / "keys.json";
  std::ofstream(profile) << R"({"base": "console", "window": {"keys": {"Left": 13, "Z": null, "Q": 12}}})";
  Launch run({"--window", "--profile", profile.string(), "--out", out(), "--", CONSOLESIM_PAD_EVENTS, "600"});
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  // Held keys, as a player holds them: a press and release between two of
  // the pad's polls leaves the state word as it was, as on the console.
  send_keys(w, {"keydown", "z"});
  send_keys(w, {"keyup", "z"});
  send_keys(w, {"keydown", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 down")) << run.lines();
  send_keys(w, {"keyup", "Left"});
  ASSERT_TRUE(run.wait_line("button 13 up")) << run.lines();
  send_keys(w, {"keydown", "q"});
  ASSERT_TRUE(run.wait_line("button 12 down")) << run.lines();
  send_keys(w, {"keyup", "q"});
  ASSERT_TRUE(run.wait_line("button 12 up")) << run.lines();
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.lines().find("button 2 "), std::string::npos) << "Left no longer drives button 2";
  EXPECT_EQ(run.lines().find("button 13 up\nbutton 12 down"), run.lines().find("button 13 up"))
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
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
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
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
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
  ASSERT_TRUE(run.wait_line("VYK Joy: 19 buttons; watching")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  const int pad = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(pad, 0);
  struct Step {
    const char* command;
    const char* line;
  } steps[] = {{"a down", "button 12 down"},     {"a up", "button 12 up"},       {"dpup down", "button 0 down"},
               {"start down", "button 8 down"},  {"dpup up", "button 0 up"},     {"start up", "button 8 up"},
               {"leftx 32767", "button 6 down"}, {"leftx 0", "button 6 up"},
               {"righttrigger 32767", "button 16 down"}, {"righttrigger -32768", "button 16 up"}};
  for (const Step& s : steps) {
    const std::string line = std::string(s.command) + "\n";
    ASSERT_EQ(write(pad, line.data(), line.size()), ssize_t(line.size()));
    ASSERT_TRUE(run.wait_line(s.line)) << "after " << s.command << ":\n" << run.lines();
  }
  close(pad);
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 0);
}

// What the window hands the PC's audio device is what the device played,
// sample for sample (SDL 2's disk driver writes it to a file).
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
  const size_t n = std::min(host.size(), played.size());
  size_t diff = 0;
  while (diff < n && host[diff] == played[diff]) ++diff;
  EXPECT_EQ(diff, n) << "first difference at byte " << diff << " of " << n;
  EXPECT_GE(n, size_t(22050 * 4 * 7 / 10)) << "the whole tone went out";
  for (size_t i = n; i < host.size(); ++i)
    ASSERT_EQ(host[i], 0) << "only silence follows, at byte " << i;
}

// Closing the window ends even a program that ignores interrupt and
// terminate signals, and the session keeps its outputs and the recording.
TEST_F(WindowTest, ClosingEndsAStubbornProgram) {
  Launch run({"--window", "--out", out(), "--", CONSOLESIM_WINDOW_HELPER, "stubborn"});
  ASSERT_TRUE(run.wait_line("ready")) << run.lines();
  const Window w = find_window(run.pid());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_display(w, 2));
  send_keys(w, {"key", "F9"});  // recording on
  send_keys(w, {"key", "F12"});  // a screenshot
  const auto until = std::chrono::steady_clock::now() + kLong;
  while (!fs::exists(fs::path(out()) / "screenshot-001.png") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  close_window(w);
  EXPECT_EQ(run.wait_exit(), 128 + SIGKILL) << "SIGINT and SIGTERM were ignored; SIGKILL ended it";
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

}  // namespace
