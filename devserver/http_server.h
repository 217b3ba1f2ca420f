#pragma once
// cpp-httplib's server with two changes: each response leaves in one write (headers and body together, so
// no client waits on a delayed acknowledgement between them), and HTTPS through our own TLS context.

#include <httplib.h>

#include <openssl/ssl.h>

namespace tavimo::devserver {

class HttpServer : public httplib::Server {
  public:
    // `tls` may be null (plain HTTP); the server takes ownership.
    explicit HttpServer(SSL_CTX* tls);
    ~HttpServer() override;

  private:
    bool process_and_close_socket(socket_t sock) override;

    SSL_CTX* m_tls;
};

// A TLS context from PEM files or PEM texts; throws with a readable message.
SSL_CTX* makeTlsContextFromFiles(const std::string& certFile, const std::string& keyFile);
SSL_CTX* makeTlsContextFromPem(const std::string& certPem, const std::string& keyPem);

} // namespace tavimo::devserver
