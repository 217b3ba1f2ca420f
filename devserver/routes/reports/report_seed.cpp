/*
 * Fills the demo salon with paid bills for shelf products, from 120 days ago up to yesterday. It
 * loads the products that can be sold, then for each day drafts a few bills, computes their
 * totals, stores them, adds a payment for the full total and settles them. The draws come from one
 * generator with a fixed seed, so adding or moving a draw changes the bills that follow it.
 */
#include "report_seed.h"

#include "routes/billing/billing_day.h"
#include "routes/billing/billing_invoices.h"

#include <random>
#include <vector>

namespace tavimo::devserver {
namespace {

struct Shelf {
    std::int64_t id;
    std::string name;
    std::int64_t priceMinor;
};

} // namespace

// Writes nothing when there are fewer than two branches, since the first two are used by index
// below.
void seedDemoRetail(Db& db, const DemoSeed& seed, std::int64_t now) {
    if (seed.branchIds.size() < 2)
        return;
    std::vector<Shelf> shelf;
    auto products = db.query("SELECT id, name, selling_price_minor FROM products WHERE business_id = ? AND "
                             "status = 'active' AND deleted_at IS NULL AND COALESCE(retail, 1) = 1 AND "
                             "selling_price_minor > 0 ORDER BY id",
                             seed.salonId);
    while (products.step())
        shelf.push_back({products.integer(0), products.text(1), products.integer(2)});
    // An empty shelf must stop here, because pick(0) would divide by zero.
    if (shelf.empty())
        return;
    // Stays empty when the business has no default rate, and the lines then carry no rate.
    const std::optional<std::int64_t> rate =
        db.integer("SELECT id FROM tax_rates WHERE business_id = ? AND is_default = 1", seed.salonId);
    std::mt19937 random(20241118u);
    auto pick = [&](size_t size) { return static_cast<size_t>(random() % size); };
    const std::string today = businessDate(db, seed.salonId, now);
    // UPI is listed twice, so it is drawn about two times in three.
    const char* methods[] = {"upi", "card", "upi"};
    // A shelf sale or two a day at Indiranagar, one every other day at Koramangala; never today, whose
    // bills the front desk's own pages count.
    for (int daysAgo = 120; daysAgo >= 1; --daysAgo) {
        const std::string date = addDays(today, -daysAgo);
        const std::int64_t dayStart = businessDayStart(db, seed.salonId, date);
        const int indiranagar = 1 + static_cast<int>(pick(2));
        const int koramangala = daysAgo % 2 == 0 ? 1 : 0;
        for (int i = 0; i < indiranagar + koramangala; ++i) {
            billing::InvoiceDraft draft;
            draft.businessId = seed.salonId;
            // The day's first bills go to the first branch: with 2 and 1 bills, i = 0 and 1 go
            // there and i = 2 goes to the second.
            draft.branchId = i < indiranagar ? seed.branchIds[0] : seed.branchIds[1];
            draft.date = date;
            draft.createdBy = seed.ownerUserId;
            // Between 11 h 0 min and 18 h 59 min after the start of the business day, in
            // milliseconds.
            draft.createdAt = dayStart + (11LL + static_cast<std::int64_t>(pick(8))) * 3600 * 1000 +
                              static_cast<std::int64_t>(pick(60)) * 60 * 1000;
            // About one bill in three gets a second line, which may repeat the same product.
            const int lines = 1 + static_cast<int>(pick(3) == 0);
            for (int l = 0; l < lines; ++l) {
                const Shelf& product = shelf[pick(shelf.size())];
                billing::LineDraft line;
                line.type = "product";
                line.refId = product.id;
                line.description = product.name;
                // Quantities are in thousandths: 1000 is one piece, and about one line in four has
                // 2000.
                line.quantityMilli = (1 + static_cast<std::int64_t>(pick(4) == 0)) * 1000;
                line.unitMinor = product.priceMinor;
                line.taxRateId = rate;
                draft.lines.push_back(line);
            }
            const billing::Totals totals = billing::compute(db, draft);
            const std::int64_t invoiceId = billing::insertInvoice(db, draft, totals);
            const std::string method = methods[pick(std::size(methods))];
            // The payment covers the whole total and is dated five minutes after the bill. Its
            // number text falls between 200000 and 899999.
            billing::PaymentDraft payment{method,  method, billing::methodName(method), totals.total,
                                          std::to_string(200000 + pick(700000)), false, draft.createdAt + 5LL * 60 * 1000,
                                          seed.ownerUserId};
            // The payment needs the id that insertInvoice returned, so the bill has to be stored
            // first.
            billing::addPayment(db, invoiceId, payment);
            billing::settle(db, invoiceId, draft.createdAt);
        }
    }
}

} // namespace tavimo::devserver
