#pragma once
// The cash register of each branch: one drawer per business day, opened with a float, fed by the cash that
// bills take and pay back, moved by the user's pay-ins and pay-outs, closed with a count, reopened to
// correct, and the past days. The demo salon's drawers come from here.

#include "route_family.h"

namespace tavimo::devserver {

class CashRoutes : public RouteFamily {
  public:
    explicit CashRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
