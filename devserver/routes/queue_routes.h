#pragma once
// The live queue of a branch: its snapshot (polled with "since"), the front desk's actions on an entry's
// booking, the staff member's own actions on the staff paths, and the employees' work statuses.

#include "route_family.h"

namespace tavimo::devserver {

class QueueRoutes : public RouteFamily {
  public:
    explicit QueueRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
