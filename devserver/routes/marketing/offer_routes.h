#pragma once
// Marketing that needs no messages: the business's offers (discount codes) with their use on bills, and
// the reviews customers wrote with the salon's replies. Bills check a typed code through offer_coupons.h
// and record its use here. The demo salon's offers and reviews come from this family, after the bills.

#include "route_family.h"

namespace tavimo::devserver {

class OfferRoutes : public RouteFamily {
  public:
    explicit OfferRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

namespace offers {
// DIWALI20, FIRSTVISIT, WEEKDAY15, MONSOON (paused), NEWYEAR25 (upcoming), SUMMER10 (ended), dated from the
// business day; the seeded bills that carry a code count as its uses.
void seedDemo(Db& db, const ServerContext& server, const DemoSeed& seed);
} // namespace offers

} // namespace tavimo::devserver
