#pragma once
// The reports: ten kinds of table over a range of business days, for the whole business or one branch,
// as JSON or as a CSV or Excel file. They read the tables of the other families and keep none of their own;
// the demo's seed adds the counter sales of shelf products that only the reports show (report_seed.h).

#include "route_family.h"

namespace tavimo::devserver {

class ReportRoutes : public RouteFamily {
  public:
    explicit ReportRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
