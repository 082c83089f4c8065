#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Runs a check that needs files from another build (the PC build's launcher,
# its test programs), or reports it skipped (CTest's skip code 77) when one
# is missing.
#   needs.sh FILE... -- COMMAND [ARG...]
set -euo pipefail
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  if [ ! -e "$1" ]; then
    echo "SKIPPED: $1 is missing (build the pc preset first: cmake --build --preset pc)"
    exit 77
  fi
  shift
done
[ $# -gt 1 ] || { echo "needs.sh: no command after --" >&2; exit 2; }
shift
exec "$@"
