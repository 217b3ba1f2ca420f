#pragma once
// The stand-in service as the service benchmarks start it: in this process on its own threads, seeded with
// the demo salon, signed in as its owner over one keep-alive connection. In memory by default; with a
// database file (as the service runs in use: WAL, a real disk write per keyed request) in a folder of its
// own under /tmp that goes with the service.

#include "devserver/dev_server.h"
#include "devserver/options.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tavimo::bench {

class BenchService {
public:
    struct Options {
        bool onDisk = false;
        int demoCustomers = 0;  // 0: the demo's own number
    };

    explicit BenchService(Options options) {
        devserver::Options server;
        if (options.onDisk) {
            char folder[] = "/tmp/tavimo-bench-XXXXXX";
            if (!mkdtemp(folder))
                throw std::runtime_error("no folder for the benchmark's database");
            m_folder = folder;
            server.db = m_folder + "/bench.db";
        }
        server.seed = "demo";
        if (options.demoCustomers > 0)
            server.demoCustomers = options.demoCustomers;
        server.demoPassword = kPassword;
        server.passwordIterations = 1000;  // the sign-in is not what is measured
        server.log = [](const std::string&) {};
        m_server = std::make_unique<devserver::DevServer>(server);
        m_port = m_server->start();
        m_http = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_http->set_read_timeout(60, 0);
        m_http->set_keep_alive(true);
        const auto login = m_http->Post("/api/v1/auth/login",
                                        nlohmann::json{{"login", m_server->demo()->ownerEmail},
                                                       {"password", kPassword},
                                                       {"app", "manager"},
                                                       {"device", "bench"}}
                                            .dump(),
                                        "application/json");
        if (!login || login->status != 200)
            throw std::runtime_error("the benchmark's sign-in failed");
        m_token = nlohmann::json::parse(login->body).value("accessToken", "");
    }
    ~BenchService() { stop(); }
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    // Stops the service and removes its database folder.
    void stop() {
        if (!m_server)
            return;
        m_http.reset();
        m_server->stop();
        m_server.reset();
        if (!m_folder.empty()) {
            // The database, its journal files and what the service keeps beside it (its secrets key).
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    devserver::DevServer& server() { return *m_server; }
    const devserver::DemoSeed& demo() const { return *m_server->demo(); }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/api/v1", for the program's own client.
    std::string baseUrl() const { return m_server->baseUrl(); }
    // Every demo account's password on this service.
    static std::string password() { return kPassword; }
    const std::string& token() const { return m_token; }
    httplib::Headers auth() const { return {{"Authorization", "Bearer " + m_token}}; }
    // "/api/v1/businesses/<the demo salon>"
    std::string business() const { return "/api/v1/businesses/" + std::to_string(m_server->demo()->salonId); }
    // The signed-in connection, kept alive between requests.
    httplib::Client& http() { return *m_http; }
    // The reply's body to a signed GET (empty when there was no reply).
    std::string get(const std::string& path) {
        const auto reply = m_http->Get(path, auth());
        return reply ? reply->body : std::string();
    }

private:
    static constexpr const char* kPassword = "bench-service-2468";
    std::string m_folder;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<httplib::Client> m_http;
    int m_port = 0;
    std::string m_token;
};

}  // namespace tavimo::bench
