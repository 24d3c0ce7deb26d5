#!/usr/bin/env bash
# Signaling server load: marlox-signal and the Node.js reference relay side by side, at several numbers of
# idle desks, under the same load generator. Builds in Release first. Loopback only; every step ends by
# itself.
#   bench/signal_load/run.sh [idle counts, default "1000 5000 15000"]
# Environment: PAIRS (active caller/callee pairs, default 8), CALLS (calls per pair, default 2500),
# BUILD_DIR (default build-bench in the repository), SIGNAL (a marlox-signal binary to measure instead of
# the one built here, e.g. an older build to compare with).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
relay_dir=${RELAY_DIR:-$root/../shared/bench/node-ws-relay}
build=${BUILD_DIR:-$root/build-bench}
sizes=${1:-"1000 5000 15000"}
pairs=${PAIRS:-8}
calls=${CALLS:-2500}

# 15,000 idle desks plus the active ones need more descriptors than the usual soft limit.
ulimit -n "$(ulimit -Hn)"
echo "file limit: $(ulimit -n)" >&2

cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLOX_BUILD_CLIENT=OFF \
      -DMARLOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/main" --target marlox-signal -j2 >&2
cmake -S "$here" -B "$build/signal_load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/signal_load" -j2 >&2
load="$build/signal_load/signal_load"
signal=${SIGNAL:-$build/main/bin/marlox-signal}

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server whose first stdout line ends in host:port; sets server_pid and server_port.
start_server() {
  local fifo="$work/ready.$RANDOM"
  mkfifo "$fifo"
  "$@" >"$fifo" 2>>"$work/server.log" &
  server_pid=$!
  local line
  if ! read -r -t 60 line <"$fifo"; then
    echo "server did not start: $*" >&2
    exit 1
  fi
  server_port=${line##*:}
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

results="$work/results"
for n in $sizes; do
  for server in marlox-signal node-ws-relay; do
    if [ "$server" = marlox-signal ]; then
      # Bounds raised for a load test: the desks here are ours, all on one address, and the relay has
      # no such bounds. The relay pings every 30 s and drops a peer after a missed round (60 s); 60 s
      # here is the same keep-alive traffic (a ping after 30 s of silence, a drop after 60 s).
      start_server "$signal" --host 127.0.0.1 --port 0 --quiet --max-connections 19000 \
        --max-connections-per-address 19000 --max-handshakes-per-address 1000 \
        --max-messages-per-second 1000000 --max-bytes-per-second 1000000000 --ping-interval-ms 60000
    else
      start_server "$relay_dir/run" --host 127.0.0.1 --port 0
    fi
    echo "== $server, $n idle desks (port $server_port)" >&2
    timeout 600 "$load" bench --name "$server" --port "$server_port" --pid "$server_pid" --idle "$n" \
      --pairs "$pairs" --calls "$calls" | tee -a "$results" >&2
    stop_server
  done
done

awk -v pairs="$pairs" -v calls="$calls" '
  $1 == "RESULT" { key = $2 " " $3; mem[key] = $4; p50[key] = $5; p99[key] = $6; rate[key] = $7;
                   if (!($3 in seen)) { seen[$3] = 1; order[++count] = $3 } }
  END {
    printf "\nSignaling server load (%d pairs x %d calls while N idle desks are held; loopback)\n", pairs, calls
    printf "%-14s %7s %12s %10s %10s %16s\n", "server", "idle N", "B/idle desk", "p50 us", "p99 us", "routed msg/CPU-s"
    for (i = 1; i <= count; ++i) {
      n = order[i]
      split("marlox-signal node-ws-relay", names, " ")
      for (j = 1; j <= 2; ++j) { k = names[j] " " n
        printf "%-14s %7d %12.0f %10.1f %10.1f %16.0f\n", names[j], n, mem[k], p50[k], p99[k], rate[k] }
    }
    printf "\nRatios (target in brackets)\n"
    for (i = 1; i <= count; ++i) {
      n = order[i]; m = "marlox-signal " n; r = "node-ws-relay " n
      printf "N=%-6d memory per idle desk marlox/relay %.2f [<= 0.50]   routed msg/CPU-s marlox/relay %.2f [>= 2.0]\n",
             n, (mem[r] > 0 ? mem[m] / mem[r] : 0), (rate[r] > 0 ? rate[m] / rate[r] : 0)
    }
    first = order[1]; last = order[count]
    for (j = 1; j <= 2; ++j) {
      split("marlox-signal node-ws-relay", names, " ")
      a = names[j] " " first; b = names[j] " " last
      printf "%s p99 at N=%d / p99 at N=%d: %.2f [marlox-signal <= 1.20]\n", names[j], last, first,
             (p99[a] > 0 ? p99[b] / p99[a] : 0)
    }
  }' "$results"
