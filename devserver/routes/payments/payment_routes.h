#pragma once
// The salon's ways of taking money other than cash: its own account at the payment gateway (keys checked,
// kept sealed, never sent back; the gateway's webhook), its card machines per branch, and the charges sent
// from a bill to a machine and followed until the machine has an outcome. A completed charge records the
// "Card machine" payment on the bill itself.

#include "route_family.h"

#include <memory>

namespace tavimo::devserver {

class SecretBox;

class PaymentRoutes : public RouteFamily {
  public:
    explicit PaymentRoutes(ServerContext& server);
    ~PaymentRoutes() override;
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    const SecretBox& box();
    ServerContext& m_server;
    std::unique_ptr<SecretBox> m_box;
};

} // namespace tavimo::devserver
