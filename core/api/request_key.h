#pragma once
// The Idempotency-Key of one creating request across its tries. A try that got no definite answer (no
// answer at all, a 5xx, or "still being processed") may have done its work on the service, so the next try
// of the same body sends the same key and the service answers it without doing the work twice. A definite
// answer, or a changed body, starts a new key.
//
//     RequestKey key;                                     // one per dialog
//     const QString k = key.keyFor(body);
//     try { reply = co_await api.post(path, body, k); key.answered(); }
//     catch (const ApiException& e) { key.failed(e); throw; }
//     ...
//     if (key.uncertain()) reload();                      // closed after a try that may have gone through

#include "api_exception.h"
#include "json_body.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavimo {

class ApiClient;

class RequestKey {
public:
    // The key to send `body` with: the kept one while the body is the same as the last try's and that try
    // had no definite answer; otherwise a fresh one.
    QString keyFor(const QJsonObject& body);
    QString keyFor(const JsonBody& body);
    // The try got its answer (a success).
    void answered();
    // The try failed with `error`; keeps the key when the failure says nothing definite about the work.
    void failed(const ApiException& error);
    // Any other failure: the request was never sent as such, so the next try draws a new key.
    void failedOtherwise();

    // Some try may have been done by the service without the program learning of it (a later definite
    // answer to the same key settles it; one to another key does not).
    bool uncertain() const { return !m_open.isEmpty(); }

    // No answer, a 5xx or in_progress: the service may have done the work (or may still be doing it).
    static bool indefinite(const ApiException& error);

private:
    QString keyForText(QByteArray body);

    std::optional<QByteArray> m_body;  // the last try's JSON text
    QString m_key;
    bool m_keep = false;  // the last try had no definite answer: its key goes again with the same body
    QStringList m_open;   // keys whose tries had no definite answer yet
};

// Posts `body` to `path` under the key `key` gives it, and tells `key` how the try ended. The key is shared so
// it outlives a dialog that goes while the call runs.
QCoro::Task<QJsonObject> postKeyed(ApiClient& api, QString path, QJsonObject body, std::shared_ptr<RequestKey> key);
QCoro::Task<QJsonObject> postKeyed(ApiClient& api, QString path, JsonBody body, std::shared_ptr<RequestKey> key);

}  // namespace tavimo
