/*
 * Reads user, business, branch and notice rows and shapes them into the JSON of the replies.
 * businessContextJson puts the larger answer together from businessJson, branchJson and the link
 * functions, while the two notice functions share one SQL condition for what a member sees.
 * Columns are read by position, so each index has to follow the order of its SELECT. A function
 * asked for one record throws when the row does not exist, so callers never receive a half-filled
 * object.
 */
#include "records.h"

#include "formats.h"

namespace tavimo::devserver {

// A missing value becomes an explicit null, so the key stays in the reply. An empty string is a
// value and stays "".
Json nullable(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}
Json nullable(const std::optional<std::int64_t>& number) {
    return number ? Json(*number) : Json(nullptr);
}
Json nullable(const std::optional<double>& number) {
    return number ? Json(*number) : Json(nullptr);
}

namespace {
Json instantOrNull(const std::optional<std::int64_t>& ms) {
    return ms ? Json(formatInstant(*ms)) : Json(nullptr);
}
} // namespace

Json userJson(Db& db, const ServerContext& server, const SignedIn& signedIn) {
    (void)server;
    // The password hash itself is never selected, only whether there is one; that becomes
    // hasPassword.
    auto row = db.query("SELECT id, name, username, email, email_verified, phone, phone_verified, "
                        "password_hash IS NOT NULL, created_at, last_login_at, must_change_password "
                        "FROM users WHERE id = ?",
                        signedIn.userId);
    // The id comes from the session and not from the request, so a user row that is gone is
    // answered as not signed in, where the other records here answer not found.
    if (!row.step())
        throw ApiError::unauthorized();
    Json user = Json::object();
    user["id"] = row.integer(0);
    user["name"] = row.text(1);
    user["username"] = nullable(row.optText(2));
    user["email"] = nullable(row.optText(3));
    user["emailVerified"] = row.flag(4);
    user["phone"] = nullable(row.optText(5));
    user["phoneVerified"] = row.flag(6);
    user["hasPassword"] = row.flag(7);
    user["createdAt"] = formatInstant(row.integer(8));
    user["lastLoginAt"] = instantOrNull(row.optInteger(9));
    const bool mustChange = row.flag(10);

    // The businesses this session may open, the first to open in front; a support session sees its one.
    Json businesses = Json::array();
    Json profiles = Json::array();
    // The support business is bound twice: when it is null the first test holds and every active
    // membership is listed; when it is 7 only business 7 can pass, and still only if the user has
    // an active membership there. The lowest membership id comes first.
    auto list =
        db.query("SELECT b.id, b.name FROM memberships m JOIN businesses b ON b.id = m.business_id "
                 "WHERE m.user_id = ? AND m.status = 'active' AND (? IS NULL OR b.id = ?) ORDER BY m.id",
                 signedIn.userId, signedIn.supportBusinessId, signedIn.supportBusinessId);
    while (list.step()) {
        Json business = Json::object();
        business["id"] = list.integer(0);
        business["name"] = list.text(1);
        // Takes at most one profile for each business, the active employee with the lowest id. A
        // business where the user is not an active employee adds nothing, so staffProfiles can be
        // shorter than businesses and the two are matched by businessId, not by position.
        auto employee = db.query("SELECT id, name FROM employees WHERE business_id = ? AND user_id = ? "
                                 "AND status = 'active' ORDER BY id LIMIT 1",
                                 list.integer(0), signedIn.userId);
        if (employee.step()) {
            Json profile = Json::object();
            profile["businessId"] = list.integer(0);
            profile["employeeId"] = employee.integer(0);
            profile["name"] = employee.text(1);
            profiles.push_back(std::move(profile));
        }
        businesses.push_back(std::move(business));
    }
    user["businesses"] = std::move(businesses);
    user["staffProfiles"] = std::move(profiles);
    user["mustChangePassword"] = mustChange;
    user["supportSession"] = signedIn.supportBusinessId.has_value();
    return user;
}

std::string salonLink(Db& db, const ServerContext& server, std::int64_t businessId) {
    auto row = db.query("SELECT slug FROM businesses WHERE id = ?", businessId);
    if (!row.step())
        throw ApiError::notFound();
    return server.publicUrl("/s/" + row.text(0));
}

std::string branchLink(Db& db, const ServerContext& server, std::int64_t branchId) {
    // Both columns are called slug and are told apart by position: 0 is the salon's, 1 the
    // branch's. Slugs "rosa" and "north" give the path /s/rosa/north.
    auto row = db.query("SELECT b.slug, r.slug FROM branches r JOIN businesses b ON b.id = r.business_id "
                        "WHERE r.id = ?",
                        branchId);
    if (!row.step())
        throw ApiError::notFound();
    return server.publicUrl("/s/" + row.text(0) + "/" + row.text(1));
}

Json businessJson(Db& db, const ServerContext& server, std::int64_t businessId) {
    auto row = db.query("SELECT id, name, status, currency, brand_color, logo_url, phone, email, legal_name, "
                        "tax_id, description, marketplace_visible, time_zone FROM businesses WHERE id = ?",
                        businessId);
    if (!row.step())
        throw ApiError::notFound("This salon was not found.");
    Json business = Json::object();
    business["id"] = row.integer(0);
    business["name"] = row.text(1);
    business["status"] = row.text(2);
    business["currency"] = row.text(3);
    business["brandColor"] = nullable(row.optText(4));
    // The service's own logos are kept as a path, so they follow the service to another address or port.
    const std::optional<std::string> logo = row.optText(5);
    // rfind with position 0 tests only the start of the text. A stored "/logos/a.png" is passed
    // through publicUrl, any other text goes out as stored, and a missing logo becomes null. The
    // check of logo comes first because the pointer access needs a value.
    business["logoUrl"] = logo && logo->rfind("/", 0) == 0 ? Json(server.publicUrl(*logo)) : nullable(logo);
    business["link"] = salonLink(db, server, businessId);
    business["phone"] = nullable(row.optText(6));
    business["email"] = nullable(row.optText(7));
    business["legalName"] = nullable(row.optText(8));
    business["taxId"] = nullable(row.optText(9));
    business["description"] = nullable(row.optText(10));
    business["marketplaceVisible"] = row.flag(11);
    business["timeZone"] = row.text(12);
    return business;
}

Json branchJson(Db& db, std::int64_t branchId) {
    auto row =
        db.query("SELECT id, code, name, address_line1, address_line2, area, city, state, postcode, phone, "
                 "email, latitude, longitude, cancellation_policy, walk_in_queue, online_booking, "
                 "home_service FROM branches WHERE id = ?",
                 branchId);
    if (!row.step())
        throw ApiError::notFound("This branch was not found.");
    Json branch = Json::object();
    branch["id"] = row.integer(0);
    branch["code"] = nullable(row.optText(1));
    branch["name"] = row.text(2);
    // These keys run parallel to columns 3 to 10 of the SELECT: keys[0] takes address_line1 from
    // column 3 and keys[7] takes email from column 10. A column added in their midst needs its key
    // at the same place here, and shifts the fixed indexes from 11 on.
    const char* keys[] = {"addressLine1", "addressLine2", "area",  "city",
                          "state",        "postcode",     "phone", "email"};
    for (int i = 0; i < 8; ++i)
        branch[keys[i]] = nullable(row.optText(3 + i));
    branch["latitude"] = nullable(row.optReal(11));
    branch["longitude"] = nullable(row.optReal(12));
    branch["cancellationPolicy"] = nullable(row.optText(13));
    branch["walkInQueue"] = row.flag(14);
    branch["onlineBooking"] = row.flag(15);
    branch["homeService"] = row.flag(16);
    Json hours = Json::array();
    // Only weekdays that have a row appear, so the array may hold fewer than seven entries or
    // none; readers have to go by weekday, not by index.
    auto rows = db.query(
        "SELECT weekday, opens, closes FROM branch_hours WHERE branch_id = ? ORDER BY weekday", branchId);
    while (rows.step()) {
        Json day = Json::object();
        day["weekday"] = rows.integer(0);
        day["opens"] = rows.text(1);
        day["closes"] = rows.text(2);
        hours.push_back(std::move(day));
    }
    branch["hours"] = std::move(hours);
    return branch;
}

Json businessContextJson(Db& db, const ServerContext& server, const Member& member) {
    Json context = Json::object();
    context["business"] = businessJson(db, server, member.businessId);
    Json branches = Json::array();
    Json links = Json::array();
    // The id settles the order of branches that share a position, which keeps the reply the same
    // from call to call.
    auto rows = db.query("SELECT id, name FROM branches WHERE business_id = ? ORDER BY position, id",
                         member.businessId);
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        // Skipping before either array is touched keeps branches and links the same length and in
        // the same order, and keeps a branch outside the member's reach out of both.
        if (!member.mayUseBranch(id))
            continue;
        branches.push_back(branchJson(db, id));
        Json link = Json::object();
        link["branchId"] = id;
        link["name"] = rows.text(1);
        link["url"] = branchLink(db, server, id);
        links.push_back(std::move(link));
    }
    context["branches"] = std::move(branches);
    context["myPermissions"] = member.permissions;
    context["myRole"] = member.roleCode;
    context["links"] = std::move(links);
    return context;
}

namespace {
// The notices of the member's sight: bind the business, then the member's branches (JSON, or null for all)
// twice.
constexpr const char* kSeenNotices = "n.business_id = ? AND (n.branch_id IS NULL OR ? IS NULL OR n.branch_id IN "
                                     "(SELECT value FROM json_each(?)))";

// Gives the branch filter in the form json_each reads. Branches 3 and 5 become "[3,5]"; no list at
// all becomes null, which lifts the filter. An empty list becomes "[]", which is not null, so such
// a member sees only the notices that belong to no branch.
std::optional<std::string> branchesOf(const Member& member) {
    return member.branchIds ? std::optional<std::string>(Json(*member.branchIds).dump()) : std::nullopt;
}
} // namespace

// Selects the notices with the same condition as noticesJson, so exactly what the member could
// list is marked. OR IGNORE passes over rows that would break a unique key of notice_reads instead
// of failing the whole statement. The user and the time are bound first because their markers
// stand in the SELECT list, ahead of those in kSeenNotices.
void markNoticesRead(Db& db, const Member& member, std::int64_t userId, std::int64_t now) {
    const auto branches = branchesOf(member);
    db.run(std::string("INSERT OR IGNORE INTO notice_reads (notice_id, user_id, at) SELECT n.id, ?, ? FROM notices n "
                       "WHERE ") + kSeenNotices,
           userId, now, member.businessId, branches, branches);
}

Json noticesJson(Db& db, const Member& member, std::int64_t userId) {
    Json notices = Json::array();
    std::int64_t unread = 0;
    const auto branches = branchesOf(member);
    // EXISTS yields a plain yes or no for each notice, so a notice appears once whatever
    // notice_reads holds. Its marker comes before the WHERE clause, so the user id is bound ahead
    // of the business. Notices of the same instant are ordered by id, the higher first.
    auto rows = db.query(std::string("SELECT n.event, EXISTS (SELECT 1 FROM notice_reads r WHERE r.notice_id = n.id "
                                     "AND r.user_id = ?), n.title, n.body, n.at FROM notices n WHERE ") +
                             kSeenNotices + " ORDER BY n.at DESC, n.id DESC",
                         userId, member.businessId, branches, branches);
    while (rows.step()) {
        Json notice = Json::object();
        notice["event"] = rows.text(0);
        notice["read"] = rows.flag(1);
        notice["title"] = rows.text(2);
        notice["body"] = rows.text(3);
        notice["at"] = formatInstant(rows.integer(4));
        // Counted from the rows being listed, so the number always agrees with the read flags in
        // the same reply.
        if (!rows.flag(1))
            ++unread;
        notices.push_back(std::move(notice));
    }
    Json reply = Json::object();
    reply["unread"] = unread;
    reply["notices"] = std::move(notices);
    return reply;
}

} // namespace tavimo::devserver
