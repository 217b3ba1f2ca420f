#include "customer_book.h"

#include "devserver/api_error.h"
#include "devserver/formats.h"
#include "devserver/json_body.h"

#include <cctype>

namespace tavimo::devserver::customers {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Each customer's figures from the bookings and bills, computed once per list in two grouped passes
// rather than per row.
constexpr const char* kBookSql = R"sql(
WITH visits AS (
  SELECT customer_id, COUNT(*) AS n, MIN(completed_at) AS first_at, MAX(completed_at) AS last_at
  FROM bookings WHERE business_id = ?1 AND status = 'completed' GROUP BY customer_id
), money AS (
  SELECT customer_id, SUM(paid) AS spent,
         SUM(CASE WHEN status IN ('unpaid', 'partially_paid') THEN balance ELSE 0 END) AS due
  FROM invoices WHERE business_id = ?1 AND customer_id IS NOT NULL GROUP BY customer_id
)
SELECT c.id, c.name, c.is_vip, c.phone, c.email, COALESCE(v.n, 0), COALESCE(m.spent, 0), COALESCE(m.due, 0),
       v.last_at
FROM customers c
LEFT JOIN visits v ON v.customer_id = c.id
LEFT JOIN money m ON m.customer_id = c.id
WHERE c.business_id = ?1
  AND (?2 = '' OR c.search_text LIKE ?3 ESCAPE '\')
  AND (?4 <> 'vip' OR c.is_vip = 1)
  AND (?4 <> 'outstanding' OR COALESCE(m.due, 0) > 0)
  AND (?4 <> 'new' OR v.first_at >= ?5)
  AND (?4 <> 'inactive' OR (v.last_at IS NULL AND c.created_at < ?6) OR v.last_at < ?6)
ORDER BY v.last_at IS NULL, v.last_at DESC, c.name COLLATE NOCASE, c.id
)sql";

// A JSON string, escaped as it is written (a JSON value per field would cost more than the query).
void appendString(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void appendNullable(std::string& out, const std::optional<std::string>& text) {
    if (text)
        appendString(out, *text);
    else
        out += "null";
}

} // namespace

bool knownSegment(const std::string& segment) {
    return segment.empty() || segment == "vip" || segment == "outstanding" || segment == "new" ||
           segment == "inactive";
}

std::string searchPattern(const std::string& text) {
    std::string digits;
    bool phoneLike = !text.empty();
    for (unsigned char c : text) {
        if (std::isdigit(c))
            digits.push_back(static_cast<char>(c));
        else if (!(c == ' ' || c == '-' || c == '+' || c == '(' || c == ')'))
            phoneLike = false;
    }
    phoneLike = phoneLike && !digits.empty();
    std::string pattern = "%";
    // A number typed with its country code still finds one stored without it: the last ten digits.
    for (char c : phoneLike ? phoneKey(digits) : lower(text)) {
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string bookJson(Db& db, std::int64_t businessId, const std::string& query, const std::string& segment,
                     std::int64_t now) {
    auto rows = db.query(kBookSql, businessId, query, searchPattern(query), segment, now - 30 * kDayMs,
                         now - 90 * kDayMs);
    std::string out = "{\"customers\":[";
    bool first = true;
    while (rows.step()) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"id\":" + std::to_string(rows.integer(0)) + ",\"name\":";
        appendString(out, rows.text(1));
        out += rows.flag(2) ? ",\"isVip\":true,\"phone\":" : ",\"isVip\":false,\"phone\":";
        appendNullable(out, rows.optText(3));
        out += ",\"email\":";
        appendNullable(out, rows.optText(4));
        out += ",\"visitCount\":" + std::to_string(rows.integer(5)) + ",\"totalSpent\":\"" +
               formatAmount(rows.integer(6)) + "\",\"balanceDue\":\"" + formatAmount(rows.integer(7)) +
               "\",\"lastVisitAt\":";
        if (const auto last = rows.optInteger(8))
            out += "\"" + formatInstant(*last) + "\"";
        else
            out += "null";
        out += '}';
    }
    out += "]}";
    return out;
}

} // namespace tavimo::devserver::customers
