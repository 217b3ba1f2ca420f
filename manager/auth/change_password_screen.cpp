/*
 * Lets a user replace a temporary password before going on. The screen gets its ManagerState on
 * the first show and refreshes from it afterwards; whether a remembered password exists decides if
 * the temporary field is shown. Enter in the last field and the button both lead to save(), which
 * compares the two new entries and starts run(). That coroutine sends the change, reloads the user
 * and finishes the sign-in, with m_busy set meanwhile to keep out a second attempt and a sign-out.
 */
#include "manager/auth/change_password_screen.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/auth/auth_panel.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The 16 at each side is the part of the page margin that lies inside the form; the submit button
// is added without it, which leaves room for its shadow.
QHBoxLayout* padded(QWidget* widget, Qt::Alignment align = {}) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(widget, 0, align);
    return row;
}

}  // namespace

ChangePasswordScreen::ChangePasswordScreen(QWidget* parent) : QWidget(parent) {
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("form"));
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(padded(new TavimoWordmark(28, QStringLiteral("Manager"), false, form), Qt::AlignHCenter));
    rows->addSpacing(32);
    QLabel* title = authText(QStringLiteral("Choose your password"), TextRole::HeadlineSmall, nullptr, form);
    title->setObjectName(QStringLiteral("title"));
    rows->addLayout(padded(title));
    rows->addSpacing(8);
    m_welcome = authText(QString(), TextRole::BodyMedium, "muted", form);
    m_welcome->setObjectName(QStringLiteral("welcome"));
    rows->addLayout(padded(m_welcome));
    rows->addSpacing(24);

    const QStringList lock{QStringLiteral("lock")};
    m_temporary = new AuthField(QStringLiteral("Temporary password"), QStringLiteral("currentPassword"), lock, true,
                                AuthField::Kind::Text, form);
    m_new = new AuthField(QStringLiteral("New password"), QStringLiteral("newPassword"), lock, true,
                          AuthField::Kind::Text, form);
    m_again = new AuthField(QStringLiteral("New password again"), QStringLiteral("again"), lock, true,
                            AuthField::Kind::Text, form);
    for (AuthField* field : {m_temporary, m_new, m_again}) {
        // One flag serves all three fields, so pressing any eye shows or hides them together, the
        // temporary one included while it is not visible.
        connect(field, &AuthField::revealRequested, this, [this] {
            m_revealed = !m_revealed;
            for (AuthField* f : {m_temporary, m_new, m_again})
                f->setRevealed(m_revealed);
        });
    }
    rows->addLayout(padded(m_temporary));
    // A widget instead of layout spacing, so the gap can be hidden together with the field above
    // it.
    m_temporaryGap = new QWidget(form);
    m_temporaryGap->setFixedHeight(12);
    rows->addWidget(m_temporaryGap);
    rows->addLayout(padded(m_new));
    rows->addSpacing(12);
    rows->addLayout(padded(m_again));
    // Enter in the last field saves, but never while a change is already on its way.
    connect(m_again, &AuthField::submitted, this, &ChangePasswordScreen::save);

    m_message = authText(QString(), TextRole::BodyMedium, "error", form);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->hide();
    rows->addSpacing(12);
    rows->addLayout(padded(m_message));
    rows->addSpacing(6);
    m_button = new GradientButton(QStringLiteral("Save and continue"), form);
    m_button->setObjectName(QStringLiteral("submit"));
    m_button->setButtonHeight(54);
    m_button->setExpand(true);
    connect(m_button, &QAbstractButton::clicked, this, &ChangePasswordScreen::save);
    rows->addWidget(m_button);
    m_signOut = authSignOut(form);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (m_state && !m_busy)
            m_state->signOut();
    });
    rows->addLayout(padded(m_signOut, Qt::AlignHCenter));

    // 432 in all: padded rows come out at most 400 wide.
    m_page = new AuthSplitPage(false, form, 400 + 2 * 16, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

ChangePasswordScreen::~ChangePasswordScreen() = default;

QString ChangePasswordScreen::message() const { return m_message->text(); }

void ChangePasswordScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show registers the observer and sets the focus; showing the screen again must
    // not do either twice. Until then m_state is null, which the other methods check.
    if (m_observing)
        return;
    m_observing = true;
    m_state = &ManagerScope::of(this, [this] { refresh(); });
    // Has to run before the focus is set, as it decides whether the temporary field is there to
    // receive it.
    refresh();
    (m_temporary->isVisible() ? m_temporary : m_new)->edit()->setFocus();
}

void ChangePasswordScreen::refresh() {
    if (!m_state)
        return;
    m_welcome->setText(QStringLiteral("Welcome, ") + m_state->session().displayName() +
                       QStringLiteral(". You signed in with a temporary password from Pendrix Labs. Choose your own "
                                      "password (at least 8 characters) to continue."));
    // Only when nothing was remembered at sign-in does the user type the temporary password here.
    const bool ask = !m_state->pendingPassword().has_value();
    m_temporary->setVisible(ask);
    m_temporaryGap->setVisible(ask);
}

QList<AuthField*> ChangePasswordScreen::shownFields() const {
    QList<AuthField*> out;
    // Visibility is asked relative to this screen, so the answer also holds while the window
    // itself is hidden. An error for the temporary field, when that is not shown, then ends up in
    // the form's message.
    for (AuthField* field : {m_temporary, m_new, m_again})
        if (field->isVisibleTo(const_cast<ChangePasswordScreen*>(this)))
            out.append(field);
    return out;
}

void ChangePasswordScreen::setBusy(bool busy) {
    m_busy = busy;
    m_button->setLoading(busy);
    m_signOut->setEnabled(!busy);
}

// Needs m_state to be set, which save() has checked. The keys equal the error keys of the fields,
// so a refusal naming them finds its input.
QJsonObject ChangePasswordScreen::changeBody() const {
    QJsonObject body;
    // Both as typed: the remembered temporary password, else the one typed here.
    body.insert(QStringLiteral("currentPassword"), m_state->pendingPassword().value_or(m_temporary->text()));
    body.insert(QStringLiteral("newPassword"), m_new->text());
    return body;
}

void ChangePasswordScreen::save() {
    if (m_busy || !m_state)
        return;
    // The repeated entry is compared here only and is not part of the request. Clearing all fields
    // first removes errors of an earlier attempt.
    if (m_new->text() != m_again->text()) {
        for (AuthField* field : {m_temporary, m_new, m_again})
            field->setError(QString());
        m_again->setError(QStringLiteral("The two passwords do not match."));
        return;
    }
    run();
}

QCoro::Task<void> ChangePasswordScreen::run() {
    // Screen and state can each be destroyed while a request is waiting, so both are watched and
    // checked again after each co_await before they are used.
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    // The coroutine runs at once up to its first wait, so m_busy is set before save() returns and
    // a second Enter finds it.
    setBusy(true);
    m_message->clear();
    m_message->hide();
    for (AuthField* field : {m_temporary, m_new, m_again})
        field->setError(QString());
    try {
        co_await state->api().post(QStringLiteral("/me/password"), changeBody());
        // The temporary password is spent: forget it at once, whatever happens next, also when this screen
        // has gone meanwhile.
        if (state)
            state->setPendingPassword(std::nullopt);
        if (!alive || !state)
            co_return;
        // The remembered password is gone now, so the temporary field appears; should a later step
        // fail, a new attempt can still supply the current password.
        refresh();
        co_await state->reloadUser();
        if (!alive || !state)
            co_return;
        co_await state->afterSignIn();
        // The state is not used any more after this point, so only the screen needs checking.
        if (!alive)
            co_return;
        showToast(this, QStringLiteral("Password changed. Welcome to Tavimo."));
    } catch (const ApiException& error) {
        if (alive) {
            // Brings the visible fields up to date before shownFields() is asked, so each text
            // lands under an input the user can see.
            refresh();
            const QString text = showRefusal(error, shownFields());
            m_message->setText(text);
            m_message->setVisible(!text.isEmpty());
        }
    } catch (...) {
    }
    // Reached after success as well as after an exception, so the form can be used again in both
    // cases.
    if (alive)
        setBusy(false);
}

}  // namespace tavimo
