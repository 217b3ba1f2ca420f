#pragma once
// From an HTTP request to a handler and back: token check, idempotency, business membership, permission
// and suspension checks, the database transaction, the JSON error envelope.

#include "dev_server.h"
#include "router.h"
#include "server_context.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>

namespace tavimo::devserver {

class Dispatcher {
  public:
    Dispatcher(ServerContext& server, Router& router) : m_server(server), m_router(router) {}

    void handle(const httplib::Request& request, httplib::Response& response);

    void setObserver(std::function<void(const RequestRecord&)> observer);
    void setHook(std::function<void(const std::string&, const std::string&)> hook);

  private:
    struct Raw {
        int status = 200;
        std::string body;
    };
    Raw api(const httplib::Request& request, const std::string& path);
    Raw runHandler(const Route& route, const httplib::Request& request, const std::string& path,
                   const Router::Match& match, const std::optional<SignedIn>& user);

    ServerContext& m_server;
    Router& m_router;
    std::mutex m_mutex; // guards the two callbacks
    std::function<void(const RequestRecord&)> m_observer;
    std::function<void(const std::string&, const std::string&)> m_hook;
};

std::string dumpJson(const Json& json);

} // namespace tavimo::devserver
