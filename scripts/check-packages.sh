#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them with the distribution's own tools:
# lintian (no errors, no warnings), desktop-file-validate and appstreamcli validate. As root (CI), it then
# installs both packages with dpkg, checks the installed unit with systemd-analyze verify, runs the installed
# programs, and removes them again.
#   scripts/check-packages.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
app_id=example.marlox.Desktop
# The program and its libraries, in the package's private folder of the machine's library folder.
private=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/marlox

step() { echo "== packages: $*"; }
fail() { echo "check-packages: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "building them (cpack)"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
desktop_deb=$(ls "$build"/packages/marlox-desktop_*.deb)
signal_deb=$(ls "$build"/packages/marlox-signal_*.deb)

step "contents"
for deb in "$desktop_deb" "$signal_deb"; do
  dpkg-deb -x "$deb" "$work/root"
done
expect() { [ -e "$work/root$1" ] || [ -L "$work/root$1" ] || fail "$1 is missing from the packages"; }
for path in $private/marlox_desktop $private/libApp.so $private/libMarloxCore.so $private/libMarloxMedia.so \
            $private/libMarloxSignalTransport.so $private/libMarloxTerminal.so $private/marlox-terminal-session \
            /usr/bin/marlox_desktop /usr/share/applications/$app_id.desktop \
            /usr/share/metainfo/$app_id.metainfo.xml /usr/share/man/man1/marlox_desktop.1.gz \
            /usr/share/doc/marlox-desktop/copyright /usr/share/doc/marlox-desktop/changelog.Debian.gz \
            /usr/bin/marlox-signal /usr/lib/systemd/system/marlox-signal.service /etc/default/marlox-signal \
            /usr/share/man/man1/marlox-signal.1.gz /usr/share/doc/marlox-signal/copyright \
            /usr/share/doc/marlox-signal/changelog.Debian.gz; do
  expect "$path"
done
for size in 16 22 24 32 48 64 128 256 512; do
  expect "/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
[ "$(readlink "$work/root/usr/bin/marlox_desktop")" = "..${private#/usr}/marlox_desktop" ] ||
  fail "/usr/bin/marlox_desktop does not point at the program beside App"
depends=$(dpkg-deb -f "$desktop_deb" Depends)
for dependency in libc6 libqt6widgets6 libqt6websockets6 fonts-inter qt6-qpa-plugins libgstreamer1.0-0 \
                  libgstreamer-plugins-bad1.0-0 gstreamer1.0-plugins-bad gstreamer1.0-plugins-good gstreamer1.0-nice \
                  gstreamer1.0-plugins-ugly gstreamer1.0-libav libxcb-damage0 libxcb-xtest0 \
                  libssl3; do
  [[ "$depends" == *"$dependency"* ]] || fail "marlox-desktop does not depend on $dependency: $depends"
done
# GStreamer is loaded with the first live session, through libMarloxMedia.so: nothing else links it.
for binary in marlox_desktop libApp.so libMarloxCore.so; do
  ! readelf -d "$work/root$private/$binary" | grep -q 'NEEDED.*libgst' ||
    fail "$binary links GStreamer; only libMarloxMedia.so may"
  # libcrypto too is loaded at its first use (the first file copied), never at start-up.
  ! readelf -d "$work/root$private/$binary" | grep -q 'NEEDED.*libcrypto' ||
    fail "$binary links libcrypto, which file sessions load when they first need it"
done
readelf -d "$work/root$private/libMarloxMedia.so" | grep -q 'NEEDED.*libgstwebrtc' ||
  fail "libMarloxMedia.so does not link gstreamer-webrtc"
grep -q GPL-3.0-or-later "$work/root/usr/share/doc/marlox-desktop/copyright" ||
  fail "marlox-desktop's copyright file does not name GPL-3.0-or-later"
depends=$(dpkg-deb -f "$signal_deb" Depends)
[[ "$depends" == *libssl3* ]] || fail "marlox-signal does not depend on libssl3: $depends"
[ "$(dpkg-deb --ctrl-tarfile "$signal_deb" | tar -xO ./conffiles)" = /etc/default/marlox-signal ] ||
  fail "/etc/default/marlox-signal is not a conffile"

# Private libraries need no ldconfig, and no maintainer script runs it: neither package has maintainer scripts.
for deb in "$desktop_deb" "$signal_deb"; do
  for script in preinst postinst prerm postrm triggers; do
    if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx "./$script"; then
      fail "$(basename "$deb") has a $script script"
    fi
  done
done

step "lintian"
# Any warning fails, but the one every first upload of a package outside Debian gets (it closes no bug
# that asked for the package).
lintian --fail-on error,warning --display-level '>=warning' --suppress-tags initial-upload-closes-no-bugs \
  "$desktop_deb" "$signal_deb"

step "desktop-file-validate, appstreamcli validate"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

# systemd-analyze verify checks the unit where systemd finds it, with the program it starts and the manual
# page it names in place: once the packages are installed.
if [ "$(id -u)" -ne 0 ]; then
  echo "== packages: SKIPPED installing them and systemd-analyze verify: dpkg -i needs root (CI runs ./test as root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' marlox-desktop marlox-signal 2>/dev/null | grep -q 'install ok installed'; then
  echo "== packages: SKIPPED installing them and systemd-analyze verify: marlox-desktop or marlox-signal is" \
       "installed on this machine already"
  exit 0
fi

step "dpkg -i, run, dpkg -r"
# One installation at a time on this machine, whoever else runs the tests.
exec 9>/tmp/marlox-check-packages.lock
flock 9
first=""
remove() {
  [ -z "$first" ] || kill "$first" 2>/dev/null || true
  # Neither package was there before (checked above), so whatever dpkg left of them goes, even half-installed.
  dpkg --purge marlox-desktop marlox-signal >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT
# apt or dpkg run by someone else holds dpkg's lock for a while: wait for it rather than fail.
installed=0
for attempt in $(seq 60); do
  if dpkg -i "$desktop_deb" "$signal_deb" >"$work/dpkg.log" 2>&1; then
    installed=1
    break
  fi
  grep -q "lock" "$work/dpkg.log" || break
  sleep 2
done
[ "$installed" = 1 ] || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }

version=$(/usr/bin/marlox-signal --version)
[ "$version" = "marlox-signal (Marlox) $(dpkg-deb -f "$signal_deb" Version | cut -d- -f1)" ] ||
  fail "marlox-signal --version says: $version"
step "systemd-analyze verify"
verify=$(systemd-analyze verify /usr/lib/systemd/system/marlox-signal.service 2>&1) ||
  fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"

home=$work/home runtime=$work/runtime
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
# The installed program as a user starts it, in a home and runtime folder of the test's.
desktop() {
  cd "$home" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/marlox_desktop "$@"
}
out=$(desktop --quit-after-first-frame)
[[ "$out" == first-frame* ]] || fail "the installed marlox_desktop did not show its window: $out"
[ -f "$home/Marlox/identity.json" ] || fail "the installed marlox_desktop wrote no identity file"
# A running instance takes the link of a second start, which ends at once without a window of its own.
(desktop >/dev/null 2>&1) &
first=$!
for _ in $(seq 150); do
  compgen -G "$runtime/marlox-desktop-*.socket" >/dev/null && break
  sleep 0.2
done
out=$(desktop 'marlox://desk/connect?id=824631908&device=macOS-Desk' --quit-after-first-frame) ||
  fail "a second start of the installed marlox_desktop did not hand over its link"
[ -z "$out" ] || fail "a second start of the installed marlox_desktop opened a window of its own: $out"
kill "$first"
wait "$first" 2>/dev/null || true
first=""
if [ -f /usr/share/applications/mimeinfo.cache ]; then
  grep -q "^x-scheme-handler/marlox=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache ||
    fail "the marlox link scheme is not registered in mimeinfo.cache"
fi

dpkg --purge marlox-desktop marlox-signal >/dev/null
for path in /usr/bin/marlox_desktop $private /usr/bin/marlox-signal \
            /usr/lib/systemd/system/marlox-signal.service /etc/default/marlox-signal; do
  [ ! -e "$path" ] || fail "$path is still there after the packages were removed"
done
echo "== packages: built, checked, installed, run and removed"
