// The local service under the front desk's load, from an open-loop client: a request is due every 5 ms
// whether or not the ones before it have been answered, and each latency counts from its due time (a slow
// answer delays no later request's clock, so a stall shows in full). Two runs of the same length on the same
// service, one after the other:
//
//   floor   GET /me alone, due every 5 ms                                   the baseline
//   mix     the desk's mix, due every 5 ms: /me, the salon, notices, a branch's services and employees, and
//           walk-ins with an Idempotency-Key (every tenth sent twice)
//           p50 and p99 of the mix    target p99 ≤ × 3 of the floor's p99 (and ≤ 50 ms); beside it each
//           kind of request's own p50, p99 and max, which show where a tail comes from
//           errors, and the walk-ins counted in the database afterwards (duplicates, missing)   target 0
//
// The service runs in this process on its own threads (as the program's tests start it), with 32 client
// threads of one keep-alive connection each.
//
//     load_client [--quick]      (--quick: 5 s each instead of 30 s)

#include "bench/bench_service.h"
#include "bench/bench_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

using namespace tavimo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kEvery = std::chrono::milliseconds(5);
constexpr int kClients = 32;

struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string key;   // Idempotency-Key, for a walk-in
    std::string name;  // the walk-in's customer
    std::string kind;  // what the tail is broken down by
};

struct Salon {
    std::string token;
    std::int64_t business = 0;
    std::vector<std::int64_t> branches;
    std::int64_t service = 0;
};

std::string randomKey(std::mt19937_64& random) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string key;
    for (int i = 0; i < 24; ++i)
        key += letters[random() % 36];
    return key;
}

// The n-th request of the mix, in the proportions a busy desk makes them (as bench/load.py's).
Request mixRequest(const Salon& salon, std::uint64_t n, std::mt19937_64& random) {
    const std::string b = "/api/v1/businesses/" + std::to_string(salon.business);
    const std::int64_t branch = salon.branches[n % salon.branches.size()];
    const int pick = int(n % 20);
    if (pick < 4)
        return {"GET", "/api/v1/me", {}, {}, {}, "me"};
    if (pick < 7)
        return {"GET", b, {}, {}, {}, "salon"};
    if (pick < 10)
        return {"GET", b + "/notices", {}, {}, {}, "notices"};
    if (pick < 14)
        return {"GET", b + "/services?branchId=" + std::to_string(branch), {}, {}, {}, "services"};
    if (pick < 18)
        return {"GET", b + "/employees?branchId=" + std::to_string(branch), {}, {}, {}, "employees"};
    char name[32];
    std::snprintf(name, sizeof name, "Bench %07llu", static_cast<unsigned long long>(n));
    const nlohmann::json body{{"customer", {{"name", name}, {"phone", ""}}},
                              {"serviceIds", {salon.service}},
                              {"priority", false}};
    return {"POST", b + "/branches/" + std::to_string(branch) + "/walk-ins", body.dump(), randomKey(random), name, "walk-in"};
}

struct Outcome {
    std::vector<double> latencies;  // ms from each request's due time to its answer
    std::map<std::string, std::vector<double>> byKind;
    int errors = 0;
    std::set<std::string> acknowledged;  // walk-ins answered 201 (or replayed)
};

// Runs `seconds` of requests due every 5 ms from `make`, on kClients connections.
Outcome openLoop(int port, const Salon& salon, double seconds, bool mix) {
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    const std::uint64_t total = std::uint64_t(seconds * 1000 / kEvery.count());
    std::atomic<std::uint64_t> next{0};
    std::mutex lock;
    Outcome out;
    out.latencies.reserve(total);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            // A request's head and body go out in two writes here; with Nagle's rule the body waits for the
            // service's delayed ACK (40 ms on Linux) and every POST takes 40 ms more than the service spends on
            // it. The program's client writes both at once, so this one must not wait either.
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30, 0);
            std::mt19937_64 random(std::uint64_t(c) * 7919 + 1);
            const httplib::Headers auth{{"Authorization", "Bearer " + salon.token}, {"Accept", "application/json"}};
            for (;;) {
                const std::uint64_t n = next.fetch_add(1);
                if (n >= total)
                    return;
                const auto due = start + n * kEvery;
                const Request request = mix ? mixRequest(salon, n, random)
                                            : Request{"GET", "/api/v1/me", {}, {}, {}, "me"};
                std::this_thread::sleep_until(due);
                // Every tenth walk-in is sent again with the same key (walk-ins are n % 20 = 18 and 19).
                const std::uint64_t walkIn = n / 20 * 2 + n % 20 % 2;
                const int sends = !request.key.empty() && walkIn % 10 == 0 ? 2 : 1;
                bool ok = true;
                for (int s = 0; s < sends; ++s) {
                    httplib::Headers headers = auth;
                    if (!request.key.empty())
                        headers.emplace("Idempotency-Key", request.key);
                    const auto reply = request.method == "GET"
                                           ? http.Get(request.path, headers)
                                           : http.Post(request.path, headers, request.body, "application/json");
                    ok = ok && reply && reply->status < 300;
                }
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
                std::lock_guard<std::mutex> hold(lock);
                out.latencies.push_back(ms);
                out.byKind[request.kind].push_back(ms);
                if (!ok)
                    ++out.errors;
                else if (!request.name.empty())
                    out.acknowledged.insert(request.name);
            }
        });
    for (std::thread& t : clients)
        t.join();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::quick(argc, argv);
    const double seconds = quick ? 5 : 30;

    // A database file, as the service runs (WAL, a real disk write per keyed request).
    bench::BenchService service({.onDisk = true});
    httplib::Client& http = service.http();
    const int port = service.port();
    Salon salon;
    salon.token = service.token();
    salon.business = service.demo().salonId;
    salon.branches = service.demo().branchIds;
    const auto services = http.Get(service.business() + "/services?branchId=" + std::to_string(salon.branches.at(0)),
                                   service.auth());
    salon.service = nlohmann::json::parse(services->body).at("services").at(0).at("id").get<std::int64_t>();

    const Outcome floor = openLoop(port, salon, seconds, false);
    const Outcome mix = openLoop(port, salon, seconds, true);

    // Every acknowledged walk-in is in the database exactly once.
    int duplicates = 0, missing = 0;
    {
        auto held = service.server().store().lock();
        devserver::Db& db = held.db();
        std::map<std::string, std::int64_t> counts;
        auto rows = db.query("SELECT c.name, COUNT(*) FROM bookings b JOIN customers c ON c.id = b.customer_id "
                             "WHERE b.type = 'walk_in' AND c.name LIKE 'Bench %' GROUP BY c.name");
        while (rows.step())
            counts[rows.text(0)] = rows.integer(1);
        for (const std::string& name : mix.acknowledged) {
            const auto found = counts.find(name);
            if (found == counts.end())
                ++missing;
            else if (found->second > 1)
                ++duplicates;
        }
    }
    service.stop();

    const double floorP50 = bench::percentile(floor.latencies, 0.5), floorP99 = bench::percentile(floor.latencies, 0.99);
    const double mixP50 = bench::percentile(mix.latencies, 0.5), mixP99 = bench::percentile(mix.latencies, 0.99);
    std::printf("load_client: %zu requests each run (one due every %lld ms, %d connections); floor errors %d; mix "
                "errors %d, walk-ins acknowledged %zu, duplicates %d, missing %d\n",
                mix.latencies.size(), static_cast<long long>(kEvery.count()), kClients, floor.errors, mix.errors,
                mix.acknowledged.size(), duplicates, missing);
    // Where the tail comes from: each kind of request of the mix on its own.
    for (const auto& [kind, values] : mix.byKind)
        std::printf("  mix %-10s %5zu requests  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", kind.c_str(), values.size(),
                    bench::percentile(values, 0.5), bench::percentile(values, 0.99),
                    *std::max_element(values.begin(), values.end()));
    bench::Figure p99{"mix: p99 from the due time", mixP99, 50, "GET /me floor p99", floorP99};
    p99.ratioTarget = 3;
    return bench::report(
        "load_client",
        {{"mix: p50 from the due time", mixP50, 0, "GET /me floor p50", floorP50},
         p99,
         {"errors, duplicates and missing walk-ins", double(mix.errors + floor.errors + duplicates + missing), 0.5,
          "none", 0, QStringLiteral("")}},
        quick);
}
