#pragma once
// The walk-in itself (a booking with a queue token) and the public tracking answer behind the link the
// customer gets. The services and packages it offers come from the catalogue family, the employees from
// the staff family.

#include "route_family.h"
#include "routes/queue/queue_forecast.h"

#include <memory>

namespace tavimo::devserver {

class FrontDeskRoutes : public RouteFamily {
public:
    FrontDeskRoutes(ServerContext& server, std::shared_ptr<queue::Forecasts> forecasts)
        : m_server(server), m_forecasts(std::move(forecasts)) {}
    void addRoutes(Router& router) override;

private:
    ServerContext& m_server;
    std::shared_ptr<queue::Forecasts> m_forecasts;
};

}  // namespace tavimo::devserver
