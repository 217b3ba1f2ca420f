#pragma once
// The demo data of `--seed demo` (the salon of demo-salon.md): "Glow & Grace Salon" with two branches, its
// team accounts and roles, services and customers, and two more salons of the owner (one pending approval,
// one suspended). The route families add their shares after this core part, in the order of their list.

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
    std::string managerEmail;      // manager of every branch; cannot edit the salon itself
    std::string receptionistEmail; // front desk, first branch only
    std::string frontDeskLeadEmail; // custom role "Front desk lead", first branch only
    std::string accountantEmail;   // custom role "Branch accountant", second branch only
    std::string temporaryEmail;    // stylist in Staff mode; signs in with a temporary password, must choose another
    std::string staffEmail;        // stylist in Staff mode, signs in normally
    std::string disabledEmail;     // receptionist of the second branch whose sign-in is disabled
    std::string unverifiedEmail;   // e-mail address not verified yet
    std::string supportCode;       // "XXXXX-XXXXX": opens the demo salon as its owner
    std::int64_t ownerUserId = 0;
    std::int64_t managerUserId = 0;
    std::int64_t receptionistUserId = 0;
    std::int64_t frontDeskLeadUserId = 0;
    std::int64_t accountantUserId = 0;
    std::int64_t temporaryUserId = 0;
    std::int64_t staffUserId = 0;
    std::int64_t disabledUserId = 0;
    std::int64_t unverifiedUserId = 0;
    std::int64_t salonId = 0;
    std::string salonName;
    std::int64_t pendingSalonId = 0;
    std::int64_t suspendedSalonId = 0;
    std::vector<std::int64_t> branchIds; // of the demo salon, in display order
    std::vector<std::int64_t> employeeIds; // 5 at the first branch, then 4 at the second (staff family)
    std::vector<std::int64_t> serviceIds;
    std::vector<std::int64_t> customerIds;     // the eight named customers, in the demo's order
    std::vector<std::int64_t> bookCustomerIds; // every customer of the demo book: the named ones first
};

DemoSeed seedDemo(Db& db, const ServerContext& server, const std::string& password);

} // namespace tavimo::devserver
