#include "customer_book.h"
#include "gcc_workarounds.h"

#include "devserver/api_error.h"
#include "devserver/formats.h"
#include "devserver/json_body.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace tavimo::devserver::customers {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// The book in three reads instead of one query that joins and sorts everything: the customers in name
// order straight from a covering index (a sort of 100,000 wide rows was most of the time), and each one's
// visits and money from two grouped reads kept in maps. A search finds its customers through the trigram
// index of their search texts, and reads the figures of only those.
constexpr const char* kBookSql = "SELECT id, name, is_vip, phone, email, created_at FROM customers "
                                 "WHERE business_id = ?1 ORDER BY name COLLATE NOCASE, id";
// GLOB, case-sensitive like the search texts, which are lower case already: the trigram index answers it.
constexpr const char* kFoundSql =
    "SELECT c.id, c.name, c.is_vip, c.phone, c.email, c.created_at "
    "FROM customers_search s CROSS JOIN customers c ON c.id = s.rowid "
    "WHERE s.search_text GLOB ?2 AND c.business_id = ?1 AND c.search_text GLOB ?2 "
    "ORDER BY c.name COLLATE NOCASE, c.id";
// A text too short for trigrams, or with GLOB's own characters in it: every search text is looked at.
constexpr const char* kScannedSql =
    "SELECT id, name, is_vip, phone, email, created_at FROM customers NOT INDEXED WHERE business_id = ?1 AND "
    "search_text LIKE ?2 ESCAPE '\\' ORDER BY name COLLATE NOCASE, id";
constexpr const char* kVisitsSql =
    "SELECT customer_id, COUNT(*), MIN(completed_at), MAX(completed_at) FROM bookings "
    "WHERE business_id = ?1 AND status = 'completed' AND customer_id IS NOT NULL GROUP BY customer_id";
constexpr const char* kMoneySql =
    "SELECT customer_id, SUM(paid), SUM(CASE WHEN status IN ('unpaid', 'partially_paid') THEN balance ELSE 0 END) "
    "FROM invoices WHERE business_id = ?1 AND customer_id IS NOT NULL GROUP BY customer_id";
constexpr const char* kVisitsOfSql =
    "SELECT customer_id, COUNT(*), MIN(completed_at), MAX(completed_at) FROM bookings "
    "WHERE customer_id IN (SELECT value FROM json_each(?2)) AND business_id = ?1 AND status = 'completed' "
    "GROUP BY customer_id";
constexpr const char* kMoneyOfSql =
    "SELECT customer_id, SUM(paid), SUM(CASE WHEN status IN ('unpaid', 'partially_paid') THEN balance ELSE 0 END) "
    "FROM invoices WHERE customer_id IN (SELECT value FROM json_each(?2)) AND business_id = ?1 GROUP BY customer_id";

struct Customer {
    std::int64_t id = 0;
    std::string name;
    bool vip = false;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::int64_t createdAt = 0;
};

struct Visits {
    std::int64_t count = 0;
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
};

struct Money {
    std::int64_t spent = 0;
    std::int64_t due = 0;
};

// What the search text looks for: the digits of a phone (its last ten) or the text in lower case.
std::string searchNeedle(const std::string& text) {
    std::string digits;
    bool phoneLike = !text.empty();
    for (unsigned char c : text) {
        if (std::isdigit(c))
            digits.push_back(static_cast<char>(c));
        else if (!(c == ' ' || c == '-' || c == '+' || c == '(' || c == ')'))
            phoneLike = false;
    }
    phoneLike = phoneLike && !digits.empty();
    return phoneLike ? phoneKey(digits) : lower(text);
}

std::vector<Customer> readCustomers(Statement& rows) {
    std::vector<Customer> out;
    while (rows.step())
        out.push_back(Customer{rows.integer(0), rows.text(1), rows.flag(2), rows.optText(3), rows.optText(4),
                               rows.integer(5)});
    return out;
}

// A JSON string, escaped as it is written (a JSON value per field would cost more than the query): the runs
// between characters that need escaping are copied whole.
void appendString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(text, run, i - run);
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += '\\';
            out += static_cast<char>(c);
        }
        run = i + 1;
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

void appendNullable(std::string& out, const std::optional<std::string_view>& text) {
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
    std::string pattern = "%";
    for (char c : searchNeedle(text)) {
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string bookJson(Db& db, std::int64_t businessId, const std::string& query, const std::string& segment,
                     std::int64_t now) {
    std::unordered_map<std::int64_t, Visits> visits;
    std::unordered_map<std::int64_t, Money> money;
    const auto readFigures = [&](Statement visitRows, Statement moneyRows) {
        while (visitRows.step())
            visits[visitRows.integer(0)] = Visits{visitRows.integer(1), visitRows.optInteger(2), visitRows.optInteger(3)};
        while (moneyRows.step())
            money[moneyRows.integer(0)] = Money{moneyRows.integer(1), moneyRows.integer(2)};
    };

    // Each customer's object is written once, as its row is read (in name order): those with a visit into
    // `seen`, each remembered by its last visit for the order, the others into `unseen`, already in theirs.
    // The reply is then the two joined: no row is kept as strings of its own, and nothing is written twice.
    struct Written {
        std::int64_t last = 0;
        std::size_t from = 0;
        std::size_t size = 0;
    };
    std::string seen, unseen;
    std::vector<Written> order;
    const std::int64_t newSince = now - 30 * kDayMs, inactiveBefore = now - 90 * kDayMs;
    const Visits none;
    const Money nothing;
    const auto take = [&](std::int64_t id, std::string_view name, bool vip, std::optional<std::string_view> phone,
                          std::optional<std::string_view> email, std::int64_t createdAt) {
        const auto v = visits.find(id);
        const Visits& visit = v != visits.end() ? v->second : none;
        const auto m = money.find(id);
        const Money& owed = m != money.end() ? m->second : nothing;
        if (segment == "vip" && !vip)
            return;
        if (segment == "outstanding" && owed.due <= 0)
            return;
        if (segment == "new" && !(visit.first && *visit.first >= newSince))
            return;
        if (segment == "inactive" &&
            !((!visit.last && createdAt < inactiveBefore) || (visit.last && *visit.last < inactiveBefore)))
            return;
        std::string& out = visit.last ? seen : unseen;
        const std::size_t from = out.size();
        out += "{\"id\":";
        out += std::to_string(id);
        out += ",\"name\":";
        appendString(out, name);
        out += vip ? ",\"isVip\":true,\"phone\":" : ",\"isVip\":false,\"phone\":";
        appendNullable(out, phone);
        out += ",\"email\":";
        appendNullable(out, email);
        out += ",\"visitCount\":";
        out += std::to_string(visit.count);
        out += ",\"totalSpent\":\"";
        appendAmount(out, owed.spent);
        out += "\",\"balanceDue\":\"";
        appendAmount(out, owed.due);
        out += "\",\"lastVisitAt\":";
        if (visit.last) {
            out += '"';
            appendInstant(out, *visit.last);
            out += '"';
        } else {
            out += "null";
        }
        out += "},";
        if (visit.last)
            order.push_back(Written{*visit.last, from, out.size() - from});
    };

    if (query.empty()) {
        // The figures first, so each row is written as it is read.
        readFigures(db.query(kVisitsSql, businessId), db.query(kMoneySql, businessId));
        seen.reserve(visits.size() * 200);
        order.reserve(visits.size());
        auto rows = db.query(kBookSql, businessId);
        // Each text lives only while its row is written (most are short enough to need no memory of their own).
        while (rows.step()) {
            const std::string name = rows.text(1);
            const std::optional<std::string> phone = rows.optText(3), email = rows.optText(4);
            take(rows.integer(0), name, rows.flag(2), phone ? std::optional<std::string_view>(*phone) : std::nullopt,
                 email ? std::optional<std::string_view>(*email) : std::nullopt, rows.integer(5));
        }
    } else {
        // A search finds few: its customers first, then the figures of only those.
        const std::string needle = searchNeedle(query);
        const bool trigrams = needle.size() >= 3 && needle.find_first_of("*?[]") == std::string::npos;
        auto rows = trigrams ? db.query(kFoundSql, businessId, "*" + needle + "*")
                             : db.query(kScannedSql, businessId, searchPattern(query));
        const std::vector<Customer> customers = readCustomers(rows);
        std::string ids = "[";
        // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
        TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
        for (const Customer& c : customers)
            ids += (ids.size() > 1 ? "," : "") + std::to_string(c.id);
        TAVIMO_GCC_IGNORE_END
        ids += "]";
        readFigures(db.query(kVisitsOfSql, businessId, ids), db.query(kMoneyOfSql, businessId, ids));
        for (const Customer& c : customers)
            take(c.id, c.name, c.vip, c.phone ? std::optional<std::string_view>(*c.phone) : std::nullopt,
                 c.email ? std::optional<std::string_view>(*c.email) : std::nullopt, c.createdAt);
    }

    // Most recent visit first; the same day's in name order (the order they were written in).
    std::stable_sort(order.begin(), order.end(), [](const Written& a, const Written& b) { return a.last > b.last; });
    std::string out;
    out.reserve(seen.size() + unseen.size() + 16);
    out += "{\"customers\":[";
    for (const Written& w : order)
        out.append(seen, w.from, w.size);
    out += unseen;
    if (out.back() == ',')
        out.pop_back();
    out += "]}";
    return out;
}

} // namespace tavimo::devserver::customers
