// The demo salon's bills: about 2,100 over the last 120 days at both branches, and among Indiranagar's
// last 45 days every state the billing pages show.

#include "billing_day.h"
#include "billing_invoices.h"
#include "billing_routes.h"
#include "routes/customers/loyalty_routes.h"
#include "seed.h"

#include <random>

namespace tavimo::devserver {
namespace {

struct ServiceRow {
    std::int64_t id;
    std::string name;
    std::int64_t price;
    std::optional<std::int64_t> offer;
    // Takes the business's default rate when the service has none of its own, and stays empty when
    // there is no default either.
    std::optional<std::int64_t> taxRate;
};

struct StaffRow {
    std::int64_t id;
    std::string name;
};

struct World {
    std::vector<ServiceRow> services;
    std::vector<std::int64_t> customers;
    std::vector<std::pair<std::int64_t, std::string>> packages; // id, name (price read when used)
    std::optional<std::int64_t> defaultRate;
};

// Each list is read with a fixed ORDER BY. The draws below choose by index, so another row order
// would give different bills from the same random numbers.
World readWorld(Db& db, std::int64_t businessId) {
    World world;
    world.defaultRate = db.integer("SELECT id FROM tax_rates WHERE business_id = ? AND is_default = 1", businessId);
    auto services = db.query("SELECT id, name, price_minor, discounted_price_minor, tax_rate_id FROM services "
                             "WHERE business_id = ? AND status = 'active' ORDER BY position, id",
                             businessId);
    while (services.step())
        world.services.push_back({services.integer(0), services.text(1), services.integer(2),
                                  services.optInteger(3),
                                  services.optInteger(4) ? services.optInteger(4) : world.defaultRate});
    auto customers = db.query("SELECT id FROM customers WHERE business_id = ? ORDER BY id", businessId);
    while (customers.step())
        world.customers.push_back(customers.integer(0));
    auto packages =
        db.query("SELECT id, name FROM packages WHERE business_id = ? AND status = 'active' ORDER BY id", businessId);
    while (packages.step())
        world.packages.push_back({packages.integer(0), packages.text(1)});
    return world;
}

// Only active staff are listed. An empty list is allowed: the service lines then name no employee.
std::vector<StaffRow> staffOf(Db& db, std::int64_t branchId) {
    std::vector<StaffRow> staff;
    auto rows = db.query("SELECT id, name FROM employees WHERE branch_id = ? AND status = 'active' ORDER BY id",
                         branchId);
    while (rows.step())
        staff.push_back({rows.integer(0), rows.text(1)});
    return staff;
}

// What one seeded bill should turn out as.
struct Shape {
    // Wins over customer: make leaves the bill without one even when a customer was drawn.
    bool walkIn = false;
    std::optional<std::int64_t> customer;
    int services = 1;
    bool package = false;
    bool charge = false;
    bool untaxed = false;
    bool coupon = false;
    std::int64_t points = 0;
    std::int64_t billDiscount = 0;
    const char* notes = nullptr;
    std::string pay = "full"; // full, part, none, online
    const char* method = "cash";
    bool cancel = false;
    bool refund = false;
    bool voided = false;
    int lines = 0; // more service lines than `services` (the long bill)
};

} // namespace

void BillingRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // Both branches are read by index further down, so a shorter list has to end the seeding here.
    if (seed.branchIds.size() < 2)
        return;
    const World world = readWorld(db, seed.salonId);
    // pick takes a remainder by the list size, so an empty list would divide by zero. Staff and
    // packages may be empty, because make checks them before it draws.
    if (world.services.empty() || world.customers.empty())
        return;
    // The fixed start value makes the generator repeat the same numbers on each run. All draws
    // share it, so one pick more or less shifts whatever is drawn after it.
    std::mt19937 random(20240611u);
    auto pick = [&](size_t size) { return static_cast<size_t>(random() % size); };
    const std::int64_t now = m_server.now();
    const std::string today = businessDate(db, seed.salonId, now);
    const char* methods[] = {"cash", "upi", "card", "upi", "cash", "bank_transfer"};

    // Kavya Srinivas spends points on one of the bills below; she earned them earlier.
    const std::int64_t pointsCustomer = seed.customerIds.size() > 4 ? seed.customerIds[4] : world.customers.back();
    // The 300 points cover the 100 asked for below, and their date lies before that bill's, which
    // is at most 44 days old. The LL suffix matters: 100 days are 8,640,000,000 ms, too many for a
    // 32-bit int.
    loyalty::addPoints(db, seed.salonId, pointsCustomer, 300, "earned", std::nullopt, now - 100LL * 24 * 3600 * 1000);

    // Makes one bill from start to end: fills the draft, computes the totals, inserts the invoice,
    // then writes points, payment, refund or cancellation against its id and settles it. Those
    // later steps need the id, so they cannot move above the insert.
    auto make = [&](std::int64_t branchId, const std::vector<StaffRow>& staff, const std::string& date,
                    const Shape& shape) {
        billing::InvoiceDraft draft;
        draft.businessId = seed.salonId;
        draft.branchId = branchId;
        draft.date = date;
        draft.customerId = shape.walkIn ? std::nullopt : shape.customer;
        const std::int64_t dayStart = businessDayStart(db, seed.salonId, date);
        // Falls between 10 h 00 and 19 h 59 after the day's start: an hour draw of 3 and a minute
        // draw of 25 give 13 h 25. Payments and refunds are timed from this moment.
        const std::int64_t at = dayStart + (10LL + static_cast<std::int64_t>(pick(10))) * 3600 * 1000 +
                                static_cast<std::int64_t>(pick(60)) * 60 * 1000;
        draft.createdAt = at;
        draft.createdBy = seed.ownerUserId;
        const int count = shape.lines > 0 ? shape.lines : shape.services;
        for (int i = 0; i < count; ++i) {
            const ServiceRow& service = world.services[pick(world.services.size())];
            billing::LineDraft line;
            line.type = "service";
            line.refId = service.id;
            line.description = service.name;
            if (!staff.empty()) {
                const StaffRow& who = staff[pick(staff.size())];
                line.employeeId = who.id;
                line.employeeName = who.name;
            }
            line.unitMinor = service.price;
            line.offerUnitMinor = service.offer;
            line.taxRateId = shape.untaxed ? std::nullopt : service.taxRate;
            draft.lines.push_back(line);
        }
        if (shape.package && !world.packages.empty()) {
            const auto& package = world.packages[pick(world.packages.size())];
            billing::LineDraft line;
            line.type = "package";
            line.refId = package.first;
            line.description = package.second;
            line.unitMinor = db.integer("SELECT price_minor FROM packages WHERE id = ?", package.first).value_or(0);
            line.taxRateId = shape.untaxed ? std::nullopt : world.defaultRate;
            draft.lines.push_back(line);
        }
        if (shape.charge) {
            billing::LineDraft line;
            line.type = "charge";
            line.description = "Home visit charge";
            line.unitMinor = 20000;
            draft.lines.push_back(line);
        }
        if (shape.coupon) {
            draft.couponCode = "DIWALI20";
            draft.couponMinor = 20000;
        }
        draft.billDiscountMinor = shape.billDiscount;
        if (shape.points > 0) {
            draft.redeemPoints = shape.points;
            draft.pointsMinor = loyalty::worthMinor(loyalty::config(db, seed.salonId), shape.points);
        }
        if (shape.notes)
            draft.notes = shape.notes;
        // The membership is looked up for the bill's own date, not for today; walk-ins skip it.
        if (draft.customerId)
            if (auto membership = loyalty::membershipDiscount(db, *draft.customerId, date))
                draft.membershipBasisPoints = membership->basisPoints;
        billing::Totals totals;
        try {
            totals = billing::compute(db, draft);
        } catch (const ApiError&) {
            // A small bill cannot carry the discount picked for it: it goes without.
            draft.couponCode.reset();
            // The membership discount stays on the draft. With redeemPoints back at zero the
            // ledger step below is skipped, so no points are taken for a discount the bill lacks.
            // An error from this second compute is not caught here and leaves seedDemo.
            draft.couponMinor = draft.billDiscountMinor = draft.pointsMinor = draft.redeemPoints = 0;
            totals = billing::compute(db, draft);
        }
        const std::int64_t invoiceId = billing::insertInvoice(db, draft, totals);
        if (draft.redeemPoints > 0 && draft.customerId)
            loyalty::addPoints(db, seed.salonId, *draft.customerId, -draft.redeemPoints, "redeemed", invoiceId, at);

        std::int64_t amount = totals.total;
        // Half the total, cut down to a multiple of 100 minor units: 123456 gives 61728, then
        // 61700. A total under 200 gives 0, and the check below then writes no payment.
        if (shape.pay == "part")
            amount = totals.total / 2 / 100 * 100;
        if (shape.pay != "none" && amount > 0) {
            billing::PaymentDraft payment{shape.method, shape.method, billing::methodName(shape.method), amount,
                                          std::nullopt, false, at + 40LL * 60 * 1000, seed.ownerUserId};
            // Replaces the kind and method set above and dates the payment one day before the
            // bill.
            if (shape.pay == "online") {
                payment.kind = "online";
                payment.method = "upi";
                payment.methodName = "Online (Razorpay)";
                payment.online = true;
                payment.receivedAt = at - 24LL * 3600 * 1000;
            }
            if (std::string(shape.method) == "upi" || std::string(shape.method) == "card")
                payment.reference = std::to_string(100000 + pick(900000));
            const std::int64_t paymentId = billing::addPayment(db, invoiceId, payment);
            // The first payment stays as a voided row, and a cash payment of the same amount
            // follows five minutes later (45 minutes after the bill against 40).
            if (shape.voided) {
                db.run("UPDATE payments SET status = 'voided', void_reason = 'Entered twice by mistake' WHERE id = ?",
                       paymentId);
                billing::addPayment(db, invoiceId, {"cash", "cash", "Cash", amount, std::nullopt, false,
                                                    at + 45LL * 60 * 1000, seed.ownerUserId});
            }
            // Gives back at most 50000 minor units and never more than was paid: 30000 is refunded
            // in full, 80000 only by 50000. Inside this block there is always a payment id to
            // refer to.
            if (shape.refund)
                db.run("INSERT INTO refunds (payment_id, invoice_id, amount, method, reason, status, created_by, "
                       "created_at) VALUES (?, ?, ?, ?, 'Customer unhappy with the colour', 'completed', ?, ?)",
                       paymentId, invoiceId, std::min<std::int64_t>(amount, 50000), payment.method, seed.ownerUserId,
                       at + 3LL * 3600 * 1000);
        }
        // Payments written above stay on the cancelled bill. No stock has to go back, as the
        // seeded lines are services, packages and charges.
        if (shape.cancel)
            db.run("UPDATE invoices SET status = 'cancelled', cancel_reason = 'Billed to the wrong customer' "
                   "WHERE id = ?",
                   invoiceId);
        // Past bills earned their points long ago; only the ledger rows above stand for the demo.
        db.run("UPDATE invoices SET points_earned = 1 WHERE id = ?", invoiceId);
        // Comes last, so that it runs with the payments, refund, void and cancellation already
        // written.
        billing::settle(db, invoiceId, at);
    };

    const std::int64_t indiranagar = seed.branchIds[0];
    const std::int64_t koramangala = seed.branchIds[1];
    const std::vector<StaffRow> indiranagarStaff = staffOf(db, indiranagar);
    const std::vector<StaffRow> koramangalaStaff = staffOf(db, koramangala);

    // Draws a usual bill: about one in four is a walk-in, one in twelve adds a package and one in
    // fifteen gets 10000 minor units off. The 6 must match the length of methods, where cash and
    // upi stand twice and so come up twice as often as the others.
    auto ordinary = [&]() {
        Shape shape;
        shape.walkIn = pick(4) == 0;
        shape.customer = world.customers[pick(world.customers.size())];
        shape.services = 1 + static_cast<int>(pick(3));
        shape.package = pick(12) == 0;
        shape.method = methods[pick(6)];
        shape.billDiscount = pick(15) == 0 ? 10000 : 0;
        return shape;
    };
    // Ten bills a day at one branch and seven at the other make 120 * 17 = 2040. The loop stops at
    // yesterday; today gets only the single bill at the end.
    for (int daysAgo = 120; daysAgo >= 1; --daysAgo) {
        const std::string date = addDays(today, -daysAgo);
        for (int i = 0; i < 10; ++i)
            make(indiranagar, indiranagarStaff, date, ordinary());
        for (int i = 0; i < 7; ++i)
            make(koramangala, koramangalaStaff, date, ordinary());
    }

    // Indiranagar's last 45 days: every named customer's bills and every state the pages show.
    std::vector<Shape> special;
    for (std::int64_t customer : seed.customerIds) {
        Shape shape;
        shape.customer = customer;
        shape.services = 2;
        special.push_back(shape);
    }
    // The customer is drawn before change runs, so a shape can still set its own, as the points
    // bill does.
    auto add = [&](auto change) {
        Shape shape;
        shape.customer = world.customers[pick(world.customers.size())];
        change(shape);
        special.push_back(shape);
    };
    add([](Shape& s) { s.pay = "part"; s.method = "upi"; });
    add([](Shape& s) { s.pay = "part"; s.services = 3; });
    add([](Shape& s) { s.pay = "none"; });
    add([](Shape& s) { s.pay = "none"; s.walkIn = true; });
    add([](Shape& s) { s.cancel = true; });
    add([](Shape& s) { s.cancel = true; s.pay = "none"; });
    add([](Shape& s) { s.refund = true; s.method = "card"; });
    add([](Shape& s) { s.voided = true; s.method = "card"; });
    add([](Shape& s) { s.pay = "online"; });
    add([](Shape& s) { s.coupon = true; s.services = 2; });
    // lines wins over services in make, so this bill has four service lines, not three.
    add([&](Shape& s) { s.customer = pointsCustomer; s.points = 100; s.services = 3; s.lines = 4; });
    add([](Shape& s) { s.notes = "Customer asked for a printed copy for her office."; });
    add([](Shape& s) { s.lines = 40; s.pay = "part"; });
    add([](Shape& s) { s.package = true; s.charge = true; });
    add([](Shape& s) { s.charge = true; s.walkIn = true; });
    for (int i = 0; i < 4; ++i)
        add([](Shape& s) { s.untaxed = true; });
    // Spreads the special bills from 1 to at most 44 days ago. With 22 of them, index 0 falls 1
    // day ago, index 1 adds 1 * 44 / 22 = 2 and falls 3 days ago, and index 21 falls 43 days ago.
    for (size_t i = 0; i < special.size(); ++i)
        make(indiranagar, indiranagarStaff, addDays(today, -1 - static_cast<int>(i * 44 / special.size())),
             special[i]);

    // Today: one bill made already at Indiranagar.
    Shape billedToday;
    billedToday.customer = seed.customerIds.size() > 1 ? seed.customerIds[1] : world.customers.front();
    billedToday.method = "upi";
    make(indiranagar, indiranagarStaff, today, billedToday);
}

} // namespace tavimo::devserver
