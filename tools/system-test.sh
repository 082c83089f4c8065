#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The system test: the console's ARM build on Debian's own ARM Linux kernel
# in an emulated ARM board (QEMU), with a real framebuffer, OSS sound device
# and serial terminal. As a CTest test of the console build: tools/test.sh
# system (ctest --preset system); standalone, with its own builds:
# tests/system/run.sh (--help).
exec "$(dirname "$0")/../tests/system/run.sh" "$@"
