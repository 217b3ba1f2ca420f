/*
 * Sets up a signed-in client for a test: it builds a ManagerState against a TestServer, posts the
 * sign-in with the blocking run(), and hands out widgets that read that state. Both constructors
 * end in signIn(), which creates the state, so the accessors dereference it without a check. The
 * scope is made lazily and changes owner: it belongs to this object while it has no parent, and to
 * the window once window() has placed it.
 */
#include "support/signed_in.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace tavimo::test {

// m_own is declared before m_server, so it is already filled when m_server takes its pointer.
SignedIn::SignedIn(Options options) : m_own(std::make_unique<TestServer>(options.server)), m_server(m_own.get()) {
    signIn(options);
}

SignedIn::SignedIn(TestServer& server, Options options) : m_server(&server) { signIn(options); }

SignedIn::~SignedIn() {
    // Views first, then the state they read, then the service.
    m_window.reset();
    // The QPointer is null if the scope went with the window; a scope under some other parent is
    // left to that parent.
    if (m_scope && !m_scope->parentWidget())
        delete m_scope.data();
    m_state.reset();
    m_own.reset();
}

void SignedIn::signIn(const Options& options) {
    m_state = std::make_unique<ManagerState>(options.baseUrl.isEmpty() ? m_server->baseUrl() : options.baseUrl);
    if (options.answerTimeout > 0)
        m_state->api().setAnswerTimeout(options.answerTimeout);
    QJsonObject body = options.body;
    // Only the plain login path gets default credentials; on another path an empty body is sent as
    // it is.
    if (body.isEmpty() && options.path == QLatin1String("/auth/login"))
        body = QJsonObject{{QStringLiteral("login"), options.login.isEmpty() ? m_server->logins().owner : options.login},
                           {QStringLiteral("password"), TestServer::password()}};
    m_reply = run(m_state->api().signIn(options.path, body));
    if (options.openSalon)
        run(m_state->afterSignIn());
}

ApiClient& SignedIn::api() const { return m_state->api(); }

Session& SignedIn::session() const { return m_state->session(); }

ManagerScope* SignedIn::scope() {
    if (!m_scope)
        m_scope = new ManagerScope(m_state.get());
    return m_scope;
}

QWidget* SignedIn::window(bool dark, QSize size) {
    m_window.reset();  // a new one each time, with a new scope: the old views go with the old window
    m_window = std::make_unique<QWidget>();
    m_window->resize(size);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Resetting the old window also cleared the QPointer to its scope, so a new one is made; a
    // scope asked for earlier and not yet placed is used here.
    ManagerScope* s = scope();
    s->setParent(m_window.get());
    layout->addWidget(s);
    ThemeScope::apply(m_window.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the test window was not exposed");
    return m_window.get();
}

}  // namespace tavimo::test
