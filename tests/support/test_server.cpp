/*
 * Runs a DevServer on an in-memory demo database and converts its std::string data to Qt types for
 * the tests. An observer copies each reported request into m_requests, which tests read, count and
 * clear. Both sides take m_mutex, so recording and reading may happen on different threads.
 */
#include "test_server.h"

#include "devserver/dev_server.h"
#include "devserver/seed.h"

#include <QMutexLocker>

namespace tavimo::test {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options options) {
    devserver::Options o;
    o.db = ":memory:";
    o.seed = "demo";
    o.dev = true;
    // The same password that SignedIn puts in its default login body.
    o.demoPassword = password().toStdString();
    o.accessTtl = options.accessTtl;
    o.refreshTtl = options.refreshTtl;
    o.refreshGrace = options.refreshGrace;
    o.autoApprove = options.autoApprove;
    o.tlsSelfSigned = options.tls;
    o.passwordIterations = 1000; // tests sign in often; the hash format stays the same
    o.log = [](const std::string&) {};
    m_server = std::make_unique<devserver::DevServer>(o);
    m_server->start();
    // Set after start(), so the log begins with the first request reported from here on. The
    // lambda keeps `this`, which is one reason the class cannot be copied.
    m_server->setRequestObserver([this](const devserver::RequestRecord& record) {
        LoggedRequest logged{qs(record.method),       qs(record.path),           qs(record.query),
                             record.hasAuthorization, qs(record.idempotencyKey), record.status};
        QMutexLocker locker(&m_mutex);
        m_requests.append(logged);
    });
    const devserver::DemoSeed& demo = *m_server->demo();
    // Filled by position: the order must follow the fields of Logins, since all of them are
    // strings and a swap would still compile.
    m_logins = {qs(demo.ownerEmail),     qs(demo.ownerUsername),   qs(demo.receptionistEmail),
                qs(demo.temporaryEmail), qs(demo.unverifiedEmail), qs(demo.supportCode)};
}

TestServer::~TestServer() {
    // The observer uses m_mutex and m_requests, which are declared after m_server and so destroyed
    // before it. Stopping here happens while they still exist.
    m_server->stop();
}

QString TestServer::password() {
    return QStringLiteral("salon-test-2468");
}

QString TestServer::baseUrl() const {
    return qs(m_server->baseUrl());
}
QString TestServer::origin() const {
    return qs(m_server->origin());
}
quint16 TestServer::port() const {
    return static_cast<quint16>(m_server->port());
}
QByteArray TestServer::certificatePem() const {
    return QByteArray::fromStdString(m_server->certificatePem());
}

QString TestServer::ownerName() const {
    return qs(m_server->demo()->ownerName);
}
qint64 TestServer::salonId() const {
    return m_server->demo()->salonId;
}
qint64 TestServer::pendingSalonId() const {
    return m_server->demo()->pendingSalonId;
}
qint64 TestServer::suspendedSalonId() const {
    return m_server->demo()->suspendedSalonId;
}

QList<qint64> TestServer::branchIds() const {
    QList<qint64> ids;
    for (auto id : m_server->demo()->branchIds)
        ids.append(id);
    return ids;
}

void TestServer::revokeRefreshTokens() {
    m_server->revokeRefreshTokens();
}
void TestServer::expireAccessTokens() {
    m_server->expireAccessTokens();
}
void TestServer::advanceClock(int seconds) {
    m_server->advanceClock(std::chrono::seconds(seconds));
}

QList<TestServer::LoggedRequest> TestServer::requests() const {
    QMutexLocker locker(&m_mutex);
    // The copy is made under the lock, so the caller's list does not change when later requests
    // arrive.
    return m_requests;
}

int TestServer::count(const QString& method, const QString& path) const {
    // "/auth/login" becomes "/api/v1/auth/login", while a path that already has the prefix is
    // kept. The comparison below is exact and case-sensitive; the query is logged separately and
    // plays no part in it.
    const QString full = path.startsWith(QLatin1String("/api/v1")) ? path : QStringLiteral("/api/v1") + path;
    QMutexLocker locker(&m_mutex);
    int n = 0;
    for (const auto& request : m_requests)
        if (request.method == method && request.path == full)
            ++n;
    return n;
}

void TestServer::clearRequests() {
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

} // namespace tavimo::test
