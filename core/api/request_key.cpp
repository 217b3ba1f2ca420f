/*
 * Decides whether a creating request goes out under the last try's idempotency key or a new one.
 * keyForText compares the body's JSON text with the last one, and the outcome reported through
 * answered(), failed() or failedOtherwise() sets whether the key may be used again. The state
 * describes one try at a time, so each outcome must be reported before the next keyFor; postKeyed
 * does this for its callers.
 */
#include "request_key.h"

#include "api_client.h"

#include <QJsonDocument>

namespace tavimo {

QString RequestKey::keyFor(const QJsonObject& body) {
    // QJsonObject writes its keys sorted, so the order in which members were inserted does not
    // change the text.
    return keyForText(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString RequestKey::keyFor(const JsonBody& body) {
    return keyForText(body.toJson());
}

QString RequestKey::keyForText(QByteArray body) {
    if (!m_keep || !m_body || *m_body != body || m_key.isEmpty())
        m_key = ApiClient::newIdempotencyKey();
    m_body = std::move(body);
    // Only failed() sets this again, so a try whose outcome is never reported does not pass its
    // key on.
    m_keep = false;
    return m_key;
}

void RequestKey::answered() {
    m_open.removeAll(m_key);
    m_keep = false;
}

void RequestKey::failed(const ApiException& error) {
    m_keep = indefinite(error);
    if (m_keep) {
        if (!m_open.contains(m_key))
            m_open << m_key;
    } else {
        m_open.removeAll(m_key);
    }
}

void RequestKey::failedOtherwise() {
    // m_open stays as it is: this failure does not settle an earlier uncertain try.
    m_keep = false;
}

bool RequestKey::indefinite(const ApiException& error) {
    return error.isNetwork() || error.statusCode() >= 500 || error.code() == QLatin1String("in_progress");
}

namespace {

template <typename Body>
QCoro::Task<QJsonObject> postKeyedBody(ApiClient& api, QString path, Body body, std::shared_ptr<RequestKey> key) {
    // Drawn before the post, which moves the body away.
    const QString idempotencyKey = key->keyFor(body);
    try {
        QJsonObject reply = co_await api.post(std::move(path), std::move(body), idempotencyKey);
        key->answered();
        co_return reply;
    } catch (const ApiException& error) {
        key->failed(error);
        throw;
    } catch (...) {
        key->failedOtherwise();
        throw;
    }
}

}  // namespace

QCoro::Task<QJsonObject> postKeyed(ApiClient& api, QString path, QJsonObject body, std::shared_ptr<RequestKey> key) {
    return postKeyedBody(api, std::move(path), std::move(body), std::move(key));
}

QCoro::Task<QJsonObject> postKeyed(ApiClient& api, QString path, JsonBody body, std::shared_ptr<RequestKey> key) {
    return postKeyedBody(api, std::move(path), std::move(body), std::move(key));
}

}  // namespace tavimo
