#include "api_client.h"

#include "config/tavimo_config.h"
#include "platform/network.h"
#include "platform/plugins.h"
#include "session.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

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

// Waits for a reply within `limit` ms and gives its status and body; no answer in time, or a transport
// failure, throws the "network" exception. With `headersOnly` the limit ends once the status line and
// headers are in, and the body may then take as long as it takes.
struct Answer {
    int status;
    QByteArray bytes;
};

QCoro::Task<Answer> awaitAnswer(QNetworkReply* reply, int limit, bool headersOnly) {
    const bool timedOut = co_await finishWithin(reply, limit, headersOnly);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = !timedOut && status.isValid() && !isTransportError(reply->error());
    const QByteArray bytes = answered ? reply->readAll() : QByteArray();  // an aborted reply has nothing to read
    reply->deleteLater();
    if (!answered)
        throw ApiException::network();
    co_return Answer{status.toInt(), bytes};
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
    const RawAnswer answer = co_await _sendRaw("GET", std::move(path), std::move(options));
    if (answeredWithSuccess(answer.status))
        co_return answer.bytes;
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
    const Answer answer = co_await awaitAnswer(reply, m_answerTimeout, true);

    if (answer.status == 401 && options.auth && m_session->refreshToken() && !options.retried) {
        m_session->forgetAccessToken();
        co_await _refresh();
        options.retried = true;
        co_return co_await _sendRaw(std::move(method), std::move(path), std::move(options));
    }
    co_return RawAnswer{answer.status, answer.bytes};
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
    const Answer answer = co_await awaitAnswer(reply, m_downloadTimeout, false);
    const int status = answer.status;
    const QByteArray& bytes = answer.bytes;
    if (answeredWithSuccess(status))
        co_return bytes;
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
