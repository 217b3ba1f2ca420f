#pragma once
// The HTTP layer (GNU libmicrohttpd): takes connections on one exclusively bound address, reads requests
// within limits and deadlines on an event loop (an idle or slow connection holds no thread), hands each one to
// a handler as a plain HttpRequest on a worker thread (the connection waits suspended, holding no thread) and
// sends its HttpResponse with headers and body together, so no client waits on a delayed acknowledgement
// between them. Plain HTTP or HTTPS.

#include "http_message.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavimo::devserver {

struct TlsPem {
    std::string certificate;
    std::string key;
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Log = std::function<void(const std::string&)>;

    struct Limits {
        size_t maxBodyBytes = 16 * 1024 * 1024; // with or without a Content-Length: 413
        // The body limit of one request by its method and path (as sent, with any query), at most
        // maxBodyBytes; none: maxBodyBytes for every request.
        std::function<size_t(const std::string& method, const std::string& target)> bodyLimit;
        // All bodies held at one time, across connections, from their head until their reply has gone: a
        // request whose body does not fit is refused (503) before its body is read.
        size_t maxHeldBodyBytes = 64 * 1024 * 1024;
        // A caller whose bearer token is not known (or who sends none) is judged from the head before any
        // of the budget is reserved: its body is held to `tokenlessBodyBytes` whatever the route takes, and
        // the bodies of one address without a token hold at most `tokenlessBytesPerAddress` at once, so a
        // stranger opening connections starves no one. `tokenKnown` says whether a token is a live one;
        // none: no token is.
        size_t tokenlessBodyBytes = 64 * 1024;
        size_t tokenlessBytesPerAddress = 64 * 1024;
        std::function<bool(const std::string& token)> tokenKnown;
        // A body declared at most this long (a sign-in, any ordinary form) is read without a share of the
        // budget: what such bodies hold is bounded by the connections (maxConnections of them), and a full
        // budget never refuses a sign-in.
        size_t smallBodyBytes = 4 * 1024;
        size_t maxHeaders = 100;                // 431
        size_t maxHeadBytes = 32 * 1024;        // request line and headers: 431 (414 for the line)
        size_t maxConnections = 4000;           // beyond: new connections are closed at once
        // From the end of the last reply (or the connection's start) to a whole request head: covers idle
        // keep-alive connections and heads sent a byte at a time.
        std::chrono::milliseconds headTimeout{10000};
        std::chrono::milliseconds bodyTimeout{30000}; // from the head to the whole body
        // Threads that run handlers: GET and HEAD on the readers, everything else on the writers.
        size_t readWorkers = 8;
        size_t writeWorkers = 8;
    };

    // Throws std::runtime_error with a readable message for an unusable certificate or key.
    HttpServer(Handler handler, std::optional<TlsPem> tls, Limits limits, Log log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (0 = any free port) so that no other program can listen there at the same time, and
    // starts serving on background threads. Returns the port; throws std::runtime_error when the address
    // cannot be had (e.g. "Port 8787 on 127.0.0.1 is already in use by another program.").
    int start(const std::string& host, int port);
    void stop();

    struct Impl; // public only for the library's callbacks

  private:
    std::unique_ptr<Impl> d;
};

// The PEM text of a file; throws with a readable message.
std::string readPemFile(const std::string& path, const char* what);

} // namespace tavimo::devserver
