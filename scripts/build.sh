#!/usr/bin/env bash
# Installs what is missing, configures once and builds. Fast when nothing changed.
#   scripts/build.sh [build-dir] [ninja targets...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
launcher=()
if command -v ccache >/dev/null; then
  # Shared between checkouts of the project: paths are hashed relative to the checkout.
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
ninja -C "$build" "$@"
