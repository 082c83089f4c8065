// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#pragma once

#include <stdexcept>

namespace consolesim {

// A profile that cannot be found, read or parsed; the message names the
// profile and the field at fault.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace consolesim
