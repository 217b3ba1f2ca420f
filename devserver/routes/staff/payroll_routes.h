#pragma once
// Payroll: one record per employee and month for the whole business, worked out from the staff profiles,
// the attendance book and the month's bills; adjusted while a draft, approved, paid (which books a locked
// "Salaries" expense, and from the drawer takes its cash) and removed while not paid. Every change of state
// is checked and made under the one write lock, so a second press of the same button is refused.

#include "route_family.h"

namespace tavimo::devserver {

class PayrollRoutes : public RouteFamily {
  public:
    explicit PayrollRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
