#pragma once
// The salon's own settings: its profile and listing, brand colour and logo, its branches with their hours;
// and, outside /api/v1 and without a token, the uploaded logos and the public salon and branch pages that
// the links and QR posters open.

#include "route_family.h"

namespace tavimo::devserver {

class SettingsRoutes : public RouteFamily {
  public:
    explicit SettingsRoutes(ServerContext& server) : m_server(server) {}
    std::string schema() const override;
    void addRoutes(Router& router) override;
    void seedDemo(Db& db, DemoSeed& seed) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
