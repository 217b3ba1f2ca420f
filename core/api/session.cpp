#include "session.h"

#include "platform/clock.h"
#include "platform/guard.h"
#include "platform/plugins.h"
#include "platform/wake_up.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

namespace tavimo {
namespace {

int g_storageTimeout = 5000;
int g_removalRetry = 30000;

// One call of the encrypted storage, run to its end in the background; `limited` waits for it only as
// long as the time limit allows.
struct StorageCall {
    bool finished = false;
    std::optional<QString> value;
    std::exception_ptr failure;
    QPointer<WakeUp> waiter;  // woken inside the call's end, so a chain of storage calls needs no loop turn
};

QCoro::Task<void> runCall(std::shared_ptr<StorageCall> call, QCoro::Task<std::optional<QString>> task) {
    try {
        call->value = co_await std::move(task);
    } catch (...) {
        call->failure = std::current_exception();
    }
    call->finished = true;
    if (call->waiter)
        call->waiter->wake();
}

// A store that has not answered within the limit counts as unreachable, like a desktop without one.
QCoro::Task<std::optional<QString>> limited(QCoro::Task<std::optional<QString>> task) {
    auto call = std::make_shared<StorageCall>();
    runCall(call, std::move(task));
    if (!call->finished) {
        WakeUp wake;
        call->waiter = &wake;
        // Timed from the application, not from `wake`: this coroutine may end inside wake(), and `wake`
        // with it, while the timer's call is still on the stack.
        QTimer::singleShot(g_storageTimeout, QCoreApplication::instance(), [waiting = QPointer<WakeUp>(&wake)] {
            if (waiting)
                waiting->wake();
        });
        co_await wake.wait();
    }
    if (!call->finished)
        throw SecureStorageError("secure storage: no answer in time", true);
    if (call->failure)
        std::rethrow_exception(call->failure);
    co_return call->value;
}

QCoro::Task<std::optional<QString>> readStored(QString key) {
    co_return co_await Plugins::secureStorage().read(std::move(key));
}

QCoro::Task<std::optional<QString>> writeStored(QString key, QString value) {
    co_await Plugins::secureStorage().write(std::move(key), std::move(value));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> deleteStored(QString key) {
    co_await Plugins::secureStorage().remove(std::move(key));
    co_return std::nullopt;
}

QList<QJsonObject> objectsOf(const std::optional<QJsonObject>& user, QLatin1String key) {
    QList<QJsonObject> out;
    if (!user)
        return out;
    const QJsonValue value = user->value(key);
    if (!value.isArray())
        return out;
    for (const QJsonValue& entry : value.toArray())
        if (entry.isObject())
            out.append(entry.toObject());
    return out;
}


}  // namespace

Session::Session(QString appWord, QObject* parent) : QObject(parent), m_appWord(std::move(appWord)) {}

void Session::setStorageTimeout(int msecs) { g_storageTimeout = qMax(1, msecs); }
int Session::storageTimeout() { return g_storageTimeout; }
void Session::setRemovalRetryInterval(int msecs) { g_removalRetry = qMax(1, msecs); }

QString Session::storageKey() const { return QStringLiteral("tavimo.%1.session").arg(m_appWord); }

void Session::markUnavailable() {
    if (m_storageUnavailable)
        return;
    m_storageUnavailable = true;
    emit storageUnavailable();
}

QCoro::Task<void> Session::load() {
    std::optional<QString> stored;
    bool corrupt = false;
    try {
        stored = co_await limited(readStored(storageKey()));
    } catch (const SecureStorageError& e) {
        if (e.unavailable()) {
            // Nothing can be stored on this desktop: start signed out and keep what follows in memory.
            markUnavailable();
            co_return;
        }
        corrupt = true;
    }
    if (!corrupt && !stored)
        co_return;

    if (!corrupt) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
        const QJsonObject object = doc.object();
        const QJsonValue token = object.value(QLatin1String("refreshToken"));
        const QJsonValue user = object.value(QLatin1String("user"));
        if (error.error != QJsonParseError::NoError || !doc.isObject() || !(token.isString() || token.isNull()) ||
            !(user.isObject() || user.isNull() || user.isUndefined())) {
            corrupt = true;
        } else {
            m_refreshToken = token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
            m_user = user.isObject() ? std::optional<QJsonObject>(user.toObject()) : std::nullopt;
            m_accessToken.reset();
            m_accessExpiry.reset();
            m_storedText = *stored;
            emit changed();
            co_return;
        }
    }

    // A stored value that cannot be read leaves the user signed out; load itself never fails.
    try {
        co_await clear();
    } catch (...) {
    }
    emit changed();
}

QCoro::Task<void> Session::apply(QJsonObject reply) {
    const QJsonValue access = reply.value(QLatin1String("accessToken"));
    m_accessToken = access.isString() ? std::optional<QString>(access.toString()) : std::nullopt;
    const QJsonValue refresh = reply.value(QLatin1String("refreshToken"));
    if (refresh.isString())
        m_refreshToken = refresh.toString();
    const QJsonValue expires = reply.value(QLatin1String("expiresIn"));
    const qint64 lifetime = expires.isDouble() ? static_cast<qint64>(expires.toDouble()) : 900;
    m_accessExpiry = Clock::now().addSecs(lifetime - 30);
    const QJsonValue user = reply.value(QLatin1String("user"));
    if (user.isObject())
        m_user = user.toObject();
    co_await store();
    emit changed();
}

QCoro::Task<void> Session::updateUser(QJsonObject user) {
    m_user = std::move(user);
    co_await store();
    emit changed();
}

QCoro::Task<void> Session::clear() {
    m_accessToken.reset();
    m_refreshToken.reset();
    m_accessExpiry.reset();
    m_user.reset();
    // Signed out in memory at once, whatever the storage does next (it may take its whole time limit).
    emit changed();
    // Also when the storage was unreachable before: a copy stored in an earlier run may still be there.
    auto alive = guard(this);
    const bool removed = co_await removeStored();
    if (alive && !removed)
        emit storedCopyNotRemoved();
}

QCoro::Task<bool> Session::removeStored() {
    auto alive = guard(this);
    m_storedText.reset();
    bool removed = false;
    try {
        co_await limited(deleteStored(storageKey()));
        removed = true;
    } catch (const SecureStorageError& e) {
        if (alive && e.unavailable())
            markUnavailable();
    }
    if (!alive)
        co_return removed;
    m_removalPending = !removed;
    if (m_removalPending) {
        if (!m_removalRetry) {
            m_removalRetry = new QTimer(this);
            m_removalRetry->setSingleShot(true);
            connect(m_removalRetry, &QTimer::timeout, this, [this] { retryRemoval(); });
        }
        m_removalRetry->start(g_removalRetry);
    } else if (m_removalRetry) {
        m_removalRetry->stop();
    }
    co_return removed;
}

QCoro::Task<void> Session::retryRemoval() {
    // Only a cleared session's copy is deleted; a new sign-in has overwritten it by then.
    if (m_removalPending && !m_refreshToken)
        co_await removeStored();
}

QCoro::Task<void> Session::store() {
    if (m_storageUnavailable)
        co_return;
    auto alive = guard(this);
    QJsonObject stored;
    stored.insert(QLatin1String("refreshToken"), m_refreshToken ? QJsonValue(*m_refreshToken) : QJsonValue());
    stored.insert(QLatin1String("user"), m_user ? QJsonValue(*m_user) : QJsonValue());
    const QString text = QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    // The keychain holds this very text already: a start whose user comes back unchanged from the service
    // writes nothing (each write is a round trip to the secret service on the way to the first page).
    if (m_storedText == text)
        co_return;
    m_storedText = text;
    try {
        co_await limited(writeStored(storageKey(), text));
    } catch (const SecureStorageError& e) {
        if (alive)
            m_storedText.reset();
        if (!e.unavailable())
            throw;
        if (alive)
            markUnavailable();
        co_return;
    } catch (...) {
        if (alive)
            m_storedText.reset();
        throw;
    }
    // The new session has replaced whatever copy an earlier sign-out could not delete.
    if (alive && m_removalPending) {
        m_removalPending = false;
        if (m_removalRetry)
            m_removalRetry->stop();
    }
}

bool Session::accessValid() const {
    return m_accessToken && m_accessExpiry && Clock::now() < *m_accessExpiry;
}

QList<QJsonObject> Session::businesses() const { return objectsOf(m_user, QLatin1String("businesses")); }
QList<QJsonObject> Session::staffProfiles() const { return objectsOf(m_user, QLatin1String("staffProfiles")); }

bool Session::mustChangePassword() const {
    return m_user && m_user->value(QLatin1String("mustChangePassword")) == QJsonValue(true);
}

QString Session::displayName() const {
    if (!m_user)
        return {};
    const QJsonValue name = m_user->value(QLatin1String("name"));
    return name.isString() ? name.toString() : QString();
}

std::optional<qint64> Session::userId() const {
    if (!m_user)
        return std::nullopt;
    const QJsonValue id = m_user->value(QLatin1String("id"));
    if (!id.isDouble())
        return std::nullopt;
    return static_cast<qint64>(id.toDouble());
}

}  // namespace tavimo

