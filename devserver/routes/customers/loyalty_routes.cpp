/*
 * Works out what a customer's points and memberships are worth, and owns the tables behind them,
 * the customer's loyalty data and the demo rows. The balance is not stored: points() sums the
 * ledger and applies the expiry from config() at each call, while addPoints records a change as a
 * new row. Money is handled in paise and percentages in hundredths of a percent, as whole numbers.
 * A business gets its settings row when it is created, and seedDemo depends on that row because it
 * only updates it.
 */
#include "loyalty_routes.h"

#include "routes/billing/billing_day.h"
#include "loyalty_programme.h"
#include "formats.h"
#include "records.h"
#include "seed.h"

#include <algorithm>
#include <cmath>

namespace tavimo::devserver {

namespace loyalty {

// A business without a settings row gets the defaults of Config, which match the column defaults
// in schema(); the two have to be changed together.
Config config(Db& db, std::int64_t businessId) {
    Config config;
    auto row = db.query("SELECT enabled, points_per_unit, point_value, min_redeem_points, max_redeem_percent, "
                        "expiry_days FROM loyalty_settings WHERE business_id = ?",
                        businessId);
    if (row.step()) {
        config.enabled = row.flag(0);
        config.pointsPerUnit = row.real(1);
        config.pointValue = row.real(2);
        config.minRedeemPoints = row.integer(3);
        config.maxRedeemPercent = row.real(4);
        config.expiryDays = row.optInteger(5);
    }
    return config;
}

std::int64_t points(Db& db, std::int64_t customerId, std::int64_t now) {
    const std::int64_t held =
        db.integer("SELECT COALESCE(SUM(points), 0) FROM loyalty_points WHERE customer_id = ?", customerId).value_or(0);
    // An empty or overdrawn ledger has nothing to lapse, so its sum is returned as it is, below
    // zero included.
    if (held <= 0)
        return held;
    // Points lapse after the programme's days without a visit (an earning counts as one: it follows a paid
    // bill); nothing is written, so a longer expiry brings them back.
    auto row = db.query("SELECT c.business_id, MAX(COALESCE((SELECT MAX(at) FROM loyalty_points p WHERE "
                        "p.customer_id = c.id AND p.points > 0), 0), COALESCE((SELECT MAX(completed_at) FROM "
                        "bookings b WHERE b.customer_id = c.id AND b.status = 'completed'), 0)) "
                        "FROM customers c WHERE c.id = ?",
                        customerId);
    if (!row.step())
        return held;
    const Config settings = config(db, row.integer(0));
    const std::int64_t lastVisit = row.integer(1);
    // A last visit of 0 means there is no earning or completed booking to count from, so the
    // points stay. With 365 days the limit is 31,536,000,000 ms, and a customer away for exactly
    // that long still keeps the points, since the test is strictly greater.
    if (settings.expiryDays && lastVisit > 0 && now - lastVisit > *settings.expiryDays * 24LL * 3600 * 1000)
        return 0;
    return held;
}

void addPoints(Db& db, std::int64_t businessId, std::int64_t customerId, std::int64_t points,
               const std::string& reason, std::optional<std::int64_t> invoiceId, std::int64_t at) {
    if (points == 0)
        return;
    db.run("INSERT INTO loyalty_points (business_id, customer_id, points, reason, invoice_id, at) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           businessId, customerId, points, reason, invoiceId, at);
}

std::int64_t worthMinor(const Config& config, std::int64_t points) {
    // Writes keep every balance's worth within the bound; this only makes sure no stored oddity overflows.
    const long double worth = static_cast<long double>(points) * config.pointValue * 100.0L;
    // The clamp comes before the rounding because llround has no defined result for a value
    // outside its range. For 30 points at 0.25 the worth is 30 * 0.25 * 100 = 750 paise.
    return std::llround(std::clamp<long double>(worth, -kMaxTotalMinor, kMaxTotalMinor));
}

bool worthWithinBound(double pointValue, long double points) {
    // Worked out in long double so that a large balance cannot overflow an integer; a worth equal
    // to the bound still passes.
    return points * pointValue * 100.0L <= static_cast<long double>(kMaxTotalMinor);
}

std::optional<std::int64_t> percentBasisPoints(const std::string& input) {
    const std::optional<std::int64_t> minor = parseAmount(input); // two decimals, like an amount
    // 10000 stands for 100 percent, so "100" passes and "100.01" does not. A comma is refused
    // separately, whatever parseAmount makes of it.
    if (!minor || *minor < 0 || *minor > 10000 || input.find(',') != std::string::npos)
        return std::nullopt;
    return *minor;
}

// The plan's present percent applies, so editing a plan changes the discount of those who already
// hold it, and a plan taken off sale still counts because its own status is not looked at. Dates
// are yyyy-MM-dd text, which sorts in date order, and the last day is included.
std::optional<MembershipDiscount> membershipDiscount(Db& db, std::int64_t customerId, const std::string& today) {
    auto row = db.query("SELECT p.name, p.discount_percent FROM customer_memberships m "
                        "JOIN membership_plans p ON p.id = m.plan_id "
                        "WHERE m.customer_id = ? AND m.status = 'active' AND m.starts_on <= ? "
                        "AND (m.ends_on IS NULL OR m.ends_on >= ?)",
                        customerId, today, today);
    std::optional<MembershipDiscount> best;
    while (row.step()) {
        const std::string percent = row.text(1);
        // A percent that cannot be read counts as 0 and can still be the result if nothing better
        // is found. Memberships do not add up: with 10 and 15 percent held, 1500 beats 1000, and
        // on a tie the row read first stays.
        const std::int64_t basis = percentBasisPoints(percent).value_or(0);
        if (!best || basis > best->basisPoints)
            best = MembershipDiscount{row.text(0), percent, basis};
    }
    return best;
}

} // namespace loyalty

// Every statement carries IF NOT EXISTS, so the script can run again on an existing database; for
// the same reason, a column added here does not reach a table that is already there.
// discount_percent is text so that a plan shows "12.50" as it was typed.
std::string LoyaltyRoutes::schema() const {
    return R"sql(
CREATE TABLE IF NOT EXISTS loyalty_settings (
  business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE CASCADE,
  enabled INTEGER NOT NULL DEFAULT 1,
  points_per_unit REAL NOT NULL DEFAULT 0.05,
  point_value REAL NOT NULL DEFAULT 1,
  min_redeem_points INTEGER NOT NULL DEFAULT 0,
  max_redeem_percent REAL NOT NULL DEFAULT 100,
  expiry_days INTEGER
);

-- The points ledger: one row per earning, spending or adjustment; a customer's points are its sum.
CREATE TABLE IF NOT EXISTS loyalty_points (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  points INTEGER NOT NULL,
  reason TEXT NOT NULL,
  invoice_id INTEGER,
  at INTEGER NOT NULL,
  note TEXT,          -- the reason of an adjustment by hand
  created_by INTEGER  -- who adjusted
);
CREATE INDEX IF NOT EXISTS loyalty_points_by_customer ON loyalty_points (customer_id);

CREATE TABLE IF NOT EXISTS membership_plans (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_minor INTEGER NOT NULL,
  duration_days INTEGER NOT NULL,
  discount_percent TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS customer_memberships (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  plan_id INTEGER NOT NULL REFERENCES membership_plans(id),
  starts_on TEXT NOT NULL,
  ends_on TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS customer_memberships_by_customer ON customer_memberships (customer_id);
)sql";
}

void LoyaltyRoutes::onBusinessCreated(Db& db, std::int64_t businessId) {
    db.run("INSERT OR IGNORE INTO loyalty_settings (business_id) VALUES (?)", businessId);
}

void LoyaltyRoutes::addRoutes(Router& router) {
    // The handler below captures this reference and not the family object, so the server context
    // has to outlive the router.
    ServerContext& server = m_server;
    loyalty::addProgrammeRoutes(router);
    loyalty::addMembershipRoutes(router);
    router.get(
        "/businesses/{businessId}/customers/{customerId}/loyalty",
        [&server](Call& call) -> Reply {
            const Member& member = call.business();
            const std::int64_t customerId = call.id("customerId");
            // The ledger and membership queries below filter by customer alone, so this test is
            // what ties the customer to the business in the path.
            if (!call.db.integer("SELECT id FROM customers WHERE id = ? AND business_id = ?", customerId,
                                 member.businessId))
                throw ApiError::notFound("This customer was not found.");
            const loyalty::Config config = loyalty::config(call.db, member.businessId);
            const std::int64_t points = loyalty::points(call.db, customerId, server.now());
            const std::string today = businessDate(call.db, member.businessId, server.now());

            Json reply = Json::object();
            reply["points"] = points;
            reply["pointsWorth"] = formatAmount(loyalty::worthMinor(config, points));
            // Counts earnings alone, so neither spending, adjustments by hand nor expiry lowers
            // it.
            reply["lifetimePoints"] =
                call.db.integer("SELECT COALESCE(SUM(points), 0) FROM loyalty_points WHERE customer_id = ? "
                                "AND points > 0 AND reason = 'earned'",
                                customerId)
                    .value_or(0);
            Json memberships = Json::array();
            auto rows = call.db.query("SELECT p.name, p.discount_percent, m.ends_on, m.status FROM "
                                      "customer_memberships m JOIN membership_plans p ON p.id = m.plan_id "
                                      "WHERE m.customer_id = ? ORDER BY m.starts_on DESC, m.id DESC",
                                      customerId);
            while (rows.step()) {
                const std::optional<std::string> endsOn = rows.optText(2);
                // Expiry is worked out from the end date on reading and takes the place of the
                // stored status. A membership ending today is not yet expired, and one without an
                // end date never is.
                const bool expired = endsOn && *endsOn < today;
                memberships.push_back(Json{{"plan", rows.text(0)},
                                           {"discountPercent", rows.text(1)},
                                           {"endsOn", nullable(endsOn)},
                                           {"status", expired ? std::string("expired") : rows.text(3)}});
            }
            reply["memberships"] = std::move(memberships);
            const auto discount = loyalty::membershipDiscount(call.db, customerId, today);
            reply["membershipDiscount"] =
                discount ? Json{{"name", discount->name}, {"percent", discount->percent}} : Json();
            return Reply{200, reply};
        },
        {Access::Signed, {"customers.view", "billing.create"}, std::nullopt});
}

void LoyaltyRoutes::seedDemo(Db& db, DemoSeed& seed) {
    const std::int64_t now = m_server.now();
    db.run("UPDATE loyalty_settings SET points_per_unit = 0.05, point_value = 1, min_redeem_points = 50, "
           "max_redeem_percent = 20, expiry_days = 365 WHERE business_id = ?",
           seed.salonId);
    struct PlanRow {
        const char* name;
        std::int64_t priceMinor;
        int days;
        const char* percent;
        const char* status;
    };
    // The order matters: planIds follows it, and the memberships below take index 0 as Gold and
    // index 1 as Platinum.
    const PlanRow plans[] = {{"Gold", 150000, 30, "10", "active"},
                             {"Platinum", 400000, 90, "15", "active"},
                             {"Bridal", 750000, 60, "20", "inactive"}};
    std::vector<std::int64_t> planIds;
    for (const PlanRow& plan : plans) {
        db.run("INSERT INTO membership_plans (business_id, name, price_minor, duration_days, discount_percent, "
               "status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, plan.name, plan.priceMinor, plan.days, plan.percent, plan.status, now);
        planIds.push_back(db.lastInsertId());
    }
    if (seed.customerIds.empty())
        return;
    // Ananya Reddy, the first named customer: a Gold member holding 640 points.
    const std::int64_t ananya = seed.customerIds.front();
    const std::string today = businessDate(db, seed.salonId, now);
    db.run("INSERT INTO customer_memberships (business_id, customer_id, plan_id, starts_on, ends_on, status, "
           "created_at) VALUES (?, ?, ?, ?, ?, 'active', ?)",
           seed.salonId, ananya, planIds[0], addDays(today, -10), addDays(today, 20), now);
    // Eleven more members among the other customers: Gold and Platinum, started over the last weeks.
    for (size_t i = 1; i < seed.customerIds.size() && i <= 11; ++i) {
        // Every third customer gets Platinum. For i = 3 it started 6 days ago and has 84 of its 90
        // days left; the longest running, i = 11, is Gold, started 22 days ago with 8 left, so all
        // of them are still active.
        const bool gold = i % 3 != 0;
        const int days = gold ? 30 : 90;
        const int startedAgo = static_cast<int>(i * 2);
        db.run("INSERT INTO customer_memberships (business_id, customer_id, plan_id, starts_on, ends_on, status, "
               "created_at) VALUES (?, ?, ?, ?, ?, 'active', ?)",
               seed.salonId, seed.customerIds[i], planIds[gold ? 0 : 1], addDays(today, -startedAgo),
               addDays(today, days - startedAgo), now);
    }
    // Dated 30 days back, well inside the 365 days set above, so the points have not lapsed; at 1
    // per point they are worth 64000 paise.
    loyalty::addPoints(db, seed.salonId, ananya, 640, "earned", std::nullopt, now - 30LL * 24 * 3600 * 1000);
}

} // namespace tavimo::devserver
