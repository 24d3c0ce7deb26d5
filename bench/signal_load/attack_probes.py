#!/usr/bin/env python3
"""Probes of marlox-signal under attack: each runs one attack against a running server and prints what it
measured, so that the same probe can be run against two builds on the same machine (run_probes.sh does).

    attack_probes.py PROBE --port P [--pid PID] [options]

Probes (see --help of each): wave, teardown, slow-readers, conn-flood, bytes, upgrade-bytes, key, reject,
media, half-open. Loopback only; the standard library only.
"""
import argparse
import base64
import json
import os
import resource
import select
import socket
import struct
import threading
import time

KEY = b"dGhlIHNhbXBsZSBub25jZQ=="


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def request(desk_id, key=KEY, name="Probe"):
    text = (f"GET /desktop?deskId={desk_id}&name={name}&os=macos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\n").encode()
    if key is not None:
        text += b"Sec-WebSocket-Key: " + key + b"\r\n"
    return text + b"Sec-WebSocket-Version: 13\r\n\r\n"


def frame(payload, opcode=0x1):
    if isinstance(payload, str):
        payload = payload.encode()
    head = bytes([0x80 | opcode])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        head += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
    else:
        head += bytes([0x80 | 127]) + struct.pack("!Q", len(payload))
    mask = b"\x11\x22\x33\x44"
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def masked_fast(payload):
    """frame() for large payloads: the mask is all zero bytes, so the payload goes as it is."""
    head = bytes([0x81])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        head += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
    else:
        head += bytes([0x80 | 127]) + struct.pack("!Q", len(payload))
    return head + b"\0\0\0\0" + payload


class Desk:
    """One desk over a raw socket: registers, sends text frames, reads whole server frames."""

    def __init__(self, port, desk_id, source=None, extra=b"", key=KEY, wait=True, receive_buffer=0):
        self.id = desk_id
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            # Before connecting, so that the window stays small: what is not read stays in the server.
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(30)
        if source:
            self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.status = None
        try:
            self.sock.sendall(request(desk_id, key) + extra)
        except OSError:
            self.status = "closed"
        if wait:
            self.read_head()

    def read_head(self):
        while b"\r\n\r\n" not in self.buf:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.status = self.status or "closed"
                return self.status
            self.buf += chunk
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        self.head = head.decode(errors="replace")
        self.status = self.head.split(" ", 2)[1]
        return self.status

    def send(self, obj):
        self.sock.sendall(frame(json.dumps(obj, separators=(",", ":"))))

    def _frame_from_buf(self):
        if len(self.buf) < 2:
            return None
        length = self.buf[1] & 0x7F
        at = 2
        if length == 126:
            if len(self.buf) < 4:
                return None
            length = struct.unpack("!H", self.buf[2:4])[0]
            at = 4
        elif length == 127:
            if len(self.buf) < 10:
                return None
            length = struct.unpack("!Q", self.buf[2:10])[0]
            at = 10
        if len(self.buf) < at + length:
            return None
        opcode = self.buf[0] & 0x0F
        payload = self.buf[at:at + length]
        self.buf = self.buf[at + length:]
        return opcode, payload

    def next(self, timeout=10.0):
        """The next text message as a dict, None on timeout; ("close", code) when the server closed."""
        deadline = time.monotonic() + timeout
        while True:
            got = self._frame_from_buf()
            if got:
                opcode, payload = got
                if opcode == 0x1:
                    return json.loads(payload)
                if opcode == 0x8:
                    return ("close", struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None)
                if opcode == 0x9:  # ping: answer it as any client does
                    self.sock.sendall(frame(payload, 0xA))
                continue
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return None
            except OSError:
                return ("close", None)
            if not chunk:
                return ("close", None)
            self.buf += chunk

    def next_of(self, kind, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            message = self.next(deadline - time.monotonic())
            if message is None or isinstance(message, tuple):
                return message
            if message.get("type") == kind:
                return message
        return None

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def open_desks(port, prefix, count, source=None):
    desks = []
    for i in range(count):
        desk = Desk(port, f"{prefix}-{i}", source=source)
        first = desk.next()
        if not isinstance(first, dict) or first.get("type") != "registered":
            raise SystemExit(f"desk {prefix}-{i} was not registered: {desk.status} {first}")
        desks.append(desk)
    return desks


def call(caller, callee_id, timeout=10.0):
    """Places a call and returns (session ID or None, seconds until "calling" or "call-error")."""
    start = time.monotonic()
    caller.send({"type": "call-request", "targetDeskId": callee_id, "protocol": "Remote Desktop"})
    while True:
        message = caller.next(timeout)
        if not isinstance(message, dict):
            return None, time.monotonic() - start
        if message["type"] in ("calling", "call-error"):
            return message.get("sessionId"), time.monotonic() - start


# --- probes ---------------------------------------------------------------------------------------------

def probe_wave(a):
    """RSS before a wave of idle desks, at its peak, and a few seconds after they all left."""
    before = rss_kib(a.pid)
    desks = open_desks(a.port, "wave", a.count)
    time.sleep(1)
    peak = rss_kib(a.pid)
    for desk in desks:
        desk.close()
    desks.clear()
    time.sleep(a.settle)
    after = rss_kib(a.pid)
    print(f"wave: {a.count} desks; RSS before {before} KiB, at the peak {peak} KiB, "
          f"{a.settle:.0f} s after they left {after} KiB")


def reader(desk, counter, kind, stop):
    """Reads whatever comes to `desk` in the background, counting messages of type `kind`."""
    while not stop.is_set():
        message = desk.next(0.5)
        if isinstance(message, dict) and message.get("type") == kind:
            counter[0] += 1
        elif isinstance(message, tuple):
            return


def probe_teardown(a):
    """Many desks call one desk; it leaves; how long other desks wait for an answer meanwhile."""
    target = Desk(a.port, "target")
    target.next()
    callers = open_desks(a.port, "caller", a.callers)
    probe_a, probe_b = open_desks(a.port, "probe", 2)
    incoming = [0]
    stop = threading.Event()

    def count_incoming():
        # Counted in the raw bytes: parsing 64,000 messages here would be slower than the server.
        tail = b""
        target.sock.settimeout(0.5)
        while not stop.is_set():
            try:
                chunk = target.sock.recv(1 << 20)
            except socket.timeout:
                continue
            if not chunk:
                return
            data = tail + chunk
            incoming[0] += data.count(b'"type":"incoming-call"')
            tail = data[-30:] if not data.endswith(b"}") else b""
            if tail:
                incoming[0] -= tail.count(b'"type":"incoming-call"')

    thread = threading.Thread(target=count_incoming)
    thread.start()
    refused = 0
    errors = {}
    for caller in callers:
        for _ in range(a.calls):
            caller.send({"type": "call-request", "targetDeskId": "target", "protocol": "Remote Desktop"})
    for caller in callers:
        for _ in range(a.calls):
            message = caller.next(30)
            if isinstance(message, dict) and message.get("type") == "call-error":
                refused += 1
                errors[message.get("message")] = errors.get(message.get("message"), 0) + 1
    # Every call the server placed reaches the target; wait until its count stops moving.
    last = -1
    while incoming[0] != last:
        last = incoming[0]
        time.sleep(1)
    stop.set()
    thread.join()
    placed = incoming[0]
    target.close()  # its calls end now
    _, waited = call(probe_a, "probe-1", timeout=600)
    why = f": {', '.join(f'{k} x{v}' for k, v in errors.items())}" if errors else ""
    print(f"teardown: {placed} calls waiting at one desk ({refused} refused{why}); when it left, another "
          f"desk's call-request waited {waited * 1000:.1f} ms for its answer")


def probe_slow_readers(a):
    """Desks that read nothing but keep sending; a flooder fills their queues. RSS and who is still held."""
    flooder = Desk(a.port, "flooder")
    flooder.next()
    sinks = []
    for i in range(a.desks):
        sink = Desk(a.port, f"sink-{i}", receive_buffer=4096)
        sink.next()
        sink.send({"type": "call-request", "targetDeskId": "flooder", "protocol": "Remote Desktop"})
        sinks.append(sink)
    sessions = []
    while len(sessions) < a.desks:
        message = flooder.next(10)
        if not isinstance(message, dict):
            break
        if message["type"] == "incoming-call":
            flooder.send({"type": "call-accepted", "sessionId": message["sessionId"]})
            sessions.append(message["sessionId"])
    before = rss_kib(a.pid)
    pad = b"x" * 60000
    sent = 0
    # Each sink gets about `per_desk` bytes; the sinks send a message every 2 s throughout.
    last_chatter = 0.0
    flooder.sock.setblocking(True)
    for round_ in range(a.per_desk // 60000):
        for session in sessions:
            body = b'{"type":"offer","sessionId":"' + session.encode() + b'","sdp":"' + pad + b'"}'
            try:
                flooder.sock.sendall(masked_fast(body))
            except OSError:
                pass
            sent += len(body)
        if time.monotonic() - last_chatter > 2:
            last_chatter = time.monotonic()
            for sink in sinks:
                try:
                    sink.sock.sendall(frame('{"type":"still-here"}'))
                except OSError:
                    pass
    start = time.monotonic()  # the times below count from the end of the flood

    def alive():
        count = 0
        for sink in sinks:
            try:
                sink.sock.sendall(frame('{"type":"still-here"}'))
                count += 1
            except OSError:
                pass
        return count
    report = []
    for at in a.at:
        while time.monotonic() - start < at:
            time.sleep(0.5)
            alive()
            flooder.next(0.01)
        report.append(f"{at:.0f} s after: RSS {rss_kib(a.pid) / 1024:.0f} MiB (+{(rss_kib(a.pid) - before) / 1024:.0f})")
    held = 0
    for sink in sinks:
        sink.sock.settimeout(0.2)
        try:
            # a dropped sink reads its remaining bytes, then the end
            while True:
                chunk = sink.sock.recv(1 << 20)
                if not chunk:
                    break
        except socket.timeout:
            held += 1
        except OSError:
            pass
    print(f"slow-readers: {a.desks} desks that never read but send every 2 s, {sent / 1e6:.0f} MB sent to them; "
          + "; ".join(report) + f"; still connected at the end: {held}")


def try_register(port, desk_id, source):
    """One registration attempt: "registered", "HTTP <status> [Retry-After: n]" or "closed without an answer"."""
    desk = Desk(port, desk_id, source=source, wait=False)
    desk.sock.settimeout(5)
    status = desk.read_head()
    answer = desk.next(2) if status == "101" else None
    desk.close()
    if isinstance(answer, dict) and answer.get("type") == "registered":
        return "registered"
    if status and status != "closed":
        retry = [line for line in desk.head.split("\r\n") if line.lower().startswith("retry-after")]
        return f"HTTP {status}" + (f" ({retry[0]})" if retry else "")
    return "closed without an answer"


def probe_conn_flood(a):
    """Idle TCP connections from one address; meanwhile a desk from another address tries every 0.5 s,
    and one from the flooding address tries once."""
    idle = []
    for _ in range(a.count):
        try:
            idle.append(socket.create_connection(("127.0.0.1", a.port), timeout=5,
                                                 source_address=("127.0.0.1", 0)))
        except OSError:
            break
    start = time.monotonic()
    outcomes = {}
    while True:
        outcome = try_register(a.port, "other-host", "127.0.0.2")
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        if outcome == "registered" or time.monotonic() - start > 30:
            break
        time.sleep(0.5)
    waited = time.monotonic() - start
    same = try_register(a.port, "same-host", "127.0.0.1")
    for s in idle:
        s.close()
    seen = ", ".join(f"{k} x{v}" for k, v in outcomes.items())
    print(f"conn-flood: {len(idle)} idle connections from 127.0.0.1; a desk from 127.0.0.2 registered after "
          f"{waited:.1f} s ({seen}); a desk from 127.0.0.1: {same}")


def probe_full(a):
    """A server whose connections are all taken by idle sockets: what a desk from elsewhere is answered."""
    idle = []
    for _ in range(a.count):
        try:
            idle.append(socket.create_connection(("127.0.0.1", a.port), timeout=5,
                                                 source_address=("127.0.0.1", 0)))
        except OSError:
            break
    time.sleep(0.5)
    outcome = try_register(a.port, "other-host", "127.0.0.2")
    for s in idle:
        s.close()
    print(f"full: {len(idle)} idle connections fill the server; a desk from 127.0.0.2: {outcome}")


def probe_bytes(a):
    """One desk sends 64 KiB frames at a steady rate to its peer; call round trips of others meanwhile."""
    sender, sink, pa, pb = open_desks(a.port, "bytes", 4)
    sender.send({"type": "call-request", "targetDeskId": "bytes-1", "protocol": "Remote Desktop"})
    incoming = sink.next_of("incoming-call")
    sink.send({"type": "call-accepted", "sessionId": incoming["sessionId"]})
    session = incoming["sessionId"].encode()
    stop = threading.Event()
    counter = [0]
    sink_thread = threading.Thread(target=reader, args=(sink, counter, "offer", stop))
    sink_thread.start()
    sender.sock.settimeout(None)

    def flood():
        body = b'{"type":"offer","sessionId":"' + session + b'","sdp":"' + b"x" * (a.size - 64) + b'"}'
        data = masked_fast(body)
        interval = 1.0 / a.rate
        next_at = time.monotonic()
        while not stop.is_set():
            sender.sock.sendall(data)  # waits while the server reads nothing more from it
            next_at += interval
            time.sleep(max(0.0, next_at - time.monotonic()))

    flood_thread = threading.Thread(target=flood)
    cpu0 = cpu_seconds(a.pid)
    t0 = time.monotonic()
    flood_thread.start()
    rtts = []
    while time.monotonic() - t0 < a.seconds:
        start = time.monotonic()
        pa.send({"type": "call-request", "targetDeskId": "bytes-3", "protocol": "Remote Desktop"})
        incoming = pb.next_of("incoming-call")
        pb.send({"type": "call-accepted", "sessionId": incoming["sessionId"]})
        pa.next_of("call-accepted")
        rtts.append(time.monotonic() - start)
        pa.send({"type": "hangup", "sessionId": incoming["sessionId"]})
        pb.next_of("hangup")
        time.sleep(0.02)
    elapsed = time.monotonic() - t0
    cpu = cpu_seconds(a.pid) - cpu0
    stop.set()
    rtts.sort()
    print(f"bytes: one desk sending {a.size // 1024} KiB frames {a.rate}/s for {elapsed:.0f} s; server CPU "
          f"{100 * cpu / elapsed:.0f} %; others' call round trip p50 {rtts[len(rtts) // 2] * 1000:.1f} ms, "
          f"p90 {rtts[int(len(rtts) * 0.9)] * 1000:.1f} ms ({len(rtts)} calls); frames relayed "
          f"{counter[0]} of {int(elapsed * a.rate)} sent")
    os._exit(0)


def probe_upgrade_bytes(a):
    """Frames sent in the same packet as the upgrade request: answered, lost, or the stream broken."""
    ask = frame('{"type":"call-request","targetDeskId":"nobody","protocol":"Remote Desktop"}')
    results = []
    for label, extra, rest in (("a whole frame", ask, b""), ("part of a frame", ask[:9], ask[9:])):
        desk = Desk(a.port, "early", extra=extra)
        desk.next()  # registered
        if rest:
            time.sleep(0.2)
            desk.sock.sendall(rest)
        answer = desk.next(2)
        if isinstance(answer, dict):
            results.append(f"{label}: answered ({answer['type']})")
        elif isinstance(answer, tuple):
            results.append(f"{label}: closed with {answer[1]}")
        else:
            results.append(f"{label}: no answer (lost)")
        desk.close()
        time.sleep(0.2)
    print("upgrade-bytes: " + "; ".join(results))


def probe_key(a):
    """The status answered to Sec-WebSocket-Key values that are not 16 bytes in base64."""
    results = []
    for label, key in (("16 bytes", KEY), ("15 bytes", base64.b64encode(b"x" * 15)),
                       ("17 bytes", base64.b64encode(b"x" * 17)), ("not base64", b"!!!!!!!!!!!!!!!!!!!!!!=="),
                       ("empty", b"")):
        desk = Desk(a.port, "keyed", key=key)
        results.append(f"{label}: {desk.status}")
        desk.close()
        time.sleep(0.1)
    print("key: " + "; ".join(results))


def probe_reject(a):
    """A rejection whose reason is not text: does the caller stop ringing?"""
    caller, callee = open_desks(a.port, "reject", 2)
    session, _ = call(caller, "reject-1")
    callee.next_of("incoming-call")
    callee.send({"type": "call-rejected", "sessionId": session, "reason": 1})
    answer = caller.next(3)
    print(f"reject: reason 1 -> the caller got {json.dumps(answer) if answer else 'nothing (rings on)'}")


def probe_media(a):
    """A candidate sent before the callee accepted: relayed or not."""
    caller, callee = open_desks(a.port, "media", 2)
    session, _ = call(caller, "media-1")
    callee.next_of("incoming-call")
    caller.send({"type": "candidate", "sessionId": session, "candidate": "x"})
    got = callee.next(1.5)
    print(f"media: candidate before the answer -> the callee got {json.dumps(got) if got else 'nothing'}")


def probe_half_open(a):
    """A desk's connection goes half-open (it stops answering); its next connection retries every 4 s."""
    holder = Desk(a.port, "laptop")
    holder.next()
    # From here on the holder reads and answers nothing, like a laptop whose network changed.
    start = time.monotonic()
    tries = 0
    while True:
        tries += 1
        desk = Desk(a.port, "laptop")
        answer = desk.next(5)
        desk.close()
        if isinstance(answer, dict) and answer.get("type") == "registered":
            break
        if time.monotonic() - start > 120:
            print("half-open: not registered within 120 s")
            return
        time.sleep(4)
    print(f"half-open: the desk got its ID back after {time.monotonic() - start:.1f} s ({tries} tries, "
          "one every 4 s)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("probe")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--callers", type=int, default=4000)
    parser.add_argument("--calls", type=int, default=16)
    parser.add_argument("--desks", type=int, default=300)
    parser.add_argument("--per-desk", type=int, default=900 * 1000)
    parser.add_argument("--at", type=float, nargs="+", default=[10, 30, 60])
    parser.add_argument("--size", type=int, default=65536 - 16)
    parser.add_argument("--rate", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=10)
    a = parser.parse_args()
    raise_file_limit()
    probes = {"wave": probe_wave, "teardown": probe_teardown, "slow-readers": probe_slow_readers,
              "conn-flood": probe_conn_flood, "full": probe_full, "bytes": probe_bytes, "upgrade-bytes": probe_upgrade_bytes,
              "key": probe_key, "reject": probe_reject, "media": probe_media, "half-open": probe_half_open}
    probes[a.probe](a)


if __name__ == "__main__":
    main()
