#include "billing_invoices.h"

namespace tavimo::devserver::billing {

// Card machine charges are not kept yet, so no bill has one waiting.
Json terminalChargesJson(Db& db, std::int64_t invoiceId) {
    (void)db;
    (void)invoiceId;
    return Json::array();
}

} // namespace tavimo::devserver::billing
