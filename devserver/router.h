#pragma once
// Routes of /api/v1 by method and path pattern ("/businesses/{businessId}/notices/read"), and routes at the
// root of the address outside it (public pages "/t/{code}", logos, webhooks). At each segment a literal wins
// over a {parameter}, so "…/notices/read" is never taken for an id.

#include "access.h"
#include "api_error.h"
#include "business_day.h"
#include "http_message.h"
#include "json_body.h"
#include "server_context.h"

#include <cstddef>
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
    Reply() = default;
    Reply(int status_, Json body_ = Json::object()) : status(status_), body(std::move(body_)) {}

    int status = 200;
    Json body = Json::object();
    // A reply that is not JSON (CSV, XLSX, PDF, PNG, an HTML page): `bytes` sent as they are with this
    // type. Empty = the JSON body. See rawReply().
    std::string contentType;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> headers; // e.g. Content-Disposition
};

// Bytes with their content type: rawReply("text/csv; charset=utf-8", csv).
inline Reply rawReply(std::string contentType, std::string bytes, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.bytes = std::move(bytes);
    return reply;
}

// The branches a list covers: the `branchId` query when one is given (checked as Call::queryBranch), else
// every branch the member may use.
struct BranchScope {
    std::optional<std::int64_t> branchId;  // the query's branch, when given
    std::optional<std::string> branchList; // JSON array of the ids covered; none = every branch

    // Binds twice into the clause of BranchScope::kClause.
    const std::optional<std::string>& sql() const { return branchList; }
    bool covers(std::int64_t id) const;
};
// "(? IS NULL OR <column> IN (SELECT value FROM json_each(?)))" for a column named `branch_id`; bind
// scope.sql() twice. For another column, write the same clause with its name.
inline constexpr const char* kBranchClause = "(? IS NULL OR branch_id IN (SELECT value FROM json_each(?)))";

struct Call;
using Handler = std::function<Reply(Call&)>;
namespace crypto {
class PasswordWork;
}
// Runs before a handler on a read-only connection and outside the write lock: asks for the password hashes
// and checks the handler will make (see crypto::PasswordWork). Only an optimisation: its failures are
// ignored, and the handler decides everything itself.
using Prepare = std::function<void(const Call&, crypto::PasswordWork&)>;

enum class Access {
    Public, // no token (the /auth calls)
    Signed, // a valid access token; with {businessId} in the path also an active membership
};

struct RouteOptions {
    RouteOptions(Access access_ = Access::Signed, std::vector<std::string> anyOf_ = {},
                 std::optional<bool> write_ = std::nullopt, bool rawBody_ = false)
        : access(access_), anyOf(std::move(anyOf_)), write(write_), rawBody(rawBody_) {}

    Access access = Access::Signed;
    // On business paths: the member needs one of these (empty = any member).
    std::vector<std::string> anyOf;
    // A write is refused on a suspended business. Default: every method but GET.
    std::optional<bool> write;
    // The body is not read as JSON (and any content type is taken): the handler reads call.rawBody(), e.g.
    // a webhook that checks the signature of the bytes as sent.
    bool rawBody = false;
    // Password work done before the handler, outside the database lock (see Prepare).
    Prepare prepare;
    // The most body this route takes, in bytes; 0: kFormBodyBytes, or kPublicBodyBytes for a route that
    // takes no token. A larger body is refused (413) from its head, before it is read.
    size_t bodyLimit = 0;
};

// A form of the program is a few kilobytes; its longest lists (a bill's lines, a queue's order) stay far
// below this.
inline constexpr size_t kFormBodyBytes = 1024 * 1024;
// What anyone may send without a token (a sign-in, a webhook's event).
inline constexpr size_t kPublicBodyBytes = 64 * 1024;

// The options with a body limit of their own.
inline RouteOptions withBodyLimit(RouteOptions options, size_t bytes) {
    options.bodyLimit = bytes;
    return options;
}

// The options with password work to do before the handler.
inline RouteOptions withPrepare(RouteOptions options, Prepare prepare) {
    options.prepare = std::move(prepare);
    return options;
}

struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
    RouteOptions options;
    bool businessScoped = false; // the pattern holds {businessId}
    bool atRoot = false;         // outside /api/v1 (Router::root)
    bool isWrite() const { return options.write.value_or(method != "GET"); }
};

// One request on its way through a handler. The database is locked and inside a transaction for the whole
// handler.
struct Call {
    ServerContext& server;
    Db& db;
    std::string method;
    std::string path; // below /api/v1 (the whole path for a root route)
    std::vector<std::pair<std::string, std::string>> params;
    std::multimap<std::string, std::string> query; // decoded
    const Body& body; // parsed once per request, before any lock
    std::optional<SignedIn> user;
    std::optional<Member> member; // on business paths
    const HttpRequest* request = nullptr;

    // A path id: a positive decimal integer, else 404.
    std::int64_t id(std::string_view name) const;
    // A path parameter as sent ("" when the pattern has none of that name).
    std::string param(std::string_view name) const;
    // A request header ("" when absent) and the body's bytes as sent.
    std::string header(std::string_view name) const;
    const std::string& rawBody() const;
    // The business's local day now (business paths only).
    LocalDay today() const;
    // What a list of this business covers (see BranchScope); every list route calls it.
    BranchScope branchScope(std::string_view queryKey = "branchId") const;
    // The branch a query names, when it names one: 400 for a value that is no id, 404 for a branch of another
    // business, 403 for one the member may not use.
    std::optional<std::int64_t> queryBranch(std::string_view key = "branchId") const;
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
    // A route at the root, outside /api/v1: root("GET", "/t/{code}", handler). Public unless the options
    // say otherwise; errors still answer with the JSON envelope unless the handler returns a raw reply.
    void root(std::string method, std::string pattern, Handler handler,
              RouteOptions options = {Access::Public, {}, std::nullopt});

    struct Match {
        const Route* route = nullptr;
        bool pathKnown = false; // some method has this path
        std::vector<std::pair<std::string, std::string>> params;
    };
    Match match(std::string_view method, std::string_view path) const;     // below /api/v1
    Match matchRoot(std::string_view method, std::string_view path) const; // outside it

    std::vector<const Route*> routes() const;     // below /api/v1
    std::vector<const Route*> rootRoutes() const; // outside it

    // The body limit of a request for `target` (a path as sent, with any query): its route's, or
    // kPublicBodyBytes for an address no route takes.
    size_t bodyLimit(std::string_view method, std::string_view target) const;

  private:
    struct Node;
    void addTo(Node& tree, std::vector<const Route*>& list, std::string method, std::string pattern,
               Handler handler, RouteOptions options, bool atRoot);
    bool walk(const Node& node, const std::vector<std::string_view>& segments, size_t index,
              std::string_view method, Match& match) const;

    std::unique_ptr<Node> m_root;
    std::unique_ptr<Node> m_outside;
    std::vector<const Route*> m_routes;
    std::vector<const Route*> m_rootRoutes;
};

} // namespace tavimo::devserver

namespace tavimo::devserver {
// An error answered without undoing the handler's writes (e.g. a fresh e-mail code sent with the refusal).
inline Reply errorReply(const ApiError& error) {
    return Reply{error.status(), error.envelope()};
}
} // namespace tavimo::devserver
