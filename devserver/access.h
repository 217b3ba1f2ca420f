#pragma once
// Who is calling: the signed-in user behind a bearer token, and their membership in a business.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::devserver {

struct SignedIn {
    std::int64_t userId = 0;
    std::int64_t sessionId = 0;
    // Set for a support session: the only business it may open.
    std::optional<std::int64_t> supportBusinessId;
    // Signed in with a temporary password not yet replaced: such a session may only read and change its own
    // account (GET/PATCH /me, /me/password) and sign out.
    bool mustChangePassword = false;
};

struct Member {
    std::int64_t businessId = 0;
    std::int64_t membershipId = 0;
    std::int64_t roleId = 0;
    std::string roleCode;
    std::string businessStatus;
    std::vector<std::string> permissions;               // sorted
    std::optional<std::vector<std::int64_t>> branchIds; // none = every branch
    bool isOwner = false;

    bool can(std::string_view permission) const;
    bool canAny(const std::vector<std::string>& permissions) const;
    bool mayUseBranch(std::int64_t branchId) const;
    bool suspended() const { return businessStatus == "suspended"; }
};

// The caller's active membership; 404 when the business does not exist or the caller is not a member (a
// stranger learns nothing about which ids exist).
Member loadMember(Db& db, const SignedIn& user, std::int64_t businessId);

// 404 when the branch is not one of the business's, 403 when the member is limited to other branches.
void requireBranch(Db& db, const Member& member, std::int64_t branchId);

} // namespace tavimo::devserver
