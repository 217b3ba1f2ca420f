#!/usr/bin/env python3
"""Payroll and expenses at the size of a big salon, on the stand-in service; run on demand (not in CI).

Starts its own tavimo_devserver on a throw-away database with the demo salon, adds 100 employees, 5,000
service lines on this month's bills among them and 2,000 expenses this month at the first branch straight in
the database, starts it again on the same file and prints, per call, the median of its answer times and the
ratio to its target (a ratio above 1 misses it):

  generate   POST …/payroll/generate for this month (100+ employees, 5,000 lines)   target 200 ms
  payroll    GET …/payroll of this month                                             target 150 ms
  expenses   GET …/expenses of this month with 2,000 expenses                        target 150 ms

  bench/payroll.py [--server build/bin/tavimo_devserver] [--runs 9]
"""

import argparse
import datetime
import os
import sqlite3
import tempfile
import time

from _common import Verdicts, call, median_ms, owner_token, seeded_and_grown, stop


def grow(db, today):
    con = sqlite3.connect(db)
    business, = con.execute("SELECT id FROM businesses WHERE name = 'Glow & Grace Salon'").fetchone()
    branches = [row[0] for row in con.execute("SELECT id FROM branches WHERE business_id = ? ORDER BY position",
                                              (business,))]
    owner, = con.execute("SELECT id FROM users WHERE email = 'priya@glowgrace.example'").fetchone()
    now = int(time.time() * 1000)
    employees = []
    for n in range(100):
        cur = con.execute("INSERT INTO employees (business_id, branch_id, name, commission_percent, salary_minor, "
                          "salary_period, position, created_at) VALUES (?, ?, ?, '10', ?, ?, ?, ?)",
                          (business, branches[n % 2], f"Bench stylist {n:03d}", 2000000 + n * 100,
                           ("monthly", "weekly", "daily")[n % 3], 100 + n, now))
        employees.append(cur.lastrowid)
    first = today.replace(day=1)
    for n in range(1000):
        date = (first + datetime.timedelta(days=n % today.day)).isoformat()
        cur = con.execute("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, "
                          "subtotal, discount_total, charges_total, total, paid, balance, created_by, created_at) "
                          "VALUES (?, ?, ?, 'bench', ?, ?, 'paid', 500000, 0, 0, 500000, 500000, 0, ?, ?)",
                          (business, branches[n % 2], f"BENCH-{n:05d}", n, date, owner, now))
        for line in range(5):
            con.execute("INSERT INTO invoice_items (invoice_id, position, type, description, employee_id, "
                        "quantity_milli, unit_price, line_total) VALUES (?, ?, 'service', ?, ?, 1000, 100000, 100000)",
                        (cur.lastrowid, line, f"Bench service {line}", employees[(n * 5 + line) % 100]))
    category, = con.execute("SELECT id FROM expense_categories WHERE business_id = ? AND name = 'Supplies'",
                            (business,)).fetchone()
    for n in range(2000):
        date = (first + datetime.timedelta(days=n % today.day)).isoformat()
        con.execute("INSERT INTO expenses (business_id, branch_id, category_id, amount_minor, description, date, "
                    "payment_method, created_at) VALUES (?, ?, ?, ?, ?, ?, 'upi', ?)",
                    (business, branches[0], category, 10000 + n, f"Bench expense {n:04d}", date, now))
    con.commit()
    con.close()
    return business, branches[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/tavimo_devserver")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    # The service's day is the salon's (Asia/Kolkata).
    today = (datetime.datetime.utcnow() + datetime.timedelta(hours=5, minutes=30)).date()
    month = {"from": today.replace(day=1).isoformat(),
             "to": ((today.replace(day=28) + datetime.timedelta(days=4)).replace(day=1)
                    - datetime.timedelta(days=1)).isoformat()}
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "bench.db")
        proc, port, (business, branch) = seeded_and_grown(args.server, db, grow, today)
        try:
            token = owner_token(port)
            b = f"/businesses/{business}"
            query = f"from={month['from']}&to={month['to']}"

            def generate():
                # Each run works the month out afresh: the records of the run before go first.
                for record in call(port, "GET", f"{b}/payroll?{query}", token=token)["records"]:
                    call(port, "DELETE", f"{b}/payroll/{record['id']}", token=token)
                start_at = time.perf_counter()
                made = call(port, "POST", f"{b}/payroll/generate", month, token=token)["generated"]
                assert made >= 100, made
                return (time.perf_counter() - start_at) * 1000

            times = sorted(generate() for _ in range(args.runs))
            rows = [("generate", 200, times[len(times) // 2])]
            rows.append(("payroll", 150, median_ms(args.runs, lambda _: call(port, "GET", f"{b}/payroll?{query}",
                                                                           token=token))))
            rows.append(("expenses", 150, median_ms(args.runs, lambda _: call(
                port, "GET", f"{b}/expenses?{query}&branchId={branch}", token=token))))
            verdicts = Verdicts("payroll.py")
            for label, target, ms in rows:
                print(f"{label:<10} {ms:8.1f} ms   target {target} ms   ratio {ms / target:.2f}   "
                      f"{verdicts.check(label, ms, target)}")
        finally:
            stop(proc)
    verdicts.finish()


if __name__ == "__main__":
    main()
