#pragma once
// One family of calls (auth and me, businesses, catalogue, queue, bills …) in its own file. A family brings
// its tables, its routes, what a new salon starts with, and its part of the demo salon. New families are
// added to the one list in route_families.cpp.

#include "router.h"
#include "server_context.h"
#include "store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavimo::devserver {

struct DemoSeed;

class RouteFamily {
  public:
    virtual ~RouteFamily() = default;

    // CREATE TABLE IF NOT EXISTS … for this family's own tables (fixed text, run once at start).
    virtual std::string schema() const { return {}; }
    virtual void addRoutes(Router& router) = 0;
    // Called inside the transaction that creates a salon (also for the demo salons).
    virtual void onBusinessCreated(Db& db, std::int64_t businessId) {
        (void)db;
        (void)businessId;
    }
    // Called after the core demo data exists; `seed` holds its ids.
    virtual void seedDemo(Db& db, DemoSeed& seed) {
        (void)db;
        (void)seed;
    }
};

// Every family, in the order their schemas are created and their hooks run.
std::vector<std::unique_ptr<RouteFamily>> makeRouteFamilies(ServerContext& server);

} // namespace tavimo::devserver
