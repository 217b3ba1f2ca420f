/*
 * Ties the payment family together: it declares the tables for gateway accounts, webhook events,
 * card machines and their charges, registers the three groups of routes and fills the demo salon.
 * The account and machine routes share one SecretBox, made on first use and kept until the family
 * is destroyed, because their handlers hold references to it. The charge routes get no box, as
 * they never need the keys themselves. The tables have to exist before a route or the seeding
 * runs, and the demo charges are built on bills and payments that are already in the database.
 */
#include "payment_routes.h"

#include "business_day.h"
#include "payments_internal.h"
#include "seed.h"

#include "devserver/crypto.h"

namespace tavimo::devserver {

PaymentRoutes::PaymentRoutes(ServerContext& server) : m_server(server) {}
// Defined here and not in the header, where SecretBox is only declared: destroying the unique_ptr
// needs the complete type.
PaymentRoutes::~PaymentRoutes() = default;

// Making the box only works out where the key file belongs; the file itself is read or made at the
// first seal or open. `m_box` is never replaced once set, so the references given to the handlers
// hold as long as this object lives.
const SecretBox& PaymentRoutes::box() {
    if (!m_box)
        m_box = std::make_unique<SecretBox>(m_server.options.db);
    return *m_box;
}

// Each statement says IF NOT EXISTS, so running the schema on a database that has the tables
// changes nothing; a new column added here would therefore not reach an existing table. The
// businesses, branches and invoices it refers to belong to other families.
std::string PaymentRoutes::schema() const {
    // The partial unique index terminal_charges_one_pending lets a machine hold one pending charge
    // at a time, whatever the route code checked before. Settled charges fall outside it, so a
    // machine can gather any number of those.
    return R"sql(
-- The business's own gateway account. Secrets are sealed (SecretBox); never sent back.
CREATE TABLE IF NOT EXISTS payment_accounts (
  business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE CASCADE,
  key_id TEXT NOT NULL,
  mode TEXT NOT NULL,
  key_secret TEXT NOT NULL,
  webhook_secret TEXT,
  verified_at INTEGER,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS payment_webhook_events (
  business_id INTEGER NOT NULL,
  event_id TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  PRIMARY KEY (business_id, event_id)
);

-- Card machines; app_key and username sealed, NULL until typed.
CREATE TABLE IF NOT EXISTS terminals (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  name TEXT NOT NULL,
  provider TEXT NOT NULL,
  device_id TEXT,
  status TEXT NOT NULL,
  app_key TEXT,
  username TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS terminals_by_business ON terminals (business_id, branch_id, id);

-- An amount of a bill sent to a machine. payment_id: the payment its completion recorded.
CREATE TABLE IF NOT EXISTS terminal_charges (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  terminal_id INTEGER NOT NULL REFERENCES terminals(id),
  amount INTEGER NOT NULL,
  mode TEXT NOT NULL,
  status TEXT NOT NULL,
  paid_by TEXT,
  card_last4 TEXT,
  auth_code TEXT,
  message TEXT,
  payment_id INTEGER,
  created_at INTEGER NOT NULL,
  created_by INTEGER NOT NULL,
  settled_at INTEGER
);
CREATE INDEX IF NOT EXISTS terminal_charges_by_invoice ON terminal_charges (invoice_id);
CREATE INDEX IF NOT EXISTS terminal_charges_pending ON terminal_charges (business_id, status);
CREATE UNIQUE INDEX IF NOT EXISTS terminal_charges_one_pending ON terminal_charges (terminal_id) WHERE status = 'pending';
)sql";
}

void PaymentRoutes::addRoutes(Router& router) {
    // Read once and passed on by value, so the machine and charge routes judge waiting charges by
    // the same times and a changed environment variable counts from the next start.
    const payments::Timing timing = payments::Timing::fromEnvironment();
    payments::addAccountRoutes(router, m_server, box());
    payments::addTerminalRoutes(router, m_server, box(), timing);
    payments::addChargeRoutes(router, m_server, timing);
}

// Glow & Grace takes online payments with test keys and no webhook secret yet; Indiranagar has its counter
// machine, the simulator and a machine still without its keys; Koramangala its counter machine and one
// switched off. One bill was paid on the counter machine, another's charge needs checking.
void PaymentRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // The machines are spread over two branches; with fewer, nothing of this family is seeded, not
    // even the gateway account.
    if (seed.branchIds.size() < 2)
        return;
    const SecretBox& secrets = box();
    const std::int64_t business = seed.salonId;
    const std::int64_t now = m_server.now();
    // webhook_secret and verified_at are left out and become NULL. This is a plain INSERT on a
    // primary key, so seeding the same salon twice collides here. The label has to equal
    // kKeySecret in payment_account.cpp.
    db.run("INSERT INTO payment_accounts (business_id, key_id, mode, key_secret, updated_at) VALUES (?, ?, 'test', ?, ?)",
           business, "rzp_test_GlowGrace2q7Xk", secrets.seal(crypto::randomToken(), "gateway.keySecret"), now);
    // `keys` false leaves both sealed columns NULL, which the terminal list shows as not
    // configured for a real machine; the simulator counts as configured without them. A null
    // `device` is stored as NULL.
    struct Machine {
        std::int64_t branch;
        const char* name;
        const char* provider;
        const char* device;
        bool keys;
        const char* status;
    };
    const Machine machines[] = {
        {seed.branchIds[0], "Front desk", "razorpay_pos", "EZ4821-00931", true, "active"},
        {seed.branchIds[0], "Counter simulator", "dev", nullptr, false, "active"},
        {seed.branchIds[0], "Spa room", "razorpay_pos", "EZ4821-01077", false, "active"},
        {seed.branchIds[1], "Front desk", "razorpay_pos", "EZ5530-00128", true, "active"},
        {seed.branchIds[1], "Back office", "razorpay_pos", "EZ5530-00216", true, "inactive"},
    };
    // Id of the first machine in the list, with 0 meaning not set yet. Both demo charges hang on
    // it, so the first entry has to stay a machine of branchIds[0], the branch whose bills are
    // searched below.
    std::int64_t counter = 0;
    for (const Machine& m : machines) {
        db.run("INSERT INTO terminals (business_id, branch_id, name, provider, device_id, status, app_key, username, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               business, m.branch, m.name, m.provider, m.device ? std::optional<std::string>(m.device) : std::nullopt,
               m.status, m.keys ? std::optional(secrets.seal(crypto::randomToken(), "terminal.appKey")) : std::nullopt,
               m.keys ? std::optional(secrets.seal("glowgrace.pos", "terminal.username")) : std::nullopt, now);
        if (!counter)
            counter = db.lastInsertId();
    }
    // The counter machine's completed charge is a card payment the bills already hold; the other charge
    // waits on an unpaid bill of today for someone to check the machine's receipt.
    auto paid = db.query("SELECT p.id, p.invoice_id, p.amount, p.received_at FROM payments p JOIN invoices i ON "
                         "i.id = p.invoice_id WHERE i.branch_id = ? AND p.method = 'card' AND p.status = 'completed' "
                         "ORDER BY p.received_at DESC LIMIT 1",
                         seed.branchIds[0]);
    // Written directly and not through complete(), which would record a second payment; payment_id
    // points at the existing one. The charge starts 40000 ms before the payment was received:
    // received_at 1000000 gives created_at 960000 and settled_at 1000000.
    if (paid.step())
        db.run("INSERT INTO terminal_charges (business_id, invoice_id, terminal_id, amount, mode, status, paid_by, "
               "card_last4, auth_code, payment_id, created_at, created_by, settled_at) VALUES (?, ?, ?, ?, 'any', "
               "'completed', 'CARD', '5521', '402913', ?, ?, ?, ?)",
               business, paid.integer(1), counter, paid.integer(2), paid.integer(0), paid.integer(3) - 40000,
               seed.ownerUserId, paid.integer(3));
    // The newest bill of the branch that still has something to pay; if there is none, the second
    // charge is left out.
    auto open = db.query("SELECT id, balance FROM invoices WHERE branch_id = ? AND balance > 0 AND status <> "
                         "'cancelled' ORDER BY date DESC, id DESC LIMIT 1",
                         seed.branchIds[0]);
    // For the whole balance, sent an hour ago and settled 100 seconds later (3600 less 3500). Its
    // status is not pending, so the counter machine stays free for new charges.
    if (open.step())
        db.run("INSERT INTO terminal_charges (business_id, invoice_id, terminal_id, amount, mode, status, message, "
               "created_at, created_by, settled_at) VALUES (?, ?, ?, ?, 'any', 'needs_attention', ?, ?, ?, ?)",
               business, open.integer(0), counter, open.integer(1),
               "The machine lost its connection during the payment. Check the machine's receipt before charging "
               "again.",
               now - 3600 * 1000, seed.ownerUserId, now - 3500 * 1000);
}

} // namespace tavimo::devserver
