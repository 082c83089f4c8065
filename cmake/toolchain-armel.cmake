# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Cross build for the console: ARM Linux with software floating point
# (Debian's armel, arm-linux-gnueabi).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CONSOLESDL_TARGET_TRIPLE arm-linux-gnueabi)

set(CMAKE_C_COMPILER   ${CONSOLESDL_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CONSOLESDL_TARGET_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT   "-mfloat-abi=soft")
# -Wno-psabi: GCC notes that the ARM calling convention for some C++
# library types changed in GCC 7.1; everything here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "-mfloat-abi=soft -Wno-psabi")

set(CMAKE_FIND_ROOT_PATH /usr/${CONSOLESDL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run on this machine under qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/${CONSOLESDL_TARGET_TRIPLE})
