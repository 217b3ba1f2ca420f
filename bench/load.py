#!/usr/bin/env python3
"""Bounded load on the stand-in service, on loopback only; run on demand (not in CI).

What this measures: whether the service loses, doubles or corrupts nothing under load (walk-ins counted in
the database after each run, kill -9 in a burst of writes, held and slow connections), and how many
requests a second it answers. Its latencies are those one Python asyncio process sees: they include that
process's own event loop, which becomes the queue once the machine is busy, so they are the client's and
not the service's. The service's own latency under the desk's load, from its due time in an open loop and
beside a GET /me floor, is bench/load_client (C++). Exits 1 when a run lost, doubled or refused anything.

Starts its own tavimo_devserver on a throw-away database with the demo salon and prints one figure per line:

  mix       200 requests/s of the front desk's mix (GET /me, the salon, notices, a branch's services and
            employees, walk-ins with keys, some sent twice) for --duration s: p50/p99/max, errors, and the
            walk-ins counted afterwards (duplicates, missing)
  held      the same with 1,000 idle connections and 50 connections sending their headers slowly
  max       as fast as it goes with 50 connections (from --clients processes) for --max-duration s:
            requests/s and p99
  crash     --crashes times: kill -9 in a burst of keyed walk-ins, restart on the same file, retry every
            unanswered request with its key: duplicates, lost acknowledged writes, integrity check

  bench/load.py [--server build/bin/tavimo_devserver] [--only mix,held,max,crash] [--duration 60]
                [--clients 5]
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import random
import signal
import sqlite3
import string
import subprocess
import sys
import tempfile
import time

PASSWORD = "bench-pass-2468"
HOST = "127.0.0.1"


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


class Service:
    def __init__(self, binary, db, seed=True):
        args = [binary, "--port", "0", "--db", db, "--owner-password", PASSWORD, "--quiet"]
        if seed:
            args += ["--seed", "demo"]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = None
        for line in self.proc.stdout:
            if line.startswith("Port:"):
                self.port = int(line.split()[1])
                break
        if not self.port:
            raise SystemExit("the service did not start")

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()


class Connection:
    """One keep-alive HTTP/1.1 connection."""

    def __init__(self, port):
        self.port = port
        self.reader = self.writer = None

    async def open(self):
        self.reader, self.writer = await asyncio.open_connection(HOST, self.port)

    async def request(self, method, path, body=None, token=None, key=None):
        if self.writer is None:
            await self.open()
        data = json.dumps(body).encode() if body is not None else b""
        head = f"{method} {path} HTTP/1.1\r\nHost: {HOST}\r\nAccept: application/json\r\n"
        if token:
            head += f"Authorization: Bearer {token}\r\n"
        if key:
            head += f"Idempotency-Key: {key}\r\n"
        if method != "GET":
            head += f"Content-Type: application/json\r\nContent-Length: {len(data)}\r\n"
        self.writer.write(head.encode() + b"\r\n" + data)
        try:
            status_line = await self.reader.readline()
            if not status_line:
                raise ConnectionError("closed")
            status = int(status_line.split()[1])
            length = 0
            close = False
            while True:
                line = await self.reader.readline()
                if line in (b"\r\n", b""):
                    break
                name, _, value = line.decode("latin-1").partition(":")
                if name.lower() == "content-length":
                    length = int(value.strip())
                elif name.lower() == "connection" and value.strip().lower() == "close":
                    close = True
            payload = await self.reader.readexactly(length) if length else b""
            if close:
                self.close()
            return status, payload
        except (ConnectionError, asyncio.IncompleteReadError, ValueError, IndexError):
            self.close()
            raise ConnectionError("no answer")

    def close(self):
        if self.writer:
            self.writer.close()
        self.reader = self.writer = None


async def sign_in(port, login="priya"):
    c = Connection(port)
    status, body = await c.request("POST", "/api/v1/auth/login", {"login": login, "password": PASSWORD,
                                                                "app": "manager", "device": "bench"})
    if status != 200:
        raise SystemExit(f"sign-in failed: {status} {body[:200]}")
    token = json.loads(body)["accessToken"]
    status, body = await c.request("GET", "/api/v1/me", token=token)
    business = json.loads(body)["user"]["businesses"][0]["id"]
    status, body = await c.request("GET", f"/api/v1/businesses/{business}", token=token)
    salon = json.loads(body)
    branches = [b["id"] for b in salon["branches"]]
    status, body = await c.request("GET", f"/api/v1/businesses/{business}/services?branchId={branches[0]}",
                                   token=token)
    services = [s["id"] for s in json.loads(body)["services"]]
    c.close()
    return token, business, branches, services


def new_key():
    return "".join(random.choice(string.ascii_lowercase + string.digits) for _ in range(24))


class Mix:
    """The front desk's requests, in proportions a busy desk makes them."""

    def __init__(self, token, business, branches, services):
        self.token, self.business, self.branches, self.services = token, business, branches, services
        self.count = 0
        self.acknowledged = {}  # name → reply body of the walk-in
        self.sent = set()

    def next(self):
        self.count += 1
        b = f"/api/v1/businesses/{self.business}"
        branch = self.branches[self.count % len(self.branches)]
        pick = self.count % 20
        if pick < 4:
            return ("GET", "/api/v1/me", None, None, None)
        if pick < 7:
            return ("GET", b, None, None, None)
        if pick < 10:
            return ("GET", b + "/notices", None, None, None)
        if pick < 14:
            return ("GET", f"{b}/services?branchId={branch}", None, None, None)
        if pick < 18:
            return ("GET", f"{b}/employees?branchId={branch}", None, None, None)
        name = f"Bench {self.count:07d}"
        body = {"customer": {"name": name, "phone": ""}, "serviceIds": [self.services[0]], "priority": False}
        return ("POST", f"{b}/branches/{branch}/walk-ins", body, new_key(), name)


async def run_rate(port, mix, rate, duration, connections=40):
    """Open loop: request i is due at start + i/rate; its time counts from then (queueing included)."""
    pool = asyncio.Queue()
    for _ in range(connections):
        pool.put_nowait(Connection(port))
    latencies, errors = [], []
    start = time.perf_counter()
    total = int(rate * duration)
    tasks = []

    async def one(due, req):
        method, path, body, key, name = req
        await asyncio.sleep(max(0, due - time.perf_counter()))
        conn = await pool.get()
        try:
            status, payload = await conn.request(method, path, body, mix.token, key)
            if key and status == 201 and random.random() < 0.1:
                again, replay = await conn.request(method, path, body, mix.token, key)
                if again != 201 or replay != payload:
                    errors.append("replay differs")
            if status >= 400:
                errors.append(f"{status} {path}")
            elif name:
                mix.acknowledged[name] = payload
        except ConnectionError:
            errors.append("no answer")
        finally:
            pool.put_nowait(conn)
        latencies.append(time.perf_counter() - due)

    for i in range(total):
        req = mix.next()
        if req[4]:
            mix.sent.add(req[4])
        tasks.append(asyncio.ensure_future(one(start + i / rate, req)))
    await asyncio.gather(*tasks)
    elapsed = time.perf_counter() - start
    while not pool.empty():
        pool.get_nowait().close()
    return latencies, errors, elapsed


async def run_closed(port, mix, connections, duration, by_kind=None):
    """`by_kind`, when given ({"read": [], "write": []}), also gets each latency under its kind."""
    latencies, errors = [], []
    end = time.perf_counter() + duration

    async def worker():
        conn = Connection(port)
        while time.perf_counter() < end:
            method, path, body, key, name = mix.next()
            t = time.perf_counter()
            try:
                status, payload = await conn.request(method, path, body, mix.token, key)
                if status >= 400:
                    errors.append(f"{status} {path}")
                elif name:
                    mix.acknowledged[name] = payload
                if name:
                    mix.sent.add(name)
            except ConnectionError:
                errors.append("no answer")
            latencies.append(time.perf_counter() - t)
            if by_kind is not None:
                by_kind["read" if method == "GET" else "write"].append(latencies[-1])
        conn.close()

    start = time.perf_counter()
    await asyncio.gather(*(worker() for _ in range(connections)))
    return latencies, errors, time.perf_counter() - start


def walk_in_counts(db, names):
    """name → how many walk-ins the database holds for it."""
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=30)
    counts = dict(con.execute("SELECT c.name, COUNT(*) FROM bookings b JOIN customers c ON c.id = b.customer_id "
                              "WHERE b.type = 'walk_in' AND c.name LIKE 'Bench %' GROUP BY c.name").fetchall())
    integrity = con.execute("PRAGMA integrity_check").fetchone()[0]
    con.close()
    return {n: counts.get(n, 0) for n in names}, integrity


# What went wrong in any run: errors, duplicated or lost walk-ins, a damaged database. Any makes the exit 1.
FAULTS = []


def report(label, latencies, errors, elapsed, extra=""):
    ms = [x * 1000 for x in latencies]
    print(f"{label:6} {len(ms)} requests in {elapsed:.1f} s = {len(ms) / elapsed:.0f}/s  "
          f"client-side p50 {percentile(ms, 50):.1f} ms  p99 {percentile(ms, 99):.1f} ms  max {max(ms):.1f} ms  "
          f"errors {len(errors)}{'  ' + extra if extra else ''}", flush=True)
    if errors:
        FAULTS.append(f"{label}: {len(errors)} errors")
    if errors:
        print("       first errors:", sorted(set(errors))[:5], flush=True)


def row_check(db, mix):
    counts, integrity = walk_in_counts(db, mix.sent)
    duplicates = sum(1 for n, c in counts.items() if c > 1)
    missing = sum(1 for n in mix.acknowledged if counts.get(n, 0) == 0)
    if duplicates or missing or integrity != "ok":
        FAULTS.append(f"walk-ins: duplicates {duplicates}, missing {missing}, integrity {integrity}")
    return f"walk-ins {len(mix.acknowledged)}: duplicates {duplicates}, missing {missing}, integrity {integrity}"


async def hold(port, idle, slow):
    """`idle` connections that send nothing, and `slow` ones sending a request head a byte a second."""
    conns = []
    for _ in range(idle):
        try:
            conns.append(await asyncio.open_connection(HOST, port))
        except OSError:
            break
    slow_writers = []
    for _ in range(slow):
        try:
            slow_writers.append(await asyncio.open_connection(HOST, port))
        except OSError:
            break
    stop = asyncio.Event()

    async def trickle(writer):
        text = b"GET /api/v1/me HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 100000
        for byte in text:
            if stop.is_set():
                return
            try:
                writer.write(bytes([byte]))
                await writer.drain()
            except (ConnectionError, OSError):
                # Cut off by the service: come back with a new connection, as an attacker would.
                try:
                    _, writer = await asyncio.open_connection(HOST, port)
                except OSError:
                    return
            await asyncio.sleep(1)

    trickles = [asyncio.ensure_future(trickle(w)) for _, w in slow_writers]
    return conns, slow_writers, stop, trickles


async def scenario_rate(args, binary, label, held):
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "bench.sqlite")
        service = Service(binary, db)
        try:
            mix = Mix(*await sign_in(service.port))
            extras = None
            if held:
                extras = await hold(service.port, 1000, 50)
                await asyncio.sleep(1)
            latencies, errors, elapsed = await run_rate(service.port, mix, args.rate, args.duration)
            note = f"held open {len(extras[0])} idle + {len(extras[1])} slow" if extras else ""
            if extras:
                extras[2].set()
                for _, w in extras[0] + extras[1]:
                    w.close()
            report(label, latencies, errors, elapsed, row_check(db, mix) + ("  " + note if note else ""))
        finally:
            service.stop()


def max_client(port, session, connections, duration, first, out):
    """One client process of the flat-out run: its own walk-in names from `first` on."""
    mix = Mix(*session)
    mix.count = first
    by_kind = {"read": [], "write": []}
    latencies, errors, elapsed = asyncio.run(run_closed(port, mix, connections, duration, by_kind))
    out.put((latencies, errors, elapsed, list(mix.acknowledged), list(mix.sent), by_kind))


async def scenario_max(args, binary):
    """50 connections as fast as they go. A single Python process cannot keep 50 busy connections fed on a
    shared machine (its own event loop becomes the queue that is measured), so the connections are spread
    over --clients processes."""
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "bench.sqlite")
        service = Service(binary, db)
        try:
            session = await sign_in(service.port)
            mix = Mix(*session)
            clients = max(1, min(args.clients, 50))
            out = multiprocessing.Queue()
            procs = [multiprocessing.Process(target=max_client,
                                             args=(service.port, session, 50 // clients + (i < 50 % clients),
                                                   args.max_duration, (i + 1) * 10_000_000, out))
                     for i in range(clients)]
            for p in procs:
                p.start()
            latencies, errors, elapsed = [], [], 0.0
            by_kind = {"read": [], "write": []}
            for _ in procs:
                lat, err, took, acknowledged, sent, kinds = out.get()
                latencies += lat
                for kind, values in kinds.items():
                    by_kind[kind] += values
                errors += err
                elapsed = max(elapsed, took)
                mix.acknowledged.update(dict.fromkeys(acknowledged))
                mix.sent.update(sent)
            for p in procs:
                p.join()
            # The walk-ins are serial (one write at a time), so in a closed loop the connections gather behind
            # them: their p99 is told apart from the reads'.
            def p99(values):
                return percentile([x * 1000 for x in values], 99)
            report("max", latencies, errors, elapsed,
                   row_check(db, mix) + f"  50 connections from {clients} client processes; reads p99 "
                   f"{p99(by_kind['read']):.1f} ms, walk-ins p99 {p99(by_kind['write']):.1f} ms")
        finally:
            service.stop()


async def scenario_crash(args, binary):
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "bench.sqlite")
        service = Service(binary, db)
        mix = Mix(*await sign_in(service.port))
        totals = {"acknowledged": 0, "retried": 0, "duplicates": 0, "lost": 0}
        integrity_ok = True
        for trial in range(args.crashes):
            unanswered = []

            async def writer():
                conn = Connection(service.port)
                while True:
                    req = mix.next()
                    while not req[4]:
                        req = mix.next()
                    mix.sent.add(req[4])
                    try:
                        status, payload = await conn.request(*req[:3], mix.token, req[3])
                        if status == 201:
                            mix.acknowledged[req[4]] = payload
                        else:
                            unanswered.append(req)
                    except ConnectionError:
                        unanswered.append(req)
                        return

            tasks = [asyncio.ensure_future(writer()) for _ in range(20)]
            await asyncio.sleep(random.uniform(0.2, 1.0))
            service.kill()
            await asyncio.gather(*tasks)
            service = Service(binary, db, seed=False)
            conn = Connection(service.port)
            for method, path, body, key, name in unanswered:
                for _ in range(50):
                    status, payload = await conn.request(method, path, body, mix.token, key)
                    if status != 409:  # in_progress cannot outlive a restart; wait briefly if it did
                        break
                    await asyncio.sleep(0.1)
                if status == 201:
                    mix.acknowledged[name] = payload
                totals["retried"] += 1
            conn.close()
        counts, integrity = walk_in_counts(db, mix.sent)
        integrity_ok = integrity == "ok"
        totals["acknowledged"] = len(mix.acknowledged)
        totals["duplicates"] = sum(1 for c in counts.values() if c > 1)
        totals["lost"] = sum(1 for n in mix.acknowledged if counts.get(n, 0) == 0)
        service.stop()
        if totals["duplicates"] or totals["lost"] or not integrity_ok:
            FAULTS.append(f"crash: duplicates {totals['duplicates']}, lost {totals['lost']}, integrity {integrity}")
        print(f"crash  {args.crashes} kill -9 trials: {totals['acknowledged']} walk-ins acknowledged, "
              f"{totals['retried']} retried after restart, duplicates {totals['duplicates']}, "
              f"lost {totals['lost']}, integrity {'ok' if integrity_ok else integrity}", flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default=os.path.join(here, "..", "build", "bin", "tavimo_devserver"))
    parser.add_argument("--only", default="mix,held,max,crash")
    parser.add_argument("--rate", type=float, default=200)
    parser.add_argument("--duration", type=float, default=60)
    parser.add_argument("--max-duration", type=float, default=20)
    parser.add_argument("--clients", type=int, default=5, help="client processes of the flat-out run")
    parser.add_argument("--crashes", type=int, default=10)
    args = parser.parse_args()
    binary = os.path.abspath(args.server)
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"no service program at {binary} (build tavimo_devserver, or give --server)")
    only = args.only.split(",")

    async def run():
        if "mix" in only:
            await scenario_rate(args, binary, "mix", held=False)
        if "held" in only:
            await scenario_rate(args, binary, "held", held=True)
        if "max" in only:
            await scenario_max(args, binary)
        if "crash" in only:
            await scenario_crash(args, binary)

    asyncio.run(run())
    print("latencies above: as this one Python client sees them (its own event loop included); the "
          "service's own, open loop beside a GET /me floor: bench/load_client", flush=True)
    if FAULTS:
        print("FAILED: " + "; ".join(FAULTS), flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
