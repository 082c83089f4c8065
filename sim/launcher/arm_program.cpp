// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "arm_program.hpp"

#include <elf.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace consolesim {

namespace {

// Recognises a 32-bit ARM program and gathers what qemu-user needs to run it. Both public
// functions resolve the program's name through find_program(), so the header check and the SDK
// search look at the same file. arm_program_setup() then takes the SDK folder from find_sdk() and
// derives the sysroot, interposer and library path from it, throwing when a needed piece is
// absent.
fs::path find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound includes dirs.size() so that a trailing colon yields one last empty entry, which
  // means the current folder: "/bin:" tries /bin, then ".".
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path dir = end > start ? dirs.substr(start, end - start) : ".";
    std::error_code ec;
    if (fs::is_regular_file(dir / program, ec)) return dir / program;
    start = end + 1;
  }
  return program;
}

// An SDK: SDL's library in lib/ and the sysroot with the ARM loader.
bool is_sdk(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / "lib/libSDL-1.2.so.0", ec) && fs::exists(dir / "sysroot/lib/ld-linux.so.3", ec);
}

fs::path find_sdk(const fs::path& program, const std::string& sdk_option) {
  if (!sdk_option.empty()) {
    // An SDK named explicitly but wrong is an error; falling through to another one would hide the
    // mistake.
    if (!is_sdk(sdk_option))
      throw std::runtime_error("--sdk " + sdk_option + " is not a console SDK (no lib/libSDL-1.2.so.0 or sysroot/)");
    return fs::absolute(sdk_option);
  }
  if (const char* env = getenv("CONSOLE_SDK"); env && *env) {
    if (!is_sdk(env))
      throw std::runtime_error(std::string("CONSOLE_SDK=") + env +
                               " is not a console SDK (no lib/libSDL-1.2.so.0 or sysroot/)");
    return fs::absolute(env);
  }
  std::error_code ec;
  // Climbs from the program's folder and stops before the root: /opt/sdk/bin/demo tries
  // /opt/sdk/bin, /opt/sdk and /opt.
  for (fs::path dir = fs::absolute(program, ec).parent_path(); !dir.empty() && dir != dir.root_path();
       dir = dir.parent_path())
    if (is_sdk(dir)) return dir;
#ifdef CONSOLESIM_SOURCE_DIR
  for (const char* sub : {"console-sdk", "build-arm/sdk"})
    if (is_sdk(fs::path(CONSOLESIM_SOURCE_DIR) / sub)) return fs::path(CONSOLESIM_SOURCE_DIR) / sub;
#endif
  throw std::runtime_error(program.string() +
                           " is an ARM program and no console SDK was found for it: give --sdk DIR, set "
                           "CONSOLE_SDK (. SDK/environment-setup does), or make one with tools/sdk.sh");
}

}  // namespace

bool is_arm_program(const std::string& program) {
  std::ifstream in(find_program(program), std::ios::binary);
  Elf32_Ehdr h{};
  // A file that cannot be opened or is shorter than the header counts as not ARM, without an
  // error.
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
  return memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS32 &&
         h.e_ident[EI_DATA] == ELFDATA2LSB && h.e_machine == EM_ARM;
}

ForeignSetup arm_program_setup(const std::string& program, const std::string& sdk_option) {
  ForeignSetup s;
  const fs::path sdk = find_sdk(find_program(program), sdk_option);
  s.sdk = sdk.string();
  const char* qemu = getenv("CONSOLESIM_QEMU");
  // An empty variable counts as unset.
  s.qemu = qemu && *qemu ? qemu : "qemu-arm";
  s.root = (sdk / "sysroot").string();
  s.preload = (sdk / "lib/consolesim/libconsolesim.so").string();
  if (!fs::exists(s.preload))
    throw std::runtime_error("the SDK at " + s.sdk +
                             " has no ARM interposer (lib/consolesim/libconsolesim.so); give it with --preload");
  // The program's own library folders, if it was given any, come first.
  std::string libs = (sdk / "lib").string();
  if (const char* own = getenv("LD_LIBRARY_PATH"); own && *own) libs = std::string(own) + ":" + libs;
  // Handed to the program through qemu's -E; with /a already set it reads /a, a colon, then the
  // SDK's lib folder.
  s.guest_env.push_back("LD_LIBRARY_PATH=" + libs);
  return s;
}

}  // namespace consolesim
