#!/bin/sh
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The manual pages render: man(1) formats each page the build made (with
# groff's warnings on: a markup fault fails it) and its NAME line reads as
# written; the PC install holds the pages it should.
#   check-pages.sh PAGES_DIR TREE
pages=${1:?usage: check-pages.sh PAGES_DIR TREE}
tree=${2:?usage: check-pages.sh PAGES_DIR TREE}
if ! command -v man > /dev/null 2>&1; then
  echo "SKIPPED: no man program (Debian's man-db; tools/setup.sh pc installs it)"
  exit 77
fi
if [ ! -f "$pages/consolesim.1" ]; then
  echo "SKIPPED: no manual pages in $pages (scdoc was missing when the build was configured; tools/setup.sh installs it)"
  exit 77
fi
fail=0
# page, then a line of its NAME section as man shows it
while read -r page name; do
  out=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$pages/$page" 2> "$pages/$page.err")
  if [ $? -ne 0 ] || [ -s "$pages/$page.err" ]; then
    echo "FAILED: $page does not render cleanly:"; cat "$pages/$page.err"; fail=1
  elif ! printf '%s\n' "$out" | grep -qF "$name"; then
    echo "FAILED: $page renders without its NAME line \"$name\""; fail=1
  else
    echo "ok: $page renders (\"$name\")"
  fi
done << 'PAGES'
consolesim.1 consolesim - run a program on the simulated handheld console
startup-test.1 startup-test - the console's start-up test
sdl-config.1 sdl-config - compiler and linker flags for the console's SDL
environment-setup.7 environment-setup - set a shell up to build games with the console SDK
PAGES
rm -f "$pages"/*.err
# The PC install: the PC's programs and sdl-config (environment-setup is the
# console SDK's).
for page in man1/consolesim.1 man1/startup-test.1 man1/sdl-config.1; do
  if [ -f "$tree/share/man/$page" ]; then echo "ok: $tree/share/man/$page"
  else echo "FAILED: no share/man/$page in $tree (its install rule: docs/man/CMakeLists.txt)"; fail=1; fi
done
exit $fail
