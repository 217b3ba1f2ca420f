"""What the Python benches share: the stand-in service started on a throw-away database and called over
loopback, the demo owner's sign-in, and the timing of repeated calls. bench/run skips this module (its name
starts with an underscore); the benches import it.
"""

import json
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

PASSWORD = "bench-pass-2468"
OWNER = "priya@glowgrace.example"


def start(binary, db, seed, extra=(), port=0, requests=None):
    """Starts the service on `db` (seeding the demo salon when asked) and answers it with its port. With a
    `requests` list, the service logs a line per request and each is appended to it as (time.monotonic(),
    line) as it arrives."""
    args = [binary, "--port", str(port), "--db", db, "--owner-password", PASSWORD]
    if requests is None:
        args.append("--quiet")
    if seed:
        args += ["--seed", "demo"]
    args += list(extra)
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True,
                            stderr=subprocess.DEVNULL if requests is None else subprocess.PIPE)
    if requests is not None:
        def read():
            for line in proc.stderr:
                requests.append((time.monotonic(), line.rstrip("\n")))
        threading.Thread(target=read, daemon=True).start()
    for line in proc.stdout:
        if line.startswith("Port:"):
            return proc, int(line.split()[1])
    raise SystemExit("the service did not start")


def stop(proc):
    proc.terminate()
    proc.wait()


def seeded_and_grown(binary, db, grow, *grow_args):
    """The demo salon seeded into `db`, grown by `grow(db, *grow_args)` straight in the database while the
    service is stopped, then the service started again on it: (process, port, what grow answered)."""
    proc, _ = start(binary, db, True)
    stop(proc)
    grown = grow(db, *grow_args)
    proc, port = start(binary, db, False)
    return proc, port, grown


def call(port, method, path, body=None, token=None, timeout=30):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1{path}", method=method,
                                     data=json.dumps(body).encode() if body is not None else None)
    request.add_header("Accept", "application/json")
    if body is not None:
        request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=timeout) as reply:
        return json.loads(reply.read())


def sign_in(port, login=OWNER):
    """The sign-in's whole reply (tokens and user) for a demo account."""
    return call(port, "POST", "/auth/login", {"login": login, "password": PASSWORD, "app": "manager",
                                              "device": "bench"})


def owner_token(port):
    return sign_in(port)["accessToken"]


def times_ms(runs, fn):
    """The ms of each of `runs` calls of fn(n), n the run's number."""
    times = []
    for n in range(runs):
        start_at = time.perf_counter()
        fn(n)
        times.append((time.perf_counter() - start_at) * 1000)
    return times


def median_ms(runs, fn):
    return statistics.median(times_ms(runs, fn))


def percentile(values, fraction):
    """The value below which `fraction` of the values lie (nan without values)."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * (len(ordered) - 1)))]


class Verdicts:
    """Each figure against its goal: the line's "ok" or "MISS", and at the end the bench's exit status (1 when
    any goal was missed), so a run that misses is seen as failed."""

    def __init__(self, name):
        self.name = name
        self.missed = []

    def check(self, label, value, goal):
        if value <= goal:
            return "ok"
        self.missed.append(label)
        return "MISS"

    def finish(self):
        if self.missed:
            print(f"SUMMARY {self.name}: {len(self.missed)} goal(s) missed: {', '.join(self.missed)}")
            sys.exit(1)
        print(f"SUMMARY {self.name}: all goals met")
