#!/usr/bin/env bash
# The system test: the console's ARM build on Debian's own ARM Linux kernel
# in an emulated ARM board (QEMU), with a real framebuffer, OSS sound device
# and serial terminal.  Fetches what it needs from Debian, builds, boots and
# reports; see tests/system/run.sh (--help) for the details.
exec "$(dirname "$0")/../tests/system/run.sh" "$@"
