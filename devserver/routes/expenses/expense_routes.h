#pragma once
// The business's expenses and their categories: the tables, the eight categories every salon starts with,
// the bookings other families make (expense_book.h) and the expenses page's own calls (expense_calls.h).

#include "route_family.h"

namespace tavimo::devserver {

class ExpenseRoutes : public RouteFamily {
  public:
    explicit ExpenseRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void onBusinessCreated(Db& db, std::int64_t businessId) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
