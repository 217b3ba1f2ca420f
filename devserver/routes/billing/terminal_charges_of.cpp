#include "billing_invoices.h"

#include "formats.h"
#include "records.h"

namespace tavimo::devserver::billing {

// The card machine charges of a bill that wait on a machine or need someone to check them; a completed one
// shows as the payment it recorded.
Json terminalChargesJson(Db& db, std::int64_t invoiceId) {
    Json list = Json::array();
    if (!db.integer("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'terminal_charges'"))
        return list;
    auto rows = db.query("SELECT c.id, c.status, c.amount, c.message, t.name, t.provider FROM terminal_charges c "
                         "JOIN terminals t ON t.id = c.terminal_id WHERE c.invoice_id = ? AND c.status IN "
                         "('pending', 'needs_attention') ORDER BY c.id",
                         invoiceId);
    while (rows.step())
        list.push_back(Json{{"id", rows.integer(0)},
                            {"status", rows.text(1)},
                            {"amount", formatAmount(rows.integer(2))},
                            {"message", nullable(rows.optText(3))},
                            {"terminal", Json{{"name", rows.text(4)}, {"provider", rows.text(5)}}}});
    return list;
}

} // namespace tavimo::devserver::billing
