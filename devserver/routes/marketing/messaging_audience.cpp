/*
 * Turns the audience of a request into a set of customers, with the choosing done in SQL.
 * readAudience checks the fields, bound derives the day limit, dates and lower-case tag from them,
 * and variant picks one of two fixed query texts. countAudience and writeRecipients share the same
 * conditions, so with the same data, time and arguments the preview counts the customers that a
 * campaign would get.
 */
#include "messaging_audience.h"

#include "devserver/json_body.h"

#include <array>
#include <string_view>

namespace tavimo::devserver::messaging {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::array<std::string_view, 7> kSegments = {"all",     "recent",         "inactive", "vip",
                                                       "members", "birthday_month", "tag"};

// Parameters: ?1 business, ?2 segment, ?3 the day limit of recent/inactive, ?4 today (yyyy-MM-dd),
// ?5 this month ("MM"), ?6 the tag in lower case, ?7 the branch or NULL. The last visit is the last
// completed booking; a customer who never came counts as lapsed once they have been in the book that long.
// Tags are a comma-separated list, matched whole and without regard to case.
// The segments that do not look at visits skip the grouping of the bookings. "+c.business_id": the book is
// read in one pass over the table, about three times faster for a large salon than a lookup per row through
// the phone index.
#define TAVIMO_AUDIENCE_REST                                                                                        \
    " AND (?2 <> 'vip' OR c.is_vip = 1)"                                                                           \
    " AND (?2 <> 'members' OR c.id IN (SELECT customer_id FROM customer_memberships WHERE business_id = ?1 AND "  \
    "status = 'active' AND (ends_on IS NULL OR ends_on >= ?4)))"                                                   \
    " AND (?2 <> 'birthday_month' OR substr(c.birthday, 6, 2) = ?5)"                                               \
    " AND (?2 <> 'tag' OR (?6 <> '' AND instr(',' || lower(replace(replace(coalesce(c.tags, ''), ', ', ','), "     \
    "' ,', ',')) || ',', ',' || ?6 || ',') > 0))"                                                                  \
    " AND (?7 IS NULL OR c.id IN (SELECT customer_id FROM bookings WHERE branch_id = ?7))"
// A customer without a completed booking has a NULL last_at, which fails the "recent" test and
// therefore needs the created_at case under "inactive". A visit exactly at the limit is recent,
// not inactive. The last visit is taken over the whole business, even when ?7 names a branch.
#define TAVIMO_AUDIENCE_FROM                                                                                        \
    " FROM customers c LEFT JOIN (SELECT customer_id, MAX(completed_at) AS last_at FROM bookings WHERE "          \
    "business_id = ?1 AND status = 'completed' GROUP BY customer_id) v ON v.customer_id = c.id"                   \
    " WHERE +c.business_id = ?1"                                                                                   \
    " AND (?2 <> 'recent' OR v.last_at >= ?3)"                                                                     \
    " AND (?2 <> 'inactive' OR (v.last_at IS NULL AND c.created_at < ?3) OR v.last_at < ?3)" TAVIMO_AUDIENCE_REST
// The test on ?3 holds for any integer day limit; it keeps the parameter in this text, which is
// bound with the same list as the other.
#define TAVIMO_AUDIENCE_FROM_PLAIN " FROM customers c WHERE +c.business_id = ?1 AND ?3 IS NOT NULL" TAVIMO_AUDIENCE_REST
// Serves both as a 1 or 0 inside SUM and as a filter after AND; an OR added here would need
// brackets.
#define TAVIMO_AUDIENCE_REACHABLE                                                                                   \
    "c.marketing_opt_in = 1 AND c.whatsapp_opt_out = 0 AND coalesce(c.phone, '') <> ''"

// Each query in two fixed texts: [0] for the segments that read visits, [1] for the others.
#define TAVIMO_COUNT(FROM) "SELECT COALESCE(SUM(" TAVIMO_AUDIENCE_REACHABLE "), 0), COALESCE(SUM(c.marketing_opt_in = 0), 0)" FROM
#define TAVIMO_SAMPLE(FROM) "SELECT c.name" FROM " AND " TAVIMO_AUDIENCE_REACHABLE " ORDER BY c.id LIMIT 3"
// ROW_NUMBER starts at 1, so one is taken off. The sample uses the same order by id, so its names
// belong to positions 0 to 2.
#define TAVIMO_INSERT(FROM)                                                                                         \
    "INSERT INTO campaign_recipients (campaign_id, position, customer_id) SELECT ?8, "                             \
    "ROW_NUMBER() OVER (ORDER BY c.id) - 1, c.id" FROM " AND " TAVIMO_AUDIENCE_REACHABLE
// SUM over no rows is NULL, hence the COALESCE. Of ten customers, four without consent and one
// with consent but no phone, the result is 5 recipients and 4 without consent; the one lacking a
// phone is in neither figure.
constexpr const char* kCountSql[2] = {TAVIMO_COUNT(TAVIMO_AUDIENCE_FROM), TAVIMO_COUNT(TAVIMO_AUDIENCE_FROM_PLAIN)};
constexpr const char* kSampleSql[2] = {TAVIMO_SAMPLE(TAVIMO_AUDIENCE_FROM), TAVIMO_SAMPLE(TAVIMO_AUDIENCE_FROM_PLAIN)};
constexpr const char* kInsertSql[2] = {TAVIMO_INSERT(TAVIMO_AUDIENCE_FROM), TAVIMO_INSERT(TAVIMO_AUDIENCE_FROM_PLAIN)};
#undef TAVIMO_COUNT
#undef TAVIMO_SAMPLE
#undef TAVIMO_INSERT
#undef TAVIMO_AUDIENCE_REST
#undef TAVIMO_AUDIENCE_FROM_PLAIN

#undef TAVIMO_AUDIENCE_FROM
#undef TAVIMO_AUDIENCE_REACHABLE

// Index into the three SQL arrays. A segment that reads the last visit must give 0, as the plain
// text has no such column.
int variant(const Audience& audience) {
    return audience.segment == "recent" || audience.segment == "inactive" ? 0 : 1;
}

struct Bound {
    std::int64_t dayLimit;
    std::string today;
    std::string month;
    std::string tag;
};

// The limit is a span of whole 24 hours back from now, not a midnight. For "2024-03-15" the month
// is "03": substr counts from 0 here and from 1 in SQL, hence 5 here and 6 there.
Bound bound(const Audience& audience, std::int64_t now, const LocalDay& today) {
    return Bound{now - audience.days * kDayMs, today.date, today.date.substr(5, 2), lower(audience.tag)};
}

// Trimming comes first, or a leading blank would give an empty first name.
std::string firstName(const std::string& name) {
    const std::string trimmed = trim(name);
    const size_t blank = trimmed.find(' ');
    return blank == std::string::npos ? trimmed : trimmed.substr(0, blank);
}

} // namespace

// Keys the segment does not use are left out, so the default of 60 days does not show up under
// "vip". The tag keeps the letter case of the request.
Json Audience::json() const {
    Json out{{"segment", segment}};
    if (segment == "recent" || segment == "inactive")
        out["days"] = days;
    if (segment == "tag")
        out["tag"] = tag;
    if (branchId)
        out["branchId"] = *branchId;
    return out;
}

Audience readAudience(const Call& call, const std::optional<Body>& body) {
    if (!body)
        throw ApiError(422, "validation_failed", "Choose who gets the campaign.").field("audience", "Choose who gets the campaign.");
    Audience audience;
    audience.segment = body->trimmed("segment");
    bool known = false;
    for (std::string_view segment : kSegments)
        known = known || segment == audience.segment;
    if (!known)
        throw ApiError(422, "validation_failed", "Choose who gets the campaign.")
            .field("audience.segment", "Choose who gets the campaign.");
    if (audience.segment == "recent" || audience.segment == "inactive") {
        // Without "days" the default of 60 stays and passes the range check.
        if (const std::optional<std::int64_t> days = body->integer("days"))
            audience.days = *days;
        if (audience.days < 1 || audience.days > 3650)
            throw ApiError(422, "validation_failed", "Enter a number of days between 1 and 3650.")
                .field("audience.days", "Enter a number of days between 1 and 3650.");
    }
    if (audience.segment == "tag") {
        // An empty tag is accepted here but matches nobody in the query. Stored tags "Regular,
        // Colour" are compared as ",regular,colour,", so "colour" is found and "col" is not.
        audience.tag = body->trimmed("tag");
        if (audience.tag.size() > 100)
            throw ApiError(422, "validation_failed", "This tag is too long.").field("audience.tag", "This tag is too long.");
    }
    // Checked for every segment, because the query itself compares branch_id alone.
    if (const std::optional<std::int64_t> branch = body->integer("branchId")) {
        requireBranch(call.db, call.business(), *branch);
        audience.branchId = branch;
    }
    return audience;
}

AudienceCount countAudience(Db& db, std::int64_t businessId, const Audience& audience, std::int64_t now,
                            const LocalDay& today) {
    const Bound b = bound(audience, now, today);
    AudienceCount out;
    auto counts = db.query(kCountSql[variant(audience)], businessId, audience.segment, b.dayLimit, b.today, b.month, b.tag, audience.branchId);
    if (counts.step()) {
        out.recipients = counts.integer(0);
        out.withoutConsent = counts.integer(1);
    }
    auto names = db.query(kSampleSql[variant(audience)], businessId, audience.segment, b.dayLimit, b.today, b.month, b.tag, audience.branchId);
    while (names.step())
        out.sample.push_back(firstName(names.text(0)));
    return out;
}

std::int64_t writeRecipients(Db& db, std::int64_t businessId, std::int64_t campaignId, const Audience& audience,
                             std::int64_t now, const LocalDay& today) {
    const Bound b = bound(audience, now, today);
    // The first seven values follow ?1 to ?7 as in the counting queries; the campaign id comes
    // last, as ?8.
    return db.run(kInsertSql[variant(audience)], businessId, audience.segment, b.dayLimit, b.today, b.month, b.tag, audience.branchId,
                  campaignId);
}

} // namespace tavimo::devserver::messaging
