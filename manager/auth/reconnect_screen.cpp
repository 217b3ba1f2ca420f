/*
 * Builds the message and the two buttons from the ManagerState found through ManagerScope, and
 * runs the retry. The message is read from openProblem() when the screen is built, and again when
 * a retry ends with the screen still standing. Signing out is handed straight to the state.
 */
#include "manager/auth/reconnect_screen.h"

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "platform/guard.h"
#include "widgets/empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

ReconnectScreen::ReconnectScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reconnectScreen"));
    ManagerState& state = ManagerScope::read(this);
    auto* actions = new QWidget();
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_again = new QPushButton(QStringLiteral("Try again"), actions);
    m_again->setObjectName(QStringLiteral("tryAgain"));
    m_signOut = new QPushButton(QStringLiteral("Sign out"), actions);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setProperty("variant", QStringLiteral("text"));
    row->addWidget(m_signOut);
    row->addWidget(m_again);
    connect(m_again, &QPushButton::clicked, this, [this] { tryAgain(); });
    // Held weakly: a click that comes after the state is gone does nothing.
    QPointer<ManagerState> app = &state;
    connect(m_signOut, &QPushButton::clicked, this, [app] {
        if (app)
            app->signOut();
    });

    auto* empty = new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Could not reach Tavimo"),
                                 state.openProblem().value_or(QString()), actions, std::nullopt, this);
    // tryAgain() finds this widget by the same name, so the two strings must change together or
    // the message stops updating.
    empty->setObjectName(QStringLiteral("reconnect"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty, 0, Qt::AlignCenter);
    setFocusProxy(m_again);
}

// The button is disabled before the wait, so a second click can't start another retry. After the
// wait, guard() tells whether the screen still exists before a member is touched.
QCoro::Task<void> ReconnectScreen::tryAgain() {
    QPointer<ManagerState> app = &ManagerScope::read(this);
    auto alive = guard(this);
    m_again->setEnabled(false);
    m_again->setText(QStringLiteral("Trying\u2026"));
    co_await app->retryStart();
    // A success replaces this screen; a new failure rebuilds it with the new reason.
    if (!alive)
        co_return;
    m_again->setEnabled(true);
    m_again->setText(QStringLiteral("Try again"));
    if (auto* empty = findChild<EmptyState*>(QStringLiteral("reconnect")); empty && empty->messageLabel() && app)
        empty->messageLabel()->setText(app->openProblem().value_or(QString()));
}

}  // namespace tavimo
