// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// A small world for the simulator's tests: a session started in-process
// from a profile, torn down after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "consolesim/testapi.hpp"

class SimTest : public ::testing::Test {
 protected:
  void start(const std::string& profile = "console") {
    sim_.reset();
    sim_ = std::make_unique<consolesim::Session>(profile);
  }
  void start_json(const std::string& json) {
    sim_.reset();
    sim_ = consolesim::Session::from_json(json);
  }
  void TearDown() override { sim_.reset(); }
  consolesim::Session& sim() { return *sim_; }

 private:
  std::unique_ptr<consolesim::Session> sim_;
};
