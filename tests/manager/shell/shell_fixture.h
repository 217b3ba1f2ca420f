/*
 * Lets tests run the real client and state code against canned answers. ShellService routes each
 * request of its ScriptedServer through answer(), which reads the public fields at that moment, so
 * a test can change a field between requests and the next answer follows. The usual order is to
 * fill `contexts`, call signedIn() for a state, then hand that state to a window. Each step keeps
 * using the one before it: the service must outlive the state, and the state must outlive the
 * window.
 */
#pragma once
// A scripted service for the shell's tests: sign-in, business contexts whose permissions, status and
// branches each test chooses, notices and logout; and the window the shell sits in.

#include "api/api_client.h"
#include "api/session.h"
#include "desktop/window_frame.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/shell/shell.h"
#include "support/scripted_server.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace tavimo::test {

// Every permission name the service knows.
inline QStringList allPermissions() {
    // Kept in alphabetical order. Tests use this as the set that unlocks everything, so a
    // permission added here can change what they expect to see.
    return {QStringLiteral("attendance.manage"), QStringLiteral("billing.create"),  QStringLiteral("billing.void"),
            QStringLiteral("bookings.manage"),   QStringLiteral("bookings.view"),   QStringLiteral("branches.manage"),
            QStringLiteral("business.manage"),   QStringLiteral("campaigns.send"),  QStringLiteral("cash.manage"),
            QStringLiteral("customers.manage"),  QStringLiteral("customers.view"),  QStringLiteral("employees.manage"),
            QStringLiteral("employees.status_override"), QStringLiteral("employees.view"), QStringLiteral("expenses.manage"),
            QStringLiteral("inventory.manage"),  QStringLiteral("loyalty.manage"),  QStringLiteral("members.manage"),
            QStringLiteral("notifications.manage"), QStringLiteral("offers.manage"), QStringLiteral("payroll.manage"),
            QStringLiteral("queue.manage"),      QStringLiteral("reports.financial"), QStringLiteral("reports.view"),
            QStringLiteral("reviews.respond"),   QStringLiteral("roles.manage"),    QStringLiteral("services.manage"),
            QStringLiteral("staff.self")};
}

// A business context as the service sends it.
inline QJsonObject context(qint64 id, const QStringList& permissions, const QJsonObject& extra = {},
                           QList<std::pair<qint64, QString>> branches = {{11, QStringLiteral("MG Road")},
                                                                         {12, QStringLiteral("Indiranagar")}}) {
    // Ids travel as JSON numbers; a double holds whole numbers exactly up to 2^53, far above the
    // ids used here.
    QJsonObject business{{QStringLiteral("id"), double(id)}, {QStringLiteral("name"), QStringLiteral("Glow Studio")}};
    // Merged last and into the inner "business" object, so `extra` can replace the defaults:
    // {"name": "X"} would take the place of "Glow Studio".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        business.insert(it.key(), it.value());
    // An empty list of branches is allowed and gives an empty array, not a missing key.
    QJsonArray branchList;
    for (const auto& [branchId, name] : branches)
        branchList.append(QJsonObject{{QStringLiteral("id"), double(branchId)}, {QStringLiteral("name"), name}});
    // The role stays "owner" whatever the permissions are, so a test that narrows the permissions
    // changes "myPermissions" alone.
    return QJsonObject{{QStringLiteral("business"), business},
                       {QStringLiteral("branches"), branchList},
                       {QStringLiteral("myPermissions"), QJsonArray::fromStringList(permissions)},
                       {QStringLiteral("myRole"), QStringLiteral("owner")},
                       {QStringLiteral("links"), QJsonArray()}};
}

// The server's handler captures `this`, so the object has to stay where it was built; signedIn()
// takes it by reference for the same reason.
class ShellService {
public:
    ShellService() {
        server.setHandler([this](const ScriptedServer::Request& r) { return answer(r); });
    }

    // The first match wins: sign-in routes, notices, known businesses, then the test's own
    // handler, and 404 at the end. A handler therefore can't override the routes above it; those
    // are steered through the fields.
    ScriptedServer::Response answer(const ScriptedServer::Request& r) {
        // Drops the prefix by length without comparing it: "/api/v1/me" becomes "/me". The handler
        // still receives the request with its full path.
        const QByteArray path = r.path.mid(int(qstrlen("/api/v1")));
        if (path == "/auth/login")
            return ScriptedServer::json(200, QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("a")},
                                                                       {QStringLiteral("refreshToken"), QStringLiteral("r")},
                                                                       {QStringLiteral("expiresIn"), 900},
                                                                       {QStringLiteral("user"), user}})
                                                 .toJson(QJsonDocument::Compact));
        // Only a new access token comes back, no refresh token and no user. The "a2" tells it
        // apart from the "a" given at login.
        if (path == "/auth/refresh")
            return ScriptedServer::json(200, "{\"accessToken\":\"a2\",\"expiresIn\":900}");
        if (path == "/me")
            return ScriptedServer::json(200, QJsonDocument(QJsonObject{{QStringLiteral("user"), user}}).toJson(QJsonDocument::Compact));
        if (path == "/auth/logout")
            return ScriptedServer::json(200, "{}");
        // Matched by the end of the path, so the notices are the same for every business. A status
        // other than 200 fails both reading them and marking them read.
        if (path.endsWith("/notices") || path.endsWith("/notices/read")) {
            if (noticesStatus != 200)
                return ScriptedServer::json(noticesStatus, "{}");
            return ScriptedServer::json(200, QJsonDocument(path.endsWith("/read") ? noticesAfterRead : notices)
                                                 .toJson(QJsonDocument::Compact));
        }
        if (path.startsWith("/businesses/")) {
            bool ok = false;
            // The whole rest must be a number: "1" is looked up, while "1/branches" fails to
            // convert and falls through to the handler, as does an id without a context. The
            // method isn't looked at, so a PATCH to a known business is answered with its context
            // too.
            const qint64 id = path.mid(int(qstrlen("/businesses/"))).toLongLong(&ok);
            if (ok && contexts.contains(id))
                return ScriptedServer::json(200, QJsonDocument(contexts.value(id)).toJson(QJsonDocument::Compact));
        }
        if (handler)
            return handler(r);
        return ScriptedServer::json(404, "{\"error\":{\"code\":\"not_found\",\"message\":\"Not found.\"}}");
    }

    // Compares the end of the full path, so "/businesses/1" counts "/api/v1/businesses/1" but not
    // "/api/v1/businesses/1/notices". It counts since the service was built, so take a count
    // before an action and compare afterwards.
    int count(const QByteArray& method, const QByteArray& pathEnd) const {
        int n = 0;
        for (const ScriptedServer::Request& r : server.requests)
            if (r.method == method && r.path.endsWith(pathEnd))
                ++n;
        return n;
    }

    ScriptedServer server;
    // Sent by both login and "/me". The business listed here has id 1, so `contexts` needs an
    // entry under 1 for it to load.
    QJsonObject user{{QStringLiteral("id"), 5},
                     {QStringLiteral("name"), QStringLiteral("Asha Rao")},
                     {QStringLiteral("email"), QStringLiteral("asha@glow.test")},
                     {QStringLiteral("businesses"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Glow Studio")}}}}};
    // Empty at first: until a test inserts a context, a request for a business falls through to
    // the handler or the 404.
    QHash<qint64, QJsonObject> contexts;
    QJsonObject notices{{QStringLiteral("unread"), 0}, {QStringLiteral("notices"), QJsonArray()}};
    // The answer to marking as read. It doesn't change `notices`, so a later fetch returns the old
    // unread count unless the test updates that as well.
    QJsonObject noticesAfterRead{{QStringLiteral("unread"), 0}, {QStringLiteral("notices"), QJsonArray()}};
    int noticesStatus = 200;
    ScriptedServer::Handler handler;  // anything else
};

// The state signed in as `service.user`, with the first business open.
inline std::unique_ptr<ManagerState> signedIn(ShellService& service) {
    auto state = std::make_unique<ManagerState>(service.server.baseUrl());
    state->api().setAnswerTimeout(2000);  // short enough for the no-answer cases, long for a loaded machine
    // The empty body is enough, as answer() accepts every login without looking at it.
    run(state->api().signIn(QStringLiteral("/auth/login"), QJsonObject()));
    // Comes after the sign-in because it loads data on behalf of the signed-in user.
    run(state->afterSignIn());
    return state;
}

// The window as the program builds it: the frame, a scope holding the state, the shell inside.
struct ShellWindow {
    // The state is only borrowed and must outlive this object.
    explicit ShellWindow(ManagerState* state, bool dark = false) {
        scope = new ManagerScope(state);
        frame = std::make_unique<TavimoWindowFrame>(QStringLiteral("Manager"), scope);
        ThemeScope::apply(frame.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        shell = new Shell(scope);
        scope->layout()->addWidget(shell);
        frame->resize(1280, 800);
        frame->show();
        // Missing exposure or activation is only a warning, so tests still run on a platform that
        // doesn't report them; those that depend on focus may then fail later.
        if (!QTest::qWaitForWindowExposed(frame.get()))
            qWarning("window not exposed");
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame.get()))
            qWarning("window not active");
        // Last, because a widget receives keyboard focus only once its window is active.
        shell->setFocus();
    }
    // The one owning member. The two pointers below refer to widgets inside the frame and are not
    // to be deleted separately.
    std::unique_ptr<TavimoWindowFrame> frame;
    ManagerScope* scope = nullptr;
    Shell* shell = nullptr;
};

}  // namespace tavimo::test
