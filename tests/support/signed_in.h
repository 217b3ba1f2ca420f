#pragma once
// The in-process service with a demo user signed in, in one line: a ready ApiClient, ManagerState (the
// user's first salon and branch open) and ManagerScope for the views under test.
//
//     test::SignedIn app;                                    // its own service, the owner signed in
//     auto* dialog = new WalkInDialog(app.scope());
//     run(app.api().get(app.state().b() + "/services"));
//
//     test::SignedIn desk(server, {.login = server.logins().receptionist});   // on a service already running
//
// Sign-in or the salon's context failing throws, so a test that cannot start says why at once.

#include "support/test_server.h"

#include <QJsonObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>

class QWidget;

namespace tavimo {
class ApiClient;
class ManagerScope;
class ManagerState;
class Session;
}  // namespace tavimo

namespace tavimo::test {

struct SignedInOptions {
    QString login = {};                    // empty: the owner
    QString path = QStringLiteral("/auth/login");
    QJsonObject body = {};                 // empty: the login with TestServer::password()
    int answerTimeout = 0;                 // ms a call waits for an answer; 0: the client's own default
    bool openSalon = true;                 // run afterSignIn (the salon's context, its first branch)
    TestServer::Options server = {};       // for a service of its own
    QString baseUrl = {};                  // empty: the service's own; e.g. a fault proxy's in front of it
};

class SignedIn {
public:
    using Options = SignedInOptions;

    // Starts a service of its own and signs in on it.
    explicit SignedIn(Options options = {});
    // Signs in on `server`, which must outlive this.
    explicit SignedIn(TestServer& server, Options options = {});
    ~SignedIn();
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;

    TestServer& server() const { return *m_server; }
    ManagerState& state() const { return *m_state; }
    ApiClient& api() const;
    Session& session() const;
    // A ManagerScope holding the state, made on first use as a top-level widget (not shown). Put it in a
    // window of the test's own, or use window(). This deletes it unless something else took it.
    ManagerScope* scope();
    // A shown, themed window of `size` with scope() filling it (light dense theme, or dark). Each call
    // makes a new window and scope; the previous one goes, with everything in it.
    QWidget* window(bool dark = false, QSize size = QSize(1100, 900));
    // The sign-in's own reply (tokens, user).
    const QJsonObject& signInReply() const { return m_reply; }

private:
    void signIn(const Options& options);

    std::unique_ptr<TestServer> m_own;
    TestServer* m_server = nullptr;
    std::unique_ptr<ManagerState> m_state;
    QPointer<ManagerScope> m_scope;
    std::unique_ptr<QWidget> m_window;
    QJsonObject m_reply;
};

}  // namespace tavimo::test
