#pragma once
// The live queue of a branch: its snapshot (polled with "since"), the front desk's actions on an entry's
// booking, the staff member's own actions on the staff paths, and the employees' work statuses.

#include "route_family.h"
#include "routes/queue/queue_forecast.h"

#include <memory>

namespace tavimo::devserver {

class QueueRoutes : public RouteFamily {
  public:
    explicit QueueRoutes(std::shared_ptr<queue::Forecasts> forecasts) : m_forecasts(std::move(forecasts)) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;

  private:
    std::shared_ptr<queue::Forecasts> m_forecasts;
};

} // namespace tavimo::devserver
