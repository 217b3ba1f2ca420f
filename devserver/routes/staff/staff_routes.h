#pragma once
// The people who serve customers: the employees' table (home branch, services, shifts, pay, today's work
// status), their list, and the demo salon's nine employees.

#include "route_family.h"

namespace tavimo::devserver {

class StaffRoutes : public RouteFamily {
  public:
    explicit StaffRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

// An employee's work status now: "busy" while serving, else the status set (a break or an unavailable
// spell ends by itself at its end).
std::string workStatus(Db& db, std::int64_t employeeId, std::int64_t now);

} // namespace tavimo::devserver
