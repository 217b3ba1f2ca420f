// Purchases of stock for a branch (optionally booked as an expense, paid from the drawer or not) and their
// corrections, and the suppliers they come from.

#include "catalogue_records.h"
#include "catalogue_stock.h"
#include "routes/expenses/expense_book.h"

#include "formats.h"
#include "records.h"

#include <map>

namespace tavimo::devserver::catalogue {
namespace {

// Turns a purchase form into purchase rows, stock movements and, if asked, an expense, and keeps
// the three in step when the purchase is corrected. A new purchase and a correction pass through
// the same checks into one draft, and nothing is written before those checks are done. A new
// purchase then adds its full quantities, while a correction moves stock by the net difference per
// product. The expense comes last and its id is written back to the purchase, which is how a later
// correction finds it. The supplier routes beside them keep the records that purchases and
// products point to.
struct PurchaseLine {
    std::int64_t productId = 0;
    // The name at the time of writing, copied into the stored line, so renaming the product later
    // does not change the purchase.
    std::string product;
    std::int64_t quantityMilli = 0;
    std::int64_t unitCostMinor = 0;
    // Already rounded. The purchase total is the sum of these rounded lines, so the lines shown
    // add up to the total exactly.
    std::int64_t totalMinor = 0;
};

// A purchase whose fields have been checked, used for new ones and corrections alike. The
// correction handler still changes it, by switching recordExpense off when an expense exists.
struct PurchaseDraft {
    std::optional<std::int64_t> supplierId;
    std::optional<std::string> reference;
    std::vector<PurchaseLine> lines;
    bool recordExpense = false;
    std::string paymentMethod = "cash";
    // True only together with recordExpense and payment in cash; readPurchase refuses or drops
    // other combinations.
    bool fromCashRegister = false;
    std::int64_t totalMinor = 0;
};

// cost × quantity, to the hundredth, halves away from zero; none past the bound of every kept total.
std::optional<std::int64_t> lineTotal(std::int64_t unitCostMinor, std::int64_t quantityMilli) {
    // Cost in minor units times thousandths can pass 64 bits, so it is worked out in 128 and
    // narrowed only after the bound is tested.
    const __int128 product = static_cast<__int128>(unitCostMinor) * quantityMilli;
    // Division cuts toward zero, so the half takes the sign of the product. A cost of 333 for 1.5
    // units is 333 × 1500 = 499500; with 500 added and divided by 1000 it gives 500.
    const __int128 half = product >= 0 ? 500 : -500;
    const __int128 total = (product + half) / 1000;
    if (total > kMaxTotalMinor)
        return std::nullopt;
    return static_cast<std::int64_t>(total);
}

// A purchase stays within the bound of one write, its lines too; the salon's earlier purchases never
// refuse one.
PurchaseDraft readPurchase(Call& call, std::optional<std::int64_t> keptSupplier) {
    const Body& body = call.body;
    const std::int64_t businessId = call.business().businessId;
    PurchaseDraft draft;
    // Problems of single fields are gathered and thrown together after the last check. A body of
    // the wrong shape throws at once, since no field could show it.
    FieldErrors errors;
    draft.supplierId = body.integer("supplierId");
    // A correction may keep the supplier it names even when that supplier has been removed since.
    if (draft.supplierId && draft.supplierId != keptSupplier &&
        !call.db.integer("SELECT id FROM suppliers WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
                         *draft.supplierId, businessId))
        errors.add("supplierId", "This supplier was not found.");
    const std::string reference = body.trimmed("reference");
    if (!reference.empty())
        draft.reference = reference.substr(0, 80);

    const Json& json = body.json();
    auto items = json.find("items");
    if (items == json.end() || !items->is_array())
        throw ApiError::badRequest("The value of \"items\" must be a list.");
    // This limit also bounds the running total below, so raising it means looking at that sum
    // again.
    if (items->size() > 200)
        throw ApiError::badRequest("Too many entries in \"items\".");
    for (size_t i = 0; i < items->size(); ++i) {
        if (!(*items)[i].is_object())
            throw ApiError::badRequest("Every entry of \"items\" must be an object.");
        // Errors carry the position of the line, counted from 0: the third line's quantity is
        // reported as "items.2.quantity", which lets the form mark the right row.
        const std::string at = "items." + std::to_string(i) + ".";
        const Body item((*items)[i], at);
        PurchaseLine line;
        line.productId = item.integer("productId").value_or(0);
        // Deleted products are refused in a correction too; the exception for a removed supplier
        // has no counterpart for lines.
        auto product = call.db.query("SELECT name FROM products WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
                                     line.productId, businessId);
        if (!product.step())
            errors.add(at + "productId", "This product was not found.");
        else
            line.product = product.text(0);
        const std::optional<std::int64_t> quantity = parseQuantity(item.text("quantity").value_or(""));
        // Zero is refused here, while a cost of 0 passes below, so goods received for free can be
        // booked with their quantity.
        if (!quantity || *quantity <= 0)
            errors.add(at + "quantity", "Enter a quantity above 0, for example 2.");
        // The fallback of 0 only lets the loop go on and find the problems of the later lines. An
        // error has been noted in that case, so the draft never reaches the caller with it.
        line.quantityMilli = quantity.value_or(0);
        const std::optional<std::int64_t> cost = parseAmount(item.text("unitCost").value_or(""));
        if (!cost || *cost < 0)
            errors.add(at + "unitCost", "Enter a cost, for example 250.");
        line.unitCostMinor = cost.value_or(0);
        const std::optional<std::int64_t> total = lineTotal(line.unitCostMinor, line.quantityMilli);
        if (!total)
            errors.add(at + "unitCost", "This line comes to more than " + maxTotalText() + ", the most a purchase may.");
        line.totalMinor = total.value_or(0);
        draft.totalMinor += line.totalMinor;  // lines within the bound: no overflow for 200 of them
        draft.lines.push_back(std::move(line));
    }
    if (draft.lines.empty())
        errors.add("items", "Add at least one product.");
    else if (draft.totalMinor > kMaxTotalMinor)
        errors.add("items", "The purchase comes to more than " + maxTotalText() + ", the most a purchase may.");
    draft.recordExpense = body.flag("recordExpense").value_or(false);
    // A blank method keeps the default, cash. An unknown one is an error and does not fall back.
    const std::string method = body.trimmed("paymentMethod");
    if (method == "cash" || method == "upi" || method == "bank_transfer" || method == "credit")
        draft.paymentMethod = method;
    else if (!method.empty())
        errors.add("paymentMethod", "Choose cash, UPI, bank transfer or pay later.");
    // The drawer counts only for a recorded expense; the flag sent alone is ignored, so it asks
    // for neither cash nor the extra right.
    draft.fromCashRegister = draft.recordExpense && body.flag("fromCashRegister").value_or(false);
    if (draft.fromCashRegister && draft.paymentMethod != "cash")
        errors.add("paymentMethod", "Only cash can come from the drawer.");
    // Field problems come before the rights below, so a faulty form is answered with its fields
    // even for a member who may not record expenses.
    errors.throwIfAny();

    const Member& member = call.business();
    // Buying stock needs only the inventory right of the route. Booking the expense and taking
    // money from the drawer each need a further right, asked for only when the draft uses them.
    if (draft.recordExpense && !member.can("expenses.manage"))
        throw ApiError::forbidden("You may not record expenses.");
    if (draft.fromCashRegister && !member.can("cash.manage"))
        throw ApiError::forbidden("You may not use the cash register.");
    return draft;
}

// Looks the name up without regard to removal, so a correction that keeps a removed supplier still
// names it in the expense. No supplier, or an id without a row, gives none.
std::optional<std::string> supplierName(Db& db, std::optional<std::int64_t> supplierId) {
    if (!supplierId)
        return std::nullopt;
    auto row = db.query("SELECT name FROM suppliers WHERE id = ?", *supplierId);
    return row.step() ? std::optional(row.text(0)) : std::nullopt;
}

// Only fills in the expense and writes nothing; the caller passes it to expenses::book. The draft
// must be final by then, since its total, method and drawer flag are copied.
expenses::NewExpense expenseFor(Call& call, std::int64_t branchId, const PurchaseDraft& draft, const std::string& date) {
    expenses::NewExpense expense;
    expense.businessId = call.business().businessId;
    expense.branchId = branchId;
    expense.category = "Product purchases";
    expense.amountMinor = draft.totalMinor;
    const std::optional<std::string> vendor = supplierName(call.db, draft.supplierId);
    expense.description = vendor ? "Purchase from " + *vendor : "Purchase";
    // Today for a new purchase, but the purchase's own date when a correction books the expense
    // later. The time of booking is kept apart in the at member.
    expense.date = date;
    expense.paymentMethod = draft.paymentMethod;
    expense.vendor = vendor;
    expense.fromDrawer = draft.fromCashRegister;
    expense.lockedReason = expenses::kPurchaseLock;
    expense.createdBy = call.signedIn().userId;
    expense.at = call.now();
    return expense;
}

void writeLines(Db& db, std::int64_t purchaseId, const std::vector<PurchaseLine>& lines) {
    // Clearing first lets one function serve both a new purchase, where nothing is deleted, and a
    // correction, where the old lines go. A caller that still needs the old lines must read them
    // before this.
    db.run("DELETE FROM purchase_items WHERE purchase_id = ?", purchaseId);
    // Positions start at 0 and keep the order of the form, which purchaseJson sorts by.
    int position = 0;
    for (const PurchaseLine& line : lines)
        db.run("INSERT INTO purchase_items (purchase_id, position, product_id, product_name, quantity_milli, "
               "unit_cost_minor, total_minor) VALUES (?, ?, ?, ?, ?, ?, ?)",
               purchaseId, position++, line.productId, line.product, line.quantityMilli, line.unitCostMinor,
               line.totalMinor);
}

// Expects the columns in the order the purchase list selects them, and leaves the row where it
// stands. The lines come from a query of their own, so a list runs one more query per purchase.
Json purchaseJson(Db& db, Statement& row) {
    Json p = Json::object();
    const std::int64_t id = row.integer(0);
    p["id"] = id;
    p["date"] = row.text(1);
    p["supplier"] = nullable(row.optText(2));
    p["supplierId"] = nullable(row.optInteger(3));
    // A NULL and an empty reference both go out as null, so a screen has one case to handle.
    p["reference"] = row.isNull(4) || row.text(4).empty() ? Json() : Json(row.text(4));
    p["expenseId"] = nullable(row.optInteger(5));
    p["total"] = formatAmount(row.integer(6));
    Json items = Json::array();
    auto lines = db.query("SELECT product_id, product_name, quantity_milli, unit_cost_minor, total_minor "
                          "FROM purchase_items WHERE purchase_id = ? ORDER BY position",
                          id);
    while (lines.step())
        items.push_back(Json{{"productId", lines.integer(0)},
                             {"product", lines.text(1)},
                             {"quantity", formatQuantity(lines.integer(2))},
                             {"unitCost", formatAmount(lines.integer(3))},
                             {"total", formatAmount(lines.integer(4))}});
    p["items"] = std::move(items);
    return p;
}

// A supplier form after its checks. The phone alone is optional here and is stored as NULL when
// blank; the other details are kept as empty texts.
struct SupplierDraft {
    std::string name, contactName, email, taxId, address;
    std::optional<std::string> phone;
};

SupplierDraft readSupplier(const Body& body) {
    SupplierDraft draft;
    draft.name = body.trimmed("name");
    // Thrown alone, before anything else is looked at, so an empty form gets this one message. The
    // remaining checks are gathered.
    if (draft.name.empty())
        throw ApiError(422, "validation_failed", "Enter the supplier's name.").field("name", "Enter the supplier's name.");
    FieldErrors errors;
    if (auto problem = nameProblem(draft.name, 120))
        errors.add("name", *problem);
    draft.contactName = body.trimmed("contactName");
    const std::string phone = body.trimmed("phone");
    if (!phone.empty()) {
        if (!validPhone(phone))
            errors.add("phone", "Enter a valid phone number.");
        // Kept even when it failed the check, because the error noted above stops the draft before
        // it can be stored.
        draft.phone = phone;
    }
    draft.email = body.trimmed("email");
    // Only looks for an @ sign; a blank address is allowed.
    if (!draft.email.empty() && draft.email.find('@') == std::string::npos)
        errors.add("email", "Enter a valid e-mail address.");
    draft.taxId = body.trimmed("taxId");
    draft.address = body.trimmed("address");
    if (!errors.empty())
        errors.throwIfAny();
    return draft;
}

// Levels out the two ways a blank detail is stored, NULL for the phone and empty text for the
// rest: both are answered as null.
Json textOrNull(const std::optional<std::string>& text) {
    return text && !text->empty() ? Json(*text) : Json();
}

// Expects a draft from readPurchase and a branch the caller has already checked. The date is
// today's, not one from the form.
std::int64_t recordPurchase(Call& call, std::int64_t branchId, const PurchaseDraft& draft) {
    const std::int64_t businessId = call.business().businessId;
    const std::string today = call.today().date;
    // Asked before the first insert, so a closed drawer refuses the purchase without leaving rows
    // or stock behind.
    if (draft.fromCashRegister && !expenses::drawerOpen(call.db, branchId, call.now()))
        throw ApiError::conflict("invalid_state", "Open the cash register first.");
    call.db.run("INSERT INTO purchases (business_id, branch_id, supplier_id, reference, date, total_minor, "
                "payment_method, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                businessId, branchId, draft.supplierId, draft.reference, today, draft.totalMinor, draft.paymentMethod,
                call.signedIn().userId, call.now());
    // Has to be taken before the lines are written, as their inserts would replace the last id.
    const std::int64_t id = call.db.lastInsertId();
    writeLines(call.db, id, draft.lines);
    const std::optional<std::string> by = userName(call.db, call.signedIn().userId);
    // One movement per line, so a product entered on two lines gets two movements. A correction
    // differs and adds them up first.
    for (const PurchaseLine& line : draft.lines)
        changeStock(call.db, {businessId, line.productId, branchId, line.quantityMilli, "purchase", draft.reference,
                              std::nullopt, by, call.now()});
    if (draft.recordExpense) {
        const std::int64_t expenseId = expenses::book(call.db, expenseFor(call, branchId, draft, today));
        // The link can be set only now, since the purchase was inserted before the expense had an
        // id.
        call.db.run("UPDATE purchases SET expense_id = ? WHERE id = ?", expenseId, id);
    }
    return id;
}

} // namespace

void addPurchaseRoutes(Router& router) {
    const RouteOptions manage{Access::Signed, {"inventory.manage"}};

    router.get(
        "/businesses/{businessId}/purchases",
        [](Call& call) -> Reply {
            // The scope is bound twice: as NULL it lifts the branch condition, otherwise json_each
            // unpacks it as a list of branch ids.
            const BranchScope scope = call.branchScope();
            Json list = Json::array();
            // The column order is the one purchaseJson reads. The join leaves purchases without a
            // supplier in the list, and it does not ask whether a supplier was removed, so old
            // purchases keep showing the name.
            auto rows = call.db.query("SELECT p.id, p.date, s.name, p.supplier_id, p.reference, p.expense_id, "
                                      "p.total_minor FROM purchases p LEFT JOIN suppliers s ON s.id = p.supplier_id "
                                      "WHERE p.business_id = ? AND (? IS NULL OR p.branch_id IN "
                                      "(SELECT value FROM json_each(?))) ORDER BY p.date DESC, p.id DESC",
                                      call.business().businessId, scope.sql(), scope.sql());
            while (rows.step())
                list.push_back(purchaseJson(call.db, rows));
            return Reply{200, Json{{"purchases", std::move(list)}}};
        },
        manage);

    router.post(
        "/businesses/{businessId}/branches/{branchId}/purchases",
        [](Call& call) -> Reply {
            const std::int64_t branchId = call.id("branchId");
            requireBranch(call.db, call.business(), branchId);
            // No supplier is exempt here, so a new purchase cannot name a removed one.
            const PurchaseDraft draft = readPurchase(call, std::nullopt);
            const std::int64_t id = recordPurchase(call, branchId, draft);
            return Reply{201, Json{{"purchase", Json{{"id", id}}}}};
        },
        manage);

    // A correction sends the whole purchase again: the stock moves by the difference per product, and the
    // expense it booked follows the new total (removed only when that is 0). It never books a second one.
    router.patch(
        "/businesses/{businessId}/purchases/{purchaseId}",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const std::int64_t id = call.id("purchaseId");
            // The branch is taken from the stored purchase and not from the request, so it can be
            // checked only after this row has been read.
            auto row = call.db.query("SELECT branch_id, supplier_id, expense_id, date FROM purchases WHERE id = ? AND "
                                     "business_id = ?",
                                     id, businessId);
            if (!row.step())
                throw ApiError::notFound("This purchase was not found.");
            const std::int64_t branchId = row.integer(0);
            const std::optional<std::int64_t> oldSupplier = row.optInteger(1);
            const std::optional<std::int64_t> expenseId = row.optInteger(2);
            const std::string date = row.text(3);
            requireBranch(call.db, call.business(), branchId);
            // Passing the stored supplier lets the correction keep it after its removal. Changing
            // to another supplier still needs one that exists.
            PurchaseDraft draft = readPurchase(call, oldSupplier);
            // A purchase that has an expense must not book another. Its existing one is adjusted
            // further down, and the drawer test that follows is skipped as well.
            if (expenseId)
                draft.recordExpense = false;
            if (draft.recordExpense && draft.fromCashRegister && !expenses::drawerOpen(call.db, branchId, call.now()))
                throw ApiError::conflict("invalid_state", "Open the cash register first.");

            // Net change per product, in thousandths: old lines are taken off and new lines added.
            // If the purchase had 5000 of a product and now has lines of 3000 and 4000, the result
            // is +2000. A product dropped from the purchase ends below zero, a new one above.
            std::map<std::int64_t, std::int64_t> difference;
            // Must run before writeLines, which deletes these rows; afterwards the old quantities
            // could not be known.
            auto old = call.db.query("SELECT product_id, quantity_milli FROM purchase_items WHERE purchase_id = ?", id);
            while (old.step())
                difference[old.integer(0)] -= old.integer(1);
            for (const PurchaseLine& line : draft.lines)
                difference[line.productId] += line.quantityMilli;
            const std::optional<std::string> by = userName(call.db, call.signedIn().userId);
            // Zero differences are skipped, so correcting only a price or the reference leaves no
            // trace in the stock history.
            for (const auto& [productId, delta] : difference)
                if (delta != 0)
                    changeStock(call.db, {businessId, productId, branchId, delta, "purchase_correction",
                                          draft.reference, std::nullopt, by, call.now()});
            // Branch and date stay as they were; the draft does not carry them.
            call.db.run("UPDATE purchases SET supplier_id = ?, reference = ?, total_minor = ?, payment_method = ? "
                        "WHERE id = ?",
                        draft.supplierId, draft.reference, draft.totalMinor, draft.paymentMethod, id);
            writeLines(call.db, id, draft.lines);
            if (expenseId) {
                // An expense of 0 is not kept. With a total of 0 it is removed, and with any other
                // total just its amount is changed.
                if (draft.totalMinor == 0) {
                    expenses::remove(call.db, *expenseId, call.now());
                    // Clearing the link means a later correction sees no expense and may book one
                    // again.
                    call.db.run("UPDATE purchases SET expense_id = NULL WHERE id = ?", id);
                } else {
                    expenses::changeAmount(call.db, *expenseId, draft.totalMinor, call.now());
                }
            } else if (draft.recordExpense && draft.totalMinor > 0) {
                // Reached only for a purchase that had no expense: it is booked now, under the
                // date of the purchase, and linked as for a new one.
                const std::int64_t booked = expenses::book(call.db, expenseFor(call, branchId, draft, date));
                call.db.run("UPDATE purchases SET expense_id = ? WHERE id = ?", booked, id);
            }
            return Reply{200, Json{{"purchase", Json{{"id", id}}}}};
        },
        manage);

    router.get(
        "/businesses/{businessId}/suppliers",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            // Dates are compared as text. That works because the year comes first, so text order
            // is also time order.
            const std::string yearStart = call.today().date.substr(0, 4) + "-01-01";
            Json list = Json::array();
            // Products and purchases are counted in subqueries of their own, because joining both
            // to the supplier would multiply the rows and swell the sum. The placeholder for the
            // year stands in the column list and is therefore bound before the business.
            auto rows = call.db.query(
                "SELECT s.id, s.name, s.contact_name, s.phone, s.email, s.tax_id, s.address, "
                "(SELECT COUNT(*) FROM products p WHERE p.supplier_id = s.id AND p.deleted_at IS NULL), "
                "(SELECT COALESCE(SUM(total_minor), 0) FROM purchases u WHERE u.supplier_id = s.id AND u.date >= ?) "
                "FROM suppliers s WHERE s.business_id = ? AND s.deleted_at IS NULL ORDER BY s.name COLLATE NOCASE, s.id",
                yearStart, businessId);
            while (rows.step())
                list.push_back(Json{{"id", rows.integer(0)},
                                    {"name", rows.text(1)},
                                    {"contactName", textOrNull(rows.optText(2))},
                                    {"phone", textOrNull(rows.optText(3))},
                                    {"email", textOrNull(rows.optText(4))},
                                    {"taxId", textOrNull(rows.optText(5))},
                                    {"address", textOrNull(rows.optText(6))},
                                    {"products", rows.integer(7)},
                                    {"purchasedThisYear", formatAmount(rows.integer(8))}});
            return Reply{200, Json{{"suppliers", std::move(list)}}};
        },
        manage);

    router.post(
        "/businesses/{businessId}/suppliers",
        [](Call& call) -> Reply {
            // Checks the whole form before the insert, so a refused supplier leaves no row.
            const SupplierDraft draft = readSupplier(call.body);
            const std::int64_t businessId = call.business().businessId;
            call.db.run("INSERT INTO suppliers (business_id, name, contact_name, phone, email, tax_id, address, "
                        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        businessId, draft.name, draft.contactName, draft.phone, draft.email,
                        draft.taxId, draft.address, call.now());
            return Reply{201, Json{{"supplier", Json{{"id", call.db.lastInsertId()}}}}};
        },
        manage);

    // One path, two actions: {"delete": true} removes the supplier (its products lose it, past purchases
    // keep its name); anything else is an edit.
    router.patch(
        "/businesses/{businessId}/suppliers/{supplierId}",
        [](Call& call) -> Reply {
            const std::int64_t id = call.id("supplierId");
            // Covers both actions below, which then write by id alone. Removing a supplier twice
            // ends here with "not found".
            if (!call.db.integer("SELECT id FROM suppliers WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
                                 id, call.business().businessId))
                throw ApiError::notFound("This supplier was not found.");
            // Decided before the form is read, so a removal needs no name or other field.
            if (call.body.flag("delete").value_or(false)) {
                call.db.run("UPDATE suppliers SET deleted_at = ? WHERE id = ?", call.now(), id);
                // Only products are unlinked. Purchases keep the supplier's id, through which
                // their list still finds the name on the marked row.
                call.db.run("UPDATE products SET supplier_id = NULL WHERE supplier_id = ?", id);
                return Reply{200, Json::object()};
            }
            const SupplierDraft draft = readSupplier(call.body);
            // Replaces every detail with what the form holds, so a phone left blank becomes NULL
            // and does not keep its old value.
            call.db.run("UPDATE suppliers SET name = ?, contact_name = ?, phone = ?, email = ?, tax_id = ?, "
                        "address = ? WHERE id = ?",
                        draft.name, draft.contactName, draft.phone, draft.email, draft.taxId, draft.address, id);
            return Reply{200, Json{{"supplier", Json{{"id", id}}}}};
        },
        manage);
}

} // namespace tavimo::devserver::catalogue
