#!/usr/bin/env bash
# Live file sessions against OpenSSH's sftp and scp, on this machine, in one run:
#   bench/live_files/run.sh [rounds=3]
# Four copies, each both ways: one 1 GiB file, and a tree of 10,000 small files (512 B to 8 KiB, in 100
# folders). Ours is a real session between two processes (live_files_bench pair); OpenSSH's is a login to an
# sshd this script starts on a free port of 127.0.0.1 with a key of its own (a fresh sshd -d for each copy,
# so its CPU and memory are those of that copy alone). In every round each program copies once, in an order
# that turns every round; ratios are taken per round and their medians printed. Every copy is checked
# against its source (cmp, diff -r) before its figures count.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-3}
build=${MARLOX_BUILD:-$root/build}
"$root/scripts/build.sh" "$build" live_files_bench MarloxMedia >/dev/null
bench=$build/bin/live_files_bench
for program in sshd sftp scp ssh-keygen; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] || { echo "$program is not installed (openssh-server, openssh-client)" >&2; exit 1; }
done
sshd=$(command -v sshd || echo /usr/sbin/sshd)

# The data stays between runs (1 GiB takes a while to make); everything else is made anew.
data=${MARLOX_BENCH_DATA:-$build/bench-live-files}
mkdir -p "$data"
if [ "$(stat -c %s "$data/big.bin" 2>/dev/null || echo 0)" != 1073741824 ]; then
  head -c 1073741824 /dev/urandom >"$data/big.bin"
fi
if [ "$(find "$data/tree10k" -type f 2>/dev/null | wc -l)" != 10000 ]; then
  rm -rf "$data/tree10k"
  python3 - "$data/tree10k" <<'EOF'
import os, random, sys
random.seed(10000)
for i in range(10000):
    folder = os.path.join(sys.argv[1], f"d{i // 100:03d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.dat"), "wb") as out:
        out.write(random.randbytes(random.randint(512, 8192)))
EOF
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/live-files-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ssh" "$work/host" "$work/viewer" "$work/home"
ssh-keygen -q -t ed25519 -N "" -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$work/ssh/authorized_keys"
chmod 600 "$work/ssh/authorized_keys"
cat >"$work/ssh/sshd_config" <<EOF
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
ListenAddress 127.0.0.1
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
PidFile none
Subsystem sftp internal-sftp
EOF
[ "$(id -u)" = 0 ] && mkdir -p /run/sshd
ssh_options=(-i "$work/ssh/user_key" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR)
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
results=$work/results.jsonl

# Where each copy goes and what it is checked against: source, target, check.
clean() { rm -rf "$work/host"/* "$work/viewer"/*; }
check() { # source copy
  if [ -d "$1" ]; then diff -rq "$1" "$2" >/dev/null; else cmp -s "$1" "$2"; fi || { echo "copy of $1 differs" >&2; exit 1; }
}

ours() { # case direction name
  local case=$1 direction=$2 name=$3 out
  clean
  if [ "$direction" = download ]; then
    cp -a "$data/$name" "$work/host/"
    out=$(cd "$work" && HOME="$work/home" QT_QPA_PLATFORM=offscreen GST_REGISTRY="$build/gstreamer-registry.bin" \
          "$bench" pair download "$work/host" "$name" "$work/viewer" 2>/dev/null | tail -1)
    check "$data/$name" "$work/viewer/$name"
  else
    cp -a "$data/$name" "$work/viewer/"
    out=$(cd "$work" && HOME="$work/home" QT_QPA_PLATFORM=offscreen GST_REGISTRY="$build/gstreamer-registry.bin" \
          "$bench" pair upload "$work/host" "$work/viewer/$name" 2>/dev/null | tail -1)
    check "$data/$name" "$work/host/$name"
  fi
  python3 -c 'import json, sys
d = json.loads(sys.argv[4]); v, h = d["viewer"], d["host"]
assert v["failed"] == 0 and v["done"] == v["files"], "a file failed"
print(json.dumps({"case": sys.argv[1], "direction": sys.argv[2], "program": "marlox", "seconds": v["seconds"],
  "bytes": v["bytes"], "connect_s": v["connect_s"], "viewer_cpu": v["cpu_s"], "host_cpu": h["cpu_s"],
  "viewer_kib": v["peak_kib"], "host_kib": h["peak_kib"], "input_worst_ms": max(v["input"]["worst_ms"], h["input"]["worst_ms"]),
  "input_p99_ms": max(v["input"]["p99_ms"], h["input"]["p99_ms"])}))' "$case" "$direction" "$name" "$out" >>"$results"
}

openssh() { # program case direction name
  local program=$1 case=$2 direction=$3 name=$4 port start end
  clean
  port=$(free_port)
  rm -f "$work/sshd.log"
  # One sshd for this copy alone: -d serves one connection and ends, so time(1) sees that copy's CPU.
  /usr/bin/time -f '%U %S %M' -o "$work/server.time" "$sshd" -d -f "$work/ssh/sshd_config" -p "$port" \
    -E "$work/sshd.log" 2>/dev/null &
  local server=$!
  # Ready once it says it listens (a test connection would be the one connection it serves).
  for _ in $(seq 100); do grep -q "Server listening" "$work/sshd.log" 2>/dev/null && break; sleep 0.05; done
  if [ "$direction" = download ]; then
    cp -a "$data/$name" "$work/host/"
    local from="root@127.0.0.1:$work/host/$name" to="$work/viewer/$name" source="$work/host/$name" copy="$work/viewer/$name"
  else
    cp -a "$data/$name" "$work/viewer/"
    local from="$work/viewer/$name" to="root@127.0.0.1:$work/host/$name" source="$work/viewer/$name" copy="$work/host/$name"
  fi
  [ "$(id -un)" = root ] || { from=${from/root@/$(id -un)@}; to=${to/root@/$(id -un)@}; }
  start=$(now)
  if [ "$program" = sftp ]; then
    if [ "$direction" = download ]; then echo "get -r $work/host/$name $work/viewer/$name" >"$work/batch"
    else echo "put -r $work/viewer/$name $work/host/$name" >"$work/batch"; fi
    /usr/bin/time -f '%U %S %M' -o "$work/client.time" sftp -q -b "$work/batch" -P "$port" "${ssh_options[@]}" \
      "$(id -un)@127.0.0.1" >/dev/null
  else
    /usr/bin/time -f '%U %S %M' -o "$work/client.time" scp -q -r -P "$port" "${ssh_options[@]}" "$from" "$to"
  fi
  end=$(now)
  wait "$server" 2>/dev/null || true
  check "$source" "$copy"
  python3 -c 'import json, sys
client = sys.argv[6].split(); server = sys.argv[7].split()
cpu = lambda t: float(t[0]) + float(t[1])
print(json.dumps({"case": sys.argv[1], "direction": sys.argv[2], "program": sys.argv[3],
  "seconds": float(sys.argv[5]) - float(sys.argv[4]), "bytes": int(sys.argv[8]),
  "viewer_cpu": cpu(client), "host_cpu": cpu(server), "viewer_kib": int(client[2]), "host_kib": int(server[2])}))' \
    "$case" "$direction" "$program" "$start" "$end" "$(tail -1 "$work/client.time")" "$(tail -1 "$work/server.time")" \
    "$(du -sb --apparent-size "$source" | cut -f1)" >>"$results"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The channel alone, then the same bytes shared among four channels of one connection and among four
# connections side by side: what bounds one connection, and whether more of them lift it.
echo "the channel alone (512 MiB from host to viewer, both ends in one process):"
for shape in "1 1 one data channel" "4 1 four channels of one connection" "1 4 four connections side by side"; do
  set -- $shape
  channel=$(cd "$work" && HOME="$work/home" GST_REGISTRY="$build/gstreamer-registry.bin" "$bench" channel 512 "$1" "$2" 2>/dev/null | tail -1)
  shift 2
  echo "$channel" | python3 -c 'import json, sys; d = json.loads(sys.stdin.read()[7:]); print("  %s: %.1f MB/s, %.1f CPU s (%.1f CPU s per GB)" % (sys.argv[1], d["bytes"] / 1e6 / d["seconds"], d["cpu_s"], d["cpu_s"] / d["bytes"] * 1e9))' "$*"
done
programs=(marlox sftp scp)
for round in $(seq "$rounds"); do
  for case in big tree; do
    name=$([ "$case" = big ] && echo big.bin || echo tree10k)
    for direction in download upload; do
      for turn in 0 1 2; do
        program=${programs[$(((round + turn) % 3))]}
        if [ "$program" = marlox ]; then ours "$case" "$direction" "$name"; else openssh "$program" "$case" "$direction" "$name"; fi
      done
    done
  done
  echo "round $round of $rounds done"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'EOF'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
def pick(case, direction, program):
    return [r for r in rows if r["case"] == case and r["direction"] == direction and r["program"] == program]
def med(values):
    return statistics.median(values) if values else float("nan")
print()
print("| copy | program | MB/s | files/s | CPU s viewer side | CPU s host side | peak RSS viewer / host (MiB) | MB/s vs sftp (median of per-round ratios) |")
print("|---|---|---|---|---|---|---|---|")
for case, label in (("big", "1 GiB file"), ("tree", "10,000 small files")):
    for direction, arrow in (("download", "host to viewer"), ("upload", "viewer to host")):
        base = pick(case, direction, "sftp")
        for program in ("marlox", "sftp", "scp"):
            runs = pick(case, direction, program)
            if not runs:
                continue
            speed = [r["bytes"] / 1e6 / r["seconds"] for r in runs]
            files = f"{med([10000 / r['seconds'] for r in runs]):.0f}" if case == "tree" else "-"
            ratios = [(r["bytes"] / r["seconds"]) / (b["bytes"] / b["seconds"]) for r, b in zip(runs, base)]
            peaks = f"{max(r['viewer_kib'] for r in runs) / 1024:.0f} / {max(r['host_kib'] for r in runs) / 1024:.0f}"
            print(f"| {label}, {arrow} | {program} | {med(speed):.1f} | {files} | {med([r['viewer_cpu'] for r in runs]):.1f} |"
                  f" {med([r['host_cpu'] for r in runs]):.1f} | {peaks} | {med(ratios):.2f}x |")
ours = [r for r in rows if r["program"] == "marlox"]
print()
print("marlox: connection %.2f s (median, not in its copy times; sftp's and scp's include their login);"
      " input latency of either window during the copies: worst %.1f ms, p99 %.1f ms (target: 100 ms)"
      % (med([r["connect_s"] for r in ours]), max(r["input_worst_ms"] for r in ours), max(r["input_p99_ms"] for r in ours)))
print("targets: >= 0.8x sftp's MB/s on the 1 GiB file, >= 1x on the tree; memory bounded")
EOF
