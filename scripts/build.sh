#!/usr/bin/env bash
# Installs what is missing, configures once and builds. Fast when nothing changed.
#   scripts/build.sh [build-dir] [-DSETTING=VALUE...] [ninja targets...]
# CMake settings given here are applied to the build folder (it is configured again only when one of them
# differs from what it holds) and stay there for later builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
settings=() targets=()
for arg in "$@"; do
  case "$arg" in
    -D*) settings+=("$arg") ;;
    *) targets+=("$arg") ;;
  esac
done
"$root/scripts/install-deps.sh"
launcher=()
if command -v ccache >/dev/null; then
  # Shared between checkouts of the project: paths are hashed relative to the checkout.
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
configure=0
[ -f "$build/build.ninja" ] || configure=1
for setting in "${settings[@]}"; do
  # -DNAME=VALUE or -DNAME:TYPE=VALUE, against the cache line NAME:TYPE=VALUE.
  name=${setting#-D} value=${name#*=} name=${name%%=*} name=${name%%:*}
  pattern="$name:[A-Z]*=$(printf '%s' "$value" | sed 's/[][\.*^$]/\\&/g')"
  grep -qx "$pattern" "$build/CMakeCache.txt" 2>/dev/null || configure=1
done
if [ "$configure" = 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${settings[@]}" >/dev/null
fi
ninja -C "$build" "${targets[@]}"
