#pragma once
// From an HTTP request to a handler and back: token check, idempotency, business membership, permission
// and suspension checks, the database transaction, the JSON error envelope.

#include "dev_server.h"
#include "http_message.h"
#include "idempotency.h"
#include "router.h"
#include "server_context.h"

#include <functional>
#include <mutex>
#include <string>

namespace tavimo::devserver {

class Dispatcher {
  public:
    Dispatcher(ServerContext& server, Router& router) : m_server(server), m_router(router) {}

    // API routes below /api/v1, root routes outside it; every failure of an API route answers with the
    // JSON error envelope.
    HttpResponse handle(const HttpRequest& request);

    void setObserver(std::function<void(const RequestRecord&)> observer);
    void setHook(std::function<void(const std::string&, const std::string&)> hook);
    // Test seam: runs right after a handler's transaction committed, before its reply leaves. A hook that
    // throws CommitHookStop ends the request with no answer at all, as a crash at that moment would.
    void setCommittedHook(std::function<void(const std::string&, const std::string&)> hook);

  private:
    // `logged`: the path as the log may show it (see pathForLog in dispatcher.cpp).
    HttpResponse route(const Router::Match& match, const HttpRequest& request, const std::string& path,
                       const std::string& logged);
    HttpResponse runHandler(const Route& route, const HttpRequest& request, const Body& body,
                            const std::string& path, const std::string& logged, const Router::Match& match,
                            const std::optional<SignedIn>& user, const idempotency::Claim* key, bool reading);
    std::function<void(const std::string&, const std::string&)> committedHook();
    // The route's password work, on a read connection and then outside every lock.
    void prepare(const Route& route, const HttpRequest& request, const Body& body, const std::string& path,
                 const Router::Match& match, const std::optional<SignedIn>& user, crypto::PasswordWork& work);

    ServerContext& m_server;
    Router& m_router;
    std::mutex m_mutex; // guards the two callbacks
    std::function<void(const RequestRecord&)> m_observer;
    std::function<void(const std::string&, const std::string&)> m_hook;
    std::function<void(const std::string&, const std::string&)> m_committedHook;
    idempotency::Running m_running;
};

std::string dumpJson(const Json& json);
// The JSON error envelope of `error` as a reply.
HttpResponse errorResponse(const ApiError& error);

} // namespace tavimo::devserver
