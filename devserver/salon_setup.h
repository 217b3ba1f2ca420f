#pragma once
// Making a salon: the business, its first branch with opening hours, the system roles, the owner's
// membership, the catalogue seeds, and whatever each family gives a new salon. Used by POST /businesses and
// by the demo seed.

#include "server_context.h"
#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver {

struct BranchDraft {
    std::string name;
    std::string addressLine1;
    std::string area;
    std::string city;
    std::string postcode;
    std::optional<std::string> state;
    std::optional<std::string> phone;
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool homeService = false;
};

struct BusinessDraft {
    std::string name;
    std::optional<std::string> phone;
    std::string status = "pending"; // "pending", "active" or "suspended"
    BranchDraft branch;
};

std::int64_t createBusiness(Db& db, const ServerContext& server, std::int64_t ownerUserId,
                            const BusinessDraft& draft);
// A further branch (Monday–Saturday 09:00–20:00, Sunday 10:00–18:00, queue and online booking on).
std::int64_t addBranch(Db& db, const ServerContext& server, std::int64_t businessId,
                       const BranchDraft& draft);
std::int64_t roleId(Db& db, std::int64_t businessId, const std::string& code);
// `branchIds` none = every branch.
std::int64_t addMember(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t userId,
                       const std::string& roleCode,
                       const std::optional<std::vector<std::int64_t>>& branchIds = {}, bool isOwner = false);

// "Glow & Grace Salon" → "glow-grace-salon"
std::string slugOf(const std::string& name);

} // namespace tavimo::devserver
