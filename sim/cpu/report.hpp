// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the console CPU plugin leaves after a run, as session.json's "cpu"
// section: the totals, each frame's estimated milliseconds on the console
// (p50, p95, max) and the frames over their budget of one refresh, and the
// same of the program's own time, the simulator's work left out.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace consolesim {

struct CpuFrame {
  uint64_t instructions = 0, cycles = 0;
  double ms = 0, wall_ms = 0;
  // The simulator's share of the cycles, the calls it stood for, and the
  // program's own time without it (the kernel's cost of the calls put in);
  // a file of an older plugin has none of them.
  bool has_program = false;
  uint64_t simulator_cycles = 0, simulator_calls = 0, program_cycles = 0;
  double program_ms = 0;
};

struct CpuTotals {
  uint64_t clock_mhz = 0, instructions = 0, cycles = 0;
  double wall_ms = 0;
  bool paced = false;
  double lagged_ms = 0;  // console pace: wall time the PC fell behind
  // the simulator's share, as CpuFrame's (has_program: the file had them)
  bool has_program = false;
  uint64_t simulator_instructions = 0, simulator_cycles = 0, simulator_calls = 0, kernel_call_cycles = 0,
           program_cycles = 0;
};

// The plugin's totals file (out=): "key value" lines. Missing keys stay 0.
CpuTotals read_cpu_totals(const std::string& path);

// The plugin's frames.csv; rows it cannot read end the list (a run cut
// short leaves a part line). Throws std::runtime_error when the file is
// not the plugin's (no header).
std::vector<CpuFrame> read_cpu_frames(const std::string& path);

struct FrameStats {
  size_t frames = 0;       // the frames measured: all but the first (the start-up, up to the first flip)
  double p50 = 0, p95 = 0, max = 0;  // estimated milliseconds on the console
  size_t over_budget = 0;  // frames over one refresh
  double budget_ms = 0;
};

// Nearest-rank percentiles of the frames after the first: of their ms, or
// with program set of their program_ms.
FrameStats frame_stats(const std::vector<CpuFrame>& frames, double refresh_hz, bool program = false);

// session.json's "cpu" object; with the simulator's share in the totals,
// its "program" object too: the program's time without the simulator.
nlohmann::json cpu_report(const CpuTotals& totals, const std::vector<CpuFrame>& frames, double refresh_hz,
                          bool caches);

}  // namespace consolesim
