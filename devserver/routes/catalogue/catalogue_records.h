#pragma once
// The catalogue's records as the program reads them, and the route groups of the catalogue family.

#include "router.h"

#include <cstdint>

namespace tavimo::devserver {
struct DemoSeed;
}

namespace tavimo::devserver::catalogue {

// The business's services (with `branchId`, employeeIds name only that branch's staff).
Json servicesJson(Db& db, std::int64_t businessId, const BranchScope& scope);
// Packages not deleted, with their items in order.
Json packagesJson(Db& db, std::int64_t businessId);
// One product with its stock at the branch; null when it is not (or no longer) one of the business's.
Json productJson(Db& db, std::int64_t businessId, std::int64_t productId, std::int64_t branchId);

// " 1,250 " → 125000; refuses anything that is not an amount of 0 or more with `field`.
std::optional<std::int64_t> priceOf(const Body& body, const std::string& key, FieldErrors& errors,
                                    const std::string& message = "Enter a price, for example 500.");

void addServiceRoutes(Router& router);
void addProductRoutes(Router& router);
void addPurchaseRoutes(Router& router);

void seedDemo(Db& db, const ServerContext& server, DemoSeed& seed);

} // namespace tavimo::devserver::catalogue
