#pragma once
// Routes of /api/v1 by method and path pattern ("/businesses/{businessId}/notices/read"). At each segment a
// literal wins over a {parameter}, so "…/notices/read" is never taken for an id.

#include "access.h"
#include "api_error.h"
#include "json_body.h"
#include "server_context.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo::devserver {

struct Reply {
    int status = 200;
    Json body = Json::object();
};

struct Call;
using Handler = std::function<Reply(Call&)>;

enum class Access {
    Public, // no token (the /auth calls)
    Signed, // a valid access token; with {businessId} in the path also an active membership
};

struct RouteOptions {
    Access access = Access::Signed;
    // On business paths: the member needs one of these (empty = any member).
    std::vector<std::string> anyOf;
    // A write is refused on a suspended business. Default: every method but GET.
    std::optional<bool> write;
};

struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
    RouteOptions options;
    bool businessScoped = false; // the pattern holds {businessId}
    bool isWrite() const { return options.write.value_or(method != "GET"); }
};

// One request on its way through a handler. The database is locked and inside a transaction for the whole
// handler.
struct Call {
    ServerContext& server;
    Db& db;
    std::string method;
    std::string path; // below /api/v1
    std::vector<std::pair<std::string, std::string>> params;
    std::multimap<std::string, std::string> query; // decoded
    Body body;
    std::optional<SignedIn> user;
    std::optional<Member> member; // on business paths

    // A path id: a positive decimal integer, else 404.
    std::int64_t id(std::string_view name) const;
    std::optional<std::string> queryValue(std::string_view key) const;
    const SignedIn& signedIn() const;
    const Member& business() const;
    std::int64_t now() const { return server.now(); }
};

class Router {
  public:
    Router();
    ~Router();

    void add(std::string method, std::string pattern, Handler handler, RouteOptions options = {});
    void get(std::string pattern, Handler handler, RouteOptions options = {}) {
        add("GET", std::move(pattern), std::move(handler), std::move(options));
    }
    void post(std::string pattern, Handler handler, RouteOptions options = {}) {
        add("POST", std::move(pattern), std::move(handler), std::move(options));
    }
    void patch(std::string pattern, Handler handler, RouteOptions options = {}) {
        add("PATCH", std::move(pattern), std::move(handler), std::move(options));
    }
    void put(std::string pattern, Handler handler, RouteOptions options = {}) {
        add("PUT", std::move(pattern), std::move(handler), std::move(options));
    }
    void del(std::string pattern, Handler handler, RouteOptions options = {}) {
        add("DELETE", std::move(pattern), std::move(handler), std::move(options));
    }

    struct Match {
        const Route* route = nullptr;
        bool pathKnown = false; // some method has this path
        std::vector<std::pair<std::string, std::string>> params;
    };
    Match match(std::string_view method, std::string_view path) const;

    std::vector<const Route*> routes() const;

  private:
    struct Node;
    bool walk(const Node& node, const std::vector<std::string_view>& segments, size_t index,
              std::string_view method, Match& match) const;

    std::unique_ptr<Node> m_root;
    std::vector<const Route*> m_routes;
};

} // namespace tavimo::devserver

namespace tavimo::devserver {
// An error answered without undoing the handler's writes (e.g. a fresh e-mail code sent with the refusal).
inline Reply errorReply(const ApiError& error) {
    return Reply{error.status(), error.envelope()};
}
} // namespace tavimo::devserver
