#pragma once
// Who may sign in to the salon and what they may do: team members with their role and branches, and the
// roles with their permissions. Nobody hands out more than they hold: every role given, every permission
// added to or taken from a role, every member acted on and every branch given lies within the caller's own.

#include "route_family.h"

namespace tavimo::devserver {

class TeamRoutes : public RouteFamily {
  public:
    explicit TeamRoutes(ServerContext& server) : m_server(server) {}
    void addRoutes(Router& router) override;

  private:
    ServerContext& m_server;
};

} // namespace tavimo::devserver
