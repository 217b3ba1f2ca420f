#include "http_server.h"

#include "api_error.h"

#include <httplib.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/pem.h>

#include <algorithm>
#include <csignal>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netdb.h>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tavimo::devserver {
namespace {

bool pollFor(socket_t sock, short events, int timeoutMs) {
    pollfd fd{sock, events, 0};
    for (;;) {
        int rc = ::poll(&fd, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0;
    }
}

void addressOf(socket_t sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &length)
                  : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &length);
    if (rc != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// Reads straight from the connection; collects everything written and sends it in one go on flush().
class ConnectionStream final : public httplib::Stream {
  public:
    ConnectionStream(socket_t sock, SSL* ssl, int readTimeoutMs)
        : m_sock(sock), m_ssl(ssl), m_readTimeoutMs(readTimeoutMs) {}

    bool is_readable() const override {
        return hasBufferedInput() || pollFor(m_sock, POLLIN, m_readTimeoutMs);
    }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        // Anything queued (an interim "100 Continue") must reach the client before we wait for its body.
        if (!m_out.empty() && !flush())
            return -1;
        if (m_inPos == m_in.size()) {
            if (size >= sizeof m_chunk)
                return rawRead(ptr, size);
            ssize_t n = rawRead(m_chunk, sizeof m_chunk);
            if (n <= 0)
                return n;
            m_in.assign(m_chunk, static_cast<size_t>(n));
            m_inPos = 0;
        }
        size_t n = std::min(size, m_in.size() - m_inPos);
        std::memcpy(ptr, m_in.data() + m_inPos, n);
        m_inPos += n;
        return static_cast<ssize_t>(n);
    }

    // A pipelined request already read from the connection.
    bool hasBufferedInput() const { return m_inPos < m_in.size() || (m_ssl && SSL_pending(m_ssl) > 0); }

    ssize_t write(const char* ptr, size_t size) override {
        m_out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(m_sock, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(m_sock, false, ip, port);
    }
    socket_t socket() const override { return m_sock; }

    bool flush() {
        size_t sent = 0;
        while (sent < m_out.size()) {
            if (m_ssl) {
                int n = SSL_write(m_ssl, m_out.data() + sent, static_cast<int>(m_out.size() - sent));
                if (n <= 0) {
                    int error = SSL_get_error(m_ssl, n);
                    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
                        continue;
                    m_out.clear();
                    return false;
                }
                sent += static_cast<size_t>(n);
            } else {
                ssize_t n = ::send(m_sock, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    m_out.clear();
                    return false;
                }
                sent += static_cast<size_t>(n);
            }
        }
        m_out.clear();
        return true;
    }

  private:
    ssize_t rawRead(char* ptr, size_t size) {
        if (!m_ssl) {
            if (!pollFor(m_sock, POLLIN, m_readTimeoutMs))
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_sock, ptr, size, 0);
            } while (n < 0 && errno == EINTR);
            return n;
        }
        for (;;) {
            if (SSL_pending(m_ssl) <= 0 && !pollFor(m_sock, POLLIN, m_readTimeoutMs))
                return -1;
            int n = SSL_read(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (n > 0)
                return n;
            int error = SSL_get_error(m_ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return -1;
        }
    }

    socket_t m_sock;
    SSL* m_ssl;
    int m_readTimeoutMs;
    std::string m_out;
    std::string m_in;
    size_t m_inPos = 0;
    char m_chunk[4096];
};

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

} // namespace

// cpp-httplib's server with its own connection loop: replies leave in one write, TLS through our context.
class LibServer : public httplib::Server {
  public:
    explicit LibServer(SSL_CTX* tls) : m_tls(tls) {}
    ~LibServer() override {
        if (m_tls)
            SSL_CTX_free(m_tls);
    }

  private:
    bool process_and_close_socket(socket_t sock) override;
    SSL_CTX* m_tls;
};

bool LibServer::process_and_close_socket(socket_t sock) {
    const int readTimeoutMs = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    timeval timeout{static_cast<time_t>(read_timeout_sec_), static_cast<suseconds_t>(read_timeout_usec_)};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(m_tls);
        if (!ssl || SSL_set_fd(ssl, sock) != 1 || SSL_accept(ssl) != 1) {
            if (ssl)
                SSL_free(ssl);
            ERR_clear_error();
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return false;
        }
    }

    ConnectionStream stream(sock, ssl, readTimeoutMs);
    // Short polls while idle, so stop() does not wait for keep-alive connections to time out.
    auto waitForRequest = [&] {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            if (stream.hasBufferedInput() || pollFor(sock, POLLIN, 100))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        return false;
    };
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && waitForRequest(); --left) {
        bool connectionClosed = false;
        ok = process_request(stream, left == 1, connectionClosed,
                             [ssl](httplib::Request& request) { request.ssl = ssl; });
        if (!stream.flush())
            ok = false;
        if (!ok || connectionClosed)
            break;
    }

    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ERR_clear_error();
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

namespace {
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

} // namespace

struct HttpServer::Impl {
    Handler handler;
    Limits limits;
    Log log;
    std::unique_ptr<LibServer> http;
    std::thread thread;
    bool running = false;
};

HttpServer::HttpServer(Handler handler, std::optional<TlsPem> tls, Limits limits, Log log)
    : d(std::make_unique<Impl>()) {
    d->handler = std::move(handler);
    d->limits = limits;
    d->log = std::move(log);
    SSL_CTX* context = tls ? makeTlsContextFromPem(tls->certificate, tls->key) : nullptr;
    // A client that hangs up mid-reply must not end the process (TLS writes cannot pass MSG_NOSIGNAL).
    if (context)
        std::signal(SIGPIPE, SIG_IGN);
    d->http = std::make_unique<LibServer>(context);
    LibServer& http = *d->http;
    http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    http.set_keep_alive_max_count(100);
    http.set_payload_max_length(limits.maxBodyBytes);
    // SO_REUSEADDR alone: a restarted service retakes its port at once, while a second one cannot share it
    // (the library's default adds SO_REUSEPORT, which lets two services listen on one port unnoticed).
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Impl* impl = d.get();
    auto serve = [impl](const httplib::Request& in, httplib::Response& out) {
        HttpRequest request;
        request.method = in.method;
        request.path = in.path;
        if (size_t q = in.target.find('?'); q != std::string::npos)
            request.query = in.target.substr(q + 1);
        request.params = std::multimap<std::string, std::string>(in.params.begin(), in.params.end());
        for (const auto& [name, value] : in.headers) {
            std::string lowered = name;
            for (char& c : lowered)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(lowered), value);
        }
        request.body = in.body;
        request.remoteAddress = in.remote_addr;
        HttpResponse response = impl->handler(request);
        out.status = response.status;
        for (auto& [name, value] : response.headers)
            out.set_header(name.c_str(), value);
        out.set_content(std::move(response.body), response.contentType.c_str());
    };
    http.Get(".*", serve).Post(".*", serve).Put(".*", serve).Patch(".*", serve).Delete(".*", serve);
    // Failures the HTTP layer answers itself (unreadable request, body too large) still get the envelope.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        ApiError error = response.status == 413 ? ApiError(413, "too_large", "The request is too large.")
                         : response.status == 404
                             ? ApiError::notFound()
                             : ApiError(response.status, response.status < 500 ? "bad_request" : "internal",
                                        "The request could not be read.");
        response.set_content(error.envelope().dump(), "application/json");
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([impl](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        if (impl->log)
            impl->log("A request failed unexpectedly.");
        response.status = 500;
        response.set_content(
            ApiError(500, "internal", "Something went wrong on our side. Try again.").envelope().dump(),
            "application/json");
    });
}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::start(const std::string& host, int port) {
    LibServer& http = *d->http;
    const int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error(bindFailure(host, port));
    d->thread = std::thread([&http] { http.listen_after_bind(); });
    // stop() only works once the accept loop runs.
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d->running = true;
    return bound;
}

void HttpServer::stop() {
    if (!d->running)
        return;
    d->http->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->running = false;
}

std::string readPemFile(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(std::string("Cannot read the TLS ") + what + " " + path + ".");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace tavimo::devserver
