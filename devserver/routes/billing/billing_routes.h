#pragma once
// Bills, payments and refunds: the branch's bill list with its filters and search, one whole bill, a new
// bill (from a completed booking or as a quick sale), payments, refunds, voids and cancellations. Every
// money action answers with the whole bill. The demo salon's bills over the last 120 days come from here.

#include "route_family.h"

namespace tavimo::devserver {

class BillingRoutes : public RouteFamily {
  public:
    explicit BillingRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
