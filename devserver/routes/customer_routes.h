#pragma once
// The business's customer book: the search the front desk types a phone number into, and the one way a
// booking finds (or makes) its customer by phone.

#include "route_family.h"

#include <cstdint>
#include <string>

namespace tavimo::devserver {

namespace customers {
// The customer with this phone number (compared by its last ten digits), else a new one with the name;
// a number without digits makes a customer without a phone.
std::int64_t findOrCreate(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                          std::int64_t now);
// The digits of a phone number, the last ten of them.
std::string phoneKey(const std::string& phone);
} // namespace customers

class CustomerRoutes : public RouteFamily {
  public:
    explicit CustomerRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
