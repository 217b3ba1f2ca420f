#pragma once
// The expenses other families book for the business: a purchase of stock (and later payroll payments). Such
// an expense carries a locked reason, so it is corrected where it was made. An expense paid from the cash
// drawer goes through the drawer of the cash family, once that family registers one.

#include "store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavimo::devserver::expenses {

struct NewExpense {
    std::int64_t businessId = 0;
    std::int64_t branchId = 0;
    std::string category; // one of the business's expense categories, by name
    std::int64_t amountMinor = 0;
    std::string description;
    std::string date;          // yyyy-MM-dd, the business's day
    std::string paymentMethod; // "cash", "upi", "bank_transfer", "card", "credit" (not paid yet)
    std::optional<std::string> vendor;
    bool fromDrawer = false;
    std::optional<std::string> lockedReason;
    std::optional<std::int64_t> createdBy;
    std::int64_t at = 0;
};

// What the cash family offers the expenses paid from a branch's open drawer. Until it registers one, no
// drawer is ever open.
struct Drawer {
    std::function<bool(Db&, std::int64_t branchId, std::int64_t at)> isOpen;
    // The expense's cash leaves the drawer (amount > 0), changes (the new amount), or comes back (0).
    std::function<void(Db&, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor,
                       std::int64_t at)>
        setExpense;
};
void setDrawer(Drawer drawer);
bool drawerOpen(Db& db, std::int64_t branchId, std::int64_t at);

inline const char* const kPurchaseLock = "Made by a purchase: correct the purchase instead.";

// Books it (and takes its cash from the drawer when asked); returns its id. The caller has checked that the
// drawer is open.
std::int64_t book(Db& db, const NewExpense& expense);
// A new amount for an expense booked by another family; the drawer follows.
void changeAmount(Db& db, std::int64_t expenseId, std::int64_t amountMinor, std::int64_t at);
// Removes it; a drawer expense's cash goes back.
void remove(Db& db, std::int64_t expenseId, std::int64_t at);

} // namespace tavimo::devserver::expenses
