/*
 * Brings the service up and down, and gives its owner access to the running parts. start() binds
 * the address first, then opens the database, seeds it if asked and creates the dispatcher;
 * requests arriving in between wait until settle() announces the outcome. A background thread
 * prunes old records at intervals until stop() joins it. Impl holds the state shared by the
 * request handlers, the pruner and the public methods, with one mutex for the start-up state and
 * another for the pruner's stop flag.
 */
#include "dev_server.h"

#include "crypto.h"
#include "dispatcher.h"
#include "housekeeping.h"
#include "http_server.h"
#include "idempotency.h"
#include "route_family.h"
#include "schema.h"
#include "seed.h"
#include "sessions.h"
#include "throttle.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavimo::devserver {

// Makes control characters visible and leaves other bytes as they are. The backslash is doubled so
// the result stays unambiguous: a line break becomes \n, while a typed backslash followed by n
// becomes \\n.
std::string logSafe(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text, so a final lone 0xC2 does not match the two-byte case and
        // is copied unchanged.
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080–U+009F, e.g. a terminal's CSI
            out += "\\u00";
            out += hex[next >> 4];
            out += hex[next & 15];
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void ServerContext::log(const std::string& line) const {
    // Lines carry what callers sent (paths, names, failures): escaped, no one can start a line of their own.
    const std::string safe = logSafe(line);
    // A handler set in the options is called without the mutex below, which guards only standard
    // error. It can be called from several threads, the pruner among them.
    if (options.log) {
        options.log(safe);
        return;
    }
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::fprintf(stderr, "%s\n", safe.c_str());
}

struct DevServer::Impl {
    ServerContext server;
    std::unique_ptr<Store> store;
    Router router;
    std::vector<std::unique_ptr<RouteFamily>> families;
    // Families wait here until start() moves them behind the built-in ones.
    std::vector<std::unique_ptr<RouteFamily>> extraFamilies;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<HttpServer> http;
    std::optional<DemoSeed> demo;
    std::string certificatePem;
    int port = 0;
    bool started = false;

    std::thread pruner;
    std::mutex pruneMutex;
    std::condition_variable pruneWake;
    bool pruneStop = false;

    // The port is bound before the database is opened; a request that comes in the meantime waits for the
    // dispatcher (none when the start failed).
    std::mutex readyMutex;
    std::condition_variable readyWake;
    // False means still starting. Once true, a null ready means the start failed and any other
    // value is the dispatcher to use. The two are read and written under readyMutex.
    bool settled = false;
    Dispatcher* ready = nullptr;
    Dispatcher* awaitDispatcher();
    void settle(Dispatcher* serving);
    // The database, the demo and the routes, then the dispatcher that the waiting requests go to.
    void startServing();

    void openDatabase();
    void pruneNow();
    void startPruning();
    void stopPruning();
    std::optional<TlsPem> tlsPem();
};

DevServer::DevServer(Options options) : d(std::make_unique<Impl>()) {
    d->server.options = std::move(options);
}

DevServer::~DevServer() {
    stop();
}

// Opens the file, sets it aside if its schema differs from the current one, and then creates what
// is lacking. The fingerprint covers the joined schema text of all families, so adding, removing
// or reordering one that has a schema counts as a different schema.
void DevServer::Impl::openDatabase() {
    std::string schema(coreSchema());
    schema += throttle::schema();
    for (const auto& family : families)
        schema += family->schema();
    const std::string fingerprint = crypto::sha256Hex(schema);
    const std::string& path = server.options.db;

    store = std::make_unique<Store>(path);
    bool stale = false;
    {
        // This block ends the query and releases the lock before the store may be closed and its
        // file renamed.
        auto lock = store->lock();
        Db& db = lock.db();
        db.script("CREATE TABLE IF NOT EXISTS devserver_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        auto stored = db.query("SELECT value FROM devserver_meta WHERE key = 'schema'");
        const bool hasTables =
            db.integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name != 'devserver_meta'")
                .value_or(0) > 0;
        // A new file has no other tables and is not stale. Tables without a recorded fingerprint
        // are, and so are those with a different one.
        stale = hasTables && (!stored.step() || stored.text(0) != fingerprint);
    }
    if (stale) {
        // A file from another version of the service: keep it aside rather than mix two schemas.
        store.reset();
        const std::string aside = path + ".old";
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            throw std::runtime_error("The database " + path +
                                     " was made by another version of the service; "
                                     "move it away or choose another file with --db.");
        // SQLite finds these side files by name, so any left behind would be taken for the new
        // database's own.
        std::remove((path + "-journal").c_str());
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        server.log("The database " + path + " was made by another version of the service; it was moved to " +
                   aside + " and a new one started.");
        store = std::make_unique<Store>(path);
    }
    server.store = store.get();

    auto lock = store->lock();
    Db& db = lock.db();
    // Schema, fingerprint, secret and tidying are committed together. The schema also runs on a
    // file that already has it, so its statements must accept existing tables.
    Transaction transaction(db);
    db.script("CREATE TABLE IF NOT EXISTS devserver_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.script(schema);
    db.run("INSERT OR REPLACE INTO devserver_meta (key, value) VALUES ('schema', ?)", fingerprint);
    // Unlike the fingerprint, an existing secret is kept: the new token is dropped if the row is
    // there. Reading the row back therefore gives the same secret at every start on this file.
    db.run("INSERT OR IGNORE INTO devserver_meta (key, value) VALUES ('code_secret', ?)", crypto::randomToken());
    {
        auto secret = db.query("SELECT value FROM devserver_meta WHERE key = 'code_secret'");
        secret.step();
        server.codeSecret = secret.text(0);
    }
    idempotency::tidy(db, server.now(), true);
    housekeeping::prune(db, server);
    transaction.commit();
}

Dispatcher* DevServer::Impl::awaitDispatcher() {
    std::unique_lock<std::mutex> wait(readyMutex);
    // The condition is tested before sleeping, so a request that arrives after settle() passes
    // straight through.
    readyWake.wait(wait, [this] { return settled; });
    return ready;
}

// Both values change under one lock, so a woken request cannot see settled without the matching
// dispatcher. All waiters are woken, as several requests may be held up.
void DevServer::Impl::settle(Dispatcher* serving) {
    {
        std::lock_guard<std::mutex> guard(readyMutex);
        settled = true;
        ready = serving;
    }
    readyWake.notify_all();
}

void DevServer::Impl::pruneNow() {
    // An exception leaving the pruner's thread function would end the process. Here a
    // std::exception is logged and the next round tries again.
    try {
        auto lock = store->lock();
        Transaction transaction(lock.db());
        housekeeping::prune(lock.db(), server);
        transaction.commit();
    } catch (const std::exception& error) {
        server.log(std::string("Could not forget old sign-in records: ") + error.what());
    }
}

void DevServer::Impl::startPruning() {
    pruneStop = false;
    pruner = std::thread([this] {
        std::unique_lock<std::mutex> wait(pruneMutex);
        // At least one millisecond, as an interval of zero or less would make the loop run without
        // a pause.
        const auto every = std::chrono::milliseconds(std::max(1, server.options.pruneEveryMs));
        // wait_for returns the stop flag: false after a full interval, which leads to a pruning,
        // and true as soon as a stop is asked for.
        while (!pruneWake.wait_for(wait, every, [this] { return pruneStop; })) {
            // Released during the database work, so stopPruning() can set the flag meanwhile; it
            // is then seen before the next wait.
            wait.unlock();
            pruneNow();
            wait.lock();
        }
    });
}

void DevServer::Impl::stopPruning() {
    {
        std::lock_guard<std::mutex> guard(pruneMutex);
        // Set under the mutex, so the change cannot fall between the pruner's test of the flag and
        // its going to sleep, where the wake-up would be lost. The join then waits for a pruning
        // in progress.
        pruneStop = true;
    }
    pruneWake.notify_all();
    if (pruner.joinable())
        pruner.join();
}

// Files take precedence over a self-signed certificate, and naming only one of the two is an
// error. No value means plain HTTP. certificatePem is filled only in the self-signed case.
std::optional<TlsPem> DevServer::Impl::tlsPem() {
    const Options& o = server.options;
    if (!o.tlsCertFile.empty() || !o.tlsKeyFile.empty()) {
        if (o.tlsCertFile.empty() || o.tlsKeyFile.empty())
            throw std::runtime_error("HTTPS needs both a certificate (--tls-cert) and a key (--tls-key).");
        return TlsPem{readPemFile(o.tlsCertFile, "certificate"), readPemFile(o.tlsKeyFile, "key")};
    }
    if (o.tlsSelfSigned) {
        auto [cert, key] = crypto::selfSignedCertificate();
        certificatePem = cert;
        return TlsPem{cert, key};
    }
    return std::nullopt;
}

void DevServer::addFamily(std::unique_ptr<RouteFamily> family) {
    // start() collects the schemas and routes of the families, so one added later would have
    // neither.
    if (d->started)
        throw std::logic_error("Add route families before start()");
    d->extraFamilies.push_back(std::move(family));
}

int DevServer::start() {
    if (d->started)
        return d->port;
    Options& o = d->server.options;
    if (!o.seed.empty() && o.seed != "demo")
        throw std::runtime_error("Unknown seed \"" + o.seed + "\"; the only one is \"demo\".");

    d->families = makeRouteFamilies(d->server);
    for (auto& family : d->extraFamilies)
        d->families.push_back(std::move(family));
    d->extraFamilies.clear();
    // These are plain pointers; the families vector keeps ownership.
    for (const auto& family : d->families)
        d->server.families.push_back(family.get());

    // The address first: a second service started on a port in use stops here, before it opens (and might
    // set aside) the database file of the one already running.
    const std::optional<TlsPem> tls = d->tlsPem();
    // The callbacks below hold pointers into Impl, which stays at one heap address for the life of
    // the DevServer.
    Impl* impl = d.get();
    ServerContext* server = &d->server;
    {
        std::lock_guard<std::mutex> guard(d->readyMutex);
        d->settled = false;
        d->ready = nullptr;
    }
    // The routes (no database needed) before the first request, whose body limit is the route's.
    for (const auto& family : d->families)
        family->addRoutes(d->router);
    HttpServer::Limits limits;
    const Router* router = &d->router;
    limits.bodyLimit = [router](const std::string& method, const std::string& target) {
        return router->bodyLimit(method, target);
    };
    // Asked from a request's head; until the service has started no token is known yet.
    limits.tokenKnown = [impl, server](const std::string& token) {
        {
            // Answers false during start-up instead of waiting as the request handler does. A
            // non-null ready also guarantees that openDatabase() has set server->store, which is
            // used below.
            std::lock_guard<std::mutex> guard(impl->readyMutex);
            if (!impl->settled || !impl->ready)
                return false;
        }
        auto lock = server->store->read();
        return sessions::authenticate(lock.db(), *server, token).has_value();
    };
    d->http = std::make_unique<HttpServer>(
        [impl](const HttpRequest& request) {
            if (Dispatcher* serving = impl->awaitDispatcher())
                return serving->handle(request);
            return errorResponse(ApiError(503, "unavailable", "The service could not start."));
        },
        tls, std::move(limits), [server](const std::string& line) { server->log(line); });
    const int port = d->http->start(o.host, o.port);
    d->port = port;
    // Built from the port that start() returned, not from the one in the options.
    d->server.origin = std::string(tls ? "https://" : "http://") + o.host + ":" + std::to_string(port);
    try {
        d->startServing();
    } catch (...) {
        // Has to come before the HTTP server is stopped: requests blocked in awaitDispatcher() are
        // released by it and answer 503, where otherwise they would wait without end.
        d->settle(nullptr);
        d->http->stop();
        d->http.reset();
        throw;
    }
    // Only after startServing() has succeeded, since pruning needs the store. The failure path
    // above thus has no pruner to stop.
    d->startPruning();
    d->started = true;
    return port;
}

void DevServer::Impl::startServing() {
    Options& o = server.options;
    openDatabase();

    if (o.seed == "demo") {
        auto lock = store->lock();
        Db& db = lock.db();
        // Any existing user prevents seeding, so restarting on the same file does not add the demo
        // twice, and demo() then returns null.
        if (db.integer("SELECT COUNT(*) FROM users").value_or(0) > 0) {
            server.log("The database already holds data, so the demo salon is not added again.");
        } else {
            if (o.demoPassword.empty()) {
                const char* alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
                // Three groups of four joined by hyphens, 14 characters in all. The password is
                // written back to the options, where options() shows it.
                o.demoPassword = crypto::randomText(alphabet, 4) + "-" + crypto::randomText(alphabet, 4) +
                                 "-" + crypto::randomText(alphabet, 4);
            }
            Transaction transaction(db);
            demo = seedDemo(db, server, o.demoPassword);
            transaction.commit();
        }
    }

    dispatcher = std::make_unique<Dispatcher>(server, router);
    // Comes last, so the first request let through finds the schema and any demo data committed.
    settle(dispatcher.get());
}

void DevServer::stop() {
    // Makes a second call, or one before start(), do nothing; the destructor relies on this. The
    // store and the dispatcher are kept, so store() still works afterwards.
    if (!d->started)
        return;
    d->stopPruning();
    d->http->stop();
    d->started = false;
}

int DevServer::port() const {
    return d->port;
}
std::string DevServer::origin() const {
    return d->server.origin;
}
std::string DevServer::baseUrl() const {
    return d->server.origin + "/api/v1";
}
bool DevServer::tls() const {
    return d->server.origin.rfind("https:", 0) == 0;
}
std::string DevServer::certificatePem() const {
    return d->certificatePem;
}
const DemoSeed* DevServer::demo() const {
    return d->demo ? &*d->demo : nullptr;
}
const Options& DevServer::options() const {
    return d->server.options;
}

Store& DevServer::store() {
    if (!d->store)
        throw std::logic_error("The service has not started");
    return *d->store;
}

void DevServer::setRequestObserver(std::function<void(const RequestRecord&)> observer) {
    // The dispatcher is created by start(), so an observer or hook can be set only after that.
    if (!d->dispatcher)
        throw std::logic_error("Start the service first");
    d->dispatcher->setObserver(std::move(observer));
}

void DevServer::setHandlerHook(std::function<void(const std::string&, const std::string&)> hook) {
    if (!d->dispatcher)
        throw std::logic_error("Start the service first");
    d->dispatcher->setHook(std::move(hook));
}

void DevServer::setCommittedHook(std::function<void(const std::string&, const std::string&)> hook) {
    if (!d->dispatcher)
        throw std::logic_error("Start the service first");
    d->dispatcher->setCommittedHook(std::move(hook));
}

void DevServer::revokeRefreshTokens() {
    auto lock = store().lock();
    sessions::revokeAllRefreshTokens(lock.db(), d->server);
}

void DevServer::expireAccessTokens() {
    auto lock = store().lock();
    sessions::expireAllAccessTokens(lock.db(), d->server);
}

void DevServer::advanceClock(std::chrono::seconds by) {
    d->server.clock.advance(by);
}

// Empty before start(), which is when the families add their routes. The last field is true for
// Access::Signed and false for any other kind of access.
std::vector<DevServer::RouteInfo> DevServer::routes() const {
    std::vector<RouteInfo> list;
    for (const Route* route : d->router.routes())
        list.push_back({route->method, route->pattern, route->options.access == Access::Signed});
    return list;
}

} // namespace tavimo::devserver
