#pragma once
// WhatsApp messages to customers: the salon's settings (on or off, the shared number or its own with its
// sealed access token and app secret, the automatic messages and their templates, the win-back days), a
// test message, the campaigns with their audience and delivery counts, and the platform's webhook (signed
// with the app secret; a STOP reply opts the customer out). The platform itself is played here: nothing
// leaves the machine.

#include "route_family.h"

#include <memory>

namespace tavimo::devserver {

class SecretBox;

class MessagingRoutes : public RouteFamily {
  public:
    explicit MessagingRoutes(ServerContext& server);
    ~MessagingRoutes() override;
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void onBusinessCreated(Db& db, std::int64_t businessId) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    const SecretBox& box();
    ServerContext& m_server;
    std::unique_ptr<SecretBox> m_box;
};

} // namespace tavimo::devserver
