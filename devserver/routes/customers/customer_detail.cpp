#include "customer_detail.h"

#include "devserver/formats.h"
#include "devserver/records.h"

#include <algorithm>
#include <vector>

namespace tavimo::devserver::customers {

namespace {

constexpr int kLedgerEntries = 100;
constexpr int kBookings = 50;
constexpr int kFavourites = 5;

struct Entry {
    std::int64_t at = 0;
    int kind = 0;         // of one instant: the bill, then its payments, then its refunds
    std::int64_t id = 0;  // of one instant and kind: in the order they were made
    std::string description;
    std::int64_t amount = 0; // charges positive, credits negative
};

// Of the bills of the branches covered (a JSON list of ids; none = every branch).
constexpr const char* kOfBranches = " AND (? IS NULL OR i.branch_id IN (SELECT value FROM json_each(?)))";

// Bills that still count (not cancelled) as charges, completed payments as credits; oldest first, so the
// balance can run. A completed refund is two entries at its instant: the credit it gives against its bill
// (what the customer gave back is no longer owed), then the money paid back to the customer. Together they
// leave the balance where it was, as a refund never makes the customer owe anything again: the newest
// balance is what the customer owes on their bills.
std::vector<Entry> statement(Db& db, std::int64_t customerId, const std::optional<std::string>& branches) {
    std::vector<Entry> entries;
    auto bills = db.query(std::string("SELECT i.id, i.number, i.created_at, i.total FROM invoices i WHERE "
                                      "i.customer_id = ? AND i.status <> 'cancelled'") + kOfBranches,
                          customerId, branches, branches);
    while (bills.step())
        entries.push_back({bills.integer(2), 0, bills.integer(0), "Bill " + bills.text(1), bills.integer(3)});
    auto payments = db.query(std::string("SELECT p.id, i.number, COALESCE(p.received_at, i.created_at), p.amount, "
                                         "p.method_name FROM payments p JOIN invoices i ON i.id = p.invoice_id "
                                         "WHERE i.customer_id = ? AND p.status = 'completed' AND i.status <> "
                                         "'cancelled'") + kOfBranches,
                             customerId, branches, branches);
    while (payments.step())
        entries.push_back({payments.integer(2), 1, payments.integer(0),
                           "Payment · " + payments.text(4) + " · " + payments.text(1), -payments.integer(3)});
    auto refunds = db.query(std::string("SELECT r.id, i.number, r.created_at, r.amount, p.method_name FROM refunds r "
                                        "JOIN invoices i ON i.id = r.invoice_id JOIN payments p ON p.id = r.payment_id "
                                        "WHERE i.customer_id = ? AND r.status = 'completed' AND i.status <> "
                                        "'cancelled'") + kOfBranches,
                            customerId, branches, branches);
    while (refunds.step()) {
        const std::int64_t at = refunds.integer(2), id = refunds.integer(0), amount = refunds.integer(3);
        entries.push_back({at, 2, id, "Refund · " + refunds.text(1), -amount});
        entries.push_back({at, 2, id, "Paid back · " + refunds.text(4) + " · " + refunds.text(1), amount});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.at != b.at ? a.at < b.at : a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    });
    return entries;
}

Json ledgerJson(Db& db, std::int64_t customerId, const std::optional<std::string>& branches) {
    const std::vector<Entry> entries = statement(db, customerId, branches);
    std::vector<std::int64_t> balances;
    balances.reserve(entries.size());
    std::int64_t balance = 0;
    for (const Entry& entry : entries)
        balances.push_back(balance += entry.amount);
    Json ledger = Json::array();
    for (size_t i = entries.size(); i-- > 0 && ledger.size() < kLedgerEntries;)
        ledger.push_back(Json{{"description", entries[i].description},
                              {"at", formatInstant(entries[i].at)},
                              {"amount", formatAmount(entries[i].amount)},
                              {"balance", formatAmount(balances[i])}});
    return ledger;
}

} // namespace

Json detailJson(Db& db, std::int64_t customerId, const std::optional<std::vector<std::int64_t>>& branchIds) {
    const std::optional<std::string> branches =
        branchIds ? std::optional<std::string>(Json(*branchIds).dump()) : std::nullopt;
    auto row = db.query(
        "SELECT c.id, c.name, c.is_vip, c.phone, c.email, c.marketing_opt_in, c.whatsapp_opt_out, "
        "(SELECT COUNT(*) FROM bookings b WHERE b.customer_id = c.id AND b.status = 'completed'), "
        "(SELECT COALESCE(SUM(balance), 0) FROM invoices i WHERE i.customer_id = c.id "
        " AND i.status IN ('unpaid', 'partially_paid')) "
        "FROM customers c WHERE c.id = ?",
        customerId);
    if (!row.step())
        throw ApiError::notFound("This customer was not found.");
    Json customer = Json::object();
    customer["id"] = row.integer(0);
    customer["name"] = row.text(1);
    customer["isVip"] = row.flag(2);
    customer["phone"] = nullable(row.optText(3));
    customer["email"] = nullable(row.optText(4));
    customer["visitCount"] = row.integer(7);
    customer["balanceDue"] = formatAmount(row.integer(8));
    customer["marketingOptIn"] = row.flag(5);
    customer["whatsappOptOut"] = row.flag(6);

    Json favourites = Json::array();
    auto services = db.query("SELECT s.name, COUNT(*) AS times FROM booking_services s JOIN bookings b "
                             "ON b.id = s.booking_id WHERE b.customer_id = ? AND b.status = 'completed' "
                             "GROUP BY s.name ORDER BY times DESC, s.name LIMIT ?",
                             customerId, kFavourites);
    while (services.step())
        favourites.push_back(Json{{"name", services.text(0)}, {"times", services.integer(1)}});
    customer["favouriteServices"] = std::move(favourites);
    customer["ledger"] = ledgerJson(db, customerId, branches);

    Json bookings = Json::array();
    auto recent = db.query("SELECT ref, COALESCE(scheduled_start_at, created_at), status FROM bookings "
                           "WHERE customer_id = ? AND (? IS NULL OR branch_id IN (SELECT value FROM json_each(?))) "
                           "ORDER BY COALESCE(scheduled_start_at, created_at) DESC, id DESC LIMIT ?",
                           customerId, branches, branches, kBookings);
    while (recent.step())
        bookings.push_back(Json{{"ref", recent.text(0)}, {"at", formatInstant(recent.integer(1))},
                                {"status", recent.text(2)}});
    customer["bookings"] = std::move(bookings);
    return customer;
}

} // namespace tavimo::devserver::customers
