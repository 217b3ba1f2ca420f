#pragma once
// The walk-in itself (a booking with a queue token) and the public tracking answer behind the link the
// customer gets. The services and packages it offers come from the catalogue family, the employees from
// the staff family.

#include "route_family.h"

namespace tavimo::devserver {

class FrontDeskRoutes : public RouteFamily {
public:
    explicit FrontDeskRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;

private:
    ServerContext& m_server;
};

}  // namespace tavimo::devserver
