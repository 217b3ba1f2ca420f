#include "outbox.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/session.h"  // api_client.h reads Session through a QPointer
#include "platform/clock.h"
#include "platform/guard.h"
#include "platform/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <exception>

namespace tavimo {

const QString Outbox::unreadableKey = Settings::outboxKey + QStringLiteral(".unreadable");

namespace {

const QString storeFailed = QStringLiteral("Could not save the offline drafts on this computer.");

// The stored local time, without a zone, with milliseconds: 2025-01-05T14:03:22.512
const QString createdAtFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// A key goes out as a header: only letters, digits, "_" and "-" are taken back from the store.
bool usableKey(const QString& key) {
    if (key.isEmpty() || key.size() > 128)
        return false;
    for (const QChar c : key) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                        c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

// An id as stored: a whole number, or absent/null for none. Anything else makes the entry unreadable.
bool readId(const QJsonValue& value, std::optional<qint64>& out) {
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (d != static_cast<double>(static_cast<qint64>(d)))
        return false;
    out = static_cast<qint64>(d);
    return true;
}

// One stored draft; `text` is its JSON text, from which the body is read in its order (drafts stored before
// the order was kept have their body's keys sorted, which the service takes just the same).
std::optional<OutboxItem> itemFromJson(const QJsonValue& value, const QByteArray& text) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue method = o.value(QLatin1String("method"));
    const QJsonValue path = o.value(QLatin1String("path"));
    const QJsonValue body = o.value(QLatin1String("body"));
    const QJsonValue label = o.value(QLatin1String("label"));
    const QJsonValue createdAt = o.value(QLatin1String("createdAt"));
    const QJsonValue error = o.value(QLatin1String("error"));
    if (!id.isString() || !usableKey(id.toString()) || !method.isString() || !path.isString() ||
        !path.toString().startsWith(QLatin1Char('/')) || !body.isObject())
        return std::nullopt;
    if (!(label.isString() || label.isUndefined()) || !(createdAt.isString() || createdAt.isUndefined()) ||
        !(error.isString() || error.isNull() || error.isUndefined()))
        return std::nullopt;
    const std::optional<JsonBody> entry = JsonBody::fromJson(text);
    std::optional<JsonBody> ordered = entry ? entry->object(QStringLiteral("body")) : std::nullopt;
    if (!ordered)
        return std::nullopt;

    OutboxItem item;
    if (!readId(o.value(QLatin1String("userId")), item.userId) ||
        !readId(o.value(QLatin1String("businessId")), item.businessId))
        return std::nullopt;
    item.id = id.toString();
    item.method = method.toString();
    item.path = path.toString();
    item.body = std::move(*ordered);
    item.label = label.toString();
    const QDateTime created = QDateTime::fromString(createdAt.toString(), Qt::ISODateWithMs);
    item.createdAt = created.isValid() ? created.toLocalTime() : QDateTime();
    if (error.isString())
        item.error = error.toString();
    return item;
}

JsonBody itemToJson(const OutboxItem& item) {
    JsonBody o;
    o.insert(QLatin1String("id"), item.id);
    o.insert(QLatin1String("method"), item.method);
    o.insert(QLatin1String("path"), item.path);
    o.insert(QLatin1String("body"), item.body);
    o.insert(QLatin1String("label"), item.label);
    o.insert(QLatin1String("createdAt"),
             item.createdAt.isValid() ? item.createdAt.toLocalTime().toString(createdAtFormat) : QString());
    o.insert(QLatin1String("error"), item.error ? QJsonValue(*item.error) : QJsonValue(QJsonValue::Null));
    if (item.userId)
        o.insert(QLatin1String("userId"), double(*item.userId));
    if (item.businessId)
        o.insert(QLatin1String("businessId"), double(*item.businessId));
    return o;
}

enum class Outcome { Sent, Refused, Stop };

Outcome outcomeOf(const ApiException& e) {
    const int status = e.statusCode();
    // The client fails a success without a JSON object; the service did take the request.
    if (status >= 200 && status < 300)
        return Outcome::Sent;
    // No answer, a server fault, the first attempt still running, a session that ended during the run, a
    // time-out or a rate limit: none of these is a verdict on the draft, so it waits for the next run.
    if (status == 0 || status >= 500 || e.code() == QLatin1String("in_progress") || status == 401 ||
        status == 408 || status == 429)
        return Outcome::Stop;
    return Outcome::Refused;
}

}  // namespace

OutboxError::OutboxError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

Outbox::Outbox(ApiClient* api, QObject* parent) : QObject(parent), m_api(api) {}

void Outbox::setScope(std::optional<qint64> userId, std::optional<qint64> businessId) {
    if (m_userId == userId && m_businessId == businessId)
        return;
    m_userId = userId;
    m_businessId = businessId;
    emit changed();
}

bool Outbox::inScope(const OutboxItem& item) const {
    // Per user only: a walk-in waiting for one salon must show (and count at sign-out) while another is open.
    return !item.userId || item.userId == m_userId;
}

qsizetype Outbox::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id)
            return i;
    return -1;
}

QList<OutboxItem> Outbox::items() const {
    QList<OutboxItem> out;
    for (const OutboxItem& item : m_items)
        if (inScope(item))
            out.append(item);
    return out;
}

int Outbox::pending() const {
    int count = 0;
    for (const OutboxItem& item : m_items)
        if (inScope(item) && item.waiting())
            ++count;
    return count;
}

void Outbox::store() {
    QByteArray array = "[";
    for (const OutboxItem& item : m_items) {
        if (array.size() > 1)
            array += ',';
        array += itemToJson(item).toJson();
    }
    array += ']';
    const bool written = Settings::instance().setText(Settings::outboxKey, QString::fromUtf8(array));
    emit changed();
    if (!written)
        throw OutboxError(storeFailed);
}

QCoro::Task<void> Outbox::load() {
    m_items.clear();
    Settings& settings = Settings::instance();
    const std::optional<QString> stored = settings.text(Settings::outboxKey);
    if (stored && !stored->trimmed().isEmpty()) {
        const QByteArray text = stored->toUtf8();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        const std::optional<QList<QByteArray>> entries = JsonBody::arrayElements(text);
        bool unreadable = parseError.error != QJsonParseError::NoError || !doc.isArray() || !entries ||
                          entries->size() != doc.array().size();
        if (!unreadable) {
            const QJsonArray array = doc.array();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (std::optional<OutboxItem> item = itemFromJson(array.at(i), entries->at(i)))
                    m_items.append(std::move(*item));
                else
                    unreadable = true;
            }
        }
        // Keep the whole stored text aside, then store only what could be read. When even the copy cannot
        // be written, the stored text stays where it is.
        if (unreadable && settings.setText(unreadableKey, *stored)) {
            if (m_items.isEmpty())
                settings.remove(Settings::outboxKey);
            else
                try {
                    store();
                } catch (const OutboxError&) {
                }
        }
    }
    emit changed();
    co_return;
}

QCoro::Task<OutboxItem> Outbox::add(QString path, QJsonObject body, QString label, QString idempotencyKey) {
    JsonBody ordered = JsonBody::fromObject(body);
    co_return co_await add(std::move(path), std::move(ordered), std::move(label), std::move(idempotencyKey));
}

QCoro::Task<OutboxItem> Outbox::add(QString path, JsonBody body, QString label, QString idempotencyKey) {
    OutboxItem item;
    item.id = idempotencyKey.isEmpty() ? ApiClient::newIdempotencyKey() : std::move(idempotencyKey);
    item.path = std::move(path);
    item.body = std::move(body);
    item.label = std::move(label);
    item.createdAt = Clock::now();
    item.userId = m_userId;
    item.businessId = m_businessId;
    m_items.append(item);
    store();
    co_return item;
}

QCoro::Task<void> Outbox::discard(OutboxItem item) {
    const qsizetype i = indexOf(item.id);
    if (i < 0)
        co_return;
    m_items.removeAt(i);
    store();
}

QCoro::Task<int> Outbox::flush() {
    if (m_flushing)
        co_return 0;
    auto alive = guard(this);
    m_flushing = true;
    emit changed();

    // The run works on the drafts as they are now; drafts added meanwhile wait for the next run. Each goes
    // to its own business (its path names it), so switching salons during the run changes nothing.
    const std::optional<qint64> userId = m_userId;
    m_lastStop.reset();
    QList<OutboxItem> run;
    for (const OutboxItem& item : m_items)
        if (inScope(item) && item.waiting())
            run.append(item);

    int sent = 0;
    std::exception_ptr failure;
    try {
        for (const OutboxItem& item : run) {
            // Another user signed in: their session must not send these.
            if (m_userId != userId)
                break;
            if (indexOf(item.id) < 0)
                continue;  // discarded while the run was under way
            if (item.method != QLatin1String("POST"))
                throw OutboxError(QStringLiteral("Only POST is queued offline"));
            if (!m_api)
                throw OutboxError(QStringLiteral("Offline drafts cannot be sent right now."));

            Outcome outcome = Outcome::Sent;
            QString message;
            try {
                co_await m_api->post(item.path, item.body, item.id);
            } catch (const ApiException& e) {
                outcome = outcomeOf(e);
                message = e.displayText();
            }
            if (!alive)
                co_return sent;
            if (outcome == Outcome::Stop) {
                m_lastStop = message;
                break;
            }
            const qsizetype i = indexOf(item.id);
            if (outcome == Outcome::Sent) {
                ++sent;
                if (i >= 0)
                    m_items.removeAt(i);
            } else if (i >= 0) {
                m_items[i].error = message;
            }
            store();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return sent;
    m_flushing = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return sent;
}

}  // namespace tavimo
