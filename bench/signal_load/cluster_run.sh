#!/usr/bin/env bash
# Signaling server on several nodes: one node alone (no Redis), then one, two and three nodes sharing a
# redis-server on this machine, under the same load generator; then a node killed behind HAProxy.
# Builds in Release first. Loopback only; every step ends by itself.
#   bench/signal_load/cluster_run.sh
# Environment: IDLE (idle desks per node, default 5000), PAIRS (pairs per kind, default 8), CALLS (calls per
# pair, default 2500), RECOVER (desks on the killed node, default 5000), SETUPS (default "alone 1 2 3"; empty:
# the recovery only), BUILD_DIR (default build-bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
idle=${IDLE:-5000}
pairs=${PAIRS:-8}
calls=${CALLS:-2500}
recover=${RECOVER:-5000}
setups=${SETUPS-alone 1 2 3}

ulimit -n "$(ulimit -Hn)"
echo "file limit: $(ulimit -n)" >&2

cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLOX_BUILD_CLIENT=OFF \
      -DMARLOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/main" --target marlox-signal -j2 >&2
cmake -S "$here" -B "$build/signal_load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/signal_load" -j2 >&2
load="$build/signal_load/signal_load"
signal=${SIGNAL:-$build/main/bin/marlox-signal}
haproxy=$(command -v haproxy || echo /usr/sbin/haproxy)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
redis_pid=$!
pids+=("$redis_pid")
until redis-cli -p "$redis_port" ping >/dev/null 2>&1; do sleep 0.1; done
# The nodes accept only each other's messages, sealed with the secret they share.
openssl rand -hex 32 >"$work/cluster-secret"

# Starts one node (extra options in "$@"); appends to node_ports and node_pids.
node_ports=()
node_pids=()
start_node() {
  local fifo="$work/ready.$RANDOM"
  mkfifo "$fifo"
  # Bounds raised for a load test, as in run.sh: the desks are ours, all on one address.
  "$signal" --host 127.0.0.1 --port 0 --quiet --max-connections 19000 --max-connections-per-address 19000 \
    --max-handshakes-per-address 1000 --max-messages-per-second 1000000 --max-bytes-per-second 1000000000 \
    --ping-interval-ms 60000 "$@" >"$fifo" 2>>"$work/nodes.log" &
  local pid=$!
  pids+=("$pid")
  local line
  read -r -t 60 line <"$fifo"
  local port=${line##*:}
  until curl -sf "http://127.0.0.1:$port/healthz" >/dev/null; do sleep 0.1; done
  node_ports+=("$port")
  node_pids+=("$pid")
}

stop_nodes() {
  for pid in "${node_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  node_ports=()
  node_pids=()
}

join() { local IFS=,; echo "$*"; }

results="$work/results"
for setup in $setups; do
  redis-cli -p "$redis_port" flushall >/dev/null
  if [ "$setup" = alone ]; then
    start_node
    cpu_pids=$(join "${node_pids[@]}")
  else
    for ((i = 1; i <= setup; ++i)); do
      start_node --redis "127.0.0.1:$redis_port" --cluster-secret-file "$work/cluster-secret" --node-id "bench$i"
    done
    cpu_pids=$(join "${node_pids[@]}" "$redis_pid")
  fi
  echo "== $setup: nodes on $(join "${node_ports[@]}")" >&2
  timeout 900 "$load" cluster --name "$setup" --ports "$(join "${node_ports[@]}")" --pids "$cpu_pids" \
    --idle "$idle" --pairs "$pairs" --calls "$calls" | tee -a "$results" >&2
  stop_nodes
done

# Failover: three nodes behind HAProxy (the documented configuration, with this run's addresses and its
# bound per client address raised: every desk here comes from 127.0.0.1); the first node holds the measured
# desks and is killed.
redis-cli -p "$redis_port" flushall >/dev/null
# Behind HAProxy every desk comes from its address: the nodes' bound on handshakes per address is raised,
# as server/README.md says for a deployment.
for i in 1 2 3; do
  start_node --redis "127.0.0.1:$redis_port" --cluster-secret-file "$work/cluster-secret" --node-id "bench$i" \
    --max-handshakes-per-address 19000
done
front=$(free_port)
{
  printf 'global\n    maxconn 9000\n'
  sed -n '/^defaults/,$p' "$root/server/deploy/haproxy.cfg" |
    sed -e "s/^    bind .*/    bind 127.0.0.1:$front/" -e '/^    server /d' -e 's/sc0_conn_cur gt [0-9]*/sc0_conn_cur gt 20000/'
  for i in 0 1 2; do echo "    server node$((i + 1)) 127.0.0.1:${node_ports[$i]} check"; done
} >"$work/haproxy.cfg"
"$haproxy" -db -f "$work/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
haproxy_pid=$!
pids+=("$haproxy_pid")
until curl -sf "http://127.0.0.1:$front/healthz" >/dev/null; do sleep 0.1; done
echo "== recovery: $recover desks on node 1, HAProxy on $front" >&2
timeout 300 "$load" recover --name three --port "${node_ports[0]}" --front "$front" --kill "${node_pids[0]}" \
  --count "$recover" --metrics-ports "${node_ports[1]},${node_ports[2]}" \
  --pids "${node_pids[1]},${node_pids[2]},$redis_pid,$haproxy_pid" | tee -a "$results" >&2
echo "== what the nodes logged (failures only: they run with --quiet)" >&2
grep -v -e 'listening on' -e 'connecting to Redis' -e 'accepting desks' "$work/nodes.log" | tail -20 >&2 || true

awk -v pairs="$pairs" -v calls="$calls" -v idle="$idle" '
  $1 == "CLUSTER" { name[++n] = $2; nodes[n] = $3; sp50[n] = $5; sp99[n] = $6; cp50[n] = $7; cp99[n] = $8; rate[n] = $9 }
  $1 == "RECOVER" { rcount = $3; rms = $4; refused = $5; held = $6; cluster = $7; rcpu = $8 }
  END {
    printf "\nSignaling cluster (%d idle desks per node; %d same-node and %d cross-node pairs x %d calls, at once; loopback)\n",
           idle, pairs, pairs, calls
    printf "%-22s %10s %10s %12s %12s %22s\n", "setup", "same p50", "same p99", "cross p50", "cross p99", "routed msg/CPU-s (all)"
    for (i = 1; i <= n; ++i) {
      label = name[i] == "alone" ? "1 node, no Redis" : nodes[i] " node(s) + Redis"
      if (cp99[i] > 0)
        printf "%-22s %8.0fus %8.0fus %10.0fus %10.0fus %22.0f\n", label, sp50[i], sp99[i], cp50[i], cp99[i], rate[i]
      else
        printf "%-22s %8.0fus %8.0fus %12s %12s %22.0f\n", label, sp50[i], sp99[i], "-", "-", rate[i]
    }
    printf "\nRatios (target in brackets)\n"
    for (i = 1; i <= n; ++i)
      if (cp99[i] > 0)
        printf "%s nodes: cross-node p99 / same-node p99 %.2f [<= 2.0]\n", nodes[i], cp99[i] / sp99[i]
    for (i = 1; i <= n; ++i)
      if (name[i] != "alone" && rate[1] > 0)
        printf "%s nodes: routed msg/CPU-s / one node alone %.2f\n", nodes[i], rate[i] / rate[1]
    if (rcount > 0) {
      printf "recovery: %d desks of a killed node registered again %.1f s after the kill [<= 10 s] (client reconnect 4 s); " \
             "%d refused attempts; held on the survivors %d, in the cluster %d [both %d: none lost, none held twice]\n",
             rcount, rms / 1000, refused, held, cluster, rcount
      printf "recovery: the survivors, Redis and HAProxy used %.2f CPU-s over those %.1f s\n", rcpu, rms / 1000
    }
  }' "$results"
