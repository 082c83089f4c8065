#!/bin/busybox sh
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The emulated board's init: brings up the devices, then runs the device
# probe, startup-test and the tone example one after the other, each as the
# child of this script in a session of its own whose controlling terminal is
# the serial line.  Every line meant for the host starts with "@@ "; the host
# (tests/system/run.sh) reads them from the serial line and answers the one
# question asked ("@@ FB-READY": the picture may be read now) with a line.

/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Kernel messages would mix with the programs' lines on the serial line.
dmesg -n 1

serial=/dev/ttyAMA0
exec <"$serial" >"$serial" 2>&1

say() { echo "@@ $*"; }

finish() {
	say "DMESG-BEGIN"
	dmesg | grep -iE 'simple-framebuffer|simplefb|fb0|xhci|usb 1-|snd|audio|oss|error|fail' | tail -n 40
	say "DMESG-END"
	say "DONE"
	sync
	poweroff -f
	sleep 10
}

# Runs a program as a session leader with the serial line as its controlling
# terminal, with the terminal's settings read (stty -g) just before and just
# after, inside the same session.  When that session's leader ends, the
# kernel hangs the serial line up (as at the end of a login on a serial
# terminal): this script's own descriptors of it are dead then, so it opens
# the line anew and reports what the session left in /tmp.
run() {
	say "RUN $*"
	rm -f /tmp/stty-before /tmp/stty-after /tmp/status
	setsid -c sh -c '
		stty -g > /tmp/stty-before
		"$@"
		echo $? > /tmp/status
		stty -g > /tmp/stty-after
	' run "$@"
	exec <"$serial" >"$serial" 2>&1
	say "STTY-BEFORE $(cat /tmp/stty-before 2>/dev/null)"
	say "STTY-AFTER $(cat /tmp/stty-after 2>/dev/null)"
	say "EXIT $(cat /tmp/status 2>/dev/null || echo none)"
}

say "BOOTED $(uname -r) $(cat /proc/cmdline)"

for m in xhci-pci snd-usb-audio snd-pcm-oss; do
	modprobe "$m" || say "MODPROBE-FAILED $m"
done
tries=0
while [ ! -e /dev/dsp ] && [ "$tries" -lt 100 ]; do
	sleep 0.1
	tries=$((tries + 1))
done
[ -e /dev/fb0 ] && say "DEVICE /dev/fb0 $(cat /sys/class/graphics/fb0/name 2>/dev/null)"
[ -e /dev/dsp ] && say "DEVICE /dev/dsp $(head -n 1 /proc/asound/cards 2>/dev/null)"
[ -e /dev/tty0 ] && say "DEVICE /dev/tty0"

run /probe

run /startup-test
# The host reads the picture from the board's memory now, after the program
# has ended and before anything else can draw.
say "FB-READY"
read -r -t 60 answer
say "FB-READ ${answer:-timeout}"

# The tone follows a short pause, so that the recording shows where it starts.
sleep 0.5
run /tone 440 1000
sleep 0.5

finish
