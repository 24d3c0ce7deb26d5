#!/usr/bin/env bash
# The whole start-up benchmark in one go: timings and memory offscreen and under Xvfb (X11, with a session
# bus, as a desktop has), then the main thread's instructions to the first frame under callgrind.
#   bench/startup/run.sh [rounds=30]
#   MARLOX=/path/to/marlox_desktop bench/startup/run.sh   measures another build of the program
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
rounds=${1:-30}
"$root/scripts/build.sh" "$build" startup_bench >/dev/null
bench=$build/bin/startup_bench
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# GStreamer belongs to live sessions: the dynamic loader's list of what the program loaded up to its first
# frame (it exits right after it) names no libgst.
program=${MARLOX:-$build/bin/marlox_desktop}
home=$(mktemp -d)
gst=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen LD_DEBUG=files \
        "$program" --quit-after-first-frame 2>&1 >/dev/null | grep -c 'calling init: .*libgst' || true)
rm -rf "$home"
echo "== GStreamer libraries loaded before the first frame: $gst"
echo "== offscreen"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$bench" "$rounds"
echo "== X11 (Xvfb, 1920x1080), under a session bus"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" "$rounds"
echo "== instructions"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$bench" instructions
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
