// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "report.hpp"

#include "pace.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace consolesim {

namespace {

// A cell that is all number, nothing else.
template <typename T>
bool whole(const std::string& cell, T& value) {
  const char* end = cell.data() + cell.size();
  // from_chars skips no leading blanks and takes no plus sign, and a number too large for T comes
  // back as an error. The ptr == end test then refuses trailing text, so "12x" fails instead of
  // reading as 12.
  const auto [ptr, ec] = std::from_chars(cell.data(), end, value);
  return ec == std::errc() && ptr == end && !cell.empty();
}

}  // namespace

// A file that cannot be opened raises no error here, unlike in read_cpu_frames: the first getline
// fails and the defaults are returned. Lines with an unknown key are skipped, and the order of the
// lines does not matter.
CpuTotals read_cpu_totals(const std::string& path) {
  CpuTotals t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "clock_mhz") words >> t.clock_mhz;
    else if (key == "instructions") words >> t.instructions;
    else if (key == "cycles") words >> t.cycles;
    else if (key == "wall_ms") words >> t.wall_ms;
    else if (key == "simulator_instructions") words >> t.simulator_instructions;
    else if (key == "simulator_cycles") words >> t.simulator_cycles;
    else if (key == "simulator_calls") words >> t.simulator_calls;
    else if (key == "kernel_call_cycles") words >> t.kernel_call_cycles;
    else if (key == "program_cycles") {
      // The key's presence, not its value, makes cpu_report add the "program" object.
      t.has_program = true;
      words >> t.program_cycles;
    }
    else if (key == "pace_lagged_ms") {
      // A lag of 0 still marks the run as paced, so cpu_report can say that the pace was kept.
      t.paced = true;
      words >> t.lagged_ms;
    }
  }
  return t;
}

std::vector<CpuFrame> read_cpu_frames(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line;
  // rfind from position 0 can match only at the start of the line, so this is a prefix test that
  // lets further columns follow.
  if (!std::getline(in, line) || line.rfind("frame,instructions,cycles,ms,", 0) != 0)
    throw std::runtime_error(path + " is not the CPU plugin's frames file (its first line is not the header)");
  // the program's columns after these, when the plugin wrote them
  const bool program = line.find(",simulator_cycles,simulator_calls,program_cycles,program_ms") != std::string::npos;
  std::vector<CpuFrame> frames;
  while (std::getline(in, line)) {
    // frame,instructions,cycles,ms,budget_percent,icache_misses,dcache_misses,wall_ms
    // [,simulator_cycles,simulator_calls,program_cycles,program_ms]
    std::istringstream row(line);
    std::vector<std::string> cells;
    for (std::string c; std::getline(row, c, ',');) cells.push_back(c);
    // A short row, such as one cut off in mid-write, ends the reading and the rows before it are
    // kept. Stopping rather than skipping keeps the result an unbroken run from the first frame.
    if (cells.size() < (program ? 12u : 8u)) break;
    CpuFrame f;
    // from_chars accepts "nan" and "inf" for a double, hence the isfinite tests: a NaN would break
    // the ordering that the sort in frame_stats depends on.
    if (!whole(cells[1], f.instructions) || !whole(cells[2], f.cycles) || !whole(cells[3], f.ms) ||
        !whole(cells[7], f.wall_ms) || !std::isfinite(f.ms) || f.ms < 0 || !std::isfinite(f.wall_ms))
      break;
    if (program) {
      if (!whole(cells[8], f.simulator_cycles) || !whole(cells[9], f.simulator_calls) ||
          !whole(cells[10], f.program_cycles) || !whole(cells[11], f.program_ms) || !std::isfinite(f.program_ms) ||
          f.program_ms < 0)
        break;
      f.has_program = true;
    }
    frames.push_back(f);
  }
  return frames;
}

// Figures over every frame but the first, so s.frames is one less than the rows read. With fewer
// than two rows only budget_ms is set. Pass program only when each frame has has_program, as
// cpu_report checks.
FrameStats frame_stats(const std::vector<CpuFrame>& frames, double refresh_hz, bool program) {
  FrameStats s;
  s.budget_ms = refresh_hz > 0 ? 1000.0 / refresh_hz : 0;
  if (frames.size() < 2) return s;
  std::vector<double> ms;
  for (size_t i = 1; i < frames.size(); ++i) ms.push_back(program ? frames[i].program_ms : frames[i].ms);
  std::sort(ms.begin(), ms.end());
  const auto rank = [&](double p) {
    // Nearest rank, counted from 1: with 10 values, p = 0.95 gives ceil(9.5) = 10, the largest,
    // and p = 0.50 gives the fifth. The clamp needs a non-empty list, which the early return above
    // ensures.
    const size_t r = static_cast<size_t>(std::ceil(p * static_cast<double>(ms.size())));
    return ms[std::clamp<size_t>(r, 1, ms.size()) - 1];
  };
  s.frames = ms.size();
  s.p50 = rank(0.50);
  s.p95 = rank(0.95);
  s.max = ms.back();
  // A frame exactly on budget is not over it. The comparison uses unrounded times, so it can
  // differ from what the rounded figures in the report suggest.
  s.over_budget = static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [&](double m) { return m > s.budget_ms; }));
  return s;
}

nlohmann::json cpu_report(const CpuTotals& totals, const std::vector<CpuFrame>& frames, double refresh_hz,
                          bool caches) {
  const FrameStats s = frame_stats(frames, refresh_hz);
  const auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  // A clock in MHz times 1000 is cycles per millisecond: at 533 MHz, 5,330,000 cycles are 10 ms. A
  // clock of 0 gives 0 ms instead of a division by zero.
  nlohmann::json j = {
      {"estimate", "ARM926EJ-S-class core: instructions, pipeline extras" + std::string(caches ? ", caches" : "") +
                       "; no bus, MMU or other processes"},
      {"clock_mhz", totals.clock_mhz},
      {"caches", caches},
      {"instructions", totals.instructions},
      {"cycles", totals.cycles},
      {"ms", totals.clock_mhz ? round3(static_cast<double>(totals.cycles) / (static_cast<double>(totals.clock_mhz) * 1000.0)) : 0.0},
      {"frames", s.frames},
      {"budget_ms", round3(s.budget_ms)},
      {"frame_ms", s.frames ? nlohmann::json{{"p50", round3(s.p50)}, {"p95", round3(s.p95)}, {"max", round3(s.max)}}
                            : nlohmann::json(nullptr)},
      {"over_budget", s.over_budget},
  };
  if (totals.has_program) {
    // The simulator's interposer and devices run in the program's process,
    // where the console's kernel would answer: the program's time is its
    // cycles without theirs, with an assumed cost of the kernel's for each
    // call they took.
    const bool per_frame =
        !frames.empty() && std::all_of(frames.begin(), frames.end(), [](const CpuFrame& f) { return f.has_program; });
    // all_of is true for an empty list, hence the empty test before it. If any frame lacks the
    // program's columns, "frame_ms" is null and "over_budget" 0, while the totals are still
    // reported.
    const FrameStats p = per_frame ? frame_stats(frames, refresh_hz, true) : FrameStats{};
    j["program"] = {
        {"estimate", "the cycles less the simulator's own work, plus kernel_call_cycles for each call it took"},
        {"cycles", totals.program_cycles},
        {"ms", totals.clock_mhz ? round3(static_cast<double>(totals.program_cycles) /
                                         (static_cast<double>(totals.clock_mhz) * 1000.0))
                                : 0.0},
        {"frame_ms", p.frames ? nlohmann::json{{"p50", round3(p.p50)}, {"p95", round3(p.p95)}, {"max", round3(p.max)}}
                              : nlohmann::json(nullptr)},
        {"over_budget", p.over_budget},
        {"simulator_instructions", totals.simulator_instructions},
        {"simulator_cycles", totals.simulator_cycles},
        {"simulator_calls", totals.simulator_calls},
        {"kernel_call_cycles", totals.kernel_call_cycles},
    };
  }
  if (totals.paced) {
    // Where the PC could not keep the console's pace, say so.
    const bool kept = pace_kept_up(totals.lagged_ms, totals.wall_ms);
    // The verdict comes from the unrounded lag: over 60,000 ms of wall time, 600 ms behind is
    // still kept up and 601 ms is not.
    j["pace"] = {{"on", true}, {"lagged_ms", round3(totals.lagged_ms)}, {"kept_up", kept}};
  }
  return j;
}

}  // namespace consolesim
