// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Whether the PC kept the console's pace (the CPU plugin's pace=on): one
// rule for every place that says so, session.json's "cpu.pace.kept_up" at
// the end of a run and the live window's "(PC behind)" while it runs, so
// that the two never disagree on the same figures.
#pragma once

namespace consolesim {

// The PC kept the pace when the wall time it spent behind the model is at
// most 1% of the run's wall time so far: a stall or two (a level loading,
// the PC busy for a moment) does not make a whole run "behind", a PC that
// falls behind frame after frame does.
constexpr bool pace_kept_up(double lagged_ms, double wall_ms) { return lagged_ms <= wall_ms / 100.0; }

}  // namespace consolesim
