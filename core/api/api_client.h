#pragma once
// The one REST client: bearer tokens, a shared token refresh, one repeat after a 401, JSON both ways, and
// every failure as an ApiException.

#include "api_exception.h"
#include "json_body.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace tavimo {

class RefreshFlight;

// A query in the order it is sent: keys and values form-encoded, a blank as "+".
using Query = QList<std::pair<QString, QString>>;

class ApiClient : public QObject {
    Q_OBJECT
public:
    // `baseUrl` ends in /api/v1. Calls fail without sending anything when it is not https and its host is not
    // a loopback address.
    ApiClient(Session* session, QString appWord, QString baseUrl, QNetworkAccessManager* network,
              QObject* parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<QJsonObject> get(QString path, Query query = {});
    QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = std::nullopt,
                                  QString idempotencyKey = {}, bool auth = true);
    QCoro::Task<QJsonObject> put(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> patch(QString path, QJsonObject body);
    // The same calls with a body sent in the order its members were put in.
    QCoro::Task<QJsonObject> post(QString path, JsonBody body, QString idempotencyKey = {}, bool auth = true);
    QCoro::Task<QJsonObject> put(QString path, JsonBody body);
    QCoro::Task<QJsonObject> patch(QString path, JsonBody body);
    QCoro::Task<QJsonObject> del(QString path);
    QCoro::Task<QByteArray> download(QString path, Query query = {});
    // A GET like get() (refresh, one repeat after a 401, the answer's time limit) whose body the caller
    // decodes itself: a large list read on a worker thread instead of one JSON tree on this one.
    QCoro::Task<QByteArray> getBytes(QString path, Query query = {});
    QCoro::Task<QJsonObject> signIn(QString path, QJsonObject body);
    QCoro::Task<void> signOut();

    static QString newIdempotencyKey();

    Session& session() const { return *m_session; }
    const QString& baseUrl() const { return m_baseUrl; }
    bool secureBase() const { return m_secureBase; }

    // Run when the service refuses a token refresh with 401 (the session is already cleared by then).
    std::function<void()> onSessionExpired;

    // Time limits: for the answer to begin (status line and headers), and for a whole download.
    void setAnswerTimeout(int msecs) { m_answerTimeout = msecs; }
    void setDownloadTimeout(int msecs) { m_downloadTimeout = msecs; }
    // The most bytes of a body one step on this thread copies as it arrives (the event loop turns between
    // steps); the default suits the UI thread, tests take small steps to read a body in many.
    void setReadStep(qint64 bytes) { m_readStep = std::max<qint64>(1, bytes); }

private:
    struct SendOptions {
        std::optional<QByteArray> body;  // the JSON text sent
        Query query;
        QString idempotencyKey;
        bool auth = true;
        bool retried = false;
    };

    struct RawAnswer {
        int status = 0;
        QByteArray bytes;
    };

    QCoro::Task<QJsonObject> _send(QByteArray method, QString path, SendOptions options);
    QCoro::Task<RawAnswer> _sendRaw(QByteArray method, QString path, SendOptions options);
    QCoro::Task<void> _refresh();
    QUrl _address(const QString& path, const Query& query) const;

    QPointer<Session> m_session;
    QString m_appWord;
    QString m_baseUrl;
    bool m_secureBase = false;
    QNetworkAccessManager* m_network;
    std::shared_ptr<RefreshFlight> m_refresh;
    int m_answerTimeout = 20000;
    int m_downloadTimeout = 60000;
    qint64 m_readStep = 256 * 1024;
};

// Form-encodes a query ("a b" → "a+b", "," → "%2C"), in the given order.
QByteArray encodeQuery(const Query& query);

}  // namespace tavimo
