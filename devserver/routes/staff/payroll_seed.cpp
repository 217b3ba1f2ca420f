// The demo salon's payroll: the month before last worked out and paid for everyone; last month for eight of
// the nine (five paid, one of them in cash from Indiranagar's drawer today, two approved, one still a
// draft, so the payroll notice and the "no record yet" line both show); nothing yet for this month.

#include "payroll_routes.h"

#include "business_day.h"
#include "routes/cash/cash_drawer.h"
#include "routes/staff/payroll_book.h"
#include "seed.h"

#include <algorithm>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;

// The first and last local day of the month `back` months before the one holding `now`.
std::pair<LocalDay, LocalDay> monthBefore(const TimeZone& zone, std::int64_t now, int back) {
    LocalDay first = zone.dayAt(now);
    for (int i = 0; i < back; ++i) {
        first = zone.day(first.date.substr(0, 8) + "01").value_or(first);
        first = zone.dayAt(first.startMs - 60 * kMinute); // a day of the month before
    }
    first = zone.day(first.date.substr(0, 8) + "01").value_or(first);
    LocalDay last = first;
    while (true) {
        const LocalDay next = zone.dayAt(last.endMs + 60 * kMinute);
        if (next.date.substr(0, 7) != first.date.substr(0, 7))
            break;
        last = next;
    }
    return {first, last};
}

} // namespace

void PayrollRoutes::seedDemo(Db& db, DemoSeed& seed) {
    if (seed.employeeIds.size() < 9)
        return;
    const std::int64_t now = m_server.now();
    const auto zone = businessZone(db, seed.salonId);
    const LocalDay today = zone->dayAt(now);
    const LocalDay thisMonth = zone->day(today.date.substr(0, 8) + "01").value_or(today);
    // Salaries go out on the morning of the 2nd (or as early as the month allows so far).
    const auto paidOn = [&](const LocalDay& monthStart) {
        const LocalDay second = zone->dayAt(monthStart.endMs + 60 * kMinute);
        return std::max(monthStart.startMs, std::min(second.startMs + 11 * 60 * kMinute, now - 5 * kMinute));
    };
    const auto approve = [&](std::int64_t id) {
        db.run("UPDATE payroll_records SET status = 'approved' WHERE id = ?", id);
    };
    const auto adjust = [&](std::int64_t id, std::int64_t incentives, std::int64_t deductions, const char* note) {
        db.run("UPDATE payroll_records SET incentives = ?, deductions = ?, note = ?, "
               "net_pay = MAX(0, base_salary + commission + ? - ?) WHERE id = ?",
               incentives, deductions, note, incentives, deductions, id);
    };
    const char* methods[] = {"bank_transfer", "upi", "bank_transfer", "cash", "bank_transfer",
                             "upi",           "bank_transfer", "bank_transfer", "upi"};

    // The month before last: everyone, all paid.
    {
        const auto [first, last] = monthBefore(*zone, now, 2);
        const std::int64_t at = paidOn(zone->dayAt(last.endMs + 60 * kMinute));
        for (size_t i = 0; i < seed.employeeIds.size(); ++i) {
            const std::int64_t id = payroll::addDraft(db, seed.salonId, seed.employeeIds[i], first, last, *zone, now);
            if (i == 0)
                adjust(id, 150000, 0, "Festive bonus");
            approve(id);
            payroll::pay(db, id, methods[i % 9], false, zone->dayAt(at).date, seed.ownerUserId, at);
        }
    }

    // Last month: all but the last employee (not worked out yet).
    const auto [first, last] = monthBefore(*zone, now, 1);
    const std::int64_t at = paidOn(thisMonth);
    const std::int64_t indiranagar = seed.branchIds.empty() ? 0 : seed.branchIds[0];
    for (size_t i = 0; i + 1 < seed.employeeIds.size(); ++i) {
        const std::int64_t id = payroll::addDraft(db, seed.salonId, seed.employeeIds[i], first, last, *zone, now);
        if (i == 2)
            adjust(id, 0, 200000, "Advance of Rs 2,000 taken mid-month");
        if (i == 5)
            adjust(id, 100000, 0, "Best reviews of the month");
        switch (i) {
        case 3: break; // the draft still to approve
        case 1:
        case 6: approve(id); break;
        case 4: {
            // Most of it went by bank as an advance; the rest is paid in cash from the drawer open today,
            // little enough for the day's float.
            const std::int64_t net = db.integer("SELECT net_pay FROM payroll_records WHERE id = ?", id).value_or(0);
            if (net > 80000)
                adjust(id, 0, net - 80000, "Advance paid by bank mid-month; the rest in cash");
            approve(id);
            auto reg = db.query("SELECT opened_at FROM cash_registers WHERE branch_id = ? AND status = 'open'", indiranagar);
            if (reg.step()) {
                const std::int64_t opened = reg.integer(0);
                payroll::pay(db, id, "cash", true, today.date, seed.ownerUserId, opened + std::max<std::int64_t>(now - opened, 2) / 2);
            } else {
                payroll::pay(db, id, "cash", false, zone->dayAt(at).date, seed.ownerUserId, at);
            }
            break;
        }
        default:
            approve(id);
            payroll::pay(db, id, methods[i], false, zone->dayAt(at).date, seed.ownerUserId, at);
        }
    }
}

} // namespace tavimo::devserver
