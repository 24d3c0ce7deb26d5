#!/usr/bin/env bash
# Grabs every section and dialog of the window to PNGs, at 1280x800 and at 720x520, for a look at the screens
# and for comparing two builds pixel by pixel:
#   scripts/grab_screens.sh OUT_DIR [BIN_DIR]            grabs with BIN_DIR/marlox_grab (default build/bin)
#   scripts/grab_screens.sh --compare BEFORE_DIR AFTER_DIR
# The comparison prints, per shot, the number of pixels that differ (ImageMagick's compare -metric AE) with a
# fuzz of 0 and of 25 %: a difference at 25 % is more than anti-aliasing.
# Every shot runs offscreen in a home of its own with the same identity, so two builds see the same desk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# name|arguments of marlox_grab. A step that follows presses waits for what they added to be laid out, so
# "transfer-sent" scrolls twice: a build whose rows show a turn of the event loop later scrolls as far.
shots=(
  "connect|--section 0"
  "connect-saved|--section 0 --scroll savedDevicesArea"
  "connect-list|--section 0 --press listViewButton --scroll savedDevicesArea"
  "connect-sort|--section 0 --scroll savedDevicesArea --press sortButton"
  "connect-none|--section 0 --type savedDevicesSearch=production --scroll savedDevicesArea"
  "connect-notice|--section 0 --press copyIdButton"
  "notice-wrapped|--section 0 --type 'dialInput=Office PC in the meeting room on the second floor, by the window near the stairs, next to the printer and the coffee machine' --press saveFavoriteButton"
  "notice-long-word|--section 0 --type 'dialInput=BackupServerInTheBasementRackNumberFourBesideTheOldTapeLibraryUnderTheStairsBehindTheLockedDoor' --press saveFavoriteButton"
  "qr-share|--section 0 --press viewQrButton"
  "import-qr|--section 0 --press importQrButton"
  "unattended|--section 0 --press unattendedAccessButton"
  "unattended-off|--section 0 --press unattendedAccessButton --press allowUnattendedSwitch"
  "devices|--section 1"
  "devices-pairing|--section 1 --press addDeviceButton"
  "sessions|--section 2"
  "sessions-history|--section 2 --press 'History & Recordings (3)'"
  "transfer|--section 3"
  "transfer-activity|--section 3 --scroll activityCard"
  "transfer-sent|--section 3 --press 'Send config.production.env;Get www_html;Send ssl_certificate.crt' --scroll activityCard --scroll activityCard"
  "transfer-empty|--section 3 --press clearCompleted --scroll activityCard"
  "terminal|--section 4"
  "terminal-commands|--section 4 --commands 'uptime;df -h;help'"
  "terminal-typed|--section 4 --type 'commandField=ls -la /var/log | grep marlox'"
  "settings|--section 5"
  "settings-preferences|--section 5 --scroll Preferences"
  "prompt|--open prompt"
  "prompts|--open prompts"
  "host|--open host"
  "dialing|--open dialing"
  "window|--window 1"
)
sizes=(1280x800 720x520)

if [ "${1:-}" = --compare ]; then
  before=$2 after=$3 worst=0
  printf '%-34s %12s %12s\n' shot "AE fuzz 0" "AE fuzz 25%"
  for file in "$before"/*.png; do
    name=$(basename "$file")
    if [ ! -f "$after/$name" ]; then
      printf '%-34s %s\n' "$name" "missing after"
      worst=1
      continue
    fi
    exact=$(compare -metric AE "$file" "$after/$name" null: 2>&1 || true)
    fuzzy=$(compare -metric AE -fuzz 25% "$file" "$after/$name" null: 2>&1 || true)
    printf '%-34s %12s %12s\n' "$name" "$exact" "$fuzzy"
    [ "$fuzzy" = 0 ] || worst=1
  done
  exit "$worst"
fi

out=${1:?usage: grab_screens.sh OUT_DIR [BIN_DIR]}
bin=${2:-$root/build/bin}
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Marlox"
# A server nobody answers: the rail stays on "Connecting...", as on a first start without a network.
printf '%s' '{"deskId":"824631908","signalHost":"127.0.0.1","signalPort":1,"hostname":"grab"}' \
  >"$home/Marlox/identity.json"
for size in "${sizes[@]}"; do
  for shot in "${shots[@]}"; do
    name=${shot%%|*} spec=${shot#*|}
    eval "args=($spec)" # the table's own quoting
    HOME=$home QT_QPA_PLATFORM=offscreen "$bin/marlox_grab" "$out/$name-$size.png" --size "$size" "${args[@]}"
  done
done
echo "grabbed ${#shots[@]} shots at ${#sizes[@]} sizes into $out"
