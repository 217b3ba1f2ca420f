/*
 * Turns a bill's product lines into stock movements at the bill's branch. Both public functions
 * run the same helper and differ only in sign and movement type. Nothing here records that a bill
 * was handled, so a repeated call sends the same changes again.
 */
#include "billing_stock.h"

#include "routes/catalogue/catalogue_stock.h"

#include <string>
#include <vector>

namespace tavimo::devserver::billing {
namespace {

// Moves the stock of each product line of the bill by its quantity times sign.
void moveLines(Db& db, std::int64_t invoiceId, std::int64_t userId, std::int64_t at, int sign, const char* type) {
    // An unknown bill ends quietly, with no error and no movement.
    auto bill = db.query("SELECT business_id, branch_id, number FROM invoices WHERE id = ?", invoiceId);
    if (!bill.step())
        return;
    const std::int64_t businessId = bill.integer(0), branchId = bill.integer(1);
    const std::string number = bill.text(2);

    struct Line {
        std::int64_t productId;
        std::int64_t milli;
    };
    std::vector<Line> lines;
    auto rows = db.query("SELECT ref_id, quantity_milli FROM invoice_items WHERE invoice_id = ? AND type = 'product' "
                         "AND ref_id IS NOT NULL ORDER BY position",
                         invoiceId);
    while (rows.step())
        lines.push_back({rows.integer(0), rows.integer(1)});
    if (lines.empty())
        return;

    const std::optional<std::string> by = catalogue::userName(db, userId);
    // The sign turns the stored quantity into a change: 2500 thousandths become -2500 for a sale
    // and +2500 for a refund.
    for (const Line& line : lines)
        catalogue::changeStock(db, {businessId, line.productId, branchId, sign * line.milli, type, std::nullopt,
                                    number, by, at});
}

} // namespace

void takeStock(Db& db, std::int64_t invoiceId, std::int64_t userId, std::int64_t at) {
    moveLines(db, invoiceId, userId, at, -1, "sale");
}

void returnStock(Db& db, std::int64_t invoiceId, std::int64_t userId, std::int64_t at) {
    moveLines(db, invoiceId, userId, at, +1, "refund");
}

} // namespace tavimo::devserver::billing
