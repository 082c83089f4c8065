// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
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
    CpuTotals t;
    t.clock_mhz = 533, t.instructions = 10, t.cycles = 100, t.wall_ms = 1.0;
    const nlohmann::json j = cpu_report(t, frames, 60, false);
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

// The plugin's columns of the simulator's share: the program's own frame
// times, without the simulator's work, in session.json beside the totals'.
constexpr const char* kProgramHeader =
    "frame,instructions,cycles,ms,budget_percent,icache_misses,dcache_misses,wall_ms,"
    "simulator_cycles,simulator_calls,program_cycles,program_ms\n";

TEST_F(CpuReport, TheProgramsTimeWithoutTheSimulator) {
  // frames 2..21: 20 ms each in all, of which the simulator's 10 ms is left
  // out and 1..20 calls put in at 533 cycles (1 us) each
  std::string text = kProgramHeader;
  text += "1,1,53300000,100.0,600.0,0,0,1.0,0,0,53300000,100.0\n";
  for (int i = 1; i <= 20; ++i) {
    const uint64_t program = 5330000 + 533u * i;
    text += std::to_string(i + 1) + ",10,10660000,20.0,120.0,0,0,1.0,5330000," + std::to_string(i) + "," +
            std::to_string(program) + "," + std::to_string(program / 533000.0) + "\n";
  }
  const auto frames = read_cpu_frames(write("frames.csv", text));
  ASSERT_EQ(frames.size(), 21u);
  EXPECT_EQ(frames[3].simulator_calls, 3u);
  const CpuTotals t = read_cpu_totals(write("cpu.txt",
                                            "clock_mhz 533\ninstructions 210\ncycles 266500000\n"
                                            "simulator_instructions 100\nsimulator_cycles 106600000\n"
                                            "simulator_calls 210\nkernel_call_cycles 533\n"
                                            "program_cycles 160011930\nprogram_ms 300.210\nframes 21\n"));
  ASSERT_TRUE(t.has_program);
  const nlohmann::json j = cpu_report(t, frames, 60, false);
  // the totals' figures keep their meaning: everything run
  EXPECT_DOUBLE_EQ(j["frame_ms"]["p50"].get<double>(), 20.0);
  EXPECT_EQ(j["over_budget"], 20);
  const nlohmann::json& p = j["program"];
  EXPECT_EQ(p["cycles"], 160011930u);
  EXPECT_DOUBLE_EQ(p["ms"].get<double>(), 300.21);
  EXPECT_DOUBLE_EQ(p["frame_ms"]["p50"].get<double>(), 10.01);  // 10 ms and 10 calls
  EXPECT_DOUBLE_EQ(p["frame_ms"]["max"].get<double>(), 10.02);
  EXPECT_EQ(p["over_budget"], 0);
  EXPECT_EQ(p["simulator_calls"], 210u);
  EXPECT_EQ(p["kernel_call_cycles"], 533u);
}

TEST_F(CpuReport, AnOlderPluginsFilesHaveNoProgramSection) {
  const auto frames = read_cpu_frames(write("frames.csv", hundred_frames()));
  EXPECT_FALSE(frames[1].has_program);
  const CpuTotals t = read_cpu_totals(write("cpu.txt", "clock_mhz 533\ninstructions 1\ncycles 1\n"));
  EXPECT_FALSE(cpu_report(t, frames, 60, false).contains("program"));
}

TEST_F(CpuReport, AProgramCellCutShortEndsTheList) {
  const std::string whole_row = "1,10,100,0.1,1.0,0,0,1.0,50,1,1050,0.002\n";
  for (const char* tail : {"2,10,100,0.1,1.0,0,0,1.0\n", "2,10,100,0.1,1.0,0,0,1.0,50,1,1050,-1\n",
                           "2,10,100,0.1,1.0,0,0,1.0,50,x,1050,0.002\n"}) {
    EXPECT_EQ(read_cpu_frames(write("frames.csv", kProgramHeader + whole_row + tail)).size(), 1u) << tail;
  }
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
