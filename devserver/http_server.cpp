#include "http_server.h"

#include "api_error.h"
#include "dev_server.h"

#include <microhttpd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netdb.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>

namespace tavimo::devserver {
namespace {

using Clock = std::chrono::steady_clock;
// How much of a body over the limit is read and dropped before the connection is cut.
constexpr size_t kMaxDroppedBytes = 64 * 1024 * 1024;
// A declared body at most this far over its limit, sent without waiting for "100 Continue", is read and
// dropped before the refusal goes: a reply sent while the client is still sending, followed by the close,
// reaches it as a reset, not as the refusal.
constexpr size_t kDrainedBytes = 4 * 1024 * 1024;

std::string tlsError() {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown TLS error";
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    return text;
}

SSL_CTX* newServerContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        throw std::runtime_error("Cannot make a TLS context: " + tlsError());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
    return ctx;
}

SSL_CTX* checked(SSL_CTX* ctx) {
    if (SSL_CTX_check_private_key(ctx) != 1) {
        std::string message = tlsError();
        SSL_CTX_free(ctx);
        throw std::runtime_error("The TLS key does not match the certificate: " + message);
    }
    return ctx;
}


SSL_CTX* makeTlsContextFromPem(const std::string& certPem, const std::string& keyPem) {
    SSL_CTX* ctx = newServerContext();
    BIO* certBio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO_free(keyBio);
    bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        std::string message = tlsError();
        SSL_CTX_free(ctx);
        throw std::runtime_error("Cannot use the TLS certificate: " + message);
    }
    return checked(ctx);
}



// Why the address cannot be had, asked of the system with a socket of our own.
std::string bindFailure(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return "Cannot listen on " + where + ": the address " + host + " is not known.";
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    int error = 0;
    if (fd >= 0) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 1) != 0)
            error = errno;
        ::close(fd);
    } else {
        error = errno;
    }
    ::freeaddrinfo(found);
    if (error == EADDRINUSE)
        return "Port " + std::to_string(port) + " on " + host +
               " is already in use by another program (is another service running there?).";
    if (error == EACCES)
        return "Cannot listen on " + where + ": not allowed (ports below 1024 need special rights).";
    if (error == EADDRNOTAVAIL)
        return "Cannot listen on " + where + ": " + host + " is not an address of this computer.";
    return "Cannot listen on " + where + (error ? std::string(": ") + std::strerror(error) : std::string(".")) ;
}


// One connection as the deadline keeper sees it. A connection waits for a request head (also while idle
// between keep-alive requests), then reads a body, then is handled; only the first two have deadlines, so a
// slow or silent client is cut off while a slow handler is not.
struct ConnectionState {
    enum class Phase { Head, Body, Handling };
    int fd = -1;
    Phase phase = Phase::Head;
    Clock::time_point since = Clock::now();
};

// The bytes of request bodies held at one time, across connections. A request takes its share before its
// body is read (its declared length, or piece by piece for a body without one) and gives it back when its
// reply has gone.
class BodyBudget {
  public:
    explicit BodyBudget(size_t total) : m_free(total) {}
    bool take(size_t bytes) {
        size_t free = m_free.load();
        while (free >= bytes)
            if (m_free.compare_exchange_weak(free, free - bytes))
                return true;
        return false;
    }
    void give(size_t bytes) { m_free += bytes; }

  private:
    std::atomic<size_t> m_free;
};

// The bytes that the bodies of callers without a known token hold at once, per address.
class AddressBudget {
  public:
    bool take(const std::string& address, size_t bytes, size_t cap) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t& held = m_held[address];
        if (held + bytes > cap) {
            if (held == 0)
                m_held.erase(address);
            return false;
        }
        held += bytes;
        return true;
    }
    void give(const std::string& address, size_t bytes) {
        if (bytes == 0)
            return;
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_held.find(address);
        if (it == m_held.end())
            return;
        it->second -= std::min(it->second, bytes);
        if (it->second == 0)
            m_held.erase(it);
    }

  private:
    std::mutex m_mutex;
    std::unordered_map<std::string, size_t> m_held;
};

// One request on a connection, from its first line to its reply.
struct RequestState {
    std::string target; // as sent: path and query, not decoded
    bool started = false;
    bool refused = false;  // an early reply is queued
    bool tooLarge = false; // over the limit: the body is dropped as it comes, 413 at its end
    bool tooBusy = false;  // no room in the budget: dropped the same way, 503 at its end
    size_t limit = 0;      // this request's body limit
    size_t routeLimit = 0; // its route's: over `limit` but within this, the token is what is missing (401)
    size_t taken = 0;      // its share of the budget, given back when it ends
    size_t exempt = 0;     // a small declared body: read without a share
    BodyBudget* budget = nullptr;
    // Without a known token: its share of its address's room, given back when it ends.
    bool tokenless = false;
    std::string address;
    size_t addressTaken = 0;
    size_t addressCap = 0;
    AddressBudget* perAddress = nullptr;
    size_t dropped = 0;
    std::string body;
    // Handed to a worker (the connection waits suspended); once it is resumed, `reply` is sent, or nothing
    // at all when `noAnswer`.
    bool handed = false;
    bool noAnswer = false;
    HttpResponse reply;
};

// Threads that run handlers, first come first served. The threads that read and write the sockets hand
// every request to one of these, so a handler waiting for the database (or hashing a password) holds up
// only its own request, not the other connections its socket thread looks after.
class WorkerPool {
  public:
    void start(size_t count) {
        stopping = false;
        for (size_t i = 0; i < count; ++i)
            threads.emplace_back([this] { work(); });
    }
    // Runs what is queued, then ends the threads.
    void stop() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }
    void submit(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

  private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    bool stopping = false;
};

} // namespace

struct HttpServer::Impl {
    Handler handler;
    Limits limits;
    Log log;
    std::optional<TlsPem> tls;
    MHD_Daemon* daemon = nullptr;

    std::unique_ptr<BodyBudget> budget;
    AddressBudget perAddress;
    std::mutex mutex; // guards `connections`
    std::set<ConnectionState*> connections;
    std::thread keeper;
    std::mutex keeperMutex;
    std::condition_variable keeperWake;
    bool stopping = false;

    // Reads and writes wait for different things (a reader connection, the one write lock), so each has
    // its own workers: a queue of writes never holds up a read.
    WorkerPool readers;
    WorkerPool writers;
    std::atomic<int> handedOut{0};
    std::atomic<bool> draining{false}; // stopping: new requests are answered on the socket thread
    std::mutex handedMutex;
    std::condition_variable allBack;

    void keepDeadlines();
    static ConnectionState* stateOf(MHD_Connection* connection);
    MHD_Result answer(MHD_Connection* connection, RequestState& state, const char* method);
    HttpResponse run(const HttpRequest& request, bool& noAnswer);
};

namespace {

void freeBody(void* body) {
    delete static_cast<std::string*>(body);
}

// The reply's body goes to the library as it is, freed once sent: a long list's megabytes are not copied.
MHD_Result queue(MHD_Connection* connection, HttpResponse& reply) {
    auto* body = new std::string(std::move(reply.body));
    MHD_Response* response =
        MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &freeBody, body);
    if (!response) {
        delete body;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result queueError(MHD_Connection* connection, const ApiError& error) {
    HttpResponse reply;
    reply.status = error.status();
    reply.body = error.envelope().dump();
    if (error.status() == 503)
        reply.headers.emplace_back("Retry-After", "1");
    return queue(connection, reply);
}

ApiError tooLargeError() {
    return ApiError(413, "too_large", "The request is too large.");
}

ApiError busyError() {
    return ApiError(503, "busy", "The service is busy. Try again in a moment.");
}

std::string remoteAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

struct HeaderList {
    std::vector<std::pair<std::string, std::string>>* headers;
    size_t count = 0;
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* name, const char* value) {
    auto* list = static_cast<HeaderList*>(cls);
    ++list->count;
    if (list->headers) {
        std::string lowered = name ? name : "";
        for (char& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        list->headers->emplace_back(std::move(lowered), value ? value : "");
    }
    return MHD_YES;
}

void* logUri(void*, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    state->target = uri ? uri : "";
    return state;
}

// `more` bytes of body beyond what the request holds: from its address's room when it has no known token,
// and from the budget of all bodies. False (and nothing taken) when either is full.
bool reserve(RequestState& state, size_t more) {
    if (state.tokenless && !state.perAddress->take(state.address, more, state.addressCap))
        return false;
    if (!state.budget->take(more)) {
        if (state.tokenless)
            state.perAddress->give(state.address, more);
        return false;
    }
    state.taken += more;
    if (state.tokenless)
        state.addressTaken += more;
    return true;
}

// "Bearer <token>" with a token of the form the service hands out: letters, digits, "-", "_", ".".
std::string bearerOf(MHD_Connection* connection) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    if (!value)
        return {};
    const std::string_view text(value);
    if (text.size() < 7 + 16 || text.size() > 7 + 512 || (text.substr(0, 7) != "Bearer " && text.substr(0, 7) != "bearer "))
        return {};
    const std::string_view token = text.substr(7);
    for (char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return {};
    return std::string(token);
}

void requestDone(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    if (auto* request = static_cast<RequestState*>(*context); request && request->budget) {
        request->budget->give(request->taken);
        if (request->perAddress)
            request->perAddress->give(request->address, request->addressTaken);
    }
    delete static_cast<RequestState*>(*context);
    *context = nullptr;
    auto* impl = static_cast<HttpServer::Impl*>(cls);
    if (ConnectionState* state = HttpServer::Impl::stateOf(connection)) {
        std::lock_guard<std::mutex> guard(impl->mutex);
        state->phase = ConnectionState::Phase::Head;
        state->since = Clock::now();
    }
}

void connectionEvent(void* cls, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<HttpServer::Impl*>(cls);
    std::lock_guard<std::mutex> guard(impl->mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* state = new ConnectionState;
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            state->fd = info->connect_fd;
        impl->connections.insert(state);
        *socketContext = state;
    } else {
        // Called before the library closes the socket, so the keeper never touches a number reused since.
        auto* state = static_cast<ConnectionState*>(*socketContext);
        impl->connections.erase(state);
        delete state;
        *socketContext = nullptr;
    }
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                     const char* uploadData, size_t* uploadSize, void** context) {
    auto* impl = static_cast<HttpServer::Impl*>(cls);
    auto* state = static_cast<RequestState*>(*context);
    if (!state)
        return MHD_NO;
    if (!state->started) {
        state->started = true;
        if (ConnectionState* connectionState = HttpServer::Impl::stateOf(connection)) {
            std::lock_guard<std::mutex> guard(impl->mutex);
            connectionState->phase = ConnectionState::Phase::Body;
            connectionState->since = Clock::now();
        }
        HeaderList count{nullptr};
        MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &count);
        if (count.count > impl->limits.maxHeaders) {
            state->refused = true;
            return queueError(connection, ApiError(431, "too_many_headers", "The request has too many headers."));
        }
        // Two ways to tell where the body ends: a proxy in front may read it one way and this service the
        // other, so a second request could hide in the first one's body. Refused, not guessed.
        if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
            state->refused = true;
            return queueError(connection, ApiError::badRequest("Send either Content-Length or Transfer-Encoding, not both."));
        }
        // A body is never held past its route's limit nor past the budget of all bodies. A declared length
        // is judged from the head: over the limit, or with no room for it, the refusal goes at once, before
        // any of the body is read (and no "100 Continue" invites it); the library then closes the
        // connection after the reply. A body without a length (chunked) takes its room as it comes; once
        // over, the rest is read and dropped, the refusal goes at its end, and a client that goes on
        // sending well past the limit is cut off.
        // A body past the small size is reserved only once the caller's token is known: a stranger holds
        // no more than its address's room, however many connections it opens.
        state->limit = impl->limits.maxBodyBytes;
        if (impl->limits.bodyLimit)
            state->limit = std::min(state->limit, impl->limits.bodyLimit(method ? method : "", state->target));
        state->budget = impl->budget.get();
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        const unsigned long long declared = length ? std::strtoull(length, nullptr, 10) : 0;
        if (!length || declared > impl->limits.smallBodyBytes) {
            const std::string token = bearerOf(connection);
            if (token.empty() || !impl->limits.tokenKnown || !impl->limits.tokenKnown(token)) {
                state->routeLimit = state->limit;
                state->tokenless = true;
                state->limit = std::min(state->limit, impl->limits.tokenlessBodyBytes);
                state->perAddress = &impl->perAddress;
                state->address = remoteAddress(connection);
                state->addressCap = impl->limits.tokenlessBytesPerAddress;
            }
        }
        if (length) {
            if (declared > state->limit) {
                const bool waits = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT);
                if (waits || declared > state->limit + kDrainedBytes) {
                    state->refused = true;
                    return queueError(connection,
                                      declared > state->routeLimit ? tooLargeError() : ApiError::unauthorized());
                }
                state->tooLarge = true; // dropped as it comes, refused at its end
                return MHD_YES;
            }
            if (declared <= impl->limits.smallBodyBytes) {
                state->exempt = declared;
            } else if (!reserve(*state, declared)) {
                state->refused = true;
                return queueError(connection, busyError());
            }
        }
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        if (!state->tooLarge && !state->tooBusy) {
            const size_t size = state->body.size() + *uploadSize;
            const size_t covered = state->taken + state->exempt;
            if (size > state->limit)
                state->tooLarge = true;
            else if (size > covered && !reserve(*state, size - covered))
                state->tooBusy = true;
            if (state->tooLarge || state->tooBusy) {
                state->dropped = state->body.size();
                state->body.clear();
                state->body.shrink_to_fit();
            }
        }
        if (state->tooLarge || state->tooBusy) {
            state->dropped += *uploadSize;
            if (state->dropped > state->limit + kMaxDroppedBytes)
                return MHD_NO;
        } else {
            if (state->body.empty() && state->taken + state->exempt > *uploadSize)
                state->body.reserve(state->taken + state->exempt); // the declared length, already within the budget
            state->body.append(uploadData, *uploadSize);
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (state->tooLarge)
        return queueError(connection, state->body.size() + state->dropped > state->routeLimit ? tooLargeError()
                                                                                              : ApiError::unauthorized());
    if (state->tooBusy)
        return queueError(connection, busyError());
    if (state->refused)
        return MHD_YES; // the early reply is on its way
    if (state->handed) // back from its worker
        return state->noAnswer ? MHD_NO : queue(connection, state->reply);
    return impl->answer(connection, *state, method);
}

} // namespace

ConnectionState* HttpServer::Impl::stateOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

MHD_Result HttpServer::Impl::answer(MHD_Connection* connection, RequestState& state, const char* method) {
    if (ConnectionState* connectionState = stateOf(connection)) {
        std::lock_guard<std::mutex> guard(mutex);
        connectionState->phase = ConnectionState::Phase::Handling;
    }
    HttpRequest request;
    request.method = method ? method : "";
    const size_t q = state.target.find('?');
    request.path = percentDecode(std::string_view(state.target).substr(0, q), false);
    if (q != std::string::npos) {
        request.query = state.target.substr(q + 1);
        request.params = parseQuery(request.query);
    }
    HeaderList headers{&request.headers};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &headers);
    request.body = std::move(state.body);
    request.remoteAddress = remoteAddress(connection);

    ++handedOut;
    if (draining) {
        {
            std::lock_guard<std::mutex> guard(handedMutex);
            if (--handedOut == 0)
                allBack.notify_all();
        }
        bool noAnswer = false;
        HttpResponse response = run(request, noAnswer);
        return noAnswer ? MHD_NO : queue(connection, response);
    }
    // The connection waits, suspended, while a worker answers; the library calls onRequest again once the
    // worker resumes it, and the reply goes out from there.
    state.handed = true;
    MHD_suspend_connection(connection);
    const bool reading = request.method == "GET" || request.method == "HEAD";
    RequestState* waiting = &state;
    (reading ? readers : writers).submit([this, connection, waiting, request = std::move(request)] {
        waiting->reply = run(request, waiting->noAnswer);
        MHD_resume_connection(connection);
        std::lock_guard<std::mutex> guard(handedMutex);
        if (--handedOut == 0)
            allBack.notify_all();
    });
    return MHD_YES;
}

HttpResponse HttpServer::Impl::run(const HttpRequest& request, bool& noAnswer) {
    try {
        return handler(request);
    } catch (const CommitHookStop&) {
        noAnswer = true; // no answer at all, as if the process had stopped here
    } catch (const std::exception&) {
        if (log)
            log("A request failed unexpectedly.");
    }
    HttpResponse response;
    response.status = 500;
    response.body = ApiError(500, "internal", "Something went wrong on our side. Try again.").envelope().dump();
    return response;
}

// Cuts off connections past their deadline by shutting their socket down; the library then sees the end of
// the connection and closes it as usual.
void HttpServer::Impl::keepDeadlines() {
    std::unique_lock<std::mutex> wait(keeperMutex);
    while (!stopping) {
        keeperWake.wait_for(wait, std::chrono::milliseconds(200));
        const auto now = Clock::now();
        std::lock_guard<std::mutex> guard(mutex);
        for (ConnectionState* state : connections) {
            if (state->fd < 0 || state->phase == ConnectionState::Phase::Handling)
                continue;
            const auto limit =
                state->phase == ConnectionState::Phase::Head ? limits.headTimeout : limits.bodyTimeout;
            if (now - state->since > limit) {
                ::shutdown(state->fd, SHUT_RDWR);
                state->fd = -1;
            }
        }
    }
}

HttpServer::HttpServer(Handler handler, std::optional<TlsPem> tls, Limits limits, Log log)
    : d(std::make_unique<Impl>()) {
    d->handler = std::move(handler);
    d->limits = limits;
    d->budget = std::make_unique<BodyBudget>(limits.maxHeldBodyBytes);
    d->log = std::move(log);
    if (tls) {
        // Checked here for a readable message; the connections themselves use the library's TLS.
        SSL_CTX_free(makeTlsContextFromPem(tls->certificate, tls->key));
        // A client that hangs up mid-reply must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        d->tls = std::move(tls);
    }
}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::start(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error(bindFailure(host, port));
    // SO_REUSEADDR alone: a restarted service retakes its port at once, while a second one cannot share it.
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    int yes = 1;
    const bool bound = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                       ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1024) == 0;
    ::freeaddrinfo(found);
    if (!bound) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(bindFailure(host, port));
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int boundPort = address.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);

    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME;
    if (d->tls)
        flags |= MHD_USE_TLS;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    Impl* impl = d.get();
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(threads), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(d->limits.maxConnections), nullptr},
        // The request head (and any pipelined bytes) must fit here; a larger head is refused with 431.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(d->limits.maxHeadBytes), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT,
         static_cast<intptr_t>(std::chrono::duration_cast<std::chrono::seconds>(d->limits.bodyTimeout).count()),
         nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&logUri), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&requestDone), impl},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&connectionEvent), impl},
    };
    if (d->tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(d->tls->certificate.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(d->tls->key.c_str())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                           const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    d->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &onRequest, impl, MHD_OPTION_ARRAY, options.data(),
                                 MHD_OPTION_END);
    if (!d->daemon) {
        ::close(fd);
        throw std::runtime_error(d->tls ? "Cannot serve HTTPS with this certificate and key."
                                        : "Cannot start serving on " + host + ":" + std::to_string(boundPort) + ".");
    }
    d->stopping = false;
    d->draining = false;
    d->readers.start(d->limits.readWorkers);
    d->writers.start(d->limits.writeWorkers);
    d->keeper = std::thread([impl] { impl->keepDeadlines(); });
    return boundPort;
}

void HttpServer::stop() {
    if (!d->daemon)
        return;
    // Every suspended connection is resumed before the library stops: the requests under way finish, and
    // any that come meanwhile are answered on the socket threads.
    d->draining = true;
    {
        std::unique_lock<std::mutex> wait(d->handedMutex);
        d->allBack.wait(wait, [this] { return d->handedOut.load() == 0; });
    }
    {
        std::lock_guard<std::mutex> guard(d->keeperMutex);
        d->stopping = true;
    }
    d->keeperWake.notify_all();
    if (d->keeper.joinable())
        d->keeper.join();
    MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
    d->readers.stop();
    d->writers.stop();
}

std::string readPemFile(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(std::string("Cannot read the TLS ") + what + " " + path + ".");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace tavimo::devserver
