#pragma once
// A branch's cash drawer as other families see it: whether the register is open (a purchase, an expense or
// a payroll payment "from the drawer" needs one) and the entries that bills, purchases and expenses put
// into it. Bills feed it from their payments and refunds; other families add a source of their own. A
// source whose tables do not exist yet counts nothing.

#include "devserver/store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::cash {

// One entry of the drawer that the register lists but the user did not type ("cash_sale", "cash_refund",
// "expense"); `amountMinor` is signed (negative = out of the drawer).
struct DrawerEntry {
    std::string type;
    std::int64_t amountMinor = 0;
    std::optional<std::string> note;
    std::int64_t at = 0;
};

// The entries of one branch in [fromMs, toMs); toMs = none: up to now.
using DrawerSource = std::function<std::vector<DrawerEntry>(Db& db, std::int64_t branchId, std::int64_t fromMs,
                                                            std::optional<std::int64_t> toMs)>;

// Adds a source once under `name` (a second call with the same name replaces the first).
void addSource(const std::string& name, DrawerSource source);
// Every source's entries, in time order.
std::vector<DrawerEntry> entries(Db& db, std::int64_t branchId, std::int64_t fromMs, std::optional<std::int64_t> toMs);

struct Figures {
    std::int64_t sales = 0;    // cash taken on bills
    std::int64_t refunds = 0;  // cash paid back (a positive number)
    std::int64_t expenses = 0; // cash paid out for expenses, purchases and payroll (a positive number)
};
Figures figuresOf(const std::vector<DrawerEntry>& entries);

// The id of the branch's open register, if it has one.
std::optional<std::int64_t> openRegister(Db& db, std::int64_t branchId);
// 409 "Open the cash register first." when the branch has no open register.
void requireOpenRegister(Db& db, std::int64_t branchId);

// An expense paid from the branch's drawer: its cash leaves the drawer (amount > 0), changes (the new
// amount) or comes back (0). The expense keeps the moment it was first paid.
void setExpense(Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at,
                const std::optional<std::string>& note = std::nullopt);

} // namespace tavimo::devserver::cash
