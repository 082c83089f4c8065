#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The console leg alone: the ARM soft-float build and its SDK, with every
# check of it as a CTest test (ctest --preset console): the SDK's contents
# and links, the add-ons and the example game under qemu-user, the tests on
# the ARM build, Debian's games; then the ARM instruction counts.
exec "$(dirname "$0")/test.sh" "$@" console
