#pragma once
// Creating requests that got no answer wait here until the user sends them again ("Sync now"). Each keeps the
// idempotency key of the attempt that got no answer, so a request that did reach the service is not made
// twice. The queue survives a restart in the plain preferences and belongs to the user who made each draft;
// each draft keeps the business it was made in and is sent to that business, whichever salon is open.
// Nothing is sent automatically.

#include "api/json_body.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tavimo {

class ApiClient;

struct OutboxItem {
    QString id;  // the Idempotency-Key sent on every attempt
    QString method = QStringLiteral("POST");
    QString path;  // below the API base address
    JsonBody body;  // sent, and stored, in its own order
    QString label;                 // shown to the user
    QDateTime createdAt;           // local time
    std::optional<QString> error;  // the service's message once it refused the request; none while waiting
    // Who made the draft. Drafts stored before these were recorded have neither and are shown to anyone.
    std::optional<qint64> userId;
    std::optional<qint64> businessId;

    bool waiting() const { return !error.has_value(); }
};

// A failure of the outbox itself (not of the service): the preferences could not be written, or a stored
// draft cannot be sent. The message is meant for the user.
class OutboxError : public std::runtime_error {
public:
    explicit OutboxError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class Outbox : public QObject {
    Q_OBJECT
public:
    // Where a stored queue that could not be read is kept, untouched, instead of being thrown away.
    static const QString unreadableKey;

    explicit Outbox(ApiClient* api, QObject* parent = nullptr);

    // The signed-in user and the open business. Only that user's drafts (and drafts that belong to nobody in
    // particular), of every business, are listed, counted and sent; everyone else's stay stored, untouched.
    // New drafts are made for the open business.
    void setScope(std::optional<qint64> userId, std::optional<qint64> businessId);
    std::optional<qint64> scopeUserId() const { return m_userId; }
    std::optional<qint64> scopeBusinessId() const { return m_businessId; }

    // Replaces the queue with the stored one. Never fails: a stored value that cannot be read is moved to
    // `unreadableKey` (readable drafts in it are kept) and the queue starts without it.
    QCoro::Task<void> load();

    // Queues a POST of `body` to `path` under the key the caller already sent it with (a fresh key when
    // empty), for the current scope. Fails with OutboxError when the queue cannot be stored; the draft then
    // stays in memory.
    QCoro::Task<OutboxItem> add(QString path, JsonBody body, QString label, QString idempotencyKey);
    QCoro::Task<OutboxItem> add(QString path, QJsonObject body, QString label, QString idempotencyKey);

    // Sends the waiting drafts of the current scope in order and gives the number sent. A refusal marks that
    // draft with the service's message and goes on; no answer, a server fault, a request still in progress,
    // an ended session (401), a time-out (408) or a rate limit (429) stop the run with the rest waiting.
    // A second call while a run is under way gives 0 at once.
    QCoro::Task<int> flush();
    // What stopped the last run before its end (no answer, a fault of the service): the failure's words.
    // None when the last run went through every draft, or before the first run.
    const std::optional<QString>& lastRunStopped() const { return m_lastStop; }

    // Removes a draft (waiting or failed). Fails with OutboxError when the queue cannot be stored.
    QCoro::Task<void> discard(OutboxItem item);

    // The drafts of the current scope, in the order they were added.
    QList<OutboxItem> items() const;
    // How many of those are waiting (not refused).
    int pending() const;
    bool flushing() const { return m_flushing; }

signals:
    void changed();

private:
    bool inScope(const OutboxItem& item) const;
    qsizetype indexOf(const QString& id) const;
    // Writes every draft (all users'), then notifies; throws OutboxError when the write failed.
    void store();

    QPointer<ApiClient> m_api;
    QList<OutboxItem> m_items;  // every stored draft, in order, whoever made it
    std::optional<qint64> m_userId;
    std::optional<qint64> m_businessId;
    bool m_flushing = false;
    std::optional<QString> m_lastStop;
};

}  // namespace tavimo
