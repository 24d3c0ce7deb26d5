#!/usr/bin/env bash
# Installs the Debian packages the project needs; nothing comes from anywhere else.
# Idempotent: when every package is already there it returns at once without touching apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins
  nlohmann-json3-dev libqrcodegencpp-dev
  libboost-dev
  libssl-dev
  libhiredis-dev redis-server haproxy
  fonts-inter fonts-material-design-icons-iconfont python3-fonttools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  coturn dbus at-spi2-core python3-pyatspi
  libvterm-dev xdotool libxtst-dev xterm openssh-client openssh-server
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pipewire
  libx11-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-xfixes0-dev libxcb-xtest0-dev
  xvfb xauth zbar-tools
  help2man lintian desktop-file-utils appstream systemd fakeroot dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
