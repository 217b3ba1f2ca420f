/*
 * Turns quantities between text and whole thousandths, and applies stock changes to one product at
 * one branch. A change makes sure the stock row exists, reads the quantity and minimum, stores the
 * new quantity and logs a movement with the result. The quantity from before the update is kept,
 * because comparing it with the new one decides whether a low-stock notice is written.
 */
#include "catalogue_stock.h"
#include "gcc_workarounds.h"

#include "devserver/formats.h"

#include <cctype>
#include <cstdlib>

namespace tavimo::devserver::catalogue {

std::optional<std::int64_t> parseQuantity(std::string_view input) {
    return parseThousandths(input, 9, true);
}

std::string formatQuantity(std::int64_t milli) {
    // The sign is taken off first and put back at the end. For -500 the whole part is 0, which
    // would lose the minus, and the result is "-0.500".
    const bool negative = milli < 0;
    const std::int64_t magnitude = negative ? -milli : milli;
    std::string fraction = std::to_string(magnitude % 1000);
    // Pads the fraction to three digits: 12005 leaves 5, which becomes "005" and gives "12.005".
    fraction.insert(0, 3 - fraction.size(), '0');
    // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
    TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
    return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
    TAVIMO_GCC_IGNORE_END
}

std::int64_t stockOf(Db& db, std::int64_t productId, std::int64_t branchId) {
    return db.integer("SELECT quantity_milli FROM product_stock WHERE product_id = ? AND branch_id = ?", productId,
                      branchId)
        .value_or(0);
}

std::optional<std::string> userName(Db& db, std::int64_t userId) {
    auto row = db.query("SELECT name FROM users WHERE id = ?", userId);
    if (!row.step())
        return std::nullopt;
    return row.text(0);
}

namespace {

// "2.000" → "2", "2.500" → "2.5": how a notice writes a quantity.
std::string shortQuantity(std::int64_t milli) {
    std::string text = formatQuantity(milli);
    // The loop stops at the dot at the latest, so zeros of the whole part survive: "10.000"
    // becomes "10." and then "10".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

std::int64_t changeStock(Db& db, const StockChange& change) {
    // A first change starts from a row with zero stock and zero minimum, so the read below has a
    // row to step to.
    db.run("INSERT OR IGNORE INTO product_stock (product_id, branch_id, quantity_milli, minimum_milli) "
           "VALUES (?, ?, 0, 0)",
           change.productId, change.branchId);
    auto row = db.query("SELECT quantity_milli, minimum_milli FROM product_stock WHERE product_id = ? AND "
                        "branch_id = ?",
                        change.productId, change.branchId);
    row.step();
    const std::int64_t before = row.integer(0), minimum = row.integer(1);
    // Nothing stops at zero: selling more than is recorded leaves a negative stock.
    const std::int64_t after = before + change.deltaMilli;
    db.run("UPDATE product_stock SET quantity_milli = ? WHERE product_id = ? AND branch_id = ?", after,
           change.productId, change.branchId);
    db.run("INSERT INTO stock_movements (product_id, branch_id, type, quantity_milli, after_milli, at, invoice_no, "
           "note, by_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           change.productId, change.branchId, change.type, change.deltaMilli, after, change.at, change.invoiceNo,
           change.note, change.by);

    // Told once, when the stock crosses down to the minimum; not again while it stays below.
    if (minimum > 0 && before > minimum && after <= minimum) {
        auto names = db.query("SELECT p.name, b.name FROM products p, branches b WHERE p.id = ? AND b.id = ?",
                              change.productId, change.branchId);
        if (names.step())
            db.run("INSERT INTO notices (business_id, branch_id, event, title, body, at) "
                   "VALUES (?, ?, 'stock.low', ?, ?, ?)",
                   change.businessId, change.branchId, "Running low: " + names.text(0),
                   "Only " + shortQuantity(after) + " left at " + names.text(1) + " (minimum " +
                       shortQuantity(minimum) + ").",
                   change.at);
    }
    return after;
}

} // namespace tavimo::devserver::catalogue
