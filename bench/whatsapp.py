#!/usr/bin/env python3
"""Campaigns at the size of a big salon, on the stand-in service; run on demand (not in CI).

Starts its own tavimo_devserver on a throw-away database with the demo salon of 100,000 customers (about
70 % of them agreed to offers) and prints, per call, the median of its answer times, the ratio to its
target (above 1 misses it) and the ratio to a plain SELECT COUNT(*) of the customers timed beside it on
the same file:

  preview    POST …/campaigns/preview {"audience": {"segment": "all"}}   target 100 ms
  create     POST …/campaigns to all who agreed (~70,000 recipients)      target 1,000 ms
  list       GET …/campaigns (counts from stored totals and the clock)    target 50 ms

  bench/whatsapp.py [--server build/bin/tavimo_devserver] [--customers 100000] [--runs 9]
"""

import argparse
import os
import sqlite3
import tempfile

import _common
from _common import Verdicts, median_ms, owner_token, start, stop


def call(*args, **kwargs):
    # Creating a campaign for ~70,000 recipients may take longer than the other benches' calls.
    return _common.call(*args, timeout=60, **kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/tavimo_devserver")
    parser.add_argument("--customers", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "bench.db")
        proc, port = start(args.server, db, True, ["--customers", str(args.customers)])
        try:
            token = owner_token(port)
            business = call(port, "GET", "/me", token=token)["user"]["businesses"][0]["id"]
            b = f"/businesses/{business}"
            con = sqlite3.connect(db)
            baseline = median_ms(args.runs, lambda n: con.execute("SELECT COUNT(*) FROM customers").fetchone())
            audience = {"segment": "all"}
            recipients = call(port, "POST", f"{b}/campaigns/preview", {"audience": audience}, token)["recipients"]
            rows = [
                ("preview", 100, lambda n: call(port, "POST", f"{b}/campaigns/preview", {"audience": audience}, token)),
                ("create", 1000, lambda n: call(port, "POST", f"{b}/campaigns",
                                                {"name": f"Bench {n}", "template": "festival_offer", "lang": "en",
                                                 "params": ["20% off"], "audience": audience}, token)),
                ("list", 50, lambda n: call(port, "GET", f"{b}/campaigns", token=token)),
            ]
            print(f"customers {args.customers}, recipients {recipients}, "
                  f"SELECT COUNT(*) of the customers {baseline:.2f} ms")
            verdicts = Verdicts("whatsapp.py")
            for label, target, fn in rows:
                ms = median_ms(args.runs if label != "create" else max(3, args.runs // 3), fn)
                print(f"{label:<8} {ms:8.1f} ms   target {target} ms   ratio {ms / target:.2f}   "
                      f"x baseline {ms / baseline:.0f}   {verdicts.check(label, ms, target)}")
            con.close()
        finally:
            stop(proc)
    verdicts.finish()


if __name__ == "__main__":
    main()
