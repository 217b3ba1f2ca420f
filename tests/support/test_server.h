#pragma once
// The stand-in service inside a test process: in memory, with the demo salon, in development mode (replies
// carry the e-mailed codes as devCode) and with a known password for every demo account. Tests talk to it
// over real HTTP at baseUrl().

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

namespace tavimo::devserver {
class DevServer;
}

namespace tavimo::test {

class TestServer {
  public:
    struct Options {
        int accessTtl = 900;             // seconds
        int refreshTtl = 30 * 24 * 3600; // seconds
        int refreshGrace = 300;          // seconds a rotated refresh token still works
        bool autoApprove = false;        // new salons active at once
        bool tls = false;                // HTTPS with a throw-away certificate (see certificatePem())
    };

    // One request as the service saw it; never the token or body values.
    struct LoggedRequest {
        QString method;
        QString path; // as sent, e.g. "/api/v1/auth/refresh"
        QString query;
        bool hasAuthorization = false;
        QString idempotencyKey;
        int status = 0;
    };

    // The demo accounts (all with password()).
    struct Logins {
        QString owner;         // e-mail of the salon owner
        QString ownerUsername; // the owner's username
        QString receptionist;  // front desk, first branch only, fewer permissions
        QString temporary;     // mustChangePassword true
        QString unverified;    // e-mail not verified
        QString supportCode;   // "XXXXX-XXXXX", opens the demo salon as its owner
    };

    // Starts at once on a free port; throws std::runtime_error when it cannot.
    TestServer();
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    QString baseUrl() const; // "http://127.0.0.1:<port>/api/v1" (https with tls)
    QString origin() const;
    quint16 port() const;
    QByteArray certificatePem() const; // with tls

    static QString password();
    const Logins& logins() const { return m_logins; }
    QString ownerName() const;
    qint64 salonId() const;          // the demo salon, active
    qint64 pendingSalonId() const;   // waiting for approval
    qint64 suspendedSalonId() const; // suspended
    QList<qint64> branchIds() const; // of the demo salon, in display order

    // The next refresh with any token issued so far answers 401.
    void revokeRefreshTokens();
    // The next signed call with any access token issued so far answers 401.
    void expireAccessTokens();
    // Moves the service's clock forward (tokens and codes expire without waiting).
    void advanceClock(int seconds);

    QList<LoggedRequest> requests() const;
    // Requests with this method and path; `path` with or without the "/api/v1" prefix.
    int count(const QString& method, const QString& path) const;
    void clearRequests();

    devserver::DevServer& server() { return *m_server; }

  private:
    std::unique_ptr<devserver::DevServer> m_server;
    Logins m_logins;
    mutable QMutex m_mutex;
    QList<LoggedRequest> m_requests;
};

} // namespace tavimo::test
