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
    std::int64_t returns = 0;  // cash that came back from an expense of a closed day ("expense_return")
};
Figures figuresOf(const std::vector<DrawerEntry>& entries);

// What a register holds over [openedAt, closedAt) (closedAt none: up to now): the float, the cash that bills
// and expenses moved, and the user's pay-ins and pay-outs that were not undone.
struct Tally {
    std::vector<DrawerEntry> entries;
    Figures figures;
    std::int64_t inOut = 0;    // pay-ins less pay-outs, and the cash that came back (figures.returns)
    std::int64_t expected = 0; // opening + sales − refunds − expenses + inOut
};
Tally tally(Db& db, std::int64_t branchId, std::int64_t registerId, std::int64_t opening, std::int64_t openedAt,
            std::optional<std::int64_t> closedAt);

// The id of the branch's open register, if it has one.
std::optional<std::int64_t> openRegister(Db& db, std::int64_t branchId);
// The business date of the branch's open register; none when no register of the branch is open.
std::optional<std::string> openRegisterDate(Db& db, std::int64_t branchId);
// The business date of the register day whose drawer paid a drawer expense; none when it paid none.
std::optional<std::string> paidOnDay(Db& db, std::int64_t expenseId);
// 409 "Open the cash register first." when the branch has no open register.
void requireOpenRegister(Db& db, std::int64_t branchId);
// The cash the branch's open register should hold now; 409 "Open the cash register first." without one.
std::int64_t cashInDrawer(Db& db, std::int64_t branchId);
// "₹1500", "₹120.50": an amount in the drawer's messages.
std::string rupees(std::int64_t minor);
// "The drawer should only have ₹X. Take out ₹X or less." (or that it should be empty) for taking `limit`
// or more out of a drawer that should hold `limit`.
std::string drawerLimitMessage(std::int64_t limit);
// 422 with that message under fields.<field> when more than the open register's cash would leave it.
void requireCash(Db& db, std::int64_t branchId, std::int64_t amountMinor, const std::string& field = "amount");

// An expense paid from the branch's drawer: its cash leaves the drawer (amount > 0), changes (the new
// amount) or comes back (0); more cash than the open drawer holds is refused (requireCash). The expense
// keeps the moment it was first paid. A closed day's figures never change: when the expense was paid on a
// day that is closed, the change is booked at `at` in the register open now (409 when none is).
void setExpense(Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at,
                const std::optional<std::string>& note = std::nullopt);

} // namespace tavimo::devserver::cash
