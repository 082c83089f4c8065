// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// An ARM program given to the launcher: recognised by its ELF header and
// run under qemu-user with the ARM interposer and the console SDK's
// libraries, with nothing to type.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace consolesim {

struct ForeignSetup {
  std::string qemu;                   // the qemu-user binary
  std::string root;                   // its -L: the SDK's sysroot
  std::string preload;                // the ARM interposer
  std::vector<std::string> guest_env; // VAR=value for the program (qemu -E)
  std::string sdk;                    // the SDK it came from
};

// Whether PROGRAM (a path, or a name looked up on PATH) is a 32-bit ARM
// ELF program.
bool is_arm_program(const std::string& program);

// The set-up for an ARM program: the SDK is SDK_OPTION, else $CONSOLE_SDK
// (environment-setup sets it), else the tree the program lies in, else the
// SDK of this source tree (console-sdk/, build-arm/sdk/). The qemu-user
// binary is $CONSOLESIM_QEMU or qemu-arm. Throws std::runtime_error, saying
// what to do, when no SDK is found.
ForeignSetup arm_program_setup(const std::string& program, const std::string& sdk_option);

}  // namespace consolesim
