#!/usr/bin/env bash
# The attack probes of attack_probes.py against one or more marlox-signal binaries, one after the other on
# the same machine, each probe against a fresh server. Options a binary does not know (an older build) are
# left out for it, so the same probe runs against both.
#   bench/signal_load/run_probes.sh BINARY... [-- probe names]
# Default probes: all. Loopback only; needs python3 (standard library only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binaries=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do binaries+=("$1"); shift; done
[ $# -gt 0 ] && shift
probes=("$@")
[ ${#probes[@]} -gt 0 ] || probes=(key upgrade-bytes reject media half-open conn-flood full bytes wave teardown \
  teardown-default slow-readers)
ulimit -n "$(ulimit -Hn)"

# Server options per probe: the bounds that would stop the probe from setting up (loopback holds every
# desk on one address) are raised; the bound the probe is about keeps its default.
raised="--max-connections 19000 --max-connections-per-address 20000 --max-handshakes-per-address 1000"
server_options() {
  case $1 in
    wave) echo "$raised" ;;
    # The probe's idle desks do not answer pings while it sets up: the keep-alive is made long.
    teardown) echo "$raised --ping-interval-ms 600000 --max-send-queue-bytes 1000000000 --max-waiting-calls-per-desk 100000" ;;
    teardown-default) echo "$raised --ping-interval-ms 600000 --max-send-queue-bytes 1000000000" ;;
    full) echo "--max-connections 100 --max-handshakes-per-address 1000 --max-connections-per-address 1000" ;;
    slow-readers) echo "--max-messages-per-second 1000000 --max-bytes-per-second 1000000000 --max-waiting-calls-per-desk 1000" ;;
    *) echo "" ;;
  esac
}

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for probe in "${probes[@]}"; do
  for binary in "${binaries[@]}"; do
    known=$("$binary" --help)
    options=()
    for word in $(server_options "$probe"); do
      if [[ $word == --* ]]; then keep=0; grep -q -- "$word " <<<"$known" && keep=1; fi
      [ "$keep" = 1 ] && options+=("$word")
    done
    "$binary" --host 127.0.0.1 --port 0 --quiet "${options[@]}" >"$work/out" 2>"$work/err" &
    server_pid=$!
    for _ in $(seq 100); do grep -q listening "$work/out" && break; sleep 0.1; done
    port=$(sed 's/.*://' "$work/out")
    name=${probe%-default}
    printf "%-32s " "$binary"
    extra=()
    [ "$probe" = full ] && extra=(--count 100)
    # The kernel holds about 2.8 MB of unsent bytes per loopback socket; 0.8 MB more stay in the server.
    [ "$probe" = slow-readers ] && extra=(--desks 100 --per-desk 3600000)
    python3 "$here/attack_probes.py" "$name" --port "$port" --pid "$server_pid" "${extra[@]}" || echo "(probe failed)"
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  done
done
