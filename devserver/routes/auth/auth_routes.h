#pragma once
// /auth/… (sign-in by password, e-mail code or support code, registration, verification, password reset,
// token refresh, sign-out) and /me (the signed-in user's record, profile and password).

#include "route_family.h"

namespace tavimo::devserver {

class AuthRoutes : public RouteFamily {
  public:
    explicit AuthRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;

  private:
    ServerContext& m_server;
};

// Checks shared with other families (team members are also users).
bool validEmail(const std::string& email);
bool validUsername(const std::string& username);

} // namespace tavimo::devserver
