#pragma once
// A plain HTTP client for the service's own tests: JSON in, status and JSON out, nothing hidden.

#include "devserver/api_error.h"
#include "devserver/dev_server.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <httplib.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tavimo::test {

using devserver::Json;

struct Answer {
    int status = 0; // 0 = no answer
    std::string raw;
    Json json;
    std::string contentType;
    std::string cacheControl;

    QString code() const { return str("/error/code"); }
    QString message() const { return str("/error/message"); }
    // The keys of error.fields in the order they came.
    QStringList fieldKeys() const {
        QStringList keys;
        if (auto it = json.find("error"); it != json.end() && it->is_object())
            if (auto fields = it->find("fields"); fields != it->end() && fields->is_object())
                for (const auto& [key, value] : fields->items())
                    keys << QString::fromStdString(key);
        return keys;
    }
    // The value at a JSON pointer ("/user/id"), or null.
    Json at(const char* pointer) const {
        Json::json_pointer where(pointer);
        return json.contains(where) ? json.at(where) : Json();
    }
    QString str(const char* pointer) const { return text(at(pointer)); }
    bool has(const char* pointer) const { return json.contains(Json::json_pointer(pointer)); }

    static QString text(const Json& value) {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    }
};

// The options of the service with the demo salon as the service's own tests run it: every demo account has
// `password`, hashing is cheap, nothing is logged.
inline devserver::Options demoOptions(const std::string& password) {
    devserver::Options options;
    options.seed = "demo";
    options.dev = true;
    options.demoPassword = password;
    options.passwordIterations = 1000;
    options.log = [](const std::string&) {};
    return options;
}

// The service with the demo salon, started with demoOptions().
inline std::unique_ptr<devserver::DevServer> startDemoServer(const std::string& password) {
    auto server = std::make_unique<devserver::DevServer>(demoOptions(password));
    server->start();
    return server;
}

// JSON as compact text, for comparisons in tests.
inline QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

class ServiceClient {
  public:
    explicit ServiceClient(const devserver::DevServer& server) : m_client("127.0.0.1", server.port()) {
        m_client.set_read_timeout(10, 0);
    }

    // `header` is one more "Name: value" line; `contentType` replaces the JSON one.
    Answer send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& token = {}, const std::string& idempotencyKey = {},
                const std::string& header = {}, const std::string& contentType = "application/json") {
        httplib::Request request;
        request.method = method;
        const bool outside = path == "/" || path.rfind("/api/v1", 0) == 0 || path.rfind("/probe/", 0) == 0 ||
                             path.rfind("/t/", 0) == 0 || path.rfind("/s/", 0) == 0 || path.rfind("/files/", 0) == 0 ||
                             path.rfind("/tiles/", 0) == 0 || path.rfind("/places/", 0) == 0;
        request.path = outside ? path : "/api/v1" + path;
        request.headers.emplace("Accept", "application/json");
        if (!token.empty())
            request.headers.emplace("Authorization", "Bearer " + token);
        if (!idempotencyKey.empty())
            request.headers.emplace("Idempotency-Key", idempotencyKey);
        if (!header.empty())
            request.headers.emplace(header.substr(0, header.find(':')), header.substr(header.find(':') + 2));
        if (method != "GET") {
            request.headers.emplace("Content-Type", contentType);
            request.body = body;
        }
        Answer answer;
        auto result = m_client.send(request);
        if (!result)
            return answer;
        answer.status = result->status;
        answer.raw = result->body;
        answer.contentType = result->get_header_value("Content-Type");
        answer.cacheControl = result->get_header_value("Cache-Control");
        answer.json = Json::parse(answer.raw, nullptr, false);
        return answer;
    }
    Answer get(const std::string& path, const std::string& token = {}) {
        return send("GET", path, {}, token);
    }
    Answer post(const std::string& path, const Json& body, const std::string& token = {},
                const std::string& idempotencyKey = {}) {
        return send("POST", path, body.dump(), token, idempotencyKey);
    }
    Answer patch(const std::string& path, const Json& body, const std::string& token = {}) {
        return send("PATCH", path, body.dump(), token);
    }

    // POST /auth/login as the program sends it.
    Answer login(const std::string& login, const std::string& password) {
        return post(
            "/auth/login",
            Json{{"login", login}, {"password", password}, {"app", "manager"}, {"device", "Tavimo manager"}});
    }
    // The access token of a sign-in, or "" when it was refused.
    std::string token(const std::string& login, const std::string& password) {
        Answer answer = this->login(login, password);
        return answer.status == 200 ? answer.json.value("accessToken", "") : std::string();
    }

  private:
    httplib::Client m_client;
};

// The signed-in set-up the service's route tests share: the demo salon's service, a client for it, a token
// for any demo account, the salon's paths and a look into its database. A test class derives from it after
// QObject and starts the service where it wants a fresh one (once for the class, or per case).
class DemoSalon {
  protected:
    explicit DemoSalon(std::string password) : m_password(std::move(password)) {}

    // A fresh service with the demo salon (the one before stops first). With `keepLog` the service logs
    // every request and logText() gives what it wrote.
    void startSalon(bool keepLog = false) {
        m_server.reset();
        {
            std::lock_guard lock(m_logMutex);
            m_log.clear();
        }
        devserver::Options options = demoOptions(m_password);
        if (keepLog) {
            options.logRequests = true;
            options.log = [this](const std::string& line) {
                std::lock_guard lock(m_logMutex);
                m_log += line + "\n";
            };
        }
        m_server = std::make_unique<devserver::DevServer>(options);
        m_server->start();
    }
    void stopSalon() { m_server.reset(); }

    const devserver::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // A fresh token of the demo account with this e-mail.
    std::string as(const std::string& email) { return client().token(email, m_password); }
    std::string owner() { return as(demo().ownerEmail); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    std::string br(size_t index = 0) const { return b() + "/branches/" + std::to_string(demo().branchIds.at(index)); }
    // The first value of the first row of `sql`, -1 for none.
    std::int64_t one(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }
    void exec(const std::string& sql) {
        auto lock = m_server->store().lock();
        lock.db().run(sql);
    }
    std::string logText() {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    // An Idempotency-Key of 24 `fill`s: distinct, readable keys for the calls of one test.
    static std::string key(char fill) { return std::string(24, fill); }

    const std::string m_password;
    std::unique_ptr<devserver::DevServer> m_server;

  private:
    std::mutex m_logMutex;
    std::string m_log;
};

} // namespace tavimo::test
