# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# CMake toolchain file for the console (ARM Linux, soft-float, Debian armel):
#   cmake -DCMAKE_TOOLCHAIN_FILE=SDK/share/cmake/console-toolchain.cmake ...
# Everything is looked up in the SDK's sysroot and nowhere on the PC:
# find_package(SDL), SDL_image, SDL_mixer, SDL_ttf and SDL_net through
# CMake's own Find modules; SDL_gfx and the others through pkg_check_modules.
# The SDK is the folder two above this file, wherever it was copied.
get_filename_component(CONSOLE_SDK "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CONSOLE_SYSROOT "${CONSOLE_SDK}/sysroot")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_SYSROOT "${CONSOLE_SYSROOT}")
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-mfloat-abi=soft")

set(CMAKE_FIND_ROOT_PATH "${CONSOLE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config through the SDK's wrapper, which reads the sysroot's .pc files only.
set(PKG_CONFIG_EXECUTABLE "${CONSOLE_SDK}/bin/arm-linux-gnueabi-pkg-config" CACHE FILEPATH
    "pkg-config for the console's sysroot")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CONSOLE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${CONSOLE_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${CONSOLE_SYSROOT}/usr/share/pkgconfig")
# sdl-config, for projects that run it themselves.
set(SDL_CONFIG "${CONSOLE_SDK}/bin/sdl-config")
