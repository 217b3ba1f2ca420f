/*
 * Works out how much cash a branch's drawer should hold and guards what is taken out of it. Named
 * sources turn bills and expenses into signed entries, cash in positive and cash out negative, for
 * a span of time. entries merges them, figuresOf sums them by type, and tally adds the opening
 * balance and the register's own movements. The checks before a payout use that same tally, so
 * limit and report agree. setExpense is the one writer here: it changes an entry of the open day
 * in place and books later changes to a closed day as corrections.
 */
#include "cash_drawer.h"

#include "devserver/api_error.h"
#include "devserver/formats.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tavimo::devserver::cash {
namespace {

// Callers use this to treat a table that does not exist as holding no rows, where a query on it
// would fail.
bool hasTable(Db& db, const char* name) {
    return db.integer("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", std::string(name)).has_value();
}

// Cash payments taken on the branch's bills and cash refunds paid on them; voided payments count nothing.
std::vector<DrawerEntry> fromBills(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                   std::optional<std::int64_t> toMs) {
    std::vector<DrawerEntry> out;
    if (!hasTable(db, "payments") || !hasTable(db, "invoices"))
        return out;
    // The span includes fromMs and excludes toMs, so an entry at the moment one register closes is
    // not counted up to that moment as well as from it. With toMs none the span is open-ended; it
    // is bound twice, for the null test and the comparison.
    auto payments = db.query("SELECT p.amount, i.number, p.received_at FROM payments p JOIN invoices i ON i.id = "
                             "p.invoice_id WHERE i.branch_id = ? AND p.method = 'cash' AND p.status = 'completed' "
                             "AND p.online = 0 AND p.received_at >= ? AND (? IS NULL OR p.received_at < ?)",
                             branchId, fromMs, toMs, toMs);
    while (payments.step())
        out.push_back({"cash_sale", payments.integer(0), payments.text(1), payments.integer(2)});
    if (!hasTable(db, "refunds"))
        return out;
    // A refund counts at its own time, not that of the payment, so money given back today for an
    // older bill leaves today's drawer. The stored amount is negated because the cash goes out.
    auto refunds = db.query("SELECT r.amount, i.number, r.created_at FROM refunds r JOIN invoices i ON i.id = "
                            "r.invoice_id WHERE i.branch_id = ? AND r.method = 'cash' AND r.status = 'completed' "
                            "AND r.created_at >= ? AND (? IS NULL OR r.created_at < ?)",
                            branchId, fromMs, toMs, toMs);
    while (refunds.step())
        out.push_back({"cash_refund", -refunds.integer(0), refunds.text(1), refunds.integer(2)});
    return out;
}

// Expenses, purchases and payroll paid from the drawer (setExpense), and the later changes of those whose day
// was closed: more cash out is an expense, cash back an "expense_return".
std::vector<DrawerEntry> fromExpenses(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                      std::optional<std::int64_t> toMs) {
    std::vector<DrawerEntry> out;
    if (!hasTable(db, "cash_drawer_expenses"))
        return out;
    auto rows = db.query("SELECT amount, note, at FROM cash_drawer_expenses WHERE branch_id = ? AND at >= ? AND "
                         "(? IS NULL OR at < ?)",
                         branchId, fromMs, toMs, toMs);
    while (rows.step())
        out.push_back({"expense", -rows.integer(0), rows.optText(1), rows.integer(2)});
    auto changes = db.query("SELECT amount, note, at FROM cash_drawer_corrections WHERE branch_id = ? AND at >= ? "
                            "AND (? IS NULL OR at < ?)",
                            branchId, fromMs, toMs, toMs);
    // Corrections are stored as the change in cash taken out: 200 becomes an "expense" of -200,
    // and -150 becomes an "expense_return" of 150.
    while (changes.step()) {
        const std::int64_t amount = changes.integer(0);
        out.push_back({amount > 0 ? "expense" : "expense_return", -amount, changes.optText(1), changes.integer(2)});
    }
    return out;
}

struct OpenRegister {
    std::int64_t id = 0;
    std::int64_t openedAt = 0;
    std::int64_t opening = 0;
};

// The branch's open register; should several be open, the one with the highest id.
std::optional<OpenRegister> openOne(Db& db, std::int64_t branchId) {
    if (!hasTable(db, "cash_registers"))
        return std::nullopt;
    auto row = db.query("SELECT id, opened_at, opening_balance FROM cash_registers WHERE branch_id = ? AND "
                        "status = 'open' ORDER BY id DESC LIMIT 1",
                        branchId);
    if (!row.step())
        return std::nullopt;
    return OpenRegister{row.integer(0), row.integer(1), row.integer(2)};
}

// The sources by name, starting with the two built in. The mutex guards the map alone; the sources
// run without it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, DrawerSource> sources{{"bills", fromBills}, {"expenses", fromExpenses}};
};

// Built on first use, so addSource also works when called while other static objects are still
// being set up.
Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

// A name already present is replaced, including "bills" and "expenses", so registering twice does
// not count cash twice.
void addSource(const std::string& name, DrawerSource source) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources[name] = std::move(source);
}

std::vector<DrawerEntry> entries(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                 std::optional<std::int64_t> toMs) {
    // Copies the sources under the lock and calls them after it is released. Slow queries then
    // hold nobody up, and a source that itself calls entries or addSource does not deadlock.
    std::vector<DrawerSource> sources;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [name, source] : r.sources)
            sources.push_back(source);
    }
    std::vector<DrawerEntry> all;
    for (const DrawerSource& source : sources) {
        std::vector<DrawerEntry> some = source(db, branchId, fromMs, toMs);
        all.insert(all.end(), some.begin(), some.end());
    }
    // Stable, so entries of the same moment keep the order of their sources' names, with bills
    // ahead of expenses.
    std::stable_sort(all.begin(), all.end(), [](const DrawerEntry& a, const DrawerEntry& b) { return a.at < b.at; });
    return all;
}

// Drops a trailing ".00" but keeps other fractions: "250.00" becomes "₹250", while "250.50" keeps
// its digits.
std::string rupees(std::int64_t minor) {
    std::string text = formatAmount(minor);
    if (text.size() > 3 && text.compare(text.size() - 3, 3, ".00") == 0)
        text.resize(text.size() - 3);
    return "\u20b9" + text;
}

// Turns signed entries into totals that are positive for the usual case: a "cash_refund" of -500
// adds 500 to refunds. A type not named here counts as an expense, so a source with a new kind of
// cash coming in needs a branch of its own.
Figures figuresOf(const std::vector<DrawerEntry>& entries) {
    Figures figures;
    for (const DrawerEntry& entry : entries) {
        if (entry.type == "cash_sale")
            figures.sales += entry.amountMinor;
        else if (entry.type == "cash_refund")
            figures.refunds -= entry.amountMinor;
        else if (entry.type == "expense_return")
            figures.returns += entry.amountMinor;
        else
            figures.expenses -= entry.amountMinor;
    }
    return figures;
}

// Expense returns go into inOut and do not lower the expenses figure. Opening 1000, sales 500,
// refunds 100, expenses 200, returns 50 and movements of 30 give inOut 80 and expected 1000 + 500
// - 100 - 200 + 80 = 1280.
Tally tally(Db& db, std::int64_t branchId, std::int64_t registerId, std::int64_t opening, std::int64_t openedAt,
            std::optional<std::int64_t> closedAt) {
    Tally out;
    out.entries = entries(db, branchId, openedAt, closedAt);
    out.figures = figuresOf(out.entries);
    out.inOut = out.figures.returns;
    // Movements are found by register, not by time, and voided ones are left out.
    if (hasTable(db, "cash_movements"))
        out.inOut += db.integer("SELECT COALESCE(SUM(amount), 0) FROM cash_movements WHERE register_id = ? AND "
                                "voided = 0",
                                registerId)
                         .value_or(0);
    out.expected = opening + out.figures.sales - out.figures.refunds - out.figures.expenses + out.inOut;
    return out;
}

std::optional<std::int64_t> openRegister(Db& db, std::int64_t branchId) {
    const std::optional<OpenRegister> reg = openOne(db, branchId);
    return reg ? std::optional(reg->id) : std::nullopt;
}

std::optional<std::string> openRegisterDate(Db& db, std::int64_t branchId) {
    const std::optional<OpenRegister> reg = openOne(db, branchId);
    if (!reg)
        return std::nullopt;
    auto row = db.query("SELECT business_date FROM cash_registers WHERE id = ?", reg->id);
    return row.step() ? std::optional(row.text(0)) : std::nullopt;
}

// The business date of the register the expense was paid from: the latest one of the branch opened
// at or before the payment. With registers opened on Monday and Tuesday mornings, a payment on
// Monday afternoon gives Monday. None when the expense has no drawer entry.
std::optional<std::string> paidOnDay(Db& db, std::int64_t expenseId) {
    if (!hasTable(db, "cash_registers") || !hasTable(db, "cash_drawer_expenses"))
        return std::nullopt;
    auto row = db.query("SELECT r.business_date FROM cash_drawer_expenses e JOIN cash_registers r ON "
                        "r.branch_id = e.branch_id AND r.opened_at <= e.at WHERE e.expense_id = ? "
                        "ORDER BY r.opened_at DESC, r.id DESC LIMIT 1",
                        expenseId);
    return row.step() ? std::optional(row.text(0)) : std::nullopt;
}

void requireOpenRegister(Db& db, std::int64_t branchId) {
    if (!openRegister(db, branchId))
        throw ApiError::conflict("invalid_state", "Open the cash register first.");
}

// Runs the tally from the register's opening with no end, and throws a conflict when no register
// is open.
std::int64_t cashInDrawer(Db& db, std::int64_t branchId) {
    const std::optional<OpenRegister> reg = openOne(db, branchId);
    if (!reg)
        throw ApiError::conflict("invalid_state", "Open the cash register first.");
    return tally(db, branchId, reg->id, reg->opening, reg->openedAt, std::nullopt).expected;
}

// The limit may be below zero when more was paid out than came in; it then reads the same as an
// empty drawer.
std::string drawerLimitMessage(std::int64_t limit) {
    if (limit <= 0)
        return "The drawer should have no cash left. Nothing can be taken out of it.";
    const std::string most = rupees(limit);
    return "The drawer should only have " + most + ". Take out " + most + " or less.";
}

// Taking out exactly what is there is allowed. It also fails when no register is open, through
// cashInDrawer, so callers need no separate check for that.
void requireCash(Db& db, std::int64_t branchId, std::int64_t amountMinor, const std::string& field) {
    const std::int64_t cash = cashInDrawer(db, branchId);
    if (amountMinor > cash) {
        const std::string message = drawerLimitMessage(cash);
        throw ApiError(422, "validation_failed", message).field(field, message);
    }
}

// Brings the cash paid out for an expense to the given amount, whatever was booked before; zero or
// less means none. Only the difference is booked, so calling it again with the same amount changes
// nothing.
void setExpense(Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at,
                const std::optional<std::string>& note) {
    const std::int64_t target = std::max<std::int64_t>(amountMinor, 0);
    auto row = db.query("SELECT amount, at, note FROM cash_drawer_expenses WHERE expense_id = ?", expenseId);
    if (!row.step()) {
        if (target == 0)
            return;
        requireCash(db, branchId, target);
        db.run("INSERT INTO cash_drawer_expenses (expense_id, branch_id, amount, note, at) VALUES (?, ?, ?, ?, ?)",
               expenseId, branchId, target, note, at);
        return;
    }
    const std::int64_t paid = row.integer(0), paidAt = row.integer(1);
    const std::optional<std::string> paidNote = row.optText(2);
    const std::int64_t changed =
        db.integer("SELECT COALESCE(SUM(amount), 0) FROM cash_drawer_corrections WHERE expense_id = ?", expenseId)
            .value_or(0);
    // What is still to be booked: with 500 paid, corrections of 100 and a target of 450, the
    // change is 450 - 600 = -150, cash going back into the drawer.
    const std::int64_t change = target - (paid + changed);
    if (change == 0)
        return;
    const std::optional<OpenRegister> open = openOne(db, branchId);
    // Only a rise needs cash in the drawer, and only the added part of it; the rest has already
    // left.
    if (change > 0)
        requireCash(db, branchId, change);
    // A payment made before this register opened must keep its row, because a closed day's tally
    // is summed from these rows and would change with them.
    if (open && paidAt >= open->openedAt && changed == 0) {
        // Paid on the day still open: the entry itself changes.
        if (target == 0)
            db.run("DELETE FROM cash_drawer_expenses WHERE expense_id = ?", expenseId);
        else
            db.run("UPDATE cash_drawer_expenses SET amount = ? WHERE expense_id = ?", target, expenseId);
        return;
    }
    // Reached only when cash goes back, since a rise without an open register has already failed
    // in requireCash.
    if (!open)
        throw ApiError::conflict("invalid_state", "This expense was paid from the cash register on a day that is "
                                                  "closed. Open the cash register to book the change in it.");
    // The time is never before the register's opening, so an older `at` cannot put the correction
    // into a closed day. Without a new note the one from the payment is kept.
    db.run("INSERT INTO cash_drawer_corrections (expense_id, branch_id, register_id, amount, note, at) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           expenseId, branchId, open->id, change, note ? note : paidNote, std::max(at, open->openedAt));
    if (target == 0) {
        // The expense goes; its entries stay with the days they were booked in, filed under its id negated
        // so that a new expense given the same id starts with none.
        db.run("UPDATE cash_drawer_expenses SET expense_id = -expense_id WHERE expense_id = ?", expenseId);
        db.run("UPDATE cash_drawer_corrections SET expense_id = -expense_id WHERE expense_id = ?", expenseId);
    }
}

} // namespace tavimo::devserver::cash
