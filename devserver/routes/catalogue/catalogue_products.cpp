// Products with their stock per branch: the list (search, running low), the writes of the product form,
// product categories, a product's movements, its minimum at a branch, and stock adjustments.

#include "catalogue_records.h"
#include "catalogue_stock.h"

#include "formats.h"
#include "records.h"

namespace tavimo::devserver::catalogue {
namespace {

// Answers the product screens from SQL rows and turns their forms into writes, with quantities
// held in thousandths of a unit and prices in minor units until they are formatted for the reply.
// Handlers first settle branch, product and form through the helpers above them, then write, so
// the later statements can address rows by id alone. The column list fixes positions that two row
// writers share, one building a JSON tree for a single product and one appending text for the long
// list. Its branch placeholder stands in the join, so the branch is bound before the values of the
// WHERE clause. Stock amounts move through changeStock, while the minimum is set directly.
const char* const kProductColumns =
    "SELECT p.id, p.name, p.sku, p.barcode, p.unit, COALESCE(s.quantity_milli, 0), COALESCE(s.minimum_milli, 0), "
    "c.name, p.category_id, su.name, p.supplier_id, p.purchase_price_minor, p.selling_price_minor, p.status, "
    "p.retail FROM products p "
    "LEFT JOIN product_stock s ON s.product_id = p.id AND s.branch_id = ? "
    "LEFT JOIN product_categories c ON c.id = p.category_id "
    "LEFT JOIN suppliers su ON su.id = p.supplier_id AND su.deleted_at IS NULL ";

// Blank optional texts are answered as null, so no screen shows a label without its value.
Json textOrNull(const std::optional<std::string>& text) {
    return text && !text->empty() ? Json(*text) : Json();
}

// One product on its way out, with the raw numbers the list adds up. productRow fills all four
// members; appendProduct leaves json at its default because it has already written the text.
struct ProductRow {
    Json json;
    // In thousandths of a unit: 2500 is 2.5. It can be below zero, which the list's stock value
    // allows for.
    std::int64_t stock = 0;
    std::int64_t cost = 0;
    bool low = false;
};

// Reads the row the statement stands on and does not step it. The numbers are positions in
// kProductColumns, so a column put in the middle of that list shifts the later ones here and in
// appendProduct.
ProductRow productRow(Statement& row) {
    ProductRow out;
    out.stock = row.integer(5);
    const std::int64_t minimum = row.integer(6);
    out.cost = row.integer(11);
    // A minimum of 0 means no alert, so a product with no minimum is not low even at stock 0.
    // Reaching the minimum counts: with 5000 set, 5000 is low and 5001 is not. appendProduct and
    // the lowOnly condition of the list repeat this rule and must change with it.
    out.low = minimum > 0 && out.stock <= minimum;
    Json& p = out.json;
    p = Json::object();
    p["id"] = row.integer(0);
    p["name"] = row.text(1);
    p["sku"] = textOrNull(row.optText(2));
    p["barcode"] = textOrNull(row.optText(3));
    p["unit"] = row.text(4);
    p["stock"] = formatQuantity(out.stock);
    p["minimum"] = formatQuantity(minimum);
    p["low"] = out.low;
    p["category"] = nullable(row.optText(7));
    p["categoryId"] = nullable(row.optInteger(8));
    p["supplier"] = nullable(row.optText(9));
    // The join drops removed suppliers, yet the product row may still hold such an id. Testing the
    // joined name in column 9 makes name and id go out as null together, so no screen gets an id
    // it cannot name.
    p["supplierId"] = row.isNull(9) ? Json() : nullable(row.optInteger(10));
    p["purchasePrice"] = formatAmount(out.cost);
    p["sellingPrice"] = formatAmount(row.integer(12));
    p["status"] = row.text(13);
    // Three states: a NULL column is answered as null and not as false.
    p["retail"] = row.isNull(14) ? Json() : Json(row.flag(14));
    return out;
}

// The list of a big salon runs to tens of thousands of rows: it is written straight as JSON text, in the
// same keys and order as productRow, rather than built as a tree first.
void appendText(std::string& out, std::string_view text) {
    out += '"';
    // The unsigned type matters: where char is signed, the bytes of UTF-8 text above 0x7F would be
    // negative, count as below 0x20 and be escaped as control characters. This way they are copied
    // unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// The text form of textOrNull: a blank and an absent value both become a bare null, while anything
// else is quoted and escaped.
void appendTextOrNull(std::string& out, const std::optional<std::string>& text) {
    if (text && !text->empty())
        appendText(out, *text);
    else
        out += "null";
}

// The id goes out as a bare number without quotes, as the tree form also sends it.
void appendIdOrNull(std::string& out, const std::optional<std::int64_t>& id) {
    out += id ? std::to_string(*id) : std::string("null");
}

// Appends one product as productRow writes it; returns stock, cost and the low verdict.
ProductRow appendProduct(std::string& out, Statement& row) {
    ProductRow r;
    r.stock = row.integer(5);
    const std::int64_t minimum = row.integer(6);
    r.cost = row.integer(11);
    r.low = minimum > 0 && r.stock <= minimum;
    out += "{\"id\":" + std::to_string(row.integer(0)) + ",\"name\":";
    appendText(out, row.text(1));
    out += ",\"sku\":";
    appendTextOrNull(out, row.optText(2));
    out += ",\"barcode\":";
    appendTextOrNull(out, row.optText(3));
    out += ",\"unit\":";
    appendText(out, row.text(4));
    // Quantities and amounts are JSON strings, as in productRow. They are put between quotes
    // without escaping, which holds only as long as the two formatters return no quote or
    // backslash.
    out += ",\"stock\":\"" + formatQuantity(r.stock) + "\",\"minimum\":\"" + formatQuantity(minimum) + "\",\"low\":";
    out += r.low ? "true" : "false";
    out += ",\"category\":";
    // Only NULL becomes null here. An empty category name would go out as an empty string, unlike
    // sku and barcode, where blank means null.
    if (row.isNull(7))
        out += "null";
    else
        appendText(out, row.text(7));
    out += ",\"categoryId\":";
    appendIdOrNull(out, row.optInteger(8));
    out += ",\"supplier\":";
    if (row.isNull(9))
        out += "null";
    else
        appendText(out, row.text(9));
    out += ",\"supplierId\":";
    // Follows the supplier's name and not the stored id, for the same reason as in productRow.
    appendIdOrNull(out, row.isNull(9) ? std::nullopt : row.optInteger(10));
    out += ",\"purchasePrice\":\"" + formatAmount(r.cost) + "\",\"sellingPrice\":\"" + formatAmount(row.integer(12)) +
           "\",\"status\":";
    appendText(out, row.text(13));
    out += ",\"retail\":";
    out += row.isNull(14) ? "null" : (row.flag(14) ? "true" : "false");
    out += '}';
    return r;
}

// "50%_off" → "50\%\_off", for LIKE … ESCAPE '\'.
std::string likePattern(const std::string& text) {
    // The outer percent signs let the text match anywhere in a column, so "ab" becomes "%ab%".
    std::string out = "%";
    for (char c : text) {
        // The backslash is escaped too, since it is the escape sign itself: a search ending in one
        // would otherwise turn the closing percent sign into a literal.
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

// Takes the product id from the call and lets it through only if the product belongs to this
// business and is not deleted. A foreign, deleted or unknown id gets the same answer, so the reply
// does not tell them apart. Callers rely on this check when they update by id without naming the
// business.
std::int64_t productOf(Call& call, const char* key = "productId") {
    const std::int64_t id = call.id(key);
    if (!call.db.integer("SELECT id FROM products WHERE id = ? AND business_id = ? AND deleted_at IS NULL", id,
                         call.business().businessId))
        throw ApiError::notFound("This product was not found.");
    return id;
}

// The branch id is handed back only after requireBranch has accepted it for this member. Handlers
// that query by branch id alone depend on that.
std::int64_t branchOf(Call& call) {
    const std::int64_t branchId = call.id("branchId");
    requireBranch(call.db, call.business(), branchId);
    return branchId;
}

// The product form after its checks, in the units the tables store. The opening members are filled
// only when a product is created.
struct ProductDraft {
    std::string name, sku, barcode, unit;
    std::int64_t sellingMinor = 0, purchaseMinor = 0;
    std::optional<std::int64_t> categoryId, supplierId;
    bool retail = true;
    // Empty on an edit and when no opening stock was sent; either way no movement is written.
    std::optional<std::int64_t> openingBranch;
    std::int64_t openingMilli = 0;
};

// Every check runs before anything is written, so a refused opening stock leaves no product behind.
ProductDraft readProduct(Call& call, bool creating) {
    const Body& body = call.body;
    const std::int64_t businessId = call.business().businessId;
    ProductDraft draft;
    // Problems tied to a field are gathered here and thrown together at the end, so the form can
    // mark them all at once. A missing name and a malformed request throw on the spot.
    FieldErrors errors;
    draft.name = body.trimmed("name");
    if (draft.name.empty())
        throw ApiError(422, "validation_failed", "Enter the product name.").field("name", "Enter the product name.");
    if (auto problem = nameProblem(draft.name, 160))
        errors.add("name", *problem);
    draft.sku = body.trimmed("sku");
    draft.barcode = body.trimmed("barcode");
    draft.unit = body.trimmed("unit");
    if (draft.unit.empty())
        draft.unit = "pcs";
    // The 0 is used when priceOf gives no price. Where it also noted a problem, the throw at the
    // end keeps that 0 from being stored.
    draft.sellingMinor = priceOf(body, "sellingPrice", errors).value_or(0);
    draft.purchaseMinor = priceOf(body, "purchasePrice", errors, "Enter a cost, for example 250.").value_or(0);
    draft.categoryId = body.integer("categoryId");
    // The lookup names the business, so the id of another business's category is refused like an
    // unknown one.
    if (draft.categoryId && !call.db.integer("SELECT id FROM product_categories WHERE id = ? AND business_id = ?",
                                             *draft.categoryId, businessId))
        errors.add("categoryId", "This category was not found.");
    draft.supplierId = body.integer("supplierId");
    if (draft.supplierId &&
        !call.db.integer("SELECT id FROM suppliers WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
                         *draft.supplierId, businessId))
        errors.add("supplierId", "This supplier was not found.");
    // A form that leaves this out means true, on an edit as well as on creation.
    draft.retail = body.flag("retail").value_or(true);
    // An edit ignores opening stock: the amount of an existing product changes only through
    // movements such as purchases and adjustments.
    if (creating) {
        if (const std::optional<Body> opening = body.object("openingStock")) {
            const std::optional<std::int64_t> branchId = opening->integer("branchId");
            // A missing branch is a malformed request and throws at once, while a bad quantity is
            // something the user typed and is reported on its field.
            if (!branchId)
                throw ApiError::badRequest("Give the branch of the opening stock.");
            requireBranch(call.db, call.business(), *branchId);
            // The result is in thousandths, so "2" becomes 2000. Zero passes and later leads to no
            // movement; a negative opening is refused.
            const std::optional<std::int64_t> milli = parseQuantity(opening->text("quantity").value_or(""));
            if (!milli || *milli < 0)
                errors.add("openingStock.quantity", "Enter a quantity, for example 2.");
            draft.openingBranch = branchId;
            draft.openingMilli = milli.value_or(0);
        }
    }
    if (!errors.empty())
        errors.throwIfAny();
    return draft;
}

} // namespace

// Gives one product with its stock at one branch, or null when it is deleted, unknown or belongs
// to another business. A product without a stock row at that branch is still found and shows 0 for
// stock and minimum.
Json productJson(Db& db, std::int64_t businessId, std::int64_t productId, std::int64_t branchId) {
    auto row = db.query(std::string(kProductColumns) + "WHERE p.id = ? AND p.business_id = ? AND p.deleted_at IS NULL",
                        branchId, productId, businessId);
    if (!row.step())
        return Json();
    return productRow(row).json;
}

void addProductRoutes(Router& router) {
    // Shared by every route here except the list, which names its own rights because billing staff
    // may read it too.
    const RouteOptions manage{Access::Signed, {"inventory.manage"}};

    // The product picker of a bill reads the active products too, so billing.create may ask for those.
    router.get(
        "/businesses/{businessId}/products",
        [](Call& call) -> Reply {
            const Member& member = call.business();
            const std::string status = call.queryValue("status").value_or("");
            // A member who has only billing.create must ask for active products outright. Leaving
            // the filter out is refused and not quietly narrowed.
            if (!member.can("inventory.manage") && status != "active")
                throw ApiError::forbidden();
            if (!status.empty() && status != "active")
                throw ApiError::badRequest("The status filter takes \"active\" only.");
            const BranchScope scope = call.branchScope();
            // Stock and minimum exist per branch, so a scope that does not come down to one branch
            // has no figures to show.
            if (!scope.branchId)
                throw ApiError::badRequest("Give the branch: branchId.");
            const std::string q = trim(call.queryValue("q").value_or(""));
            // Counts bytes after trimming, so text in scripts that take several bytes a letter
            // reaches the limit sooner.
            if (q.size() > 200)
                throw ApiError::badRequest("The search text is too long.");
            const bool lowOnly = call.queryValue("lowOnly").value_or("") == "1";
            // An empty optional is bound as NULL, which switches its condition off through the "?
            // IS NULL OR" part of the query.
            const std::optional<std::string> pattern = q.empty() ? std::nullopt : std::optional(likePattern(q));
            const std::optional<std::string> onlyStatus = status.empty() ? std::nullopt : std::optional(status);

            // Values are bound in the order of the placeholders: branch for the join, business,
            // status twice, pattern four times, then the low flag. A new condition needs its value
            // at the matching place. NOCASE folds ASCII letters only, and the id settles equal
            // names so the order stays the same between calls.
            auto rows = call.db.query(
                std::string(kProductColumns) +
                    "WHERE p.business_id = ? AND p.deleted_at IS NULL AND (? IS NULL OR p.status = ?) "
                    "AND (? IS NULL OR p.name LIKE ? ESCAPE '\\' OR p.sku LIKE ? ESCAPE '\\' "
                    "OR p.barcode LIKE ? ESCAPE '\\') "
                    "AND (? = 0 OR (COALESCE(s.minimum_milli, 0) > 0 AND COALESCE(s.quantity_milli, 0) <= "
                    "s.minimum_milli)) ORDER BY p.name COLLATE NOCASE, p.id",
                *scope.branchId, member.businessId, onlyStatus, onlyStatus, pattern, pattern, pattern, pattern,
                lowOnly ? 1 : 0);
            // Room for every row at once (a product's text runs to about 300 bytes): grown by doubling, a list
            // of tens of thousands of rows was copied over and over, and each new buffer touched fresh pages.
            // The count from the index alone may include deleted rows; pages reserved and not written cost
            // nothing.
            const std::int64_t most =
                call.db.integer("SELECT COUNT(*) FROM products WHERE business_id = ?", member.businessId).value_or(0);
            std::string text = "{\"products\":[";
            // Only a reservation: 10,000 products give 4096 + 3,840,000 = 3,844,096 bytes. Longer
            // texts still fit, as the string grows when needed, and a search that finds few rows
            // just leaves room unused.
            text.reserve(size_t(1 << 12) + size_t(most) * 384);
            std::int64_t count = 0, low = 0;
            // Sums thousandths of a unit times minor units. One such product can pass 64 bits, so
            // the sum is kept in 128.
            __int128 valueMilliMinor = 0;
            while (rows.step()) {
                if (count > 0)
                    text += ',';
                const ProductRow row = appendProduct(text, rows);
                ++count;
                low += row.low ? 1 : 0;
                // Stock below zero is left out, so an oversold product does not lower the value of
                // what is on the shelf.
                if (row.stock > 0)
                    valueMilliMinor += static_cast<__int128>(row.stock) * row.cost;
            }
            // All categories of the business are sent, whatever the search found, including those
            // without products.
            Json categories = Json::array();
            auto cats = call.db.query(
                "SELECT id, name FROM product_categories WHERE business_id = ? ORDER BY name COLLATE NOCASE, id",
                member.businessId);
            while (cats.step())
                categories.push_back(Json{{"id", cats.integer(0)}, {"name", cats.text(1)}});
            // Rounded once over the whole sum, not per product, so small fractions do not pile up.
            // For 2500 thousandths at 333 the sum is 832500; adding 500 and dividing by 1000 gives
            // 833.
            const std::int64_t stockValue = static_cast<std::int64_t>((valueMilliMinor + 500) / 1000);
            // Count, low and value cover only the rows that passed the filters, so a search
            // changes them.
            const Json summary{{"count", count}, {"low", low}, {"stockValue", formatAmount(stockValue)}};
            text += "],\"summary\":" + summary.dump() + ",\"categories\":" + categories.dump() + "}";
            return rawReply("application/json", std::move(text));
        },
        {Access::Signed, {"inventory.manage", "billing.create"}});

    router.post(
        "/businesses/{businessId}/products",
        [](Call& call) -> Reply {
            const ProductDraft draft = readProduct(call, true);
            const std::int64_t businessId = call.business().businessId;
            call.db.run("INSERT INTO products (business_id, name, sku, barcode, unit, category_id, supplier_id, "
                        "purchase_price_minor, selling_price_minor, status, retail, created_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?)",
                        businessId, draft.name, draft.sku, draft.barcode, draft.unit, draft.categoryId,
                        draft.supplierId, draft.purchaseMinor, draft.sellingMinor, draft.retail, call.now());
            // Must be read before changeStock runs, since any further insert would replace the
            // last id.
            const std::int64_t id = call.db.lastInsertId();
            // An opening of 0 writes no movement. The product then has no stock row yet, which the
            // column list reads as 0.
            if (draft.openingBranch && draft.openingMilli != 0)
                changeStock(call.db, {businessId, id, *draft.openingBranch, draft.openingMilli, "opening",
                                      std::nullopt, std::nullopt, userName(call.db, call.signedIn().userId),
                                      call.now()});
            return Reply{201, Json{{"product", Json{{"id", id}}}}};
        },
        manage);

    router.patch(
        "/businesses/{businessId}/products/{productId}",
        [](Call& call) -> Reply {
            // Comes before the form is read, so a product that is gone answers "not found" and not
            // a list of field problems.
            const std::int64_t id = productOf(call);
            const ProductDraft draft = readProduct(call, false);
            // Writes the whole form: a field that was left out takes its default from readProduct,
            // such as "pcs" for the unit, and does not keep the stored value. Status and stock are
            // not touched.
            call.db.run("UPDATE products SET name = ?, sku = ?, barcode = ?, unit = ?, category_id = ?, "
                        "supplier_id = ?, purchase_price_minor = ?, selling_price_minor = ?, retail = ? WHERE id = ?",
                        draft.name, draft.sku, draft.barcode, draft.unit, draft.categoryId, draft.supplierId,
                        draft.purchaseMinor, draft.sellingMinor, draft.retail, id);
            return Reply{200, Json{{"product", Json{{"id", id}}}}};
        },
        manage);

    // Past bills, purchases and the stock history keep a deleted product.
    router.del(
        "/businesses/{businessId}/products/{productId}",
        [](Call& call) -> Reply {
            const std::int64_t id = productOf(call);
            // The row is only marked. productOf skips marked rows, so deleting the same product
            // again answers "not found".
            call.db.run("UPDATE products SET deleted_at = ?, status = 'inactive' WHERE id = ?", call.now(), id);
            return Reply{200, Json::object()};
        },
        manage);

    router.post(
        "/businesses/{businessId}/product-categories",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            // Trimmed before the comparison, so "Hair " and "hair" lead to one category. A repeat
            // answers 200 with the existing id and a new one 201; both carry the name as it was
            // just sent, which may differ in case from the stored one.
            const std::string name = call.body.trimmed("name");
            if (name.empty())
                throw ApiError(422, "validation_failed", "Enter the category's name.")
                    .field("name", "Enter the category's name.");
            if (auto problem = nameProblem(name, 80))
                throw ApiError(422, "validation_failed", *problem).field("name", *problem);
            // The same name again is the category already made (a form sent twice).
            if (auto existing = call.db.integer(
                    "SELECT id FROM product_categories WHERE business_id = ? AND name = ? COLLATE NOCASE", businessId,
                    name))
                return Reply{200, Json{{"category", Json{{"id", *existing}, {"name", name}}}}};
            call.db.run("INSERT INTO product_categories (business_id, name, created_at) VALUES (?, ?, ?)", businessId,
                        name, call.now());
            return Reply{201, Json{{"category", Json{{"id", call.db.lastInsertId()}, {"name", name}}}}};
        },
        manage);

    router.get(
        "/businesses/{businessId}/branches/{branchId}/products/{productId}/movements",
        [](Call& call) -> Reply {
            // Both checks are needed because the query below filters by product and branch only
            // and does not name the business.
            const std::int64_t branchId = branchOf(call);
            const std::int64_t id = productOf(call);
            Json movements = Json::array();
            // Newest first; movements of the same instant are ordered by id, so the later written
            // one stands on top.
            auto rows = call.db.query("SELECT type, quantity_milli, at, invoice_no, note, by_name, after_milli "
                                      "FROM stock_movements WHERE product_id = ? AND branch_id = ? "
                                      "ORDER BY at DESC, id DESC",
                                      id, branchId);
            while (rows.step()) {
                Json m = Json::object();
                m["type"] = rows.text(0);
                m["quantity"] = formatQuantity(rows.integer(1));
                m["at"] = rows.isNull(2) ? Json() : Json(formatInstant(rows.integer(2)));
                m["invoiceNo"] = textOrNull(rows.optText(3));
                m["note"] = textOrNull(rows.optText(4));
                m["by"] = textOrNull(rows.optText(5));
                // The stock recorded with the movement itself, not worked out again from the rows
                // around it.
                m["after"] = formatQuantity(rows.integer(6));
                movements.push_back(std::move(m));
            }
            return Reply{200, Json{{"product", productJson(call.db, call.business().businessId, id, branchId)},
                                   {"movements", std::move(movements)}}};
        },
        manage);

    router.put(
        "/businesses/{businessId}/branches/{branchId}/products/{productId}/minimum",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t id = productOf(call);
            const std::string text = call.body.trimmed("minimum");
            // parseQuantity takes signed text, which adjustments depend on, so a sign is refused
            // here before parsing: "-5" and "+5" both fail, while "0" passes and switches the
            // alert off.
            const std::optional<std::int64_t> milli =
                !text.empty() && text[0] != '+' && text[0] != '-' ? parseQuantity(text) : std::nullopt;
            if (!milli)
                throw ApiError(422, "validation_failed", "Enter a number, for example 5 (0 for no alert).")
                    .field("minimum", "Enter a number, for example 5 (0 for no alert).");
            // A product without a stock row at this branch gets one with quantity 0. If the row
            // exists, only the minimum changes and the quantity stays, which is why the minimum is
            // bound twice.
            call.db.run("INSERT INTO product_stock (product_id, branch_id, quantity_milli, minimum_milli) "
                        "VALUES (?, ?, 0, ?) ON CONFLICT (product_id, branch_id) DO UPDATE SET minimum_milli = ?",
                        id, branchId, *milli, *milli);
            return Reply{200, Json{{"product", productJson(call.db, call.business().businessId, id, branchId)}}};
        },
        manage);

    router.post(
        "/businesses/{businessId}/branches/{branchId}/stock-adjustments",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t businessId = call.business().businessId;
            const Body& body = call.body;
            // The product comes in the body here and not in the path, so the check of productOf is
            // repeated on this value.
            const std::optional<std::int64_t> productId = body.integer("productId");
            if (!productId ||
                !call.db.integer("SELECT id FROM products WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
                                 *productId, businessId))
                throw ApiError::notFound("This product was not found.");
            const std::string reason = body.trimmed("reason");
            const std::string type = body.trimmed("type");
            const std::int64_t current = stockOf(call.db, *productId, branchId);
            const char* const again = "Enter a quantity, for example 2.";
            // The fields common to both kinds of adjustment. The type and the delta are
            // placeholders that each branch below replaces before changeStock sees them.
            StockChange change{businessId, *productId, branchId, 0, "", std::nullopt, std::nullopt,
                               userName(call.db, call.signedIn().userId), call.now()};
            // The presence of this key chooses a count, and the type and quantity in the body are
            // then ignored.
            if (body.has("countedQuantity")) {
                const std::optional<std::int64_t> counted = parseQuantity(body.text("countedQuantity").value_or(""));
                if (!counted || *counted < 0)
                    throw ApiError(422, "validation_failed", again).field("countedQuantity", again);
                change.type = "count";
                // A count is stored as a difference: with 7000 in stock and 5000 counted the
                // movement is -2000. A count that matches gives 0 and is still passed on. The
                // stock read above must therefore be the one this change is applied to.
                change.deltaMilli = *counted - current;
            } else {
                if (!type.empty() && type != "service_use")
                    throw ApiError(422, "validation_failed", "Choose a count, a use in services or a correction.")
                        .field("type", "Choose a count, a use in services or a correction.");
                const std::optional<std::int64_t> delta = parseQuantity(body.text("quantity").value_or(""));
                // Zero changes nothing and is refused. A use in services has to take stock away,
                // so "-2" passes and "2" does not; a plain correction may go either way.
                if (!delta || *delta == 0 || (type == "service_use" && *delta > 0))
                    throw ApiError(422, "validation_failed", again).field("quantity", again);
                change.type = type.empty() ? "adjustment" : type;
                change.deltaMilli = *delta;
            }
            // A blank reason leaves the note unset; otherwise at most 300 bytes are kept.
            if (!reason.empty())
                change.note = reason.substr(0, 300);
            const std::int64_t after = changeStock(call.db, change);
            return Reply{201, Json{{"stock", formatQuantity(after)}}};
        },
        manage);
}

} // namespace tavimo::devserver::catalogue
