/*
 * Turns a signed-in user and a business id into a Member, then answers permission and branch
 * questions from that copy. loadMember runs first and its result goes to requireBranch. The Member
 * is a snapshot: later changes to roles or branches show only after another load.
 */
#include "access.h"

#include "api_error.h"

#include <algorithm>

namespace tavimo::devserver {

// The binary search relies on the ascending order loadMember's query gives; a permission appended
// out of order could be missed.
bool Member::can(std::string_view permission) const {
    return std::binary_search(permissions.begin(), permissions.end(), permission);
}

bool Member::canAny(const std::vector<std::string>& names) const {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return can(name); });
}

bool Member::mayUseBranch(std::int64_t branchId) const {
    return !branchIds || std::find(branchIds->begin(), branchIds->end(), branchId) != branchIds->end();
}

Member loadMember(Db& db, const SignedIn& user, std::int64_t businessId) {
    // A support session asking for another business gets the same 404 as a stranger.
    if (user.supportBusinessId && *user.supportBusinessId != businessId)
        throw ApiError::notFound("This salon was not found.");
    auto row = db.query("SELECT m.id, m.role_id, r.code, b.status, m.all_branches, m.is_owner "
                        "FROM memberships m JOIN businesses b ON b.id = m.business_id "
                        "JOIN roles r ON r.id = m.role_id "
                        "WHERE m.business_id = ? AND m.user_id = ? AND m.status = 'active'",
                        businessId, user.userId);
    // A missing business, an inactive membership and no membership at all end here alike.
    if (!row.step())
        throw ApiError::notFound("This salon was not found.");
    Member member;
    member.businessId = businessId;
    member.membershipId = row.integer(0);
    member.roleId = row.integer(1);
    member.roleCode = row.text(2);
    member.businessStatus = row.text(3);
    member.isOwner = row.flag(5);
    bool allBranches = row.flag(4);

    auto perms = db.query("SELECT permission FROM role_permissions WHERE role_id = ? ORDER BY permission",
                          member.roleId);
    while (perms.step())
        member.permissions.push_back(perms.text(0));
    // A limited member without branch rows gets an empty list, which refuses every branch; leaving
    // branchIds unset would allow them all.
    if (!allBranches) {
        std::vector<std::int64_t> ids;
        auto branches = db.query("SELECT branch_id FROM membership_branches WHERE membership_id = ? "
                                 "ORDER BY branch_id",
                                 member.membershipId);
        while (branches.step())
            ids.push_back(branches.integer(0));
        member.branchIds = std::move(ids);
    }
    return member;
}

void requireBranch(Db& db, const Member& member, std::int64_t branchId) {
    // Checked before the member's own limits, so another business's branch gives 404, not 403.
    if (!db.integer("SELECT id FROM branches WHERE id = ? AND business_id = ?", branchId, member.businessId))
        throw ApiError::notFound("This branch was not found.");
    if (!member.mayUseBranch(branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
}

} // namespace tavimo::devserver
