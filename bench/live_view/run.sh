#!/usr/bin/env bash
# The live view benchmark (bench/README.md, "Live view"): builds what it needs, installs the programs it
# compares with (Debian packages), and runs live_view_bench in a private network namespace whose only
# address besides loopback is 10.77.0.1, so that the byte counters hold only the measured pair's traffic.
# Needs root (or sudo) for the namespace.
#   bench/live_view/run.sh [--rounds N] [--peers marlox,tigervnc,x11vnc,freerdp] [--flips N] [--scroll S]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${MARLOX_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "$build" live_view_bench marlox_desktop marlox-signal marlox_display_grab >/dev/null
need=()
for package in tigervnc-scraping-server tigervnc-viewer x11vnc freerdp2-shadow-x11 freerdp2-x11 iproute2; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || need+=("$package")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi
export GST_REGISTRY=$build/gstreamer-registry.bin
"${sudo_cmd[@]}" unshare --net --fork env GST_REGISTRY="$GST_REGISTRY" bash -c '
  set -e
  ip link set lo up
  # A pair of virtual interfaces, the first with the address the desks and servers meet on: libnice
  # gathers no loopback candidates. Traffic between two local addresses still goes over loopback.
  ip link add mx0 type veth peer name mx1
  ip addr add 10.77.0.1/24 dev mx0
  ip link set mx0 up
  ip link set mx1 up
  exec "$0" "$@"' "$build/bin/live_view_bench" "$@"
