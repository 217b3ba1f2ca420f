// The demo salon's catalogue: the services beyond the core few, four packages, product categories,
// suppliers, forty products stocked at both branches with their movements, and this year's purchases.

#include "catalogue_records.h"
#include "catalogue_stock.h"
#include "routes/expenses/expense_book.h"

#include "seed.h"

#include <algorithm>
#include <random>

namespace tavimo::devserver::catalogue {
namespace {

// One day in milliseconds, 86,400,000. The LL suffix keeps the arithmetic in 64 bits, which the
// offsets below need: 200 days is 17,280,000,000, too much for 32 bits.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

// Looks up an id by business and name; the SQL must take its two parameters in that order. A name
// that is not found gives 0 and not an empty value, so the categories named in the service rows
// have to exist already.
std::int64_t idOf(Db& db, const char* sql, std::int64_t businessId, const std::string& name) {
    return db.integer(sql, businessId, name).value_or(0);
}

// Adds services after those the salon already has and appends their ids to seed.serviceIds. It has
// to run before seedPackages, which finds "Foot reflexology" by name.
void seedServices(Db& db, const ServerContext& server, DemoSeed& seed) {
    // Empty when the salon has no tax rate that is included in the price; the keratin row is then
    // stored without a tax rate, like the others.
    const std::optional<std::int64_t> inclusive =
        db.integer("SELECT id FROM tax_rates WHERE business_id = ? AND inclusive = 1", seed.salonId);
    struct Row {
        const char* category;
        const char* name;
        // In hundredths of the currency unit, so 120000 is a price of 1,200.
        std::int64_t priceMinor;
        int minutes;
        const char* status;
        bool home;
        bool inclusiveTax;
        const char* description;
    };
    const Row rows[] = {
        {"Hair", "Hair spa", 120000, 60, "inactive", false, false, "Deep conditioning with a scalp massage."},
        {"Hair", "Keratin treatment", 450000, 150, "active", false, true, "Smooths frizz for up to four months."},
        {"Makeup", "Bridal makeup at home", 1200000, 180, "active", true, false, "At the bride's home, with draping."},
        {"Nails", "Gel nail extensions", 180000, 90, "active", false, false, ""},
        {"Spa", "Foot reflexology", 90000, 45, "active", false, false, ""},
    };
    // Continues the salon's own numbering: with positions 0 to 7 in use the first new service gets
    // 8. With no services MAX is NULL, COALESCE turns it into -1, and numbering starts at 0.
    std::int64_t position =
        db.integer("SELECT COALESCE(MAX(position), -1) + 1 FROM services WHERE business_id = ?", seed.salonId)
            .value_or(0);
    for (const Row& row : rows) {
        db.run("INSERT INTO services (business_id, category_id, name, price_minor, duration_minutes, tax_rate_id, "
               "description, home_service, status, position, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId,
               idOf(db, "SELECT id FROM categories WHERE business_id = ? AND name = ?", seed.salonId, row.category),
               row.name, row.priceMinor, row.minutes, row.inclusiveTax ? inclusive : std::nullopt, row.description,
               row.home, row.status, position++, server.now());
        // The id has to be taken before the next insert on this connection replaces it.
        seed.serviceIds.push_back(db.lastInsertId());
    }
}

// Package items are matched to services by name within the salon, so renaming a service in the
// seed means renaming it here too.
void seedPackages(Db& db, const ServerContext& server, const DemoSeed& seed) {
    struct Row {
        const char* name;
        std::int64_t priceMinor;
        const char* status;
        std::vector<const char*> services;
        const char* description;
    };
    const Row rows[] = {
        {"Groom ready", 50000, "active", {"Haircut (men)", "Beard trim"}, "A haircut and a beard trim."},
        {"Hands & feet", 140000, "active", {"Manicure", "Pedicure"}, ""},
        {"Bridal glow (old)", 600000, "inactive", {"Classic facial", "Party makeup"}, ""},
        {"Relax & unwind", 120000, "active", {"Head massage", "Foot reflexology"}, "Head massage and reflexology."},
    };
    int position = 0;
    for (const Row& row : rows) {
        db.run("INSERT INTO packages (business_id, name, price_minor, description, status, position, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, row.name, row.priceMinor, row.description, row.status, position++, server.now());
        // Kept in a variable because the item inserts below change what lastInsertId() returns.
        const std::int64_t packageId = db.lastInsertId();
        int item = 0;
        // INSERT ... SELECT adds one item for each service with that name. An unknown name adds
        // nothing and raises no error, yet item still advances, so the package would be short of a
        // service and have a gap in its positions.
        for (const char* service : row.services)
            db.run("INSERT INTO package_items (package_id, service_id, position) "
                   "SELECT ?, id, ? FROM services WHERE business_id = ? AND name = ?",
                   packageId, item++, seed.salonId, service);
    }
}

// A product's place in kProducts is its identity in this seed: kPurchases and the events table
// refer to it by index. New rows belong at the end, since one put in the middle would shift the
// purchases onto other products.
struct ProductRow {
    const char* name;
    const char* category; // "" = none
    const char* sku;
    const char* unit;
    // Cost of one unit as named in unit, so for a product counted in ml it is the cost of a single
    // ml.
    std::int64_t costMinor;
    // 0 on the rows that are not marked as sold to customers.
    std::int64_t priceMinor;
    int supplier; // index into the suppliers, -1 = none
    int retail;   // 1, 0, -1 = not said
    bool active;
    int stock1, minimum1, stock2, minimum2; // in whole units
};

// Six low at Indiranagar (stock at or below a minimum above 0), three at Koramangala.
const ProductRow kProducts[] = {
    {"Argan shampoo 1 L", "Hair care", "HC-ARG-1000", "pcs", 62000, 0, 0, 0, true, 2, 3, 6, 2},
    {"Argan shampoo 250 ml", "Hair care", "HC-ARG-250", "pcs", 28000, 54000, 0, 1, true, 14, 4, 9, 3},
    {"Argan conditioner 250 ml", "Hair care", "HC-ARC-250", "pcs", 30000, 58000, 0, 1, true, 11, 4, 2, 3},
    {"Keratin mask 500 g", "Hair care", "HC-KER-500", "pcs", 75000, 135000, 0, 1, true, 2, 2, 4, 2},
    {"Anti-dandruff shampoo 300 ml", "Hair care", "HC-AD-300", "pcs", 21000, 42000, 1, 1, true, 18, 5, 12, 4},
    {"Hair serum 100 ml", "Hair care", "HC-SER-100", "pcs", 26000, 49500, 1, 1, true, 3, 4, 7, 3},
    {"Onion hair oil 200 ml", "Hair care", "HC-ONI-200", "pcs", 18000, 34900, 3, 1, true, 20, 6, 15, 5},
    {"Coconut hair oil 500 ml", "Hair care", "HC-COC-500", "pcs", 14000, 26000, 3, 1, true, 9, 3, 8, 3},
    {"Styling gel 150 ml", "Styling", "ST-GEL-150", "pcs", 12000, 25000, 1, 1, true, 16, 4, 10, 3},
    {"Matte clay 75 g", "Styling", "ST-CLY-75", "pcs", 22000, 45000, 1, 1, true, 8, 3, 1, 2},
    {"Heat protect spray 200 ml", "Styling", "ST-HPS-200", "pcs", 24000, 47500, 0, 1, true, 7, 2, 5, 2},
    {"Hairspray strong hold 400 ml", "Styling", "ST-HSP-400", "pcs", 19000, 0, 0, 0, true, 5, 2, 4, 2},
    {"Sea salt spray 150 ml", "Styling", "ST-SSS-150", "pcs", 20000, 39000, 1, 1, false, 4, 0, 3, 0},
    {"Vitamin C serum 30 ml", "Skin care", "SK-VTC-30", "pcs", 38000, 79900, 2, 1, true, 10, 3, 6, 2},
    {"Aloe gel 250 ml", "Skin care", "SK-ALO-250", "pcs", 11000, 22500, 3, 1, true, 25, 6, 18, 5},
    {"Sunscreen SPF 50 50 ml", "Skin care", "SK-SPF-50", "pcs", 27000, 55000, 2, 1, true, 2, 4, 9, 3},
    {"Charcoal face wash 100 ml", "Skin care", "SK-CFW-100", "pcs", 13000, 27500, 2, 1, true, 15, 4, 11, 3},
    {"Facial massage cream 1 kg", "Skin care", "SK-FMC-1000", "pcs", 98000, 0, 2, 0, true, 3, 1, 2, 1},
    {"Rose water toner 200 ml", "Skin care", "SK-RWT-200", "pcs", 9000, 19900, 3, 1, true, 12, 3, 7, 2},
    {"Night repair cream 50 g", "Skin care", "SK-NRC-50", "pcs", 41000, 85000, 2, 1, true, 5, 2, 3, 2},
    {"Cuticle oil 15 ml", "Nail care", "NC-CUT-15", "pcs", 8000, 18000, 4, 1, true, 13, 4, 6, 2},
    {"Nail polish remover 100 ml", "Nail care", "NC-NPR-100", "pcs", 6000, 12500, 4, 1, true, 1, 3, 5, 2},
    {"Gel top coat 15 ml", "Nail care", "NC-GTC-15", "pcs", 35000, 0, 4, 0, true, 4, 2, 1, 2},
    {"Nail polish ruby red", "Nail care", "NC-NP-RR", "pcs", 9500, 19900, 4, 1, true, 9, 2, 4, 2},
    {"Nail polish nude blush", "Nail care", "NC-NP-NB", "pcs", 9500, 19900, 4, 1, true, 7, 2, 6, 2},
    {"Hand cream 75 ml", "Nail care", "NC-HCR-75", "pcs", 12000, 24900, 4, 1, true, 10, 3, 8, 3},
    {"Hair colour 5.0 light brown", "Colour", "CL-50-LB", "tube", 32000, 0, 0, 0, true, 12, 4, 5, 3},
    {"Developer 20 vol 1 L", "Colour", "CL-DEV-20", "ml", 45, 0, 0, -1, true, 3000, 1000, 2500, 1000},
    {"Henna powder 500 g", "Colour", "CL-HEN-500", "pcs", 16000, 32000, 3, 1, true, 6, 2, 5, 2},
    {"Root touch-up kit", "Colour", "CL-RTK", "kit", 29000, 59900, 0, 1, true, 2, 3, 4, 2},
    {"Colour care shampoo 250 ml", "Colour", "CL-CCS-250", "pcs", 31000, 62000, 0, 1, true, 8, 3, 6, 2},
    {"Round brush 45 mm", "Tools & kits", "TK-RB-45", "pcs", 35000, 69900, 1, 1, true, 4, 1, 3, 1},
    {"Wide-tooth comb", "Tools & kits", "TK-WTC", "pcs", 4000, 9900, 1, 1, true, 22, 5, 14, 4},
    {"Travel manicure kit", "Tools & kits", "TK-TMK", "kit", 42000, 89900, 4, 1, true, 5, 2, 2, 1},
    {"Microfibre hair towel", "Tools & kits", "TK-MHT", "pcs", 15000, 34900, 1, 1, true, 9, 2, 7, 2},
    {"Gift box — skin trio", "Tools & kits", "TK-GBS", "box", 110000, 199900, 2, 1, false, 2, 0, 1, 0},
    {"Beard oil 30 ml", "", "", "pcs", 17000, 35000, -1, 1, true, 11, 3, 9, 3},
    {"Scalp scrub 200 g", "", "SC-SCR-200", "pcs", 26000, 52000, 5, 1, true, 6, 2, 4, 2},
    {"Bamboo hairbrush", "", "", "pcs", 21000, 44900, -1, 1, true, 3, 1, 2, 1},
    {"Lip balm tint", "", "LB-TNT", "pcs", 7000, 14900, -1, 1, true, 30, 5, 20, 5},
};

// Empty text is stored as it stands, except for the phone, which becomes NULL.
struct SupplierRow {
    const char* name;
    const char* contact;
    const char* phone;
    const char* email;
    const char* taxId;
    const char* address;
    // True stores the supplier as deleted 40 days ago. Its row and id remain, so older purchases
    // can still point to it.
    bool removed;
};
// The order matters: ProductRow::supplier and PurchaseRow::supplier are indexes into this array.
const SupplierRow kSuppliers[] = {
    {"Sunrise Beauty Distributors", "Ramesh Nair", "9845123400", "orders@sunrisebeauty.example", "29AABCS1234K1Z2",
     "12, Residency Road, Bengaluru", false},
    {"Kaveri Salon Supplies", "Shalini Rao", "9845123411", "sales@kaverisalon.example", "29AAFCK5678L1Z9",
     "88, Old Madras Road, Bengaluru", false},
    {"Nova Skin Labs", "Deepak Jain", "9845123422", "", "", "Peenya Industrial Area, Bengaluru", false},
    {"BlueLeaf Naturals", "", "", "hello@blueleaf.example", "", "", false},
    {"Metro Nail Supply", "Asha Fernandes", "9845123444", "", "29AAHCM9012P1Z4", "", false},
    {"Old Town Traders", "Mohan Lal", "9845123455", "", "", "Chickpet, Bengaluru", true},
};

// The purchases of this year: branch 0 or 1, days ago, supplier index, with an expense, product indexes and
// quantities in whole units.
struct PurchaseRow {
    // Index into seed.branchIds, and also the second half of the slot number in events.
    int branch;
    int daysAgo;
    int supplier;
    // When true the purchase total is also booked as an expense and linked to the purchase; when
    // false expense_id stays NULL.
    bool expense;
    const char* method;
    // nullptr is stored as NULL, both on the purchase and as the note of its stock movements.
    const char* reference;
    std::vector<std::pair<int, int>> lines;
};
// The first row reads: first branch, 80 days ago, supplier 5, 6 of product 37 and 10 of product 6.
// At unit costs of 26000 and 18000 its total is 156000 + 180000 = 336000. Supplier 5 was removed
// only 40 days ago, so the purchase falls in the time when it was still in use.
const PurchaseRow kPurchases[] = {
    {0, 80, 5, false, "cash", "OT-118", {{37, 6}, {6, 10}}},
    {0, 74, 0, true, "bank_transfer", "SBD-2041", {{0, 4}, {1, 12}, {2, 12}}},
    {0, 66, 1, false, "credit", nullptr, {{4, 12}, {8, 12}}},
    {0, 58, 2, false, "upi", "NSL-775", {{13, 6}, {15, 6}, {16, 12}}},
    {0, 51, 4, true, "upi", "MNS-310", {{20, 12}, {21, 12}, {23, 6}, {24, 6}}},
    {0, 44, 3, false, "cash", nullptr, {{6, 12}, {14, 24}}},
    {0, 37, 0, false, "credit", "SBD-2107", {{26, 12}, {27, 5}}},
    {0, 30, 1, false, "bank_transfer", "KSS-9921", {{31, 3}, {32, 20}, {34, 6}}},
    {0, 23, 2, true, "bank_transfer", "NSL-802", {{17, 2}, {19, 6}}},
    {0, 16, 0, false, "upi", "SBD-2160", {{3, 6}, {10, 6}}},
    {0, 9, 4, false, "cash", "MNS-344", {{22, 4}, {25, 8}}},
    {0, 3, 1, false, "credit", nullptr, {{9, 6}, {5, 6}}},
    {1, 70, 0, false, "bank_transfer", "SBD-2050", {{1, 8}, {2, 6}, {26, 6}}},
    {1, 48, 4, false, "upi", "MNS-315", {{20, 6}, {23, 4}}},
    {1, 33, 2, false, "cash", nullptr, {{13, 4}, {16, 8}}},
    {1, 19, 1, false, "credit", "KSS-9950", {{8, 8}, {32, 12}}},
    {1, 6, 3, false, "upi", "BLN-61", {{14, 12}, {28, 4}}},
};

} // namespace

void seedDemo(Db& db, const ServerContext& server, DemoSeed& seed) {
    // The stock columns and the purchases name two branches, so with fewer the catalogue demo is
    // left out entirely, before anything is written.
    if (seed.branchIds.size() < 2)
        return;
    const std::int64_t business = seed.salonId;
    // A single clock reading for suppliers, products, purchases and stock, so the distances in
    // days between them stay exact.
    const std::int64_t now = server.now();
    seedServices(db, server, seed);
    seedPackages(db, server, seed);

    // Filled in the order of kSuppliers, removed ones included, so that an index from the tables
    // above finds its database id.
    std::vector<std::int64_t> suppliers;
    for (const SupplierRow& row : kSuppliers) {
        db.run("INSERT INTO suppliers (business_id, name, contact_name, phone, email, tax_id, address, created_at, "
               "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               business, row.name, row.contact, *row.phone ? std::optional<std::string>(row.phone) : std::nullopt,
               row.email, row.taxId, row.address, now - 200 * kDay,
               row.removed ? std::optional<std::int64_t>(now - 40 * kDay) : std::nullopt);
        suppliers.push_back(db.lastInsertId());
    }

    std::vector<std::int64_t> products;
    for (const ProductRow& row : kProducts) {
        std::optional<std::int64_t> category;
        // Finds the category by name and creates it at its first use: the first "Hair care" row
        // inserts it and the later ones reuse its id. An empty name leaves the product without a
        // category.
        if (*row.category) {
            category = db.integer("SELECT id FROM product_categories WHERE business_id = ? AND name = ?", business,
                                  row.category);
            if (!category) {
                db.run("INSERT INTO product_categories (business_id, name, created_at) VALUES (?, ?, ?)", business,
                       row.category, now - 200 * kDay);
                category = db.lastInsertId();
            }
        }
        // The removed supplier no longer stands on any product.
        const std::optional<std::int64_t> supplier =
            row.supplier >= 0 && !kSuppliers[row.supplier].removed
                ? std::optional<std::int64_t>(suppliers[static_cast<size_t>(row.supplier)])
                : std::nullopt;
        // The barcode is made from the product's index, as products.size() is still the number of
        // rows inserted before this one: index 0 gives 8901000000000 and index 1 gives
        // 8901000007919. Products without a sku get no barcode but still use up their index.
        db.run("INSERT INTO products (business_id, name, sku, barcode, unit, category_id, supplier_id, "
               "purchase_price_minor, selling_price_minor, status, retail, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               business, row.name, row.sku,
               *row.sku ? "890" + std::to_string(1000000000 + products.size() * 7919) : std::string(), row.unit,
               category, supplier, row.costMinor, row.priceMinor, row.active ? "active" : "inactive",
               row.retail < 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(row.retail),
               now - 200 * kDay);
        products.push_back(db.lastInsertId());
    }

    const std::string yearStart = businessDay(db, business, now).date.substr(0, 4) + "-01-01";
    const std::optional<std::string> owner = seed.ownerName;
    // Each product at each branch: an opening stock, its purchases, back-bar use or a correction, and a
    // closing count that brings it to the stock the demo shows.
    std::mt19937 dice(12);
    struct Event {
        std::int64_t at;
        std::int64_t delta;
        std::string type;
        std::optional<std::string> note;
    };
    // Two slots for each product, one per branch, at index * 2 + branch: product 6 at the second
    // branch is slot 13. The purchases fill them first and the stock loop below reads them.
    std::vector<std::vector<Event>> events(products.size() * 2);
    for (const PurchaseRow& row : kPurchases) {
        std::int64_t at = now - row.daysAgo * kDay;
        std::string date = businessDay(db, business, at).date;
        // Comparing the texts works because year, month and day stand in that order with fixed
        // widths.
        if (date < yearStart) {
            // Early in January the older purchases all fall on the first day of the year.
            date = yearStart;
            // Puts the time eleven hours into the first day, so that the movement agrees with the
            // date. If the zone cannot resolve the day, only the date is moved.
            if (const auto first = businessZone(db, business)->day(yearStart))
                at = first->startMs + 11 * 3600 * 1000LL;
        }
        const std::int64_t branch = seed.branchIds[static_cast<size_t>(row.branch)];
        std::int64_t total = 0;
        std::vector<std::int64_t> lineTotals;
        for (const auto& [index, quantity] : row.lines) {
            const std::int64_t lineTotal = kProducts[index].costMinor * quantity;
            lineTotals.push_back(lineTotal);
            total += lineTotal;
        }
        // Taken without looking at removed, unlike the supplier of a product: a purchase keeps
        // whom it was bought from.
        const std::optional<std::int64_t> supplier = suppliers[static_cast<size_t>(row.supplier)];
        db.run("INSERT INTO purchases (business_id, branch_id, supplier_id, reference, date, total_minor, "
               "payment_method, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               business, branch, supplier, row.reference ? std::optional<std::string>(row.reference) : std::nullopt,
               date, total, row.method, seed.ownerUserId, at);
        const std::int64_t purchase = db.lastInsertId();
        int position = 0;
        // Counts by index because lineTotals runs parallel to row.lines.
        for (size_t i = 0; i < row.lines.size(); ++i) {
            const auto [index, quantity] = row.lines[i];
            db.run("INSERT INTO purchase_items (purchase_id, position, product_id, product_name, quantity_milli, "
                   "unit_cost_minor, total_minor) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   purchase, position++, products[static_cast<size_t>(index)], kProducts[index].name,
                   quantity * 1000LL, kProducts[index].costMinor, lineTotals[i]);
            // The purchase adds no stock yet. It is only noted here, so that it can be applied in
            // time order with the other movements of the same product and branch.
            events[static_cast<size_t>(index) * 2 + static_cast<size_t>(row.branch)].push_back(
                {at, quantity * 1000LL, "purchase",
                 row.reference ? std::optional<std::string>(row.reference) : std::nullopt});
        }
        if (row.expense) {
            expenses::NewExpense expense;
            expense.businessId = business;
            expense.branchId = branch;
            expense.category = "Product purchases";
            expense.amountMinor = total;
            expense.description = std::string("Purchase from ") + kSuppliers[row.supplier].name;
            expense.date = date;
            expense.paymentMethod = row.method;
            expense.vendor = kSuppliers[row.supplier].name;
            expense.lockedReason = expenses::kPurchaseLock;
            expense.createdBy = seed.ownerUserId;
            expense.at = at;
            // book() is evaluated as an argument, so the expense exists before the UPDATE stores
            // its id on the purchase.
            db.run("UPDATE purchases SET expense_id = ? WHERE id = ?", expenses::book(db, expense), purchase);
        }
    }

    for (size_t p = 0; p < products.size(); ++p) {
        const ProductRow& row = kProducts[p];
        for (int b = 0; b < 2; ++b) {
            const std::int64_t branch = seed.branchIds[static_cast<size_t>(b)];
            // Step size for the random amounts: a product in ml moves by 250 at a time, others by
            // one. The std::string makes this a comparison of text and not of pointers.
            const std::int64_t unit = row.unit == std::string("ml") ? 250 : 1;
            std::vector<Event> list = events[p * 2 + static_cast<size_t>(b)];
            // Between 6 and 15 steps, in thousandths: 1,500 to 3,750 ml for a product in ml. At
            // 120 days ago it precedes the purchases and the random events. The generator has a
            // fixed seed, so each run draws the same numbers, but an added product or draw changes
            // those after it.
            list.push_back({now - 120 * kDay, (6 + static_cast<std::int64_t>(dice() % 10)) * unit * 1000, "opening",
                            std::nullopt});
            const int extra = 1 + static_cast<int>(dice() % 3);
            for (int e = 0; e < extra; ++e) {
                // From 10 to 109 days ago, which is later than the opening stock.
                const std::int64_t at = now - (10 + static_cast<std::int64_t>(dice() % 100)) * kDay;
                const std::int64_t amount = (1 + static_cast<std::int64_t>(dice() % 2)) * unit * 1000;
                // Products not marked for sale, including those where it is not said, are used up
                // in services; those for sale get corrections with alternating notes.
                if (row.retail == 0 || row.retail < 0)
                    list.push_back({at, -amount, "service_use", std::string("Used in services")});
                else
                    list.push_back({at, -amount, "adjustment",
                                    std::string(e % 2 ? "Tester opened" : "Damaged in transit")});
            }
            // The running total below is only meaningful in time order. Events at the same moment
            // may come out in either order.
            std::sort(list.begin(), list.end(), [](const Event& a, const Event& c) { return a.at < c.at; });
            std::int64_t running = 0;
            for (Event& event : list) {
                // Keeps the stock from going below zero: at 1000 a change of -2000 would be cut to
                // -1000. With the present ranges it never applies, as an opening of at least 6
                // steps covers three uses of 2; it matters once those numbers change.
                if (running + event.delta < 0)
                    event.delta = -running;
                if (event.delta == 0)
                    continue;
                running += event.delta;
                changeStock(db, {business, products[p], branch, event.delta, event.type, event.note, std::nullopt,
                                 owner, event.at});
            }
            // The stock the demo should end with. If 17000 is left of a product listed with 14,
            // the count enters -3000; if the two already agree, no count is written.
            const std::int64_t target = (b == 0 ? row.stock1 : row.stock2) * 1000LL;
            if (running != target)
                changeStock(db, {business, products[p], branch, target - running, "count", std::string("Stock count"),
                                 std::nullopt, owner, now - (1 + static_cast<std::int64_t>(p % 3)) * kDay});
            // An UPDATE creates no row, so this has to follow the stock changes. The opening stock
            // is above zero, so each product has had at least one at this branch.
            db.run("UPDATE product_stock SET minimum_milli = ? WHERE product_id = ? AND branch_id = ?",
                   (b == 0 ? row.minimum1 : row.minimum2) * 1000LL, products[p], branch);
        }
    }
}

} // namespace tavimo::devserver::catalogue
