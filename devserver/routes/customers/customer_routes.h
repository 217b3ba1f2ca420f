#pragma once
// The business's customer book: the list and search, new customers, a customer's detail, the VIP mark and
// the WhatsApp consent; and the one way a booking finds (or makes) its customer by phone.

#include "route_family.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver {

namespace customers {
// The customer with this phone number (compared by its last ten digits), else a new one with the name;
// a number without digits makes a customer without a phone.
std::int64_t findOrCreate(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                          std::int64_t now);
// The business's customer with this phone number (its last ten digits), if any.
std::optional<std::int64_t> withPhone(Db& db, std::int64_t businessId, const std::string& phone);
// A new customer with the next free "TAV-<n>" reference; a number without digits is left out.
std::int64_t create(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                    std::int64_t now);
// The path's customer id when that customer belongs to the call's business, else 404.
std::int64_t ofBusiness(const Call& call, std::string_view param);
// The digits of a phone number, the last ten of them.
std::string phoneKey(const std::string& phone);
} // namespace customers

class CustomerRoutes : public RouteFamily {
  public:
    explicit CustomerRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
