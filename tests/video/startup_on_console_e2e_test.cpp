// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The real startup-test binary on the simulated console, run by the
// consolesim launcher: what it prints, its exit status, the picture and mode
// it leaves on the display, and the terminal it gives back.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Each test launches the program under the simulator, then compares what the run left behind with
// fixed expectations. SetUp picks an output directory named after the test, run() builds the
// command line and environment, waits for the result and parses session.json, and the test body
// reads the returned ConsoleRun. That struct holds the directory's path rather than its files, so
// the raw framebuffer and the picture must be read before TearDown deletes them.
struct ConsoleRun {
    testsupport::RunResult result;
    fs::path out;
    // Stays null when session.json cannot be opened; looking up a key in a const null value then
    // throws, which ends the test.
    json session;

    std::vector<std::string> lines() const { return result.out_lines(); }
};

class StartupOnConsole : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        out_ = fs::path(::testing::TempDir()) / (std::string("startup-") + test->name());
        // Leftovers of an interrupted run go first, so an old session.json cannot pass for this
        // run's.
        fs::remove_all(out_);
    }
    void TearDown() override { fs::remove_all(out_); }

    // Runs startup-test under the launcher with the given launcher options.
    ConsoleRun run(std::vector<std::string> options,
                   std::map<std::string, std::optional<std::string>> env = {})
    {
        testsupport::RunOptions o;
        o.argv = {CONSOLESIM_LAUNCHER, "--out", out_.string()};
        const auto target = testsupport::launcher_target_options();
        o.argv.insert(o.argv.end(), target.begin(), target.end());
        o.argv.insert(o.argv.end(), options.begin(), options.end());
        // The "--" must follow the launcher's options, the test's own included: it parts them from
        // the program to start.
        o.argv.insert(o.argv.end(), {"--", testsupport::target_path("startup/startup-test")});
        o.env = std::move(env);
        // try_emplace adds a key only if the test gave none, so a test's own SDL_FBDEV wins over
        // the nullopt here.
        o.env.try_emplace("SDL_FBDEV", std::nullopt);
        o.env.try_emplace("SDL_VIDEODRIVER", std::nullopt);
        o.env.try_emplace("SDL_DEBUG", std::nullopt);
        ConsoleRun r{testsupport::run(o), out_, {}};
        std::ifstream session(out_ / "session.json");
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function must return one.
        EXPECT_TRUE(session.good()) << "no session.json; launcher said: " << r.result.err;
        if (session.good()) {
            r.session = json::parse(session);
        }
        return r;
    }

    std::string write_file(const std::string &name, const std::string &text)
    {
        const fs::path p = fs::path(::testing::TempDir()) / name;
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before the path is handed on.
        std::ofstream(p) << text;
        return p.string();
    }

  private:
    fs::path out_;
};

void expect_terminal_as_before(const ConsoleRun &r)
{
    const json &t = r.session["terminal"];
    EXPECT_TRUE(t["restored"].get<bool>()) << t.dump();
    EXPECT_TRUE(t["changed"].empty()) << t.dump();
    EXPECT_EQ(t["echoed_bytes"], 0) << t.dump();
    EXPECT_EQ(t["unread_input_bytes"], 0) << t.dump();
}

std::vector<uint8_t> read_bytes(const fs::path &p)
{
    // A file that cannot be opened gives an empty vector, which the caller's size check catches.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(StartupOnConsole, FillsTheScreenWithOneColourAndLeavesItShown)
{
    const ConsoleRun r = run({});
    ASSERT_TRUE(r.result.exited) << r.result.err;
    EXPECT_EQ(r.result.exit_status, 0) << r.result.out << r.result.err;
    const auto lines = r.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "PROGRAM STARTED");
    for (const char *failure : {"SDL_INIT_FAILED", "SDL_SET_VIDEO_FAILED"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 0) << r.result.out;
    }
    EXPECT_GE(r.result.elapsed, 1000ms);

    // The display keeps 320x240x16 and every pixel holds 0xAA00.
    const json &fb = r.session["devices"]["fb"];
    EXPECT_EQ(fb["shown"]["xres"], 320);
    EXPECT_EQ(fb["shown"]["yres"], 240);
    EXPECT_EQ(fb["shown"]["bits_per_pixel"], 16);
    EXPECT_EQ(fb["shown"]["yoffset"], 0);
    const std::vector<uint8_t> raw = read_bytes(r.out / "framebuffer.raw");
    // 153600 bytes, two per pixel. It is fatal because the loop below reads bytes in pairs.
    ASSERT_EQ(raw.size(), 320u * 240u * 2u);
    size_t other = 0;
    for (size_t i = 0; i < raw.size(); i += 2) {
        // Low byte first: 0xAA00 lies in memory as 00, then AA.
        other += raw[i] == 0x00 && raw[i + 1] == 0xAA ? 0 : 1;
    }
    EXPECT_EQ(other, 0u) << "pixels other than 0xAA00";

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (r.out / "screen.png").c_str()));
    // Set between the two calls: the header read fills in width and height, and the format then
    // fixes the buffer size, here 320 * 240 * 3 = 230400 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    size_t off_colour = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Compares each pixel's three bytes with those of the first pixel, so this finds uneven
        // colour but not a wrong one; the checks after it test the colour itself.
        off_colour += std::equal(rgb.begin() + i, rgb.begin() + i + 3, rgb.begin()) ? 0 : 1;
    }
    EXPECT_EQ(off_colour, 0u) << "screen.png is not of one colour";
    // As 5-6-5 bits 0xAA00 is red 21 of 31, green 16 of 63 and blue 0, or about 173, 65 and 0 in
    // eight bits. The loose bounds do not depend on how the picture rounds.
    EXPECT_GT(rgb[0], 0x80) << "red of 0xAA00";
    EXPECT_GT(rgb[1], 0x20) << "green of 0xAA00";
    EXPECT_EQ(rgb[2], 0) << "blue of 0xAA00";

    expect_terminal_as_before(r);
}

TEST_F(StartupOnConsole, WritesNoScreenInformationWhenTheConsoleShowsTheModeAlready)
{
    const ConsoleRun r = run({});
    EXPECT_EQ(r.result.exit_status, 0);
    const json &puts = r.session["devices"]["fb"]["mode_puts"];
    EXPECT_EQ(puts["test"], 64);
    EXPECT_EQ(puts["now"], 1) << "the start's write-back only";
    EXPECT_EQ(r.session["devices"]["fb"]["modes_applied"], 1);
}

TEST_F(StartupOnConsole, WithoutAControllingTerminalSdlDoesNotStart)
{
    const ConsoleRun r = run({"--no-tty"});
    ASSERT_TRUE(r.result.exited);
    EXPECT_EQ(r.result.exit_status, 1);
    // The whole output is compared, so one extra line fails the test.
    EXPECT_EQ(r.result.out, "PROGRAM STARTED\nSDL_INIT_FAILED\n");
}

TEST_F(StartupOnConsole, FramebufferPathThatDoesNotExistStopsTheStart)
{
    // A console without a framebuffer, and SDL_FBDEV naming none either.
    const ConsoleRun r =
        run({"--profile", "no-fb"}, {{"SDL_FBDEV", "/nonexistent/fb"}, {"SDL_DEBUG", "1"}});
    ASSERT_TRUE(r.result.exited);
    EXPECT_EQ(r.result.exit_status, 1);
    EXPECT_EQ(r.result.out, "PROGRAM STARTED\nSDL_INIT_FAILED\n");
    EXPECT_NE(r.result.err.find("SDL_SetError: No available video device\n"), std::string::npos)
        << r.result.err;
    // The start fails without the simulated framebuffer having been opened once.
    EXPECT_EQ(r.session["devices"]["fb"]["opens"], 0);
    expect_terminal_as_before(r);
}

TEST_F(StartupOnConsole, RefusedModeExitsWith2AndGivesTheTerminalBack)
{
    const ConsoleRun r = run({"--profile", CONSOLESDL_VIDEO_PROFILES "/refuses-16bit.json"});
    ASSERT_TRUE(r.result.exited);
    EXPECT_EQ(r.result.exit_status, 2);
    const auto lines = r.lines();
    // Fatal, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "PROGRAM STARTED");
    EXPECT_EQ(lines.back(), "SDL_SET_VIDEO_FAILED");
    const json &puts = r.session["devices"]["fb"]["mode_puts"];
    EXPECT_EQ(puts["refused"], 64 + 2) << "the tests, then the mode twice";
    EXPECT_EQ(r.session["devices"]["tty"]["tcsetattr"], 2) << "made raw, then given back";
    expect_terminal_as_before(r);
}

TEST_F(StartupOnConsole, KeysTypedDuringTheHoldAreNotEchoedNorLeftInTheInput)
{
    // Typed once the mode set has made the terminal raw, during the hold.
    const std::string keys = write_file("hold.keys", "wait raw\n"
                                                     "0 abc\n"
                                                     "0 \"\\x03\"\n"
                                                     "0 \"line\\r\"\n");
    const ConsoleRun r = run({"--keys", keys});
    ASSERT_TRUE(r.result.exited) << "ended by signal " << r.result.term_signal;
    // In raw mode byte 3 raises no SIGINT; otherwise the program would end by a signal instead of
    // with status 0.
    EXPECT_EQ(r.result.exit_status, 0) << "Ctrl+C is a byte, not an interrupt";
    expect_terminal_as_before(r);
    // Together with the zero unread bytes checked above, this means the typed keys were discarded,
    // not read by the program.
    EXPECT_EQ(r.session["devices"]["tty"]["reads"], 0) << "the start-up test pumps no events";
}

} // namespace
