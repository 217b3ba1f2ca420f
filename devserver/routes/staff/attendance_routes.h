#pragma once
// The attendance page's calls: check-ins of a range with the figures the page shows (worked and break
// minutes, the planned shift, late and early), the per-employee summary, each record's history, records
// added, corrected and deleted by hand with a reason, and the CSV of the caller's branches.

#include "route_family.h"

namespace tavimo::devserver {

class AttendanceRoutes : public RouteFamily {
  public:
    explicit AttendanceRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
