/*
 * Keeps the expenses tables and the bookings that other families make through expense_book.h.
 * Booking, changing and removing write the row and tell the registered drawer when the expense is
 * a drawer one. That drawer is a single value shared by the whole process and guarded by a mutex;
 * addRoutes registers it, and until then drawerOpen answers false and no cash is moved from here.
 * A new business gets its starting categories here, and the page's own routes are added from
 * expense_calls.
 */
#include "expense_routes.h"

#include "expense_book.h"

#include "api_error.h"
#include "expense_calls.h"
#include "formats.h"
#include "routes/cash/cash_drawer.h"

#include <mutex>

namespace tavimo::devserver {

namespace expenses {
namespace {

// Created on first use, which C++ makes thread-safe, so it does not depend on the order in which
// global objects are set up.
std::mutex& drawerMutex() {
    static std::mutex mutex;
    return mutex;
}
// Touch it only while holding drawerMutex, as setDrawer and currentDrawer do.
Drawer& registeredDrawer() {
    static Drawer drawer;
    return drawer;
}
// Returns a copy, so the lock is released before a callback runs. A callback may then use the
// drawer functions itself without blocking on the mutex.
Drawer currentDrawer() {
    std::lock_guard lock(drawerMutex());
    return registeredDrawer();
}

// One expense stays within the bound of one write; what the salon spent before never refuses one.
void requireRoom(std::int64_t amountMinor) {
    // The limit itself is still allowed; one minor unit more is refused.
    if (amountMinor > kMaxTotalMinor)
        throw ApiError(422, "validation_failed", "An expense may come to at most " + maxTotalText() + ".")
            .field("amount", "Enter at most " + maxTotalText() + ".");
}

} // namespace

// Replaces both callbacks together. A call already under way keeps the copy it took.
void setDrawer(Drawer drawer) {
    std::lock_guard lock(drawerMutex());
    registeredDrawer() = std::move(drawer);
}

bool drawerOpen(Db& db, std::int64_t branchId, std::int64_t at) {
    const Drawer drawer = currentDrawer();
    // An empty function counts as false, so an unregistered drawer answers "not open" where
    // calling it would throw.
    return drawer.isOpen && drawer.isOpen(db, branchId, at);
}

std::int64_t book(Db& db, const NewExpense& expense) {
    // Checked before the insert, so a refused amount leaves neither a row nor a drawer entry.
    requireRoom(expense.amountMinor);
    // A name the business does not have gives no id, and the expense is stored without a category
    // and not refused.
    const std::optional<std::int64_t> category =
        db.integer("SELECT id FROM expense_categories WHERE business_id = ? AND name = ?", expense.businessId,
                   expense.category);
    db.run("INSERT INTO expenses (business_id, branch_id, category_id, amount_minor, description, date, "
           "payment_method, vendor, from_drawer, locked_reason, created_by, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           expense.businessId, expense.branchId, category, expense.amountMinor, expense.description, expense.date,
           expense.paymentMethod, expense.vendor, expense.fromDrawer, expense.lockedReason, expense.createdBy,
           expense.at);
    // Read before the drawer is called, because an insert made there would change the last id.
    const std::int64_t id = db.lastInsertId();
    // Without a registered drawer the row still keeps its flag. The demo seed relies on this and
    // takes the cash itself.
    if (expense.fromDrawer) {
        const Drawer drawer = currentDrawer();
        if (drawer.setExpense)
            drawer.setExpense(db, expense.branchId, id, expense.amountMinor, expense.at);
    }
    return id;
}

// Does not look at lockedReason: the family that made a locked expense corrects it through here,
// so other callers must test the lock first.
void changeAmount(Db& db, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at) {
    requireRoom(amountMinor);
    db.run("UPDATE expenses SET amount_minor = ? WHERE id = ?", amountMinor, expenseId);
    auto row = db.query("SELECT branch_id, from_drawer FROM expenses WHERE id = ?", expenseId);
    // For an unknown id the update touches no row and no row is found here, so nothing happens.
    if (row.step() && row.flag(1)) {
        const Drawer drawer = currentDrawer();
        if (drawer.setExpense)
            drawer.setExpense(db, row.integer(0), expenseId, amountMinor, at);
    }
}

void remove(Db& db, std::int64_t expenseId, std::int64_t at) {
    // Branch and flag are read first because the delete takes them away; an amount of 0 tells the
    // drawer that the cash comes back.
    auto row = db.query("SELECT branch_id, from_drawer FROM expenses WHERE id = ?", expenseId);
    if (row.step() && row.flag(1)) {
        const Drawer drawer = currentDrawer();
        if (drawer.setExpense)
            drawer.setExpense(db, row.integer(0), expenseId, 0, at);
    }
    db.run("DELETE FROM expenses WHERE id = ?", expenseId);
}

} // namespace expenses

// Can be run again on an existing database, since each statement creates only what is not there. A
// NULL category_id means no category, and a NULL locked_reason means the expense may be edited on
// the page.
std::string ExpenseRoutes::schema() const {
    return R"sql(
CREATE TABLE IF NOT EXISTS expense_categories (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  category_id INTEGER REFERENCES expense_categories(id),
  amount_minor INTEGER NOT NULL,
  description TEXT NOT NULL,
  date TEXT NOT NULL,
  payment_method TEXT NOT NULL,
  vendor TEXT,
  from_drawer INTEGER NOT NULL DEFAULT 0,
  locked_reason TEXT,
  created_by INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS expenses_by_branch ON expenses (branch_id, date);
)sql";
}

// The drawer callbacks capture nothing and get the database on each call, so the stored copy
// depends on no object's lifetime.
void ExpenseRoutes::addRoutes(Router& router) {
    addExpenseCalls(router, m_server);
    // Expenses paid "from the drawer" go through the branch's cash register.
    expenses::setDrawer({[](Db& db, std::int64_t branchId, std::int64_t) {
                             return cash::openRegister(db, branchId).has_value();
                         },
                         [](Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor,
                            std::int64_t at) { cash::setExpense(db, branchId, expenseId, amountMinor, at); }});
}

void ExpenseRoutes::seedDemo(Db& db, DemoSeed& seed) {
    seedDemoExpenses(db, seed, m_server.now());
}

void ExpenseRoutes::onBusinessCreated(Db& db, std::int64_t businessId) {
    // Bookings find their category by name, the demo seed's included, so a name changed here
    // leaves those expenses without a category in new businesses.
    const char* names[] = {"Rent",     "Salaries",    "Product purchases", "Electricity",
                           "Supplies", "Maintenance", "Marketing",         "Other"};
    // Counts from 0 to 7 in the order of the array, which is the order the page lists them in.
    int position = 0;
    for (const char* name : names)
        db.run("INSERT INTO expense_categories (business_id, name, position) VALUES (?, ?, ?)", businessId, name,
               position++);
}

} // namespace tavimo::devserver
