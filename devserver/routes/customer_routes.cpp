/*
 * Finds customers by phone or name, and creates one when a phone number matches nobody. Phones are
 * stored as typed, so both sides are reduced before comparing: phoneKey does it for the typed
 * number and the `kPhoneDigits` expression does it for the column inside SQL. The route checks the
 * permission and the text's length, then hands over to `search`, which decides whether the text is
 * a phone number or a name.
 */
#include "customer_routes.h"

#include "formats.h"
#include "records.h"

#include <cctype>

namespace tavimo::devserver {

namespace customers {

// Keeping the last ten digits lets a number match with or without its country code: "+1 202 555
// 0143" has eleven digits and becomes "2025550143". Shorter numbers stay whole.
std::string phoneKey(const std::string& phone) {
    std::string digits;
    for (unsigned char c : phone)
        if (std::isdigit(c))
            digits.push_back(static_cast<char>(c));
    return digits.size() > 10 ? digits.substr(digits.size() - 10) : digits;
}

namespace {
// The phone column with its blanks, dashes, brackets and plus removed (numbers are stored as typed).
constexpr const char* kPhoneDigits =
    "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(phone, ''), ' ', ''), '-', ''), '+', ''), '(', ''), ')', '')";
} // namespace

// When several customers share the number, the one with the lowest id is returned, and the given
// name is not written to it. Without any digits the lookup is skipped, so each such call adds a
// customer.
std::int64_t findOrCreate(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                          std::int64_t now) {
    const std::string key = phoneKey(phone);
    if (!key.empty())
        if (auto existing = db.integer(std::string("SELECT id FROM customers WHERE business_id = ? AND ") +
                                           "substr(" + kPhoneDigits + ", -10) = ? ORDER BY id LIMIT 1",
                                       businessId, key))
            return *existing;
    // The count only gives a first guess: with 3 customers it is TAV-1004. The loop then moves up
    // until the reference is free within the business.
    std::int64_t next =
        db.integer("SELECT COUNT(*) FROM customers WHERE business_id = ?", businessId).value_or(0) + 1001;
    std::string ref = "TAV-" + std::to_string(next);
    while (db.integer("SELECT id FROM customers WHERE business_id = ? AND ref = ?", businessId, ref))
        ref = "TAV-" + std::to_string(++next);
    db.run("INSERT INTO customers (business_id, ref, name, phone, is_vip, created_at) VALUES (?, ?, ?, ?, 0, ?)",
           businessId, ref, name, key.empty() ? std::optional<std::string>() : std::optional<std::string>(phone),
           now);
    return db.lastInsertId();
}

// Customers whose phone digits hold the digits of `q`, or whose name holds `q`; every customer without a
// `q`. LIKE's own characters in the text match only themselves.
Json search(Db& db, std::int64_t businessId, const std::optional<std::string>& q) {
    const std::string text = q ? trim(*q) : std::string();
    std::string digits;
    // True while the text holds nothing but digits and phone punctuation. "555-01" is searched as
    // 55501, but "ana 5" as a name. A lone "+" has no digits and is treated as text further down.
    bool onlyPhone = !text.empty();
    for (unsigned char c : text) {
        if (std::isdigit(c))
            digits.push_back(static_cast<char>(c));
        else if (!(c == ' ' || c == '-' || c == '+' || c == '(' || c == ')'))
            onlyPhone = false;
    }
    std::string pattern = "%";
    onlyPhone = onlyPhone && !digits.empty();
    for (char c : onlyPhone ? digits : lower(text)) {
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    // `text` is bound only to let an empty search match everybody. The two `onlyPhone` values then
    // open either the phone comparison or the one on name and reference, all sharing one pattern.
    // At most 500 customers come back.
    auto rows = db.query(
        std::string("SELECT c.id, c.name, c.is_vip, c.phone, c.email, "
                    "(SELECT COUNT(*) FROM bookings b WHERE b.customer_id = c.id AND b.status = 'completed'), "
                    "(SELECT COALESCE(SUM(s.price_minor), 0) FROM bookings b JOIN booking_services s "
                    "ON s.booking_id = b.id WHERE b.customer_id = c.id AND b.status = 'completed'), "
                    "(SELECT MAX(b.completed_at) FROM bookings b WHERE b.customer_id = c.id) "
                    "FROM customers c WHERE c.business_id = ? AND (? = '' OR (? = 1 AND ") +
            kPhoneDigits + " LIKE ? ESCAPE '\\') OR (? = 0 AND (lower(c.name) LIKE ? ESCAPE '\\' OR "
                           "lower(c.ref) LIKE ? ESCAPE '\\'))) ORDER BY c.name COLLATE NOCASE, c.id LIMIT 500",
        businessId, text, onlyPhone, pattern, onlyPhone, pattern, pattern);
    Json list = Json::array();
    while (rows.step()) {
        const auto last = rows.optInteger(7);
        list.push_back(Json{{"id", rows.integer(0)},
                            {"name", rows.text(1)},
                            {"isVip", rows.flag(2)},
                            {"phone", nullable(rows.optText(3))},
                            {"email", nullable(rows.optText(4))},
                            {"visitCount", rows.integer(5)},
                            {"totalSpent", formatAmount(rows.integer(6))},
                            {"balanceDue", formatAmount(0)},
                            {"lastVisitAt", last ? Json(formatInstant(*last)) : Json()}});
    }
    return list;
}

} // namespace customers

void CustomerRoutes::addRoutes(Router& router) {
    // The front desk may search by phone for a walk-in; the whole book needs customers.view.
    router.get(
        "/businesses/{businessId}/customers",
        [](Call& call) -> Reply {
            const auto q = call.queryValue("q");
            // Trimming matters here: `search` treats a text of blanks as no filter, so without it
            // blanks would list customers to someone lacking customers.view.
            if (!call.business().can("customers.view") && (!q || trim(*q).empty()))
                throw ApiError::forbidden();
            if (q && q->size() > 100)
                throw ApiError::badRequest("The search text is too long.");
            return Reply{200, Json{{"customers", customers::search(call.db, call.business().businessId, q)}}};
        },
        {Access::Signed, {"customers.view", "queue.manage"}, std::nullopt});
}

} // namespace tavimo::devserver
