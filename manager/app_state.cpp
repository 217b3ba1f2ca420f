#include "manager/app_state.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "api/session.h"
#include "offline/outbox.h"
#include "platform/guard.h"
#include "platform/network.h"
#include "platform/settings.h"
#include "realtime/realtime.h"
#include "theme/theme_preference.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QRegularExpression>

namespace tavimo {
namespace {
const QString kAppWord = QStringLiteral("manager");

}  // namespace

ManagerState::ManagerState(QString baseUrl, QObject* parent) : QObject(parent) {
    m_theme = std::make_unique<ThemePreference>(Settings::themeKey);
    m_session = std::make_unique<Session>(kAppWord);
    // The program's one network manager: a second would start its own worker thread and connections.
    m_api = std::make_unique<ApiClient>(m_session.get(), kAppWord, std::move(baseUrl), &networkManager());
    m_outbox = std::make_unique<Outbox>(m_api.get());
    m_realtime = std::make_unique<PollingRealtime>(std::chrono::milliseconds(5000), std::chrono::milliseconds(30000));
    connect(m_theme.get(), &ThemePreference::changed, this, &ManagerState::notify);
    m_api->onSessionExpired = [this] {
        m_context.reset();
        m_openProblem.reset();
        notify();
    };
}

ManagerState::~ManagerState() = default;

void ManagerState::notify() {
    // Drafts belong to the user and business that made them: keep the outbox looking at the current pair.
    m_outbox->setScope(m_session->userId(), businessId());
    emit changed();
}

QCoro::Task<void> ManagerState::start() {
    auto alive = guard(this);
    m_theme->load();
    co_await m_session->load();
    if (!alive)
        co_return;
    co_await m_outbox->load();
    if (!alive)
        co_return;
    if (m_session->refreshToken())
        co_await fetchUserAndBusiness();
    if (!alive)
        co_return;
    m_loading = false;
    notify();
}

QCoro::Task<void> ManagerState::retryStart() {
    auto alive = guard(this);
    if (!m_session->refreshToken())
        co_return;
    co_await fetchUserAndBusiness();
    if (alive)
        notify();
}

QCoro::Task<void> ManagerState::reloadUser() {
    auto alive = guard(this);
    const QJsonObject reply = co_await m_api->get(QStringLiteral("/me"));
    if (!alive)
        co_return;
    if (const QJsonValue user = reply.value(QLatin1String("user")); user.isObject()) {
        const QJsonObject record = user.toObject();
        co_await m_session->updateUser(record);
    }
}

QCoro::Task<void> ManagerState::fetchUserAndBusiness() {
    auto alive = guard(this);
    // The salon the stored user opens first is asked for beside the user: both calls wait for the one token
    // refresh and then travel together, instead of the salon waiting for the user's answer and its storing.
    const std::optional<qint64> early = firstBusinessId();
    std::optional<QCoro::Task<QJsonObject>> salon;
    quint64 salonRequest = 0;
    if (early) {
        salonRequest = ++m_openRequest;
        salon.emplace(m_api->get(businessPath(*early)));
    }
    std::optional<QString> problem;
    bool userGone = false;
    try {
        const QJsonObject reply = co_await m_api->get(QStringLiteral("/me"));
        if (!alive)
            co_return;
        const QJsonValue user = reply.value(QLatin1String("user"));
        if (user.isObject())
            co_await m_session->updateUser(user.toObject());
    } catch (const ApiException& e) {
        // A refused refresh has cleared the session already. Otherwise only a service that no longer
        // knows this user signs out; no answer or a fault of the service (a deploy) keeps the sign-in.
        userGone = e.statusCode() == 401 || e.statusCode() == 404;
        problem = e.message();
    } catch (...) {
        // Anything else (a storage failure) must not keep the loader up: go on with what is known.
    }
    if (!alive)
        co_return;
    // The salon asked for early counts only for the user the service has just described: still theirs,
    // still the first, and no password to replace first. Otherwise its answer is not waited for (the call
    // runs to its end unread), so a failed start shows at once.
    const bool useEarly = salon && !userGone && !problem && m_session->refreshToken() && firstBusinessId() == early;
    std::optional<QJsonObject> earlyReply;
    std::optional<QString> earlyProblem;
    if (useEarly) {
        try {
            earlyReply = co_await *salon;
        } catch (const ApiException& e) {
            earlyProblem = e.message();
        }
        if (!alive)
            co_return;
    }
    if (userGone) {
        m_openProblem.reset();
        co_await m_session->clear();
        co_return;
    }
    if (!problem && m_session->refreshToken()) {
        if (!useEarly) {
            problem = co_await openFirstBusiness();
        } else if (earlyProblem) {
            problem = earlyProblem;
        } else if (salonRequest == m_openRequest) {  // no other salon was chosen meanwhile
            try {
                applyBusiness(*early, *earlyReply);
            } catch (const ApiException& e) {
                problem = e.message();
            }
        }
    }
    if (alive)
        m_openProblem = problem;
}

std::optional<qint64> ManagerState::firstBusinessId() const {
    const QList<QJsonObject> businesses = m_session->businesses();
    // A temporary password opens no salon until it is replaced; the password change opens it after.
    if (businesses.isEmpty() || m_session->mustChangePassword())
        return std::nullopt;
    return json::id(businesses.first().value(QLatin1String("id")));
}

QString ManagerState::businessPath(qint64 id) { return QStringLiteral("/businesses/%1").arg(id); }

QCoro::Task<std::optional<QString>> ManagerState::openFirstBusiness() {
    const std::optional<qint64> id = firstBusinessId();
    if (!id)
        co_return std::nullopt;
    try {
        co_await openBusiness(*id);
    } catch (const ApiException& e) {
        co_return e.message();
    }
    co_return std::nullopt;
}

QCoro::Task<void> ManagerState::afterSignIn() {
    auto alive = guard(this);
    std::optional<QString> problem = co_await openFirstBusiness();
    if (!alive)
        co_return;
    m_openProblem = problem;
    notify();
}

QCoro::Task<void> ManagerState::openBusiness(qint64 id) {
    auto alive = guard(this);
    const quint64 request = ++m_openRequest;
    const QJsonObject reply = co_await m_api->get(businessPath(id));
    // Of two overlapping switches, the business chosen last wins, whichever reply comes back last.
    if (!alive || request != m_openRequest)
        co_return;
    applyBusiness(id, reply);
}

void ManagerState::applyBusiness(qint64 id, const QJsonObject& reply) {
    // Every page's calls are built on the context's own id: a context without it, or for another salon,
    // would send them to paths that do not exist. The open salon stays as it was.
    if (json::id(reply.value(QLatin1String("business")).toObject().value(QLatin1String("id"))) != id)
        throw ApiException(200, QStringLiteral("http_200"), QStringLiteral("The service's answer could not be read."));
    m_context = reply;
    m_openProblem.reset();
    QList<qint64> ids;
    for (const QJsonValue& entry : reply.value(QLatin1String("branches")).toArray())
        if (const auto branch = json::id(entry.toObject().value(QLatin1String("id"))))
            ids.append(*branch);
    if (!m_branchId || !ids.contains(*m_branchId))
        m_branchId = ids.isEmpty() ? std::nullopt : std::optional<qint64>(ids.first());
    notify();
}

QCoro::Task<void> ManagerState::reloadBusiness() {
    if (const auto id = businessId())
        co_await openBusiness(*id);
}

void ManagerState::selectBranch(qint64 id) {
    m_branchId = id;
    notify();
}

QCoro::Task<void> ManagerState::signOut() {
    auto alive = guard(this);
    ++m_openRequest;  // a business still opening must not land after the sign-out
    m_pendingPassword.reset();
    m_context.reset();
    m_branchId.reset();
    m_openProblem.reset();
    // The client clears the session first and then tells the service, which may take up to the answer limit
    // on a bad network. The user is signed out as soon as the session is empty, not when the service answers.
    QCoro::Task<void> logout = m_api->signOut();
    if (m_session->refreshToken())
        co_await qCoro(m_session.get(), &Session::changed);
    if (!alive)
        co_return;
    notify();
    co_await std::move(logout);
}

QJsonObject ManagerState::salon() const {
    return m_context ? m_context->value(QLatin1String("business")).toObject() : QJsonObject();
}

std::optional<qint64> ManagerState::businessId() const { return json::id(salon().value(QLatin1String("id"))); }

QString ManagerState::b() const {
    const auto id = businessId();
    return QStringLiteral("/businesses/") + (id ? QString::number(*id) : QString());
}

QString ManagerState::br() const {
    return b() + QStringLiteral("/branches/") + (m_branchId ? QString::number(*m_branchId) : QString());
}

QList<QJsonObject> ManagerState::branches() const {
    QList<QJsonObject> out;
    if (!m_context)
        return out;
    for (const QJsonValue& entry : m_context->value(QLatin1String("branches")).toArray())
        if (entry.isObject())
            out.append(entry.toObject());
    return out;
}

std::optional<QJsonObject> ManagerState::branch() const {
    if (!m_branchId)
        return std::nullopt;
    for (const QJsonObject& entry : branches())
        if (json::id(entry.value(QLatin1String("id"))) == m_branchId)
            return entry;
    return std::nullopt;
}

QString ManagerState::currency() const {
    const QJsonValue value = salon().value(QLatin1String("currency"));
    return value.isString() && !value.toString().isEmpty() ? value.toString() : QStringLiteral("INR");
}

Money ManagerState::money(const std::optional<QString>& text) const {
    return Money::parse(text.value_or(QStringLiteral("0")), currency());
}

QSet<QString> ManagerState::permissions() const {
    QSet<QString> out;
    if (!m_context)
        return out;
    for (const QJsonValue& entry : m_context->value(QLatin1String("myPermissions")).toArray())
        if (entry.isString())
            out.insert(entry.toString());
    return out;
}

bool ManagerState::can(const QString& permission) const { return permissions().contains(permission); }

std::optional<QColor> ManagerState::brandColor() const {
    // Anchored on the whole text: "$" alone would also accept a line break after the digits.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    const QString text = salon().value(QLatin1String("brandColor")).toString();
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QColor(text);
}

QString ManagerState::businessStatus() const { return salon().value(QLatin1String("status")).toString(); }

bool ManagerState::isSupportSession() const {
    const auto& user = m_session->user();
    return user && user->value(QLatin1String("supportSession")) == QJsonValue(true);
}

}  // namespace tavimo
