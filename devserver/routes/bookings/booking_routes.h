#pragma once
// Bookings of a branch by day, free times and new appointments, on the one bookings store
// (bookings_store.h) that the queue and the bills share; its tables are created here.

#include "route_family.h"

namespace tavimo::devserver {

class BookingRoutes : public RouteFamily {
  public:
    explicit BookingRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
