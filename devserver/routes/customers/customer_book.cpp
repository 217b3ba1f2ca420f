#include "customer_book.h"

#include "devserver/formats.h"
#include "devserver/json_body.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tavimo::devserver::customers {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// The whole book in two reads, so every row is written once, straight into the reply: first the customers
// seen at least once, most recent visit first (a few, sorted here), then everyone else in name order straight
// from a covering index (a sort of 100,000 wide rows was most of the time), skipping those already written.
constexpr const char* kSeenSql =
    "SELECT c.id, c.name, c.is_vip, c.phone, c.email, c.created_at, v.visits, v.first, v.last "
    "FROM (SELECT customer_id, COUNT(*) AS visits, MIN(completed_at) AS first, MAX(completed_at) AS last "
    "      FROM bookings WHERE business_id = ?1 AND status = 'completed' AND customer_id IS NOT NULL "
    "      GROUP BY customer_id) v "
    "CROSS JOIN customers c ON c.id = v.customer_id WHERE c.business_id = ?1";
constexpr const char* kBookSql = "SELECT id, name, is_vip, phone, email, created_at FROM customers "
                                 "WHERE business_id = ?1 ORDER BY name COLLATE NOCASE, id";
constexpr const char* kMoneySql =
    "SELECT customer_id, SUM(paid), SUM(CASE WHEN status IN ('unpaid', 'partially_paid') THEN balance ELSE 0 END) "
    "FROM invoices WHERE business_id = ?1 AND customer_id IS NOT NULL GROUP BY customer_id";

// A search narrows first: the trigram index hands over the customers whose search text holds every
// three-letter piece of the needle in a row (?2, a phrase), and instr() keeps exactly those that hold the
// needle itself (?3), as the index is only a way to narrow. Then the visits and money of only those.
constexpr const char* kFoundSql =
    "SELECT c.id, c.name, c.is_vip, c.phone, c.email, c.created_at "
    "FROM customers_search s CROSS JOIN customers c ON c.id = s.rowid "
    "WHERE s.search_text MATCH ?2 AND c.business_id = ?1 AND instr(c.search_text, ?3) > 0";
// A needle of fewer than three letters has no piece to look up: every search text is looked at (LIKE, its
// own characters escaped; the texts are in lower case, so its folding of A–Z changes nothing).
constexpr const char* kScannedSql = "SELECT id, name, is_vip, phone, email, created_at FROM customers NOT INDEXED "
                                    "WHERE business_id = ?1 AND search_text LIKE ?2 ESCAPE '\\'";
// The figures of the found customers, by their ids (?2, a JSON list): one seek into the bookings and one into
// the bills per id, in the list's order (joined to it, not "IN" it, which would first copy the list into a
// temporary tree); the business is only checked ("+"), or SQLite would walk all of the business's rows for
// each id.
constexpr const char* kVisitsOfSql =
    "SELECT b.customer_id, COUNT(*), MIN(b.completed_at), MAX(b.completed_at) "
    "FROM json_each(?2) j CROSS JOIN bookings b ON b.customer_id = j.value "
    "WHERE +b.business_id = ?1 AND b.status = 'completed' GROUP BY b.customer_id";
constexpr const char* kMoneyOfSql =
    "SELECT i.customer_id, SUM(i.paid), "
    "SUM(CASE WHEN i.status IN ('unpaid', 'partially_paid') THEN i.balance ELSE 0 END) "
    "FROM json_each(?2) j CROSS JOIN invoices i ON i.customer_id = j.value "
    "WHERE +i.business_id = ?1 GROUP BY i.customer_id";

// What a search of the demo's book finds at most, give or take: room for it from the start.
constexpr std::size_t kExpectedFound = 4096;

enum class Segment { All, Vip, Outstanding, New, Inactive };

Segment segmentOf(const std::string& name) {
    if (name == "vip")
        return Segment::Vip;
    if (name == "outstanding")
        return Segment::Outstanding;
    if (name == "new")
        return Segment::New;
    if (name == "inactive")
        return Segment::Inactive;
    return Segment::All;
}

struct Figures {
    std::int64_t visits = 0;
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    std::int64_t spent = 0;
    std::int64_t due = 0;
};

struct Row {
    std::int64_t id = 0;
    std::string_view name;
    bool vip = false;
    std::optional<std::string_view> phone;
    std::optional<std::string_view> email;
    std::int64_t createdAt = 0;
};

// The row's columns in place (0–5 of every read above): valid until the next step.
Row rowOf(const Statement& rows) {
    return Row{rows.integer(0), rows.textView(1), rows.flag(2), rows.optTextView(3), rows.optTextView(4),
               rows.integer(5)};
}

// SQLite's NOCASE as the book's index orders names: bytes compared with only A–Z folded, up to the shorter
// length or a NUL in the first (where SQLite's comparison stops), then the shorter first. Negative when `a`
// comes first.
int nocaseCompare(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == 0 || fold(x) != fold(y)) {
            const int diff = fold(x) - fold(y);
            if (diff != 0)
                return diff;
            break; // both NUL: SQLite looks no further
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Rows kept past their step, to be sorted before they are written: their texts copied into one buffer (no
// allocation per row), each name also folded once (A–Z to lower case), so most comparisons are a plain
// comparison of bytes.
class KeptRows {
  public:
    struct Kept {
        std::int64_t id = 0;
        std::int64_t createdAt = 0;
        Figures figures;
        std::uint32_t nameAt = 0, phoneAt = 0, emailAt = 0, foldedAt = 0;
        std::uint32_t nameSize = 0, phoneSize = 0, emailSize = 0;
        bool vip = false, hasPhone = false, hasEmail = false, hasNul = false;
    };

    void reserve(std::size_t rows) {
        m_rows.reserve(rows);
        m_texts.reserve(rows * kTypicalTextBytes);
    }
    void add(const Row& row, const Figures& f) {
        Kept& k = m_rows.emplace_back();
        k.id = row.id;
        k.createdAt = row.createdAt;
        k.figures = f;
        k.vip = row.vip;
        k.nameAt = keep(row.name, k.nameSize);
        k.hasPhone = row.phone.has_value();
        k.phoneAt = keep(row.phone.value_or(std::string_view()), k.phoneSize);
        k.hasEmail = row.email.has_value();
        k.emailAt = keep(row.email.value_or(std::string_view()), k.emailSize);
        std::uint32_t foldedSize = 0;
        k.foldedAt = keep(row.name, foldedSize);
        for (std::size_t i = k.foldedAt; i < k.foldedAt + foldedSize; ++i)
            if (m_texts[i] >= 'A' && m_texts[i] <= 'Z')
                m_texts[i] = static_cast<char>(m_texts[i] + ('a' - 'A'));
        k.hasNul = row.name.find('\0') != std::string_view::npos;
    }
    std::vector<Kept>& rows() { return m_rows; }
    const std::vector<Kept>& rows() const { return m_rows; }

    std::string_view name(const Kept& k) const { return text(k.nameAt, k.nameSize); }
    std::string_view folded(const Kept& k) const { return text(k.foldedAt, k.nameSize); }
    Row row(const Kept& k) const {
        return Row{k.id,
                   name(k),
                   k.vip,
                   k.hasPhone ? std::optional(text(k.phoneAt, k.phoneSize)) : std::nullopt,
                   k.hasEmail ? std::optional(text(k.emailAt, k.emailSize)) : std::nullopt,
                   k.createdAt};
    }

    // The book's order: the most recent visit first, then those never seen; each group by name, then by id.
    std::vector<const Kept*> inBookOrder() const {
        std::vector<const Kept*> order;
        order.reserve(m_rows.size());
        for (const Kept& k : m_rows)
            order.push_back(&k);
        std::sort(order.begin(), order.end(), [this](const Kept* a, const Kept* b) {
            if (a->figures.last.has_value() != b->figures.last.has_value())
                return a->figures.last.has_value();
            if (a->figures.last && *a->figures.last != *b->figures.last)
                return *a->figures.last > *b->figures.last;
            // Folded bytes compare as NOCASE does, but for a NUL, past which SQLite compares no further.
            const int byName =
                a->hasNul || b->hasNul ? nocaseCompare(name(*a), name(*b)) : folded(*a).compare(folded(*b));
            return byName != 0 ? byName < 0 : a->id < b->id;
        });
        return order;
    }

  private:
    // A name, a phone and an e-mail of the demo's book, and the name again folded.
    static constexpr std::size_t kTypicalTextBytes = 80;

    std::uint32_t keep(std::string_view text, std::uint32_t& size) {
        const auto at = static_cast<std::uint32_t>(m_texts.size());
        m_texts.append(text);
        size = static_cast<std::uint32_t>(text.size());
        return at;
    }
    std::string_view text(std::uint32_t at, std::uint32_t size) const { return {m_texts.data() + at, size}; }

    std::vector<Kept> m_rows;
    std::string m_texts;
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

// Letters, not bytes: the trigram index cuts texts into three characters each.
std::size_t characterCountOf(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The needle as one phrase of the index's query language: quoted, its quotes doubled, so no character of
// it is read as an operator.
std::string phraseOf(std::string_view needle) {
    std::string phrase = "\"";
    for (char c : needle) {
        if (c == '"')
            phrase.push_back('"');
        phrase.push_back(c);
    }
    phrase.push_back('"');
    return phrase;
}

// The reply, written row by row into one buffer: each row is put together in a buffer on the stack (its
// longest possible form known from its texts' lengths) and appended whole, so a book of 100,000 rows costs
// one append per row and no memory of its own per row.
class BookWriter {
  public:
    explicit BookWriter(std::size_t expectedRows) {
        m_out.reserve(expectedRows * kTypicalRowBytes + 32);
        m_out += "{\"customers\":[";
    }

    void add(const Row& row, const Figures& figures) {
        // Every character escaped as \u00XX at worst, and the numbers and names well within the rest.
        const std::size_t longest = kFixedRowBytes + 6 * (row.name.size() + (row.phone ? row.phone->size() : 0) +
                                                          (row.email ? row.email->size() : 0));
        char local[2048];
        std::string large;
        char* const start = longest <= sizeof local ? local : (large.resize(longest), large.data());
        char* p = start;
        if (m_rows++ > 0)
            *p++ = ',';
        p = put(p, "{\"id\":");
        p = std::to_chars(p, p + 24, row.id).ptr;
        p = put(p, ",\"name\":");
        p = putString(p, row.name);
        p = put(p, row.vip ? ",\"isVip\":true,\"phone\":" : ",\"isVip\":false,\"phone\":");
        p = putNullable(p, row.phone);
        p = put(p, ",\"email\":");
        p = putNullable(p, row.email);
        p = put(p, ",\"visitCount\":");
        p = std::to_chars(p, p + 24, figures.visits).ptr;
        p = put(p, ",\"totalSpent\":\"");
        p = putAmount(p, figures.spent);
        p = put(p, "\",\"balanceDue\":\"");
        p = putAmount(p, figures.due);
        p = put(p, "\",\"lastVisitAt\":");
        if (figures.last) {
            *p++ = '"';
            m_scratch.clear();
            appendInstant(m_scratch, *figures.last);
            p = put(p, m_scratch);
            *p++ = '"';
        } else {
            p = put(p, "null");
        }
        *p++ = '}';
        m_out.append(start, static_cast<std::size_t>(p - start));
    }

    std::string finish() && {
        m_out += "]}";
        return std::move(m_out);
    }

  private:
    // What a row of the demo's book takes, with room: a little too much costs only untouched memory.
    static constexpr std::size_t kTypicalRowBytes = 200;
    // The field names, two amounts, two counts, an instant (64 even in years beyond four digits) and the
    // comma: all but the three texts.
    static constexpr std::size_t kFixedRowBytes = 400;

    static char* put(char* p, std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    // A JSON string, escaped as it is copied: quotes, backslashes and control characters.
    static char* putString(char* p, std::string_view text) {
        static const char hex[] = "0123456789abcdef";
        *p++ = '"';
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = ch;
            } else if (c < 0x20) {
                p = put(p, "\\u00");
                *p++ = hex[c >> 4];
                *p++ = hex[c & 15];
            } else {
                *p++ = '\\';
                *p++ = ch;
            }
        }
        *p++ = '"';
        return p;
    }
    static char* putNullable(char* p, const std::optional<std::string_view>& text) {
        return text ? putString(p, *text) : put(p, "null");
    }
    // Nothing owed or spent is most of a book; anything else as appendAmount writes it (and refuses it).
    char* putAmount(char* p, std::int64_t minorUnits) {
        if (minorUnits == 0)
            return put(p, "0.00");
        m_scratch.clear();
        appendAmount(m_scratch, minorUnits);
        return put(p, m_scratch);
    }

    std::string m_out;
    std::string m_scratch;
    std::size_t m_rows = 0;
};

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

std::string bookJson(Db& db, std::int64_t businessId, const std::string& query, const std::string& segmentName,
                     std::int64_t now) {
    const Segment segment = segmentOf(segmentName);
    const std::int64_t newSince = now - 30 * kDayMs, inactiveBefore = now - 90 * kDayMs;
    const auto keeps = [&](const Row& row, const Figures& f) {
        switch (segment) {
        case Segment::All:
            return true;
        case Segment::Vip:
            return row.vip;
        case Segment::Outstanding:
            return f.due > 0;
        case Segment::New:
            return f.first && *f.first >= newSince;
        case Segment::Inactive:
            return (!f.last && row.createdAt < inactiveBefore) || (f.last && *f.last < inactiveBefore);
        }
        return true;
    };

    if (!query.empty()) {
        // A search finds few: its customers, then the figures of only those, then sorted here (SQLite's sort
        // of these rows under NOCASE cost more than finding them).
        const std::string needle = searchNeedle(query);
        // The index's query language reads its text only up to a NUL: such a needle is looked for the long way.
        const bool indexed = characterCountOf(needle) >= 3 && needle.find('\0') == std::string::npos;
        KeptRows found;
        found.reserve(kExpectedFound);
        {
            auto rows = indexed ? db.query(kFoundSql, businessId, phraseOf(needle), needle)
                                : db.query(kScannedSql, businessId, searchPattern(query));
            while (rows.step())
                found.add(rowOf(rows), Figures{});
        }
        // The found rows by id, for their figures: an ordered list (the rows come in id order), no map.
        std::vector<std::pair<std::int64_t, std::uint32_t>> byId;
        byId.reserve(found.rows().size());
        for (const auto& k : found.rows())
            byId.emplace_back(k.id, static_cast<std::uint32_t>(byId.size()));
        if (!std::is_sorted(byId.begin(), byId.end()))
            std::sort(byId.begin(), byId.end());
        const auto figuresOf = [&](std::int64_t id) -> Figures* {
            const auto at = std::lower_bound(byId.begin(), byId.end(), std::pair{id, std::uint32_t(0)});
            return at != byId.end() && at->first == id ? &found.rows()[at->second].figures : nullptr;
        };
        std::string ids = "[";
        for (const auto& [id, at] : byId) {
            if (ids.size() > 1)
                ids.push_back(',');
            char digits[24];
            ids.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
        }
        ids.push_back(']');
        for (auto rows = db.query(kVisitsOfSql, businessId, ids); rows.step();) {
            if (Figures* f = figuresOf(rows.integer(0))) {
                f->visits = rows.integer(1);
                f->first = rows.optInteger(2);
                f->last = rows.optInteger(3);
            }
        }
        for (auto rows = db.query(kMoneyOfSql, businessId, ids); rows.step();) {
            if (Figures* f = figuresOf(rows.integer(0))) {
                f->spent = rows.integer(1);
                f->due = rows.integer(2);
            }
        }
        std::erase_if(found.rows(), [&](const KeptRows::Kept& k) { return !keeps(found.row(k), k.figures); });
        BookWriter out(found.rows().size());
        for (const KeptRows::Kept* k : found.inBookOrder())
            out.add(found.row(*k), k->figures);
        return std::move(out).finish();
    }

    // Each customer's figures in one map (most customers have none): their money, then their visits.
    std::unordered_map<std::int64_t, Figures> figures;
    for (auto rows = db.query(kMoneySql, businessId); rows.step();) {
        Figures& f = figures[rows.integer(0)];
        f.spent = rows.integer(1);
        f.due = rows.integer(2);
    }
    BookWriter out(static_cast<std::size_t>(std::max<std::int64_t>(
        0, db.integer("SELECT n FROM business_row_counts WHERE business_id = ? AND what = 'customers'", businessId)
               .value_or(0))));
    // Those seen, written now in their order. Those with completed visits but no time to any of them (none
    // to sort by) keep their count for their place in name order.
    KeptRows seen;
    for (auto rows = db.query(kSeenSql, businessId); rows.step();) {
        const Row row = rowOf(rows);
        Figures& f = figures[row.id];
        f.visits = rows.integer(6);
        f.first = rows.optInteger(7);
        f.last = rows.optInteger(8);
        if (f.last && keeps(row, f))
            seen.add(row, f);
    }
    for (const KeptRows::Kept* k : seen.inBookOrder())
        out.add(seen.row(*k), k->figures);
    const Figures none;
    for (auto rows = db.query(kBookSql, businessId); rows.step();) {
        const Row row = rowOf(rows);
        const auto found = figures.find(row.id);
        const Figures& f = found != figures.end() ? found->second : none;
        if (!f.last && keeps(row, f))
            out.add(row, f);
    }
    return std::move(out).finish();
}

} // namespace tavimo::devserver::customers
