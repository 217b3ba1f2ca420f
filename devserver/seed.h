#pragma once
// The demo data of `--seed demo`: a believable salon with two branches, staff, services and customers, the
// accounts to sign in with, and two more salons of the owner (one pending approval, one suspended).

#include "server_context.h"
#include "store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavimo::devserver {

struct DemoSeed {
    std::string password; // of every demo account
    std::string ownerName;
    std::string ownerEmail;
    std::string ownerUsername;
    std::string receptionistEmail; // front desk, first branch only
    std::string temporaryEmail;    // signs in with a temporary password and must choose another
    std::string unverifiedEmail;   // e-mail address not verified yet
    std::string supportCode;       // "XXXXX-XXXXX": opens the demo salon as its owner
    std::int64_t ownerUserId = 0;
    std::int64_t receptionistUserId = 0;
    std::int64_t temporaryUserId = 0;
    std::int64_t unverifiedUserId = 0;
    std::int64_t salonId = 0;
    std::string salonName;
    std::int64_t pendingSalonId = 0;
    std::int64_t suspendedSalonId = 0;
    std::vector<std::int64_t> branchIds; // of the demo salon, in display order
    std::vector<std::int64_t> employeeIds;
    std::vector<std::int64_t> serviceIds;
    std::vector<std::int64_t> customerIds;
};

DemoSeed seedDemo(Db& db, const ServerContext& server, const std::string& password);

} // namespace tavimo::devserver
