#!/usr/bin/env python3
"""The live queue's poll on the stand-in service; run on demand (not in CI).

Starts its own tavimo_devserver on a throw-away database with the demo salon, grows Indiranagar's queue of
today to 200 waiting entries straight in the database, starts it again on the same file and prints, with the
ratio to its target (a ratio above 1 misses it):

  full          GET …/queue (the whole snapshot of 200 entries), median     target 50 ms
  per entry     the snapshot's time above GET /me (timed beside it, bytes only, no parse) per entry: the
                service reads each list in one query, so an entry costs only its row    target 20 µs
  unchanged     GET …/queue?since=<version> at 200 requests/s for --duration s, p99   target 2 ms; beside it
                the floor of this client: GET /me at the same rate in the same loop, interleaved with the polls
                (each time from the request's send to its parsed answer, on kept connections as the program
                polls: what the floor adds is this Python client's own, not the service's)

  bench/queue_poll.py [--server build/bin/tavimo_devserver] [--duration 20]
"""

import argparse
import gc
import http.client
import json
import os
import sqlite3
import tempfile
import threading
import time
import urllib.request

from _common import Verdicts, call, median_ms, owner_token, percentile, seeded_and_grown, stop


def fetch(port, path, token):
    """The reply's bytes, unparsed: the time is the service's and the transfer's."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1{path}")
    request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=30) as reply:
        return reply.read()


class Timed:
    def __init__(self):
        self.times, self.errors = [], 0


def unchanged_polls(port, poll_path, token, duration, rate=200, connections=8):
    """Open loop for `duration` s: an unchanged poll due every 1/rate s and a GET /me between each two, on
    `connections` threads of one kept connection each (a late answer holds up no other thread's next
    request). Each time runs from the request's send to its parsed answer: (polls, floor)."""
    polls, floor, lock = Timed(), Timed(), threading.Lock()
    total = int(duration * rate) * 2
    started = time.perf_counter() + 0.05
    turn = iter(range(total))

    def work():
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        headers = {"Authorization": "Bearer " + token, "Accept": "application/json"}
        while True:
            with lock:
                n = next(turn, None)
            if n is None:
                break
            wait = started + n / (2.0 * rate) - time.perf_counter()
            if wait > 0:
                time.sleep(wait)
            polled = n % 2 == 0
            into = polls if polled else floor
            at = time.perf_counter()
            try:
                connection.request("GET", "/api/v1" + (poll_path if polled else "/me"), headers=headers)
                reply = connection.getresponse()
                answer = json.loads(reply.read())
                if reply.status != 200 or (polled and answer.get("changed") is not False):
                    raise ValueError(reply.status)
                ms = (time.perf_counter() - at) * 1000
            except (OSError, ValueError, http.client.HTTPException):
                connection.close()
                with lock:
                    into.errors += 1
                continue
            with lock:
                into.times.append(ms)
        connection.close()

    # Python's collector stops every thread now and then for a few milliseconds: a pause of this client,
    # kept out of the timed loop as timeit keeps it out.
    collecting = gc.isenabled()
    gc.disable()
    threads = [threading.Thread(target=work) for _ in range(connections)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if collecting:
        gc.enable()
    return polls, floor


def grow(db):
    """Copies the first waiting entry of Indiranagar (with its booking) until 200 wait there."""
    con = sqlite3.connect(db)
    business, = con.execute("SELECT id FROM businesses WHERE name = 'Glow & Grace Salon'").fetchone()
    branch, = con.execute("SELECT id FROM branches WHERE business_id = ? ORDER BY position LIMIT 1",
                          (business,)).fetchone()
    entry = con.execute("SELECT * FROM queue_entries WHERE branch_id = ? AND state = 'waiting' ORDER BY id LIMIT 1",
                        (branch,)).fetchone()
    entry_columns = [d[0] for d in con.execute("SELECT * FROM queue_entries LIMIT 0").description]
    booking_columns = [d[0] for d in con.execute("SELECT * FROM bookings LIMIT 0").description]
    line_columns = [d[0] for d in con.execute("SELECT * FROM booking_services LIMIT 0").description]
    row = dict(zip(entry_columns, entry))
    booking = dict(zip(booking_columns, con.execute("SELECT * FROM bookings WHERE id = ?", (row["booking_id"],)).fetchone()))
    lines = [dict(zip(line_columns, r)) for r in
             con.execute("SELECT * FROM booking_services WHERE booking_id = ?", (row["booking_id"],))]
    waiting, = con.execute("SELECT COUNT(*) FROM queue_entries WHERE branch_id = ? AND state = 'waiting'",
                           (branch,)).fetchone()
    for n in range(200 - waiting):
        b = {k: v for k, v in booking.items() if k != "id"}
        if "ref" in b:
            b["ref"] = f"BQ-{n:04d}"
        cur = con.execute(f"INSERT INTO bookings ({', '.join(b)}) VALUES ({', '.join('?' * len(b))})", list(b.values()))
        for line in lines:
            l = {k: v for k, v in line.items() if k != "id"}
            l["booking_id"] = cur.lastrowid
            con.execute(f"INSERT INTO booking_services ({', '.join(l)}) VALUES ({', '.join('?' * len(l))})",
                        list(l.values()))
        e = {k: v for k, v in row.items() if k != "id"}
        e["booking_id"] = cur.lastrowid
        if "token" in e:
            e["token"] = f"B{n:03d}"
        if "position" in e:
            e["position"] = 1000 + n
        con.execute(f"INSERT INTO queue_entries ({', '.join(e)}) VALUES ({', '.join('?' * len(e))})", list(e.values()))
    con.commit()
    con.close()
    return business, branch


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/tavimo_devserver")
    parser.add_argument("--duration", type=float, default=20)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "bench.db")
        proc, port, (business, branch) = seeded_and_grown(args.server, db, grow)
        try:
            token = owner_token(port)
            path = f"/businesses/{business}/branches/{branch}/queue"
            verdicts = Verdicts("queue_poll.py")
            ms = median_ms(15, lambda _: call(port, "GET", path, token=token))
            snapshot = call(port, "GET", path, token=token)
            print(f"full         {ms:8.1f} ms   ({len(snapshot['entries'])} entries)   target 50 ms   ratio {ms / 50:.2f}   "
                  f"{verdicts.check('full', ms, 50)}")
            me = median_ms(31, lambda _: fetch(port, "/me", token))
            raw = median_ms(31, lambda _: fetch(port, path, token))
            per_entry = max(0.0, raw - me) * 1000 / max(1, len(snapshot["entries"]))
            print(f"per entry    {per_entry:8.1f} µs   (snapshot {raw:.2f} ms, GET /me {me:.2f} ms, ratio {raw / me:.1f})   "
                  f"target 20 µs   {verdicts.check('per entry', per_entry, 20)}")

            version = snapshot["version"]
            polls, floor = unchanged_polls(port, f"{path}?since={version}", token, args.duration)
            p99, floor_p99 = percentile(polls.times, 0.99), percentile(floor.times, 0.99)
            errors = polls.errors + floor.errors
            print(f"unchanged    {p99:8.2f} ms p99 of {len(polls.times)} (errors {errors})   target 2 ms   "
                  f"ratio {p99 / 2:.2f}   {verdicts.check('unchanged', p99 if not errors else float('inf'), 2)}   "
                  f"GET /me floor p99 {floor_p99:.2f} ms of {len(floor.times)} (p50 {percentile(floor.times, 0.5):.2f}, "
                  f"poll p50 {percentile(polls.times, 0.5):.2f}), ratio to the floor {p99 / floor_p99:.2f}")
        finally:
            stop(proc)
    verdicts.finish()


if __name__ == "__main__":
    main()
