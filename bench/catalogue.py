#!/usr/bin/env python3
"""The catalogue's lists at the sizes of a big salon, on the stand-in service; run on demand (not in CI).

Starts its own tavimo_devserver on a throw-away database with the demo salon, grows the catalogue to 20,000
products (5,000 movements on one of them), 300 services and 50 packages straight in the database, starts it
again on the same file and prints, per call, the median of its answer times and the ratio to its target
(a ratio above 1 misses it). An answer time runs from the request to the reply's last byte on one kept
connection, as the program fetches; the reply is not parsed inside it (this Python's json.loads of the
20,000 products is a few times the service's whole answer, and it is the client's): that parse is printed
beside the products, with GET /me on the same connection as the client's floor.

  products      GET …/products?branchId            target 150 ms
  products q    GET …/products?branchId&q=…        target 20 ms (a search that finds a few)
  movements     GET …/branches/…/products/…/movements with 5,000 movements   target 150 ms
  services      GET …/services and …/packages      target 150 ms

  bench/catalogue.py [--server build/bin/tavimo_devserver] [--runs 15]
"""

import argparse
import http.client
import json
import os
import sqlite3
import tempfile
import time

from _common import Verdicts, median_ms, owner_token, seeded_and_grown, stop


def grow(db):
    con = sqlite3.connect(db)
    business, = con.execute("SELECT id FROM businesses WHERE name = 'Glow & Grace Salon'").fetchone()
    branches = [row[0] for row in con.execute("SELECT id FROM branches WHERE business_id = ? ORDER BY position",
                                              (business,))]
    category, = con.execute("SELECT id FROM product_categories WHERE business_id = ? LIMIT 1", (business,)).fetchone()
    now = int(time.time() * 1000)
    have, = con.execute("SELECT COUNT(*) FROM products WHERE business_id = ?", (business,)).fetchone()
    for n in range(have, 20000):
        cur = con.execute("INSERT INTO products (business_id, name, sku, barcode, unit, category_id, "
                          "purchase_price_minor, selling_price_minor, status, retail, created_at) "
                          "VALUES (?, ?, ?, ?, 'pcs', ?, ?, ?, 'active', 1, ?)",
                          (business, f"Bench product {n:05d}", f"BN-{n:05d}", f"8{n:012d}", category,
                           1000 + n % 5000, 2000 + n % 9000, now))
        for branch in branches:
            con.execute("INSERT INTO product_stock (product_id, branch_id, quantity_milli, minimum_milli) "
                        "VALUES (?, ?, ?, ?)", (cur.lastrowid, branch, (n % 40) * 1000, (n % 7) * 1000))
    product, = con.execute("SELECT id FROM products WHERE business_id = ? ORDER BY id LIMIT 1", (business,)).fetchone()
    for n in range(5000):
        con.execute("INSERT INTO stock_movements (product_id, branch_id, type, quantity_milli, after_milli, at, note, "
                    "by_name) VALUES (?, ?, 'adjustment', -1000, ?, ?, 'Bench', 'Bench')",
                    (product, branches[0], n * 1000, now - n * 60000))
    hair, = con.execute("SELECT id FROM categories WHERE business_id = ? LIMIT 1", (business,)).fetchone()
    services = []
    for n in range(300 - con.execute("SELECT COUNT(*) FROM services WHERE business_id = ?", (business,)).fetchone()[0]):
        cur = con.execute("INSERT INTO services (business_id, category_id, name, price_minor, duration_minutes, "
                          "position, created_at) VALUES (?, ?, ?, ?, 30, ?, ?)",
                          (business, hair, f"Bench service {n:03d}", 50000 + n, 100 + n, now))
        services.append(cur.lastrowid)
    for n in range(46):
        cur = con.execute("INSERT INTO packages (business_id, name, price_minor, position, created_at) "
                          "VALUES (?, ?, 90000, ?, ?)", (business, f"Bench package {n:02d}", 10 + n, now))
        for i, service in enumerate(services[n * 3:n * 3 + 3]):
            con.execute("INSERT INTO package_items (package_id, service_id, position) VALUES (?, ?, ?)",
                        (cur.lastrowid, service, i))
    con.commit()
    con.close()
    return business, branches[0], product


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/tavimo_devserver")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "bench.db")
        proc, port, (business, branch, product) = seeded_and_grown(args.server, db, grow)
        try:
            token = owner_token(port)
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

            def fetch(path):
                """The reply's bytes, unparsed: the service's time and the transfer's."""
                connection.request("GET", "/api/v1" + path, headers={"Authorization": "Bearer " + token,
                                                                     "Accept": "application/json"})
                reply = connection.getresponse()
                body = reply.read()
                if reply.status != 200:
                    raise SystemExit(f"GET {path} answered {reply.status}")
                return body

            b = f"/businesses/{business}"
            rows = [
                ("products", 150, lambda _: fetch(f"{b}/products?branchId={branch}")),
                ("products q", 20, lambda _: fetch(f"{b}/products?branchId={branch}&q=BN-1999")),
                ("movements", 150, lambda _: fetch(f"{b}/branches/{branch}/products/{product}/movements")),
                ("services", 150, lambda _: (fetch(f"{b}/services"), fetch(f"{b}/packages"))),
            ]
            me = median_ms(31, lambda _: fetch("/me"))
            products = fetch(f"{b}/products?branchId={branch}")
            products_count = len(json.loads(products)["products"])
            parse = median_ms(args.runs, lambda _: json.loads(products))
            verdicts = Verdicts("catalogue.py")
            for label, target, fn in rows:
                ms = median_ms(args.runs, fn)
                note = ""
                if label == "products":
                    note = (f"   ({products_count} products, {len(products) / 1e6:.1f} MB; this client's json.loads "
                            f"of them {parse:.1f} ms more, not the service's; GET /me {me:.2f} ms)")
                print(f"{label:<12} {ms:8.1f} ms   target {target} ms   ratio {ms / target:.2f}   "
                      f"{verdicts.check(label, ms, target)}{note}")
            connection.close()
        finally:
            stop(proc)
    verdicts.finish()


if __name__ == "__main__":
    main()
