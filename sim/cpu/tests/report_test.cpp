// session.json's CPU section from the plugin's files: the frame figures
// and what a cut-short or foreign file gives.
#include "report.hpp"
#include "pace.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace consolesim {
namespace {

class CpuReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cpu_report_test." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

constexpr const char* kHeader = "frame,instructions,cycles,ms,budget_percent,icache_misses,dcache_misses,wall_ms\n";

// frames 2..101 at 1..100 ms; the first, the start-up, at 5000 ms
std::string hundred_frames() {
  std::string s = kHeader;
  s += "1,1,5330000000,5000.0,30000.0,0,0,1.0\n";
  for (int i = 1; i <= 100; ++i)
    s += std::to_string(i + 1) + ",10," + std::to_string(533000 * i) + "," + std::to_string(i) + ".0,1.0,0,0,1.0\n";
  return s;
}

TEST_F(CpuReport, PercentilesLeaveOutTheStartUp) {
  const auto frames = read_cpu_frames(write("frames.csv", hundred_frames()));
  ASSERT_EQ(frames.size(), 101u);
  const FrameStats s = frame_stats(frames, 60);
  EXPECT_EQ(s.frames, 100u);
  EXPECT_DOUBLE_EQ(s.p50, 50.0);
  EXPECT_DOUBLE_EQ(s.p95, 95.0);
  EXPECT_DOUBLE_EQ(s.max, 100.0);
  EXPECT_EQ(s.over_budget, 84u);  // 17 ms to 100 ms are over 16.67 ms
}

TEST_F(CpuReport, OneFrameOrNoneHasNoFigures) {
  for (const std::string body : {"", "1,10,100,0.1,1.0,0,0,1.0\n"}) {
    const auto frames = read_cpu_frames(write("frames.csv", kHeader + body));
    const nlohmann::json j = cpu_report(CpuTotals{533, 10, 100, 1.0, false, 0}, frames, 60, false);
    EXPECT_EQ(j["frames"], 0);
    EXPECT_TRUE(j["frame_ms"].is_null());
    EXPECT_EQ(j["over_budget"], 0);
  }
}

TEST_F(CpuReport, ACutShortFileEndsAtItsLastWholeRow) {
  const struct {
    const char* tail;
    size_t frames;
  } cases[] = {
      {"3,10,100,0.1", 2},                    // a part line
      {"3,10,100,0.1x,1.0,0,0,1.0\n", 2},     // a cell with more than a number
      {"3,10,,0.1,1.0,0,0,1.0\n", 2},         // an empty cell
      {"3,10,100,nan,1.0,0,0,1.0\n", 2},      // not a time
      {"3,10,100,-4,1.0,0,0,1.0\n", 2},       // a negative time
      {"3,10,100,0.1,1.0,0,0,1.0\n", 3},      // whole
  };
  for (const auto& c : cases) {
    const std::string text = std::string(kHeader) + "1,10,100,0.1,1.0,0,0,1.0\n2,10,100,0.1,1.0,0,0,1.0\n" + c.tail;
    EXPECT_EQ(read_cpu_frames(write("frames.csv", text)).size(), c.frames) << c.tail;
  }
}

TEST_F(CpuReport, AFileNotThePluginsIsAnError) {
  EXPECT_THROW(read_cpu_frames(write("other.csv", "a,b,c\n1,2,3\n")), std::runtime_error);
  EXPECT_THROW(read_cpu_frames(write("empty.csv", "")), std::runtime_error);
  EXPECT_THROW(read_cpu_frames((dir_ / "missing.csv").string()), std::runtime_error);
}

TEST_F(CpuReport, TotalsAndPace) {
  const CpuTotals t = read_cpu_totals(write("cpu.txt",
                                            "clock_mhz 533\ninstructions 1000\ncycles 1066000\nms 2.0\n"
                                            "thread 0 instructions 1000 cycles 1066000\nframes 0\n"
                                            "wall_ms 1000.0\npace_lagged_ms 50.0\n"));
  EXPECT_EQ(t.clock_mhz, 533u);
  EXPECT_EQ(t.instructions, 1000u);
  EXPECT_EQ(t.cycles, 1066000u);
  ASSERT_TRUE(t.paced);
  const nlohmann::json j = cpu_report(t, {}, 60, true);
  EXPECT_DOUBLE_EQ(j["ms"].get<double>(), 2.0);
  // 50 ms behind in a second: the PC did not keep up, and the report says so
  EXPECT_EQ(j["pace"]["kept_up"], false);
  EXPECT_DOUBLE_EQ(j["pace"]["lagged_ms"].get<double>(), 50.0);

  const CpuTotals unpaced = read_cpu_totals(write("cpu2.txt", "clock_mhz 533\ninstructions 1\ncycles 1\n"));
  EXPECT_FALSE(cpu_report(unpaced, {}, 60, false).contains("pace"));
}

// One rule says whether the PC kept the console's pace, in session.json and
// in the live window's title (its window test reads the same figures): at
// most 1% of the wall time behind.
TEST_F(CpuReport, PaceKeptUpByOneRule) {
  struct Case {
    double lagged_ms, wall_ms;
    bool kept;
  } cases[] = {
      {68, 11400, true},     // a stall or two in a long run
      {114, 11400, true},    // exactly 1%
      {115, 11400, false},   // just over it
      {50, 1000, false},     // behind for a twentieth of the run
      {0, 0, true},          // nothing ran yet
      {5, 0, false},         // behind before any wall time was counted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pace_kept_up(c.lagged_ms, c.wall_ms), c.kept) << c.lagged_ms << " ms of " << c.wall_ms;
    const CpuTotals t{533, 1, 1, c.wall_ms, true, c.lagged_ms};
    EXPECT_EQ(cpu_report(t, {}, 60, false)["pace"]["kept_up"].get<bool>(), c.kept)
        << c.lagged_ms << " ms of " << c.wall_ms;
  }
}

}  // namespace
}  // namespace consolesim
