// The demo salon's drawers: Indiranagar open since 09:30 with a ₹2,000 float, six entries of the day (one
// undone) beside the day's cash bills, and 45 closed past days, a few of them short or over; Koramangala
// closed yesterday ₹150 short, after a month of closed days of its own (none on Sundays, when it is shut).

#include "business_day.h"
#include "cash_drawer.h"
#include "cash_routes.h"
#include "seed.h"

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;

// The local day `back` days before the one holding `ms`.
LocalDay dayBefore(Db& db, std::int64_t businessId, std::int64_t ms, int back) {
    LocalDay day = businessDay(db, businessId, ms);
    for (int i = 0; i < back; ++i)
        day = businessDay(db, businessId, day.startMs - 1);
    return day;
}

std::int64_t expectedAt(Db& db, std::int64_t branchId, std::int64_t opening, std::int64_t from, std::int64_t to) {
    const cash::Figures f = cash::figuresOf(cash::entries(db, branchId, from, to));
    return opening + f.sales - f.refunds - f.expenses;
}

// A closed day: opened at 09:30 and counted at 20:30 local time, `offMinor` away from what it should hold.
void closedDay(Db& db, std::int64_t businessId, std::int64_t branchId, const LocalDay& day, std::int64_t opening,
               std::int64_t offMinor, std::int64_t by) {
    const std::int64_t opened = day.startMs + (9 * 60 + 30) * kMinute;
    const std::int64_t closed = day.startMs + (20 * 60 + 30) * kMinute;
    const std::int64_t expected = expectedAt(db, branchId, opening, opened, closed);
    db.run("INSERT INTO cash_registers (business_id, branch_id, business_date, status, opened_at, opened_by, "
           "opening_balance, closed_at, counted_closing, expected_closing) VALUES (?, ?, ?, 'closed', ?, ?, ?, ?, ?, ?)",
           businessId, branchId, day.date, opened, by, opening, closed, expected + offMinor, expected);
}

} // namespace

void CashRoutes::seedDemo(Db& db, DemoSeed& seed) {
    if (seed.branchIds.size() < 2)
        return;
    const std::int64_t business = seed.salonId;
    const std::int64_t indiranagar = seed.branchIds[0];
    const std::int64_t koramangala = seed.branchIds[1];
    const std::int64_t now = m_server.now();
    const std::int64_t by = seed.ownerUserId;

    // Most days balance; every seventh is a little short and every eleventh a little over.
    for (int back = 45; back >= 1; --back) {
        const LocalDay day = dayBefore(db, business, now, back);
        const std::int64_t opening = 200000 + (back % 3) * 50000;
        std::int64_t off = 0;
        if (back % 7 == 3)
            off = -(5000 + (back % 4) * 2500);
        else if (back % 11 == 5)
            off = 2000 + (back % 3) * 1000;
        closedDay(db, business, indiranagar, day, opening, off, by);
    }
    const auto zone = businessZone(db, business);
    for (int back = 31; back >= 2; --back) {
        const LocalDay day = dayBefore(db, business, now, back);
        if (zone->weekday(day.startMs + 12 * 60 * kMinute) == 7)
            continue;
        std::int64_t off = 0;
        if (back % 9 == 4)
            off = -(2000 + (back % 3) * 3000);
        else if (back % 13 == 6)
            off = 5000;
        closedDay(db, business, koramangala, day, 150000, off, by);
    }
    closedDay(db, business, koramangala, dayBefore(db, business, now, 1), 150000, -15000, by);

    // Today: open since 09:30, or a little before now when the day is younger than that.
    const LocalDay today = businessDay(db, business, now);
    const std::int64_t opened =
        std::max(today.startMs, std::min(today.startMs + (9 * 60 + 30) * kMinute, now - 30 * kMinute));
    db.run("INSERT INTO cash_registers (business_id, branch_id, business_date, status, opened_at, opened_by, "
           "opening_balance) VALUES (?, ?, ?, 'open', ?, ?, 200000)",
           business, indiranagar, today.date, opened, by);
    const std::int64_t reg = db.lastInsertId();
    struct Entry {
        const char* type;
        std::int64_t amount;
        const char* note;
        bool voided;
    };
    const Entry entries[] = {
        {"pay_in", 50000, "Change from bank", false},  {"pay_out", -30000, "Supplies", false},
        {"pay_out", -20000, "Tips paid", true},        {"pay_in", 100000, "Float top-up", false},
        {"pay_out", -15000, "Tea and snacks for the team", false}, {"pay_out", -100000, "Bank deposit", false},
    };
    const std::int64_t span = std::max<std::int64_t>(now - opened, 7);
    for (int i = 0; i < 6; ++i)
        db.run("INSERT INTO cash_movements (register_id, type, amount, note, at, voided, void_reason, created_by) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               reg, entries[i].type, entries[i].amount, entries[i].note, opened + span * (i + 1) / 7,
               entries[i].voided, entries[i].voided ? std::optional<std::string>("Entered twice") : std::nullopt, by);
}

} // namespace tavimo::devserver
