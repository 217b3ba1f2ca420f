#include "dispatcher.h"

#include "idempotency.h"
#include "sessions.h"

namespace tavimo::devserver {

std::string dumpJson(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

std::string bearerToken(const httplib::Request& request) {
    const std::string value = request.get_header_value("Authorization");
    if (value.size() > 7 && lower(value.substr(0, 7)) == "bearer ")
        return trim(value.substr(7));
    return {};
}

} // namespace

void Dispatcher::setObserver(std::function<void(const RequestRecord&)> observer) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_observer = std::move(observer);
}

void Dispatcher::setHook(std::function<void(const std::string&, const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hook = std::move(hook);
}

void Dispatcher::handle(const httplib::Request& request, httplib::Response& response) {
    RequestRecord record;
    record.method = request.method;
    record.path = request.path;
    if (size_t q = request.target.find('?'); q != std::string::npos)
        record.query = request.target.substr(q + 1);
    record.hasAuthorization = request.has_header("Authorization");
    record.idempotencyKey = request.get_header_value("Idempotency-Key");

    Raw raw;
    const std::string& path = request.path;
    if (path == "/" && request.method == "GET") {
        raw = {200, "{\"service\":\"tavimo-devserver\",\"status\":\"ok\"}"};
    } else if (path == "/api/v1" || path.rfind("/api/v1/", 0) == 0) {
        raw = api(request, path.substr(7));
    } else {
        raw = {404, dumpJson(ApiError::notFound().envelope())};
    }
    response.status = raw.status;
    response.set_content(raw.body, "application/json");

    record.status = raw.status;
    if (m_server.options.logRequests)
        m_server.log(request.method + " " + path + " " + std::to_string(raw.status));
    std::function<void(const RequestRecord&)> observer;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        observer = m_observer;
    }
    if (observer)
        observer(record);
}

Dispatcher::Raw Dispatcher::api(const httplib::Request& request, const std::string& path) {
    auto failure = [](const ApiError& error) { return Raw{error.status(), dumpJson(error.envelope())}; };

    const Router::Match match = m_router.match(request.method, path);
    if (!match.route) {
        if (match.pathKnown)
            return failure(ApiError(405, "method_not_allowed", "This call does not take that method."));
        return failure(ApiError::notFound());
    }
    const Route& route = *match.route;

    std::optional<SignedIn> user;
    if (route.options.access == Access::Signed) {
        auto lock = m_server.store->lock();
        user = sessions::authenticate(lock.db(), m_server, bearerToken(request));
        if (!user)
            return failure(ApiError::unauthorized());
    }

    // A creating call with a key runs once per (user, key); repeats get the first reply byte for byte.
    const bool keyed = user && request.method == "POST" && request.has_header("Idempotency-Key");
    const std::string key = keyed ? request.get_header_value("Idempotency-Key") : std::string();
    if (keyed) {
        if (!idempotency::validKey(key))
            return failure(ApiError::badRequest(
                "The Idempotency-Key header must be 24 characters from a to z and 0 to 9."));
        try {
            auto lock = m_server.store->lock();
            Transaction transaction(lock.db());
            auto stored = idempotency::begin(lock.db(), user->userId, key, request.method, request.path,
                                             request.body, m_server.now());
            transaction.commit();
            if (stored)
                return Raw{stored->status, stored->body};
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

    Raw raw = runHandler(route, request, path, match, user);

    if (keyed) {
        try {
            auto lock = m_server.store->lock();
            idempotency::finish(lock.db(), user->userId, key, raw.status, raw.body);
        } catch (const std::exception& error) {
            m_server.log(std::string("Could not store an idempotent reply: ") + error.what());
        }
    }
    // Everything done in a support session is recorded (what and where, never the body).
    if (user && user->supportBusinessId && route.isWrite())
        m_server.log("Support session " + std::to_string(user->sessionId) + " on salon " +
                     std::to_string(*user->supportBusinessId) + ": " + request.method + " /api/v1" + path +
                     " -> " + std::to_string(raw.status));
    return raw;
}

Dispatcher::Raw Dispatcher::runHandler(const Route& route, const httplib::Request& request,
                                       const std::string& path, const Router::Match& match,
                                       const std::optional<SignedIn>& user) {
    try {
        auto lock = m_server.store->lock();
        Db& db = lock.db();
        Transaction transaction(db);
        Call call{m_server,
                  db,
                  request.method,
                  path,
                  match.params,
                  std::multimap<std::string, std::string>(request.params.begin(), request.params.end()),
                  Body::parse(request.body),
                  user,
                  std::nullopt};
        if (route.businessScoped && user) {
            Member member = loadMember(db, *user, call.id("businessId"));
            if (!route.options.anyOf.empty() && !member.canAny(route.options.anyOf))
                throw ApiError::forbidden();
            if (route.isWrite() && member.suspended())
                throw ApiError::suspended();
            call.member = std::move(member);
        }
        Reply reply = route.handler(call);
        transaction.commit();
        return Raw{reply.status, dumpJson(reply.body)};
    } catch (const ApiError& error) {
        return Raw{error.status(), dumpJson(error.envelope())};
    } catch (const std::exception& error) {
        m_server.log("Failure in " + request.method + " /api/v1" + path + ": " + error.what());
        return Raw{
            500,
            dumpJson(ApiError(500, "internal", "Something went wrong on our side. Try again.").envelope())};
    }
}

} // namespace tavimo::devserver
