#!/usr/bin/env bash
# Rebuilds assets/images/marlox_logo.png and hero_globe_bg.jpg, and the application icons of the package in
# packaging/icons/hicolor, from make_art.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/make_art" "$root/assets/images" "$root/packaging/icons/hicolor" example.marlox.Desktop
