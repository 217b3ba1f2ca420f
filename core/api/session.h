#pragma once
// The signed-in identity: the access token (memory only), the refresh token and the user record (kept in the
// platform's encrypted storage so a restart keeps the user signed in).

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace tavimo {

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QString appWord, QObject* parent = nullptr);

    // "tavimo.<app word>.session"
    QString storageKey() const;

    QCoro::Task<void> load();
    QCoro::Task<void> apply(QJsonObject reply);
    QCoro::Task<void> updateUser(QJsonObject user);
    QCoro::Task<void> clear();

    bool accessValid() const;
    QList<QJsonObject> businesses() const;
    QList<QJsonObject> staffProfiles() const;
    bool mustChangePassword() const;
    QString displayName() const;
    std::optional<qint64> userId() const;

    const std::optional<QString>& accessToken() const { return m_accessToken; }
    const std::optional<QString>& refreshToken() const { return m_refreshToken; }
    const std::optional<QDateTime>& accessExpiry() const { return m_accessExpiry; }
    const std::optional<QJsonObject>& user() const { return m_user; }
    // The REST client forgets the access token before it repeats a call that met a 401.
    void forgetAccessToken() { m_accessToken.reset(); }

    // False once the encrypted storage turned out to be unreachable: the session then lives in memory for
    // this run only (never in a plain file).
    bool remembered() const { return !m_storageUnavailable; }

signals:
    void changed();
    // Sent once, the first time the storage cannot be reached, so the program can say the sign-in will not
    // be remembered.
    void storageUnavailable();

private:
    QCoro::Task<void> store();
    void markUnavailable();

    QString m_appWord;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QDateTime> m_accessExpiry;
    std::optional<QJsonObject> m_user;
    bool m_storageUnavailable = false;
};

}  // namespace tavimo
