#pragma once
// The catalogue: services, their categories and tax rates, packages, and the retail and back-bar products
// with their stock per branch, movements, purchases and suppliers. Its tables and its part of the demo
// salon live beside its routes (catalogue_*.cpp).

#include "route_family.h"

namespace tavimo::devserver {

class CatalogueRoutes : public RouteFamily {
  public:
    explicit CatalogueRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
