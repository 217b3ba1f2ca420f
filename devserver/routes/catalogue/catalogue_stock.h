#pragma once
// Stock of the products, per branch, in thousandths of the product's unit, and the one way it changes: every
// bill line, purchase, count, correction and back-bar use goes through changeStock, which writes the
// movement with the stock after it and raises one "stock.low" notice when the stock falls to the minimum.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver::catalogue {

// "12", "+5", "-2.5", " 0.250 " → thousandths; none for "", "-", "+", "1.2345", "abc" and anything else.
std::optional<std::int64_t> parseQuantity(std::string_view text);
// 12500 → "12.500", -2000 → "-2.000"
std::string formatQuantity(std::int64_t milli);

struct StockChange {
    std::int64_t businessId = 0;
    std::int64_t productId = 0;
    std::int64_t branchId = 0;
    std::int64_t deltaMilli = 0; // signed
    std::string type;            // "opening", "purchase", "purchase_correction", "sale", "refund", "count", …
    std::optional<std::string> note;
    std::optional<std::string> invoiceNo;
    std::optional<std::string> by; // the name of who made it
    std::int64_t at = 0;           // UTC ms
};

// The stock of a product at a branch now (0 when it never had any).
std::int64_t stockOf(Db& db, std::int64_t productId, std::int64_t branchId);
// Applies the change and records its movement; returns the stock after it.
std::int64_t changeStock(Db& db, const StockChange& change);

// The signed-in user's name, for the movement's "by".
std::optional<std::string> userName(Db& db, std::int64_t userId);

} // namespace tavimo::devserver::catalogue
