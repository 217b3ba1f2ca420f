#pragma once
// What the front desk reads and writes when a customer walks in: the business's services (optionally for
// one branch), packages and employees, the walk-in itself (a booking with a queue token), and the public
// tracking answer behind the link the customer gets.

#include "route_family.h"

namespace tavimo::devserver {

class FrontDeskRoutes : public RouteFamily {
public:
    explicit FrontDeskRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

private:
    ServerContext& m_server;
};

}  // namespace tavimo::devserver
