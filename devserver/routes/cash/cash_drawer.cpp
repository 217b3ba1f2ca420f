#include "cash_drawer.h"

#include "devserver/api_error.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tavimo::devserver::cash {
namespace {

bool hasTable(Db& db, const char* name) {
    return db.integer("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", std::string(name)).has_value();
}

// Cash payments taken on the branch's bills and cash refunds paid on them; voided payments count nothing.
std::vector<DrawerEntry> fromBills(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                   std::optional<std::int64_t> toMs) {
    std::vector<DrawerEntry> out;
    if (!hasTable(db, "payments") || !hasTable(db, "invoices"))
        return out;
    auto payments = db.query("SELECT p.amount, i.number, p.received_at FROM payments p JOIN invoices i ON i.id = "
                             "p.invoice_id WHERE i.branch_id = ? AND p.method = 'cash' AND p.status = 'completed' "
                             "AND p.online = 0 AND p.received_at >= ? AND (? IS NULL OR p.received_at < ?)",
                             branchId, fromMs, toMs, toMs);
    while (payments.step())
        out.push_back({"cash_sale", payments.integer(0), payments.text(1), payments.integer(2)});
    if (!hasTable(db, "refunds"))
        return out;
    auto refunds = db.query("SELECT r.amount, i.number, r.created_at FROM refunds r JOIN invoices i ON i.id = "
                            "r.invoice_id WHERE i.branch_id = ? AND r.method = 'cash' AND r.status = 'completed' "
                            "AND r.created_at >= ? AND (? IS NULL OR r.created_at < ?)",
                            branchId, fromMs, toMs, toMs);
    while (refunds.step())
        out.push_back({"cash_refund", -refunds.integer(0), refunds.text(1), refunds.integer(2)});
    return out;
}

// Expenses, purchases and payroll paid from the drawer (setExpense).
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
    return out;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, DrawerSource> sources{{"bills", fromBills}, {"expenses", fromExpenses}};
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void addSource(const std::string& name, DrawerSource source) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources[name] = std::move(source);
}

std::vector<DrawerEntry> entries(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                 std::optional<std::int64_t> toMs) {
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
    std::stable_sort(all.begin(), all.end(), [](const DrawerEntry& a, const DrawerEntry& b) { return a.at < b.at; });
    return all;
}

Figures figuresOf(const std::vector<DrawerEntry>& entries) {
    Figures figures;
    for (const DrawerEntry& entry : entries) {
        if (entry.type == "cash_sale")
            figures.sales += entry.amountMinor;
        else if (entry.type == "cash_refund")
            figures.refunds -= entry.amountMinor;
        else
            figures.expenses -= entry.amountMinor;
    }
    return figures;
}

std::optional<std::int64_t> openRegister(Db& db, std::int64_t branchId) {
    if (!hasTable(db, "cash_registers"))
        return std::nullopt;
    return db.integer("SELECT id FROM cash_registers WHERE branch_id = ? AND status = 'open' ORDER BY id DESC LIMIT 1",
                      branchId);
}

void requireOpenRegister(Db& db, std::int64_t branchId) {
    if (!openRegister(db, branchId))
        throw ApiError::conflict("invalid_state", "Open the cash register first.");
}

void setExpense(Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at,
                const std::optional<std::string>& note) {
    if (amountMinor <= 0) {
        db.run("DELETE FROM cash_drawer_expenses WHERE expense_id = ?", expenseId);
        return;
    }
    db.run("INSERT INTO cash_drawer_expenses (expense_id, branch_id, amount, note, at) VALUES (?, ?, ?, ?, ?) "
           "ON CONFLICT (expense_id) DO UPDATE SET amount = excluded.amount",
           expenseId, branchId, amountMinor, note, at);
}

} // namespace tavimo::devserver::cash
