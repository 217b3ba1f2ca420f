#pragma once
// A loopback HTTP proxy that stands between the program and the service and fails on purpose: per rule (a
// method and a piece of the path) or at random with a fixed seed it drops the connection before or after
// the service committed, answers after the client's time limit, holds a reply, or answers 502/503 as a
// gateway would (also after the service did the work). A service that is down or restarting shows as a
// connection closed at once. It runs on threads of its own, so the program under test keeps its event loop.
//
//     test::FaultProxy proxy(server.port());
//     proxy.addRule({"POST", "/walk-ins", test::Fault::DropAfterCommit, 1});
//     ManagerState state(proxy.baseUrl());

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tavimo::test {

enum class Fault {
    Pass,                  // forwarded, answered
    DropBeforeCommit,      // closed before the service saw it
    DropAfterCommit,       // the service answered; the connection closes without the answer
    LateRequest,           // reaches the service only after delayMs (the client has given up by then)
    LateAnswer,            // the service answers at once; the answer leaves after delayMs
    BadGateway,            // 502 from the gateway; the service never saw it
    Unavailable,           // 503 from the gateway; the service never saw it
    BadGatewayAfterCommit, // the service did it; the gateway still answers 502
    Hold,                  // the service answers; the answer is held until release(), then dropped
};
const char* faultName(Fault fault);

class FaultProxy {
  public:
    struct Rule {
        std::string method;   // "" = any
        std::string pathPart; // a piece of the path; "" = any
        Fault fault = Fault::Pass;
        int times = -1;       // how many requests it takes; -1 = every one
    };

    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/api/v1"

    // After the service restarted on another port.
    void setUpstreamPort(int port) { m_upstream = port; }
    void setDelay(int msecs) { m_delayMs = msecs; }

    // Rules are tried in order before the random faults.
    void addRule(Rule rule);
    // Each request of `method` (any when empty) whose path holds `pathPart` fails with one of `faults` in
    // `percent` of cases, drawn from `seed`.
    void setRandom(std::uint64_t seed, int percent, std::vector<Fault> faults, std::string method = "POST",
                   std::string pathPart = "");
    void clear(); // no rules, no random faults

    // Rewrites the body of every answer the service gave before it goes on to the client (a fault that
    // drops or replaces the answer wins). The hook gets the method, the path without its query and the
    // body, and returns the body to send; Content-Length follows it. It runs on the proxy's threads.
    using Rewrite = std::function<std::string(const std::string& method, const std::string& path, const std::string& body)>;
    void setRewrite(Rewrite rewrite);
    // Requests taken and not yet answered or dropped.
    int inFlight() const { return m_inFlight; }

    // Held answers: how many are waiting, and letting them go (their connections close unanswered).
    bool waitHeld(int count, int msecs);
    void release();

    // Faults done so far by name, and requests passed untouched.
    std::map<std::string, int> injected() const;
    std::string summary() const;

  private:
    Fault decide(const std::string& method, const std::string& path);
    void acceptLoop();
    void serve(int client);
    bool sleepFor(int msecs); // false when the proxy is stopping

    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_upstream;
    std::atomic<int> m_delayMs{3000};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_inFlight{0};
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
    std::vector<Rule> m_rules;
    int m_percent = 0;
    std::vector<Fault> m_randomFaults;
    std::string m_randomMethod, m_randomPath;
    std::mt19937_64 m_random;
    std::map<std::string, int> m_counts;
    Rewrite m_rewrite;
    int m_held = 0;
    int m_releases = 0;
};

} // namespace tavimo::test
