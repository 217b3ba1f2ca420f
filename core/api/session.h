#pragma once
// The signed-in identity: the access token (memory only), the refresh token and the user record (kept in the
// platform's encrypted storage so a restart keeps the user signed in).

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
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
    // True while a stored copy of a cleared session could not be deleted; the deletion is tried again on
    // the next use of the storage and every `removalRetryMs` until it succeeds.
    bool storedCopyLeft() const { return m_removalPending; }

    // How long one call of the encrypted storage may take before it counts as unreachable (a desktop
    // without a session bus makes the keychain wait for ever). Tests shorten it.
    static void setStorageTimeout(int msecs);
    static int storageTimeout();
    static void setRemovalRetryInterval(int msecs);

signals:
    void changed();
    // Sent once, the first time the storage cannot be reached, so the program can say the sign-in will not
    // be remembered.
    void storageUnavailable();
    // Sent when clear() could not delete the stored copy, so the program can say this computer still holds it.
    void storedCopyNotRemoved();

private:
    QCoro::Task<void> store();
    void markUnavailable();
    // Deletes the stored value; false when the storage failed (the deletion then stays pending).
    QCoro::Task<bool> removeStored();
    QCoro::Task<void> retryRemoval();

    QString m_appWord;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QDateTime> m_accessExpiry;
    std::optional<QJsonObject> m_user;
    // The text the keychain is known to hold under the key (read at load, or being written since); none when
    // unknown or removed.
    std::optional<QString> m_storedText;
    bool m_storageUnavailable = false;
    bool m_removalPending = false;
    QTimer* m_removalRetry = nullptr;
};

}  // namespace tavimo
