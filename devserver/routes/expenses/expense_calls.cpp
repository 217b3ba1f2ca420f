/*
 * Serves the calls of the expenses page and books the demo salon's expenses. Each handler first
 * checks the call (unlockedExpense for a stored expense, readFields for a submitted one) and then
 * leaves the amount and the drawer to book, changeAmount and remove in expense_book.h. The table
 * itself is also written here directly, for the fields the drawer has no interest in. Rows go out
 * through expenseJson, which reads them by their position in kColumns. The seed goes through the
 * same book, with its own step for the drawer's cash.
 */
#include "expense_calls.h"

#include "business_day.h"
#include "formats.h"
#include "records.h"
#include "routes/cash/cash_drawer.h"
#include "routes/expenses/expense_book.h"
#include "seed.h"

#include <algorithm>

namespace tavimo::devserver {
namespace {

// Instants are in milliseconds, so a minute is 60000 of them; the seed builds its times of day
// from this.
constexpr std::int64_t kMinute = 60LL * 1000;

// The five routes below share these options: a signed-in caller who holds expenses.manage. Taking
// cash from the register asks for one more permission, inside the handler.
const RouteOptions kManage{Access::Signed, {"expenses.manage"}, std::nullopt};

// Reads the row by column number, so the query must select kColumns and the row must already be
// stepped. A drawer expense costs further lookups through db, which is why the connection is
// passed along with the statement.
Json expenseJson(Db& db, Statement& row) {
    Json expense{{"id", row.integer(0)},
                {"category", row.isNull(1) ? Json("Other") : Json(row.text(1))},
                {"categoryId", row.isNull(2) ? Json() : Json(row.integer(2))},
                {"amount", formatAmount(row.integer(3))},
                {"description", row.text(4)},
                {"date", row.text(5)},
                {"paymentMethod", row.text(6)},
                {"vendor", row.isNull(7) ? Json() : Json(row.text(7))},
                {"fromDrawer", row.flag(8)},
                {"lockedReason", row.isNull(9) ? Json() : Json(row.text(9))}};
    // A drawer expense says which day's drawer paid it and whether its branch has a register open now: taking
    // its cash back (deleting it) or changing its amount needs one unless that day is the one still open.
    if (row.flag(8)) {
        // Only expenses from the drawer carry these two keys. Column 10, the branch, is selected
        // for this lookup and is not sent itself.
        expense["drawerDay"] = nullable(cash::paidOnDay(db, row.integer(0)));
        expense["registerOpen"] = cash::openRegisterDate(db, row.integer(10)).has_value();
    }
    return expense;
}

// The order is what expenseJson counts on, from 0 (id) to 10 (branch_id): a column put in the
// middle shifts the ones after it. A query using it must name expenses x and expense_categories k.
const char* const kColumns = "x.id, k.name, x.category_id, x.amount_minor, x.description, x.date, x.payment_method, "
                             "x.vendor, x.from_drawer, x.locked_reason, x.branch_id";

// Valid only once the collected errors have been thrown. Before that categoryId may be empty or
// unknown, and amount is still 0 when the one sent was refused.
struct Fields {
    std::optional<std::int64_t> categoryId;
    std::string date;
    std::int64_t amount = 0;
    std::string description;
    std::optional<std::string> vendor;
};

// The fields an added or corrected expense shares, checked in the form's order.
Fields readFields(Call& call, FieldErrors& errors) {
    // Problems are collected in errors and not thrown here, so the form can show them together.
    // The caller must call throwIfAny before it uses the result.
    Fields f;
    const std::int64_t businessId = call.business().businessId;
    f.categoryId = call.body.integer("categoryId");
    // The business is part of the lookup, so the id of another business's category gets the same
    // answer as one that does not exist.
    if (!f.categoryId || !call.db.integer("SELECT id FROM expense_categories WHERE id = ? AND business_id = ?",
                                          *f.categoryId, businessId))
        errors.add("categoryId", "Choose a category.");
    const std::optional<std::int64_t> amount = parseAmount(call.body.text("amount").value_or(""));
    // Zero and negative amounts are refused like unreadable ones. The upper limit is not checked
    // here: book and changeAmount do that.
    if (!amount || *amount <= 0)
        errors.add("amount", "Enter an amount above 0.");
    else
        f.amount = *amount;
    f.date = call.body.trimmed("date");
    // The day is compared by its start in the business's own calendar: today has the same start as
    // call.today() and passes, tomorrow starts later and is refused.
    const std::optional<LocalDay> day = businessDate(call.db, businessId, f.date);
    if (!day)
        errors.add("date", "Choose the day it was paid.");
    else if (day->startMs > call.today().startMs)
        errors.add("date", "The date cannot be in the future.");
    f.description = call.body.trimmed("description");
    if (f.description.size() < 2)
        errors.add("description", "Say what this was for.");
    // No vendor stays an empty optional, so the column holds NULL and the page gets null and not
    // an empty text.
    const std::string vendor = call.body.trimmed("vendor");
    if (!vendor.empty())
        f.vendor = vendor;
    return f;
}

// What the correcting and deleting handlers need of the row. When unlockedExpense returns one,
// lockedReason is empty, because a filled one has already ended the call.
struct Stored {
    std::int64_t id = 0, branchId = 0;
    std::optional<std::string> lockedReason;
};

// The expense of the path: 404 outside the business, 403 for another branch, 409 when locked.
Stored unlockedExpense(Call& call) {
    // The business is part of the query, so an expense of another business looks the same as a
    // missing one. The lock is tested after the branch, so its reason is shown only to someone who
    // may use that branch.
    auto row = call.db.query("SELECT id, branch_id, locked_reason FROM expenses WHERE id = ? AND business_id = ?",
                             call.id("expenseId"), call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This expense was not found.");
    Stored stored{row.integer(0), row.integer(1), row.optText(2)};
    // The path names no branch, so access can be judged only from the branch stored with the
    // expense.
    if (!call.business().mayUseBranch(stored.branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
    // The stored reason is itself the message, for example kPurchaseLock, which tells the user to
    // correct the purchase.
    if (stored.lockedReason)
        throw ApiError::conflict("locked", *stored.lockedReason);
    return stored;
}

} // namespace

// The handlers that need the clock keep a reference to server, so it must outlive the router.
void addExpenseCalls(Router& router, ServerContext& server) {
    router.get(
        "/businesses/{businessId}/expense-categories",
        [](Call& call) -> Reply {
            Json list = Json::array();
            // The position decides the order in the form; the id settles ties so that the order
            // stays the same between calls.
            auto rows = call.db.query("SELECT id, name FROM expense_categories WHERE business_id = ? ORDER BY position, id",
                                      call.business().businessId);
            while (rows.step())
                list.push_back(Json{{"id", rows.integer(0)}, {"name", rows.text(1)}});
            return Reply{200, Json{{"categories", std::move(list)}}};
        },
        kManage);

    router.get(
        "/businesses/{businessId}/expenses",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            // A day left out is read as an empty text and ends in the same 400 as a day that
            // cannot be read.
            const auto from = businessDate(call.db, businessId, call.queryValue("from").value_or(""));
            const auto to = businessDate(call.db, businessId, call.queryValue("to").value_or(""));
            // Dates in yyyy-MM-dd sort as text in calendar order: "2025-09-30" comes before
            // "2025-10-01". The same day twice is allowed and gives a one-day list.
            if (!from || !to || to->date < from->date)
                throw ApiError::badRequest("Give the first and last day as yyyy-MM-dd, the first day first.");
            // scope.sql() is bound twice below: NULL in the first place switches the branch filter
            // off, otherwise the second place is read by json_each as the list of allowed
            // branches.
            const BranchScope scope = call.branchScope();
            Json list = Json::array();
            std::int64_t total = 0;
            // The LEFT JOIN keeps expenses without a category in the list and in the total;
            // expenseJson names them "Other".
            auto rows = call.db.query(std::string("SELECT ") + kColumns +
                                          " FROM expenses x LEFT JOIN expense_categories k ON k.id = x.category_id "
                                          "WHERE x.business_id = ? AND x.date >= ? AND x.date <= ? AND "
                                          "(? IS NULL OR x.branch_id IN (SELECT value FROM json_each(?))) "
                                          "ORDER BY x.date DESC, x.id DESC",
                                      businessId, from->date, to->date, scope.sql(), scope.sql());
            while (rows.step()) {
                // Summed in minor units and formatted once at the end, so the total is exact and
                // covers the same rows as the list.
                total += rows.integer(3);
                list.push_back(expenseJson(call.db, rows));
            }
            return Reply{200, Json{{"expenses", std::move(list)}, {"total", formatAmount(total)}}};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/expenses",
        [&server](Call& call) -> Reply {
            const Member& member = call.business();
            // The branch is settled before the other fields are read, so a missing one is reported
            // alone: the access check needs an id to work with.
            const std::optional<std::int64_t> branchId = call.body.integer("branchId");
            if (!branchId)
                throw ApiError(422, "validation_failed", "Choose the branch.").field("branchId", "Choose the branch.");
            requireBranch(call.db, member, *branchId);
            FieldErrors errors;
            const Fields f = readFields(call, errors);
            const std::string method = call.body.trimmed("paymentMethod");
            // "credit", which other families may book for something not paid yet, is not accepted
            // from this form.
            if (method != "cash" && method != "upi" && method != "bank_transfer" && method != "card")
                errors.add("paymentMethod", "Choose how it was paid.");
            const bool fromDrawer = call.body.flag("fromCashRegister").value_or(false);
            if (fromDrawer && method != "cash")
                errors.add("fromCashRegister", "Only cash can come from the cash register.");
            // Has to come before the booking: below this line f.categoryId is used without another
            // test, and nothing has been written yet.
            errors.throwIfAny();
            if (fromDrawer && !member.can("cash.manage"))
                throw ApiError::forbidden("You don't have permission to take cash from the register.");
            // book leaves it to its caller to see that the drawer is open, and this is that check.
            if (fromDrawer)
                cash::requireOpenRegister(call.db, *branchId);
            // lockedReason stays unset, which is what lets unlockedExpense admit this expense
            // later for correcting or deleting.
            expenses::NewExpense expense;
            expense.businessId = member.businessId;
            expense.branchId = *branchId;
            expense.amountMinor = f.amount;
            expense.description = f.description;
            expense.date = f.date;
            expense.paymentMethod = method;
            expense.vendor = f.vendor;
            expense.fromDrawer = fromDrawer;
            expense.createdBy = call.signedIn().userId;
            expense.at = server.now();
            const std::int64_t id = expenses::book(call.db, expense);
            // book() files it by category name; this one came by id.
            call.db.run("UPDATE expenses SET category_id = ? WHERE id = ?", *f.categoryId, id);
            // Read back after the category is set, so the answer has the same shape as an entry of
            // the list, with the category's name and the drawer's state.
            auto row = call.db.query(std::string("SELECT ") + kColumns +
                                         " FROM expenses x LEFT JOIN expense_categories k ON k.id = x.category_id "
                                         "WHERE x.id = ?",
                                     id);
            // The row was inserted above; the step is needed before any of its columns can be
            // read.
            row.step();
            return Reply{201, Json{{"expense", expenseJson(call.db, row)}}};
        },
        kManage);

    router.patch(
        "/businesses/{businessId}/expenses/{expenseId}",
        [&server](Call& call) -> Reply {
            // Branch, payment method and the drawer flag are not read from the body here, so a
            // correction leaves them as they were booked.
            const Stored stored = unlockedExpense(call);
            FieldErrors errors;
            const Fields f = readFields(call, errors);
            errors.throwIfAny();
            // The amount is missing from this update because changeAmount writes it and passes it
            // on to the drawer. Setting it here alone would leave the drawer with the old sum.
            call.db.run("UPDATE expenses SET category_id = ?, date = ?, description = ?, vendor = ? WHERE id = ?",
                        *f.categoryId, f.date, f.description, f.vendor, stored.id);
            // The drawer follows a new amount of cash it paid.
            expenses::changeAmount(call.db, stored.id, f.amount, server.now());
            return Reply{200, Json::object()};
        },
        kManage);

    router.del(
        "/businesses/{businessId}/expenses/{expenseId}",
        [&server](Call& call) -> Reply {
            const Stored stored = unlockedExpense(call);
            // Must be read before remove, which deletes the row and the flag with it.
            const bool fromDrawer =
                call.db.integer("SELECT from_drawer FROM expenses WHERE id = ?", stored.id).value_or(0) != 0;
            expenses::remove(call.db, stored.id, server.now());
            // The day whose drawer took the cash back: today's open one, also for an expense of a closed day.
            const Json backOn = fromDrawer ? nullable(cash::openRegisterDate(call.db, stored.branchId)) : Json();
            // cashBackOn is null when the expense was not paid from the drawer, and also when the
            // branch has no register open.
            return Reply{200, Json{{"cashBackOn", backOn}}};
        },
        kManage);
}

void seedDemoExpenses(Db& db, const DemoSeed& seed, std::int64_t now) {
    // Both branches are used by index below, so with fewer than two nothing is seeded.
    if (seed.branchIds.size() < 2)
        return;
    const auto zone = businessZone(db, seed.salonId);
    const LocalDay today = zone->dayAt(now);
    // A sort of spending with its price range in minor units. The upper end is not reached,
    // because the random part stays below the difference; equal ends stand for a single price.
    struct Kind {
        const char* category;
        const char* description;
        const char* vendor; // "" = none
        std::int64_t fromMinor, toMinor;
        const char* method;
    };
    // Day-to-day spending; rent and power come once a month per branch (below).
    const Kind kinds[] = {
        {"Supplies", "Towels and capes", "Sri Balaji Linen", 120000, 360000, "upi"},
        {"Supplies", "Tea, coffee and biscuits", "", 25000, 90000, "cash"},
        {"Supplies", "Disposable gloves and foils", "Beauty Mart", 60000, 180000, "upi"},
        {"Maintenance", "AC servicing", "CoolAir Services", 150000, 350000, "bank_transfer"},
        {"Maintenance", "Chair hydraulic repair", "", 80000, 240000, "cash"},
        {"Maintenance", "Plumber for the wash basin", "", 40000, 120000, "cash"},
        {"Marketing", "Instagram promotion", "Social ads", 200000, 500000, "card"},
        {"Marketing", "Flyers printed", "PrintHub", 90000, 250000, "upi"},
        {"Product purchases", "Top-up of colour tubes", "Colour Depot", 180000, 650000, "bank_transfer"},
        {"Other", "Courier of documents", "", 15000, 45000, "cash"},
        {"Other", "Music subscription", "", 19900, 19900, "card"},
        {"Electricity", "Generator diesel", "", 150000, 300000, "cash"},
    };
    const std::int64_t branches[] = {seed.branchIds[0], seed.branchIds[1]};
    // A fixed start gives the same sequence of numbers on each run. An extra call of next() shifts
    // the numbers of all calls after it.
    std::uint32_t state = 20261;
    // The multiplication is meant to overflow: unsigned 32-bit arithmetic wraps, which serves as
    // the modulus of this generator.
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    // Fills in what the seeded expenses share and books them. drawer marks an expense as paid from
    // the register and also moves the cash.
    const auto book = [&](std::int64_t branch, const char* category, const std::string& description, const char* vendor,
                          std::int64_t amount, const std::string& date, const char* method, bool drawer,
                          std::int64_t at) {
        expenses::NewExpense e;
        e.businessId = seed.salonId;
        e.branchId = branch;
        e.category = category;
        e.amountMinor = amount;
        e.description = description;
        e.date = date;
        e.paymentMethod = method;
        // Tests the first character, so "" leaves the vendor unset.
        if (*vendor)
            e.vendor = vendor;
        e.fromDrawer = drawer;
        e.createdBy = seed.ownerUserId;
        e.at = at;
        const std::int64_t id = expenses::book(db, e);
        // The seed runs before the families hand the drawer to the expenses, so the cash is taken here.
        if (drawer)
            cash::setExpense(db, branch, id, amount, at);
    };
    // Four months: this one so far and the three before it, about 30 a month over both branches.
    LocalDay monthStart = zone->day(today.date.substr(0, 8) + "01").value_or(today);
    // back 0 is the current month, then one month further back on each round; monthStart is moved
    // at the end of the loop.
    for (int back = 0; back < 4; ++back) {
        std::vector<LocalDay> days;
        // Collects the days of the month up to today: on the 3rd, the current month has three. An
        // hour past a day's end falls within the next day, whatever that day's length.
        for (LocalDay d = monthStart; d.date.substr(0, 7) == monthStart.date.substr(0, 7) && d.startMs <= today.startMs;
             d = zone->dayAt(d.endMs + 60 * kMinute))
            days.push_back(d);
        const bool current = back == 0;
        for (size_t b = 0; b < 2; ++b) {
            // There is at least one day, since the first of a month never starts after today;
            // front() and the modulo below rely on it.
            const LocalDay& first = days.front();
            book(branches[b], "Rent", "Shop rent", "Lakeview Properties", b == 0 ? 4500000 : 3200000, first.date,
                 "bank_transfer", false, first.startMs + 11 * 60 * kMinute);
            // The bill falls on the tenth (index 9), or on the latest day so far: on the 4th there
            // are four days, so index 3, the 4th itself, is taken.
            const LocalDay& bill = days[std::min<size_t>(days.size() - 1, 9)];
            // The random part is at most 299999, so a bill lies between 600000 and 899999 minor
            // units.
            book(branches[b], "Electricity", "Electricity bill", "City Power", 600000 + std::int64_t(next() % 300000),
                 bill.date, "upi", false, bill.startMs + 12 * 60 * kMinute);
        }
        // Past months get 24 to 28 of these. With rent and electricity for both branches that
        // makes 28 to 32, and 30 for the current month.
        const int count = current ? 26 : 24 + int(next() % 5);
        for (int i = 0; i < count; ++i) {
            const Kind& kind = kinds[next() % (sizeof kinds / sizeof kinds[0])];
            // The time of day is a whole hour from 10 to 18 after the day's start, held back to
            // now so that an expense of today is not dated ahead.
            const LocalDay& day = days[size_t(next() % days.size())];
            // A single price has a span of 0, and the test below keeps it out of the modulo, which
            // would divide by zero.
            const std::int64_t span = kind.toMinor - kind.fromMinor;
            // Dividing and multiplying again drops the last three digits: 120000 plus 3456 becomes
            // 123000.
            const std::int64_t amount = (kind.fromMinor + (span > 0 ? std::int64_t(next() % std::uint64_t(span)) : 0)) /
                                        1000 * 1000;
            // Drawer expenses are this month's three (below); past cash went through no register.
            book(branches[next() % 2], kind.category, kind.description, kind.vendor, amount, day.date, kind.method,
                 false, std::min(now, day.startMs + (10 + int(next() % 9)) * 60 * kMinute));
        }
        // An hour before the first of March is still in February, so its date with the day
        // replaced by "01" is the first of February. No month lengths are needed.
        monthStart = zone->day(zone->dayAt(monthStart.startMs - 60 * kMinute).date.substr(0, 8) + "01").value_or(monthStart);
    }
    // Three small ones paid today from Indiranagar's open drawer.
    auto reg = db.query("SELECT opened_at FROM cash_registers WHERE branch_id = ? AND status = 'open'", branches[0]);
    // Without an open register in the first branch there is no drawer to pay from, and these three
    // are left out.
    if (reg.step()) {
        const std::int64_t opened = reg.integer(0);
        // At least 4, so that the quarters differ even if the register was opened just now: the
        // times are then opened plus 1, 2 and 3. After an hour they lie 15, 30 and 45 minutes in.
        const std::int64_t span = std::max<std::int64_t>(now - opened, 4);
        book(branches[0], "Supplies", "Milk and tea for the day", "", 18000, today.date, "cash", true, opened + span / 4);
        book(branches[0], "Other", "Auto fare for a product pick-up", "", 12000, today.date, "cash", true,
             opened + span / 2);
        // Together the three take 18000 + 12000 + 34000 = 64000 minor units out of the drawer, in
        // order of time.
        book(branches[0], "Supplies", "Cotton rolls from the chemist", "Corner chemist", 34000, today.date, "cash", true,
             opened + span * 3 / 4);
    }
}

} // namespace tavimo::devserver
