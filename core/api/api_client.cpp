#include "api_client.h"

#include "config/tavimo_config.h"
#include "platform/network.h"
#include "platform/plugins.h"
#include "session.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace tavimo {

// One token refresh in flight, awaited by every call that needs it.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr failure;
signals:
    void finished();
};

namespace {

// The keychain failed while keeping a new sign-in: the one error type of the client, with words for the user.
ApiException keychainFailure() {
    return ApiException(0, QStringLiteral("secure_storage"),
                        QStringLiteral("This computer's keychain could not keep your sign-in. Please try again."));
}

ApiException insecureAddress() {
    return ApiException(0, QStringLiteral("insecure_address"),
                        QStringLiteral("This copy of Tavimo is set to a service address without HTTPS, so it "
                                       "will not send anything there."));
}

// Failures that mean the answer did not (fully) arrive: no connection, reset, time-out, TLS, a broken
// protocol. Qt also reports some HTTP statuses as "protocol" or "proxy" errors (400 and 418 as
// ProtocolInvalidOperationError, 407 as ProxyAuthenticationRequiredError); with a status line those are
// answers like any other, so only the connection-level codes and a protocol breakdown count here.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int e = static_cast<int>(error);
    return (e >= 1 && e <= 99) || error == QNetworkReply::ProtocolFailure;
}

std::optional<QJsonObject> decodeObject(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);  // refuses bad UTF-8 as well
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A reply's body read as it arrives, a bounded step at a time on this (the UI) thread, into one buffer taken
// at the size the headers announce. No step copies more than the client's read step (setReadStep), whatever
// the body's length, and the finished buffer goes to its reader as it is (moved, never copied): a 16 MB
// customer book is never copied or parsed whole on this thread (QIODevice::readAll copies it whole, into
// memory just taken from the system, in one step) and is decoded by its reader on a worker thread.
class BodyReader : public QObject {
public:
    // A Content-Length past this is taken as a hint only up to it: the buffer grows from there.
    static constexpr qint64 reserveAtMost = 64 * 1024 * 1024;

    BodyReader(QNetworkReply* reply, qint64 step) : QObject(reply), m_reply(reply), m_step(step) {
        connect(reply, &QIODevice::readyRead, this, &BodyReader::readArrived);
    }

    // Reads at most one step of what has arrived; true when more is waiting.
    bool readStep() {
        if (!m_reserved) {
            m_reserved = true;
            bool ok = false;
            const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            if (ok && announced > 0)
                m_body.reserve(qsizetype(std::min(announced, reserveAtMost)));
        }
        const qint64 wanted = std::min(m_reply->bytesAvailable(), m_step);
        if (wanted > 0) {
            const qsizetype at = m_body.size();
            // Within the reserve: no copy, and the new bytes are left uninitialised for the read.
            m_body.resize(at + qsizetype(wanted));
            const qint64 got = m_reply->read(m_body.data() + at, wanted);
            m_body.resize(at + qsizetype(std::max<qint64>(got, 0)));
        }
        return m_reply->bytesAvailable() > 0;
    }

    QByteArray take() { return std::move(m_body); }

private:
    // On each arrival one step, and the rest in further steps with the event loop turning between them.
    void readArrived() {
        if (m_stepDue || !readStep())
            return;
        m_stepDue = true;
        QTimer::singleShot(0, this, [this] {
            m_stepDue = false;
            readArrived();
        });
    }

    QNetworkReply* m_reply;
    qint64 m_step;
    QByteArray m_body;
    bool m_reserved = false;
    bool m_stepDue = false;
};

// Waits for a reply within `limit` ms and gives its status and body; no answer in time, or a transport
// failure, throws the "network" exception. With `headersOnly` the limit ends once the status line and
// headers are in, and the body may then take as long as it takes. The body is read as it arrives
// (BodyReader), never in one step.
struct Answer {
    int status;
    QByteArray bytes;
};

QCoro::Task<Answer> awaitAnswer(QNetworkReply* reply, int limit, bool headersOnly, qint64 step) {
    auto* body = new BodyReader(reply, step);  // goes with the reply
    const bool timedOut = co_await finishWithin(reply, limit, headersOnly);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    bool answered = !timedOut && status.isValid() && !isTransportError(reply->error());
    // What is still waiting once the reply has finished, a step at a time (an aborted reply has nothing).
    while (answered && body->readStep())
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QByteArray bytes = answered ? body->take() : QByteArray();
    // Qt 6.4 was seen to end a reply whose connection closed just after its headers as if it were whole: a
    // body shorter than its Content-Length did not arrive. (Qt drops that header when it decompresses.)
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (answered && announced && bytes.size() < length) {
        answered = false;
        bytes = QByteArray();
    }
    reply->deleteLater();
    if (!answered)
        throw ApiException::network();
    co_return Answer{status.toInt(), std::move(bytes)};
}

// Every REST and download request. Redirects are never followed: a redirect would carry the bearer token
// and the idempotency key to another address, and turn a POST into a GET without its body. The 3xx is then
// the answer, and fails like any other status that is not a success.
QNetworkRequest restRequest(const QUrl& address) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, TavimoConfig::http2Allowed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

bool answeredWithSuccess(int status) { return status < 300; }

}  // namespace

QByteArray encodeQuery(const Query& query) {
    QByteArray out;
    for (const auto& [key, value] : query) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key).replace("%20", "+");
        out += '=';
        out += QUrl::toPercentEncoding(value).replace("%20", "+");
    }
    return out;
}

ApiClient::ApiClient(Session* session, QString appWord, QString baseUrl, QNetworkAccessManager* network,
                     QObject* parent)
    : QObject(parent), m_session(session), m_appWord(std::move(appWord)), m_baseUrl(std::move(baseUrl)),
      m_network(network) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    m_secureBase = isSecureOrLoopback(QUrl(m_baseUrl));
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::_address(const QString& path, const Query& query) const {
    QByteArray address = m_baseUrl.toUtf8() + QUrl::toPercentEncoding(path, "/-._~!$&'()*+,;=:@");
    if (!query.isEmpty())
        address += '?' + encodeQuery(query);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QCoro::Task<QJsonObject> ApiClient::get(QString path, Query query) {
    SendOptions options;
    options.query = std::move(query);
    co_return co_await _send("GET", std::move(path), std::move(options));
}

namespace {

QByteArray jsonText(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

QCoro::Task<QJsonObject> ApiClient::post(QString path, std::optional<QJsonObject> body, QString idempotencyKey,
                                         bool auth) {
    SendOptions options;
    options.body = jsonText(body.value_or(QJsonObject()));
    options.idempotencyKey = std::move(idempotencyKey);
    options.auth = auth;
    co_return co_await _send("POST", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, QJsonObject body) {
    SendOptions options;
    options.body = jsonText(body);
    co_return co_await _send("PUT", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, QJsonObject body) {
    SendOptions options;
    options.body = jsonText(body);
    co_return co_await _send("PATCH", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, JsonBody body, QString idempotencyKey, bool auth) {
    SendOptions options;
    options.body = body.toJson();
    options.idempotencyKey = std::move(idempotencyKey);
    options.auth = auth;
    co_return co_await _send("POST", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, JsonBody body) {
    SendOptions options;
    options.body = body.toJson();
    co_return co_await _send("PUT", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, JsonBody body) {
    SendOptions options;
    options.body = body.toJson();
    co_return co_await _send("PATCH", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::del(QString path) {
    SendOptions options;  // a named value: GCC 12 destroys a braced temporary inside co_await twice
    co_return co_await _send("DELETE", std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> ApiClient::_send(QByteArray method, QString path, SendOptions options) {
    const RawAnswer answer = co_await _sendRaw(std::move(method), std::move(path), std::move(options));
    const std::optional<QJsonObject> data = decodeObject(answer.bytes);
    if (answeredWithSuccess(answer.status) && data)
        co_return *data;
    throw ApiException::fromBody(answer.status, data, answer.bytes);
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString path, Query query) {
    SendOptions options;
    options.query = std::move(query);
    RawAnswer answer = co_await _sendRaw("GET", std::move(path), std::move(options));
    if (answeredWithSuccess(answer.status))
        co_return std::move(answer.bytes);  // the body as read, never copied
    throw ApiException::fromBody(answer.status, decodeObject(answer.bytes), answer.bytes);
}

QCoro::Task<ApiClient::RawAnswer> ApiClient::_sendRaw(QByteArray method, QString path, SendOptions options) {
    if (!m_secureBase)
        throw insecureAddress();
    if (options.auth && m_session->refreshToken() && !m_session->accessValid())
        co_await _refresh();

    QNetworkRequest request = restRequest(_address(path, options.query));
    request.setRawHeader("Accept", "application/json");
    QByteArray payload;
    if (options.body) {
        request.setRawHeader("Content-Type", "application/json");
        payload = *options.body;
    }
    if (options.auth && m_session->accessToken())
        request.setRawHeader("Authorization", "Bearer " + m_session->accessToken()->toUtf8());
    if (!options.idempotencyKey.isEmpty())
        request.setRawHeader("Idempotency-Key", options.idempotencyKey.toLatin1());

    QNetworkReply* reply = options.body ? m_network->sendCustomRequest(request, method, payload)
                                        : m_network->sendCustomRequest(request, method);
    // Only the beginning of the answer is timed: once the status line and headers are in, the body may take
    // as long as it takes.
    Answer answer = co_await awaitAnswer(reply, m_answerTimeout, true, m_readStep);

    if (answer.status == 401 && options.auth && m_session->refreshToken() && !options.retried) {
        m_session->forgetAccessToken();
        co_await _refresh();
        options.retried = true;
        co_return co_await _sendRaw(std::move(method), std::move(path), std::move(options));
    }
    co_return RawAnswer{answer.status, std::move(answer.bytes)};
}

QCoro::Task<void> ApiClient::_refresh() {
    if (m_refresh) {
        // Everyone who needs a refresh while one runs waits for that same one.
        std::shared_ptr<RefreshFlight> flight = m_refresh;
        if (!flight->done)
            co_await qCoro(flight.get(), &RefreshFlight::finished);
        if (flight->failure)
            std::rethrow_exception(flight->failure);
        co_return;
    }

    auto flight = std::make_shared<RefreshFlight>();
    m_refresh = flight;
    bool refused = false;
    // A sign-out or another sign-in while the refresh is on its way: its answer belongs to a session that
    // has gone, so it neither signs that user back in nor clears the session that replaced it.
    const std::optional<QString> sent = m_session->refreshToken();
    try {
        SendOptions options;
        QJsonObject body;
        body.insert(QLatin1String("refreshToken"), sent.value_or(QString()));
        options.body = jsonText(body);
        options.auth = false;
        const QJsonObject reply = co_await _send("POST", QStringLiteral("/auth/refresh"), std::move(options));
        if (m_session->refreshToken() == sent) {
            try {
                co_await m_session->apply(reply);
            } catch (const SecureStorageError&) {
                throw keychainFailure();
            }
        }
    } catch (const ApiException& e) {
        flight->failure = std::current_exception();
        refused = e.statusCode() == 401 && m_session->refreshToken() == sent;
    } catch (...) {
        flight->failure = std::current_exception();
    }
    if (refused) {
        // This refresh token is dead: sign out here, and let the app state fall back to sign-in.
        try {
            co_await m_session->clear();
        } catch (...) {
        }
        if (onSessionExpired)
            onSessionExpired();
    }
    if (m_refresh == flight)
        m_refresh.reset();
    flight->done = true;
    emit flight->finished();
    if (flight->failure)
        std::rethrow_exception(flight->failure);
}

QCoro::Task<QByteArray> ApiClient::download(QString path, Query query) {
    if (!m_secureBase)
        throw insecureAddress();
    if (m_session->refreshToken() && !m_session->accessValid())
        co_await _refresh();

    QNetworkRequest request = restRequest(_address(path, query));
    if (m_session->accessToken())
        request.setRawHeader("Authorization", "Bearer " + m_session->accessToken()->toUtf8());
    QNetworkReply* reply = m_network->get(request);
    Answer answer = co_await awaitAnswer(reply, m_downloadTimeout, false, m_readStep);
    const int status = answer.status;
    const QByteArray& bytes = answer.bytes;
    if (answeredWithSuccess(status))
        co_return std::move(answer.bytes);
    throw ApiException::fromBody(status, decodeObject(bytes), bytes);
}

QCoro::Task<QJsonObject> ApiClient::signIn(QString path, QJsonObject body) {
    body.insert(QLatin1String("app"), m_appWord);
    body.insert(QLatin1String("device"), QStringLiteral("Tavimo ") + m_appWord);
    SendOptions options;
    options.body = jsonText(body);
    options.auth = false;
    const QJsonObject reply = co_await _send("POST", std::move(path), std::move(options));
    if (reply.contains(QLatin1String("accessToken"))) {
        try {
            co_await m_session->apply(reply);
        } catch (const SecureStorageError&) {
            throw keychainFailure();
        }
    }
    co_return reply;
}

QCoro::Task<void> ApiClient::signOut() {
    const std::optional<QString> token = m_session->refreshToken();
    // Signed out in memory at once; the stored copy is deleted meanwhile. The service is told in any case:
    // a copy the keychain could not delete then holds a refresh token that no longer works.
    QCoro::Task<void> clearing = m_session->clear();
    if (token) {
        try {
            SendOptions options;
            QJsonObject body;
            body.insert(QLatin1String("refreshToken"), *token);
            options.body = jsonText(body);
            options.auth = false;
            co_await _send("POST", QStringLiteral("/auth/logout"), std::move(options));
        } catch (...) {
            // Signed out locally whatever the service answers.
        }
    }
    co_await std::move(clearing);
}

QString ApiClient::newIdempotencyKey() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString key;
    key.reserve(24);
    QRandomGenerator* secure = QRandomGenerator::system();  // the operating system's secure source
    for (int i = 0; i < 24; ++i)
        key.append(QLatin1Char(alphabet[secure->bounded(36)]));
    return key;
}

}  // namespace tavimo

#include "api_client.moc"
