/*
 * Writes the rows of a new salon in the order their references need. createBusiness inserts the
 * business first, then its branch, the roles with their permissions and the owner's membership,
 * which looks its role up by code, then the catalogue rows, and last it calls each route family.
 * addBranch and addMember also serve later additions to a salon that exists. Each new id is read
 * right after its insert, before another insert can replace it. No transaction is opened here, so
 * grouping the writes is up to the caller.
 */
#include "salon_setup.h"
#include "gcc_workarounds.h"

#include "permissions.h"
#include "route_family.h"

#include <cctype>
#include <stdexcept>

namespace tavimo::devserver {

// Keeps ASCII letters and digits in lower case and turns each run of other bytes into one dash. In
// the default C locale "Café 9" gives "caf-9": both bytes of the é and the space share a single
// dash.
std::string slugOf(const std::string& name) {
    std::string slug;
    // The bytes are taken as unsigned because std::isalnum and std::tolower are undefined for
    // negative values, which UTF-8 bytes would be in a signed char.
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            slug.push_back(static_cast<char>(std::tolower(c)));
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
        // A pass adds at most one character, so the slug stops at exactly 40 and never runs past
        // it.
        if (slug.size() >= 40)
            break;
    }
    // Closing punctuation, or the cut at 40, can leave a dash at the end.
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    // A name without a single letter or digit still needs a slug, as the column is NOT NULL.
    return slug.empty() ? "salon" : slug;
}

namespace {

// Tries the base itself, then numbers from 2: with "glow" and "glow-2" taken the result is
// "glow-3". The callers' queries return an optional, so finding a row at all means taken. The
// suffix comes after slugOf's cut, so the result can be longer than 40.
template <typename Taken> std::string freeSlug(const std::string& base, Taken taken) {
    std::string slug = base;
    for (int n = 2; taken(slug); ++n)
        slug = base + "-" + std::to_string(n);
    return slug;
}

// Lets optional text columns hold NULL instead of an empty text.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::int64_t addBranch(Db& db, const ServerContext& server, std::int64_t businessId,
                       const BranchDraft& draft) {
    // A branch slug has to be unique only within its business, unlike a business slug, which is
    // unique over all of them.
    const std::string slug = freeSlug(slugOf(draft.name), [&](const std::string& candidate) {
        return db.integer("SELECT 1 FROM branches WHERE business_id = ? AND slug = ?", businessId, candidate);
    });
    // The count before the insert is the new branch's zero-based position: the first gets 0 and
    // code B1, the second 1 and B2.
    const std::int64_t position =
        db.integer("SELECT COUNT(*) FROM branches WHERE business_id = ?", businessId).value_or(0);
    // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
    TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
    std::string code = "B" + std::to_string(position + 1);
    TAVIMO_GCC_IGNORE_END
    db.run("INSERT INTO branches (business_id, position, code, name, slug, address_line1, area, city, state, "
           "postcode, phone, latitude, longitude, walk_in_queue, online_booking, home_service, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?)",
           businessId, position, code, draft.name, slug, nonEmpty(draft.addressLine1), nonEmpty(draft.area),
           nonEmpty(draft.city), draft.state, nonEmpty(draft.postcode), draft.phone, draft.latitude,
           draft.longitude, draft.homeService, server.now());
    const std::int64_t branchId = db.lastInsertId();
    // All seven weekdays get a row, because a weekday without one counts as closed.
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const bool sunday = weekday == 7;
        db.run("INSERT INTO branch_hours (branch_id, weekday, opens, closes) VALUES (?, ?, ?, ?)", branchId,
               weekday, sunday ? "10:00" : "09:00", sunday ? "18:00" : "20:00");
    }
    return branchId;
}

// Role codes are unique per business, so at most one row matches. A code the business lacks
// throws, so the roles must be inserted before any member is added.
std::int64_t roleId(Db& db, std::int64_t businessId, const std::string& code) {
    auto id = db.integer("SELECT id FROM roles WHERE business_id = ? AND code = ?", businessId, code);
    if (!id)
        throw std::logic_error("No role " + code);
    return *id;
}

// No list sets all_branches to 1. An empty list is different: it sets 0 and adds no branch rows,
// so the member has no branch. A branch listed twice would break the primary key of
// membership_branches, and a second membership of the same user in the business its UNIQUE rule.
std::int64_t addMember(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t userId,
                       const std::string& roleCode, const std::optional<std::vector<std::int64_t>>& branchIds,
                       bool isOwner) {
    db.run("INSERT INTO memberships (business_id, user_id, role_id, all_branches, is_owner, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           businessId, userId, roleId(db, businessId, roleCode), !branchIds.has_value(), isOwner,
           server.now());
    const std::int64_t membershipId = db.lastInsertId();
    if (branchIds)
        for (std::int64_t branchId : *branchIds)
            db.run("INSERT INTO membership_branches (membership_id, branch_id) VALUES (?, ?)", membershipId,
                   branchId);
    return membershipId;
}

std::int64_t createBusiness(Db& db, const ServerContext& server, std::int64_t ownerUserId,
                            const BusinessDraft& draft) {
    const std::string slug = freeSlug(slugOf(draft.name), [&](const std::string& candidate) {
        return db.integer("SELECT 1 FROM businesses WHERE slug = ?", candidate);
    });
    db.run(
        "INSERT INTO businesses (name, status, currency, time_zone, slug, phone, owner_user_id, created_at) "
        "VALUES (?, ?, 'INR', 'Asia/Kolkata', ?, ?, ?, ?)",
        draft.name, draft.status, slug, draft.phone, ownerUserId, server.now());
    const std::int64_t businessId = db.lastInsertId();
    // A salon of their own makes the account its person's: no salon that made it may reset it any more.
    db.run("UPDATE users SET managed_by_business_id = NULL WHERE id = ?", ownerUserId);
    addBranch(db, server, businessId, draft.branch);

    // These roles are marked system = 1. One of them must have the code "owner", or the addMember
    // call below throws.
    for (const SystemRole& role : systemRoles()) {
        db.run("INSERT INTO roles (business_id, code, name, system, created_at) VALUES (?, ?, ?, 1, ?)",
               businessId, role.code, role.name, server.now());
        const std::int64_t id = db.lastInsertId();
        for (const std::string& permission : role.permissions)
            db.run("INSERT INTO role_permissions (role_id, permission) VALUES (?, ?)", id, permission);
    }
    addMember(db, server, businessId, ownerUserId, "owner", std::nullopt, true);

    // The loop's 5 must match the length of this list. The demo seed finds these categories by
    // name, so renaming one here means renaming it there.
    const char* categories[] = {"Hair", "Skin", "Nails", "Makeup", "Spa"};
    for (int i = 0; i < 5; ++i)
        db.run("INSERT INTO categories (business_id, name, position) VALUES (?, ?, ?)", businessId,
               categories[i], i);
    // The first rate is added on top of the price and is the default; the second is already
    // contained in the price.
    db.run("INSERT INTO tax_rates (business_id, name, percent, inclusive, is_default) VALUES "
           "(?, 'GST 18%', '18', 0, 1), (?, 'GST 18% (included)', '18', 1, 0)",
           businessId, businessId);

    // The families come last so that their hooks find the branch, roles, owner, categories and tax
    // rates in place.
    for (RouteFamily* family : server.families)
        family->onBusinessCreated(db, businessId);
    return businessId;
}

} // namespace tavimo::devserver
