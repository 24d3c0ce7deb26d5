#!/usr/bin/env bash
# The live terminal against OpenSSH into xterm, in one run on this machine (see bench/README.md).
#   bench/live_terminal/run.sh [keys=200] [megabytes=50] [pairs=3]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
"$root/scripts/build.sh" "$build" live_terminal_bench marlox_desktop marlox-signal MarloxMedia MarloxTerminal \
  marlox-terminal-session marlox_display_grab >/dev/null
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
GST_REGISTRY="$build/gstreamer-registry.bin" "$build/bin/live_terminal_bench" "$@"
