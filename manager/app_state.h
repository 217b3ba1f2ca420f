#pragma once
// The one app state: it owns the REST client, the session, the outbox, the poller and the theme preference,
// holds the open business and the selected branch, and tells its observers after every change.

#include "money/money.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>


namespace tavimo {

class ApiClient;
class Outbox;
class PollingRealtime;
class Session;
class ThemePreference;

class ManagerState : public QObject {
    Q_OBJECT
public:
    // `baseUrl` is the service's address (the build's own in the program; the test service's in tests).
    explicit ManagerState(QString baseUrl, QObject* parent = nullptr);
    ~ManagerState() override;

    Session& session() const { return *m_session; }
    ApiClient& api() const { return *m_api; }
    Outbox& outbox() const { return *m_outbox; }
    PollingRealtime& realtime() const { return *m_realtime; }
    ThemePreference& theme() const { return *m_theme; }

    bool loading() const { return m_loading; }
    // The password typed at sign-in, kept in memory only while the user must replace it.
    const std::optional<QString>& pendingPassword() const { return m_pendingPassword; }
    void setPendingPassword(std::optional<QString> password) { m_pendingPassword = std::move(password); }
    const std::optional<QJsonObject>& businessContext() const { return m_context; }
    std::optional<qint64> branchId() const { return m_branchId; }

    QCoro::Task<void> start();
    // Runs start-up's fetch of the user and their first business again (the "Try again" of the screen
    // shown while the service could not be reached).
    QCoro::Task<void> retryStart();
    // Opens the user's first business; a failure does not sign anyone out: it is kept as `openProblem`
    // and the root view offers to try again.
    QCoro::Task<void> afterSignIn();
    // Why the signed-in user's business could not be opened (no answer, a fault of the service, the
    // business refused); none once one is open, after a sign-out, or while nothing was tried.
    const std::optional<QString>& openProblem() const { return m_openProblem; }
    QCoro::Task<void> openBusiness(qint64 id);
    QCoro::Task<void> reloadBusiness();
    // Fetches the signed-in user's record again (after a change to it) and keeps it in the session; a
    // failure is thrown and leaves the record as it was.
    QCoro::Task<void> reloadUser();
    void selectBranch(qint64 id);
    QCoro::Task<void> signOut();

    QJsonObject salon() const;
    std::optional<qint64> businessId() const;
    QString b() const;   // "/businesses/<id>"
    QString br() const;  // "/businesses/<id>/branches/<branchId>"
    QList<QJsonObject> branches() const;
    std::optional<QJsonObject> branch() const;
    QString currency() const;
    // An amount of the open business; no text reads as 0. Throws MoneyFormatError on a malformed text.
    Money money(const std::optional<QString>& text) const;
    QSet<QString> permissions() const;
    bool can(const QString& permission) const;
    std::optional<QColor> brandColor() const;
    QString businessStatus() const;
    bool isSupportSession() const;

signals:
    void changed();

private:
    void notify();
    // Start-up's step 2: the user record, then the first business. Clears the session only when the
    // service refused the sign-in itself.
    QCoro::Task<void> fetchUserAndBusiness();
    // The problem that kept the user's first business from opening; none when it opened or they have none.
    QCoro::Task<std::optional<QString>> openFirstBusiness();
    // The business the signed-in user opens first: none without one, or while a temporary password must
    // be replaced.
    std::optional<qint64> firstBusinessId() const;
    static QString businessPath(qint64 id);
    // Makes `reply` (the service's answer for business `id`) the open context and tells the observers;
    // throws ApiException when the answer is for another business.
    void applyBusiness(qint64 id, const QJsonObject& reply);

    std::unique_ptr<ThemePreference> m_theme;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<PollingRealtime> m_realtime;
    bool m_loading = true;
    std::optional<QString> m_pendingPassword;
    std::optional<QJsonObject> m_context;
    std::optional<qint64> m_branchId;
    std::optional<QString> m_openProblem;
    quint64 m_openRequest = 0;  // the latest openBusiness; only its reply may become the context
};

}  // namespace tavimo
