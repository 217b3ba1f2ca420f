#include "dispatcher.h"

#include "crash_line.h"
#include "crypto.h"
#include "idempotency.h"
#include "sessions.h"

namespace tavimo::devserver {

std::string dumpJson(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

std::string bearerToken(const HttpRequest& request) {
    const std::string value = request.header("Authorization");
    if (value.size() > 7 && lower(value.substr(0, 7)) == "bearer ")
        return trim(value.substr(7));
    return {};
}

// "application/json", with any parameters ("; charset=utf-8").
bool isJson(const std::string& contentType) {
    const std::string type = lower(trim(contentType.substr(0, contentType.find(';'))));
    return type == "application/json";
}

// The path as the request log shows it: a matched route's pattern with its numeric ids filled in, any other
// parameter (a tracking code, a slug, a file name) left as its {name}, so no code or token reaches the log;
// an unknown path as sent, cut short.
std::string pathForLog(const Router::Match& match, const std::string& path, bool api) {
    if (!match.route) {
        constexpr size_t kMax = 200;
        return path.size() > kMax ? path.substr(0, kMax) + "…" : path;
    }
    std::string out = api ? "/api/v1" : "";
    size_t start = 0;
    const std::string& pattern = match.route->pattern;
    while (start < pattern.size()) {
        size_t end = pattern.find('/', start + 1);
        if (end == std::string::npos)
            end = pattern.size();
        const std::string segment = pattern.substr(start, end - start); // "/name" or "/{name}"
        std::string shown = segment;
        if (segment.size() > 3 && segment[1] == '{' && segment.back() == '}') {
            const std::string name = segment.substr(2, segment.size() - 3);
            for (const auto& [key, value] : match.params)
                if (key == name && !value.empty() && value.size() <= 18 &&
                    value.find_first_not_of("0123456789") == std::string::npos)
                    shown = "/" + value;
        }
        out += shown;
        start = end;
    }
    return out;
}

HttpResponse jsonResponse(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

} // namespace

HttpResponse errorResponse(const ApiError& error) {
    return jsonResponse(error.status(), dumpJson(error.envelope()));
}

void Dispatcher::setObserver(std::function<void(const RequestRecord&)> observer) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_observer = std::move(observer);
}

void Dispatcher::setHook(std::function<void(const std::string&, const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hook = std::move(hook);
}

void Dispatcher::setCommittedHook(std::function<void(const std::string&, const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_committedHook = std::move(hook);
}

std::function<void(const std::string&, const std::string&)> Dispatcher::committedHook() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_committedHook;
}

HttpResponse Dispatcher::handle(const HttpRequest& request) {
    RequestRecord record;
    record.method = request.method;
    record.path = request.path;
    record.query = request.query;
    record.hasAuthorization = request.hasHeader("Authorization");
    record.idempotencyKey = request.header("Idempotency-Key");

    HttpResponse response;
    const std::string& path = request.path;
    std::string logged = path;
    if (path == "/" && request.method == "GET") {
        response = jsonResponse(200, "{\"service\":\"tavimo-devserver\",\"status\":\"ok\"}");
    } else if (path == "/api/v1" || path.rfind("/api/v1/", 0) == 0) {
        const std::string below = path.substr(7);
        const Router::Match match = m_router.match(request.method, below);
        logged = pathForLog(match, path, true);
        crash_line::setCurrent(request.method + " " + logged);
        if (match.route)
            response = route(match, request, below, logged);
        else if (match.pathKnown)
            response = errorResponse(ApiError(405, "method_not_allowed", "This call does not take that method."));
        else
            response = errorResponse(ApiError::notFound());
    } else {
        const Router::Match match = m_router.matchRoot(request.method, path);
        logged = pathForLog(match, path, false);
        crash_line::setCurrent(request.method + " " + logged);
        if (match.route)
            response = route(match, request, path, logged);
        else if (match.pathKnown)
            response = errorResponse(ApiError(405, "method_not_allowed", "This address does not take that method."));
        else
            response = errorResponse(ApiError::notFound());
    }

    crash_line::setCurrent({});
    record.status = response.status;
    if (m_server.options.logRequests)
        m_server.log(request.method + " " + logged + " " + std::to_string(response.status));
    std::function<void(const RequestRecord&)> observer;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        observer = m_observer;
    }
    if (observer)
        observer(record);
    return response;
}

HttpResponse Dispatcher::route(const Router::Match& match, const HttpRequest& request, const std::string& path,
                               const std::string& logged) {
    auto failure = [](const ApiError& error) { return errorResponse(error); };
    const Route& route = *match.route;

    // A JSON call takes a JSON body only: a web page can post a form or plain text to any address without
    // asking, but not JSON.
    if (!route.options.rawBody && !request.body.empty() && !isJson(request.header("Content-Type")))
        return failure(ApiError(415, "unsupported_media_type", "Send the request body as application/json."));

    std::optional<SignedIn> user;
    if (route.options.access == Access::Signed) {
        auto lock = m_server.store->read();
        user = sessions::authenticate(lock.db(), m_server, bearerToken(request));
        if (!user)
            return failure(ApiError::unauthorized());
        // A temporary password opens nothing but the account itself until it is replaced.
        if (user->mustChangePassword && route.pattern != "/me" && route.pattern != "/me/password")
            return failure(ApiError(403, "password_change_required", "Choose a new password first."));
    }

    // A creating call with a key runs once per (user, key); repeats get the first reply byte for byte.
    // The key is held in memory while the request runs; its reply is written with the request's own rows.
    const bool keyed = user && request.method == "POST" && request.hasHeader("Idempotency-Key");
    std::optional<idempotency::Claim> claim;
    struct Leave {
        idempotency::Running& running;
        const std::optional<idempotency::Claim>& claim;
        bool entered = false;
        ~Leave() {
            if (entered)
                running.leave(*claim);
        }
    } leave{m_running, claim};
    if (keyed) {
        std::string key = request.header("Idempotency-Key");
        if (!idempotency::validKey(key))
            return failure(ApiError::badRequest(
                "The Idempotency-Key header must be 24 characters from a to z and 0 to 9."));
        claim = idempotency::claimOf(user->userId, std::move(key), request.method, request.path, request.body);
        try {
            m_running.enter(*claim);
            leave.entered = true;
            // Read after the key is held: a first request that finished before has its reply committed.
            auto lock = m_server.store->read();
            Transaction transaction(lock.db(), true);
            if (auto stored = idempotency::stored(lock.db(), *claim, m_server.now()))
                return jsonResponse(stored->status, stored->body);
        } catch (const ApiError& error) {
            return failure(error);
        }
    }

    std::function<void(const std::string&, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        hook = m_hook;
    }
    if (hook)
        hook(request.method, path);

    // Read once, after the token check and before any lock: a large body keeps no one else waiting, and the
    // password work and the handler (also when it runs again on the write connection) share it.
    Body body;
    if (!route.options.rawBody) {
        try {
            body = Body::parse(request.body);
        } catch (const ApiError& error) {
            return failure(error);
        }
    }
    // Password hashing before any lock: a sign-in's tenth of a second of hashing holds up no other write. The
    // results stay at hand while the handler runs (also when it runs again on the write connection).
    crypto::PasswordWork work;
    if (route.options.prepare)
        prepare(route, request, body, path, match, user, work);
    crypto::PasswordWork::Scope precomputed(work);
    HttpResponse raw = runHandler(route, request, body, path, logged, match, user, claim ? &*claim : nullptr,
                                  !route.isWrite());

    // Everything done in a support session is recorded (what and where, never the body).
    if (user && user->supportBusinessId && route.isWrite())
        m_server.log("Support session " + std::to_string(user->sessionId) + " on salon " +
                     std::to_string(*user->supportBusinessId) + ": " + request.method + " " + logged +
                     " -> " + std::to_string(raw.status));
    return raw;
}

void Dispatcher::prepare(const Route& route, const HttpRequest& request, const Body& body, const std::string& path,
                         const Router::Match& match, const std::optional<SignedIn>& user,
                         crypto::PasswordWork& work) {
    try {
        {
            auto lock = m_server.store->read();
            Db& db = lock.db();
            Transaction transaction(db, true);
            Call call{m_server, db, request.method, path, match.params, request.params, body, user,
                      std::nullopt, &request};
            route.options.prepare(call, work);
        }
        work.run(); // no lock held
    } catch (const std::exception&) {
        // The handler does whatever was not done here, and reports what is wrong.
    }
}

HttpResponse Dispatcher::runHandler(const Route& route, const HttpRequest& request, const Body& body,
                                    const std::string& path, const std::string& logged, const Router::Match& match,
                                    const std::optional<SignedIn>& user, const idempotency::Claim* key,
                                    bool reading) {
    // A refusal undoes the handler's writes; a keyed request then keeps the refusal (below 500) in a write
    // of its own, so a retry gets the same answer. A 5xx frees the key for another try.
    auto refused = [&](HttpResponse response) {
        if (key) {
            try {
                auto lock = m_server.store->lock();
                idempotency::finish(lock.db(), *key, response.status, response.body, m_server.now());
            } catch (const std::exception& error) {
                m_server.log(std::string("Could not store an idempotent reply: ") + error.what());
            }
        }
        return response;
    };
    try {
        auto lock = reading ? m_server.store->read() : m_server.store->lock();
        Db& db = lock.db();
        Transaction transaction(db, reading);
        Call call{m_server, db, request.method, path, match.params, request.params, body, user,
                  std::nullopt, &request};
        if (route.businessScoped && user) {
            Member member = loadMember(db, *user, call.id("businessId"));
            if (!route.options.anyOf.empty() && !member.canAny(route.options.anyOf))
                throw ApiError::forbidden();
            if (route.isWrite() && member.suspended())
                throw ApiError::suspended();
            call.member = std::move(member);
        }
        Reply reply = route.handler(call);
        HttpResponse response;
        response.status = reply.status;
        response.headers = std::move(reply.headers);
        if (reply.contentType.empty()) {
            response.body = dumpJson(reply.body);
        } else {
            response.contentType = std::move(reply.contentType);
            response.body = std::move(reply.bytes);
        }
        // The reply is kept in the same transaction as the rows it tells of: once they are committed, a
        // retry after any crash replays it, and a request that never committed leaves nothing, so its retry
        // runs normally.
        if (key)
            idempotency::finish(db, *key, response.status, response.body, m_server.now());
        transaction.commit();
        if (auto committed = committedHook())
            committed(request.method, path);
        return response;
    } catch (const ApiError& error) {
        return refused(errorResponse(error));
    } catch (const CommitHookStop&) {
        throw;
    } catch (const ReadOnlyWrite&) {
        // A read route that writes after all: run it again on the write connection.
        if (reading)
            return runHandler(route, request, body, path, logged, match, user, key, false);
        return refused(errorResponse(ApiError(500, "internal", "Something went wrong on our side. Try again.")));
    } catch (const std::exception& error) {
        m_server.log("Failure in " + request.method + " " + logged + ": " + error.what());
        return refused(errorResponse(ApiError(500, "internal", "Something went wrong on our side. Try again.")));
    }
}

} // namespace tavimo::devserver
