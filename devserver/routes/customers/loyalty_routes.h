#pragma once
// Loyalty points, the programme's settings and the customers' memberships. Bills read and write them: a
// bill that becomes fully paid earns points, a bill may spend points, and an active membership takes its
// percent off the services of every new bill of the customer. The customer pages grow this family (the
// loyalty card, the adjustments, the plans and their sale).

#include "route_family.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver {

namespace loyalty {

struct Config {
    bool enabled = true;
    double pointsPerUnit = 0.05; // points per currency unit paid
    double pointValue = 1.0;     // currency units one point is worth
    std::int64_t minRedeemPoints = 0;
    double maxRedeemPercent = 100;
    std::optional<std::int64_t> expiryDays;
};
Config config(Db& db, std::int64_t businessId);

// The points a customer holds at `now`: the sum of their ledger, or none once the programme's expiry days
// have passed without a visit.
std::int64_t points(Db& db, std::int64_t customerId, std::int64_t now);
// One ledger entry: earned (positive) or spent (negative) points, with the bill they belong to.
void addPoints(Db& db, std::int64_t businessId, std::int64_t customerId, std::int64_t points,
               const std::string& reason, std::optional<std::int64_t> invoiceId, std::int64_t at);
// What `points` are worth, in paise.
std::int64_t worthMinor(const Config& config, std::int64_t points);
// Whether `points` at `pointValue` are worth no more than the bound of every kept total.
bool worthWithinBound(double pointValue, long double points);

struct MembershipDiscount {
    std::string name;     // the plan's name
    std::string percent;  // as the plan holds it ("10", "12.50")
    std::int64_t basisPoints = 0; // hundredths of a percent (10 % = 1000)
};
// The customer's best active membership on `today` (yyyy-MM-dd), if any.
std::optional<MembershipDiscount> membershipDiscount(Db& db, std::int64_t customerId, const std::string& today);

// "12.50" → 1250; none for anything that is not a percentage from 0 to 100.
std::optional<std::int64_t> percentBasisPoints(const std::string& text);

} // namespace loyalty

class LoyaltyRoutes : public RouteFamily {
  public:
    explicit LoyaltyRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void onBusinessCreated(Db& db, std::int64_t businessId) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
