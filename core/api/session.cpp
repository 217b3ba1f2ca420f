#include "session.h"

#include "platform/clock.h"
#include "platform/plugins.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavimo {
namespace {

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
        stored = co_await Plugins::secureStorage().read(storageKey());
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
    std::exception_ptr failure;
    if (!m_storageUnavailable) {
        try {
            co_await Plugins::secureStorage().remove(storageKey());
        } catch (const SecureStorageError& e) {
            if (e.unavailable())
                markUnavailable();
            else
                failure = std::current_exception();
        }
    }
    // Signed out in memory either way: observers hear of it even when the stored copy could not be deleted.
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Session::store() {
    if (m_storageUnavailable)
        co_return;
    QJsonObject stored;
    stored.insert(QLatin1String("refreshToken"), m_refreshToken ? QJsonValue(*m_refreshToken) : QJsonValue());
    stored.insert(QLatin1String("user"), m_user ? QJsonValue(*m_user) : QJsonValue());
    const QString text = QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    try {
        co_await Plugins::secureStorage().write(storageKey(), text);
    } catch (const SecureStorageError& e) {
        if (!e.unavailable())
            throw;
        markUnavailable();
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
