#pragma once
// POST /businesses (a new salon), GET /businesses/{businessId} (its context for the caller) and the
// business's notices.

#include "route_family.h"

namespace tavimo::devserver {

class BusinessRoutes : public RouteFamily {
  public:
    explicit BusinessRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;

  private:
    ServerContext& m_server;
};

// Adds a notice to a business: of one branch (seen by its members), or none for the whole business (also
// for other families: low stock, online bookings …).
void addNotice(Db& db, const ServerContext& server, std::int64_t businessId, std::optional<std::int64_t> branchId,
               const std::string& event, const std::string& title, const std::string& body);

} // namespace tavimo::devserver
