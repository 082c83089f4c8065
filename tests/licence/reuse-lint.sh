#!/bin/sh
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Every file of the source tree names its licence and copyright, as REUSE
# lays it out: SPDX lines in the file, .reuse/dep5 for the files that
# cannot carry a comment, the licence texts in LICENSES/.
#   reuse-lint.sh SOURCE_DIR
if ! command -v reuse > /dev/null 2>&1; then
  echo "SKIPPED: no reuse program (Debian's package reuse; tools/setup.sh pc installs it)"
  exit 77
fi
cd "${1:?usage: reuse-lint.sh SOURCE_DIR}" || exit 1
reuse lint || { echo "FAILED: a file lacks its licence or copyright line, or a licence text is missing in LICENSES/ (see above)"; exit 1; }
