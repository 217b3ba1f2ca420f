#pragma once
// The local stand-in for the REST service under /api/v1, runnable in-process: start() binds, serves on
// background threads and returns the port; stop() (or the destructor) ends it cleanly.

#include "options.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver {

class Store;
class RouteFamily;
struct DemoSeed;

// What a test may see of each request. Never token or body values.
struct RequestRecord {
    std::string method;
    std::string path;  // as sent, without the query
    std::string query; // raw, without "?"
    bool hasAuthorization = false;
    std::string idempotencyKey;
    int status = 0;
};

// Thrown by a committed hook (see DevServer::setCommittedHook): the request ends with no answer.
struct CommitHookStop {};

class DevServer {
  public:
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // A family beyond the built-in ones (route_families.cpp), e.g. a test's probe routes. Before start().
    void addFamily(std::unique_ptr<RouteFamily> family);

    // Opens the database, creates the schema, seeds, binds and starts serving. Throws std::runtime_error with
    // a readable message. Returns the bound port.
    int start();
    void stop();

    int port() const;
    std::string origin() const;  // "http://127.0.0.1:<port>"
    std::string baseUrl() const; // origin + "/api/v1"
    bool tls() const;
    // The PEM certificate a throw-away TLS setup made (empty otherwise), for a client to trust.
    std::string certificatePem() const;

    // The demo accounts and ids, after start() with seed "demo"; none otherwise.
    const DemoSeed* demo() const;
    const Options& options() const;
    Store& store();

    // Called after every request, from the serving threads.
    void setRequestObserver(std::function<void(const RequestRecord&)> observer);
    // Test seam: runs on the serving thread right before a handler, outside the database lock (e.g. to hold
    // a request while another arrives).
    void setHandlerHook(std::function<void(const std::string& method, const std::string& path)> hook);
    // Test seam: runs right after a handler's transaction committed, before its reply leaves; throwing
    // CommitHookStop there ends the request without an answer, as a crash at that moment would.
    void setCommittedHook(std::function<void(const std::string& method, const std::string& path)> hook);

    // Test seams on the sign-in state.
    void revokeRefreshTokens();
    void expireAccessTokens();
    void advanceClock(std::chrono::seconds by);

    struct RouteInfo {
        std::string method;
        std::string pattern;  // below /api/v1, e.g. "/businesses/{businessId}"
        bool signedIn = true; // needs a bearer token
    };
    std::vector<RouteInfo> routes() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavimo::devserver
