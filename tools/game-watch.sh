# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Shell helpers for watching a game run on the simulated console, sourced by
# tools/arm-games.sh and tests/sdk/porting/porting.sh. The sourcing script
# sets lit_least (bytes of a framebuffer dump that must be non-zero for a
# picture to count as shown).

# Non-zero bytes of a file (a framebuffer dump).
lit_bytes() { tr -d '\000' 2> /dev/null < "$1" | wc -c; }
# Waits until "$@" succeeds or the bound (seconds) passes; 1 on time-out.
wait_until() {
  local bound=$1; shift
  local until=$((SECONDS + bound))
  while ! "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.5
  done
}
running() { kill -0 "$1" 2> /dev/null; }
exited() { ! running "$1"; }
lit() { [ "$(lit_bytes "$1")" -gt "$lit_least" ]; }
differs() { ! cmp -s "$1" "$2"; }
# Rewrites the pad's state file in one step (the interposer reads it whole).
set_buttons() { echo "$2" > "$1.next" && mv "$1.next" "$1"; }
# Copies the framebuffer dump FB to SNAP once two pictures a second apart
# are equal (a title settled), or after 60 s; PREV is a scratch file.
settled_picture() {
  local fb=$1 snap=$2 prev=$3
  cp "$fb" "$prev"
  local settle=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$settle" ]; do
    sleep 1
    cp "$fb" "$snap"
    cmp -s "$prev" "$snap" && break
    cp "$snap" "$prev"
  done
}
# Whether a sound file holds anything but silence: a WAV file past its
# 44-byte header, any other file (the device's audio.raw) whole.
sounding() {
  local skip=0
  [ -f "$1" ] || return 1
  [ "${1%.wav}" = "$1" ] || skip=44
  [ "$(tail -c +$((skip + 1)) "$1" | tr -d '\000\377' | wc -c)" -gt 0 ]
}
# Whether a run's session.json says the terminal was given back as found.
terminal_given_back() { tr -d ' \n' < "$1" 2> /dev/null | grep -q '"changed":\[\][^}]*"restored":true'; }
