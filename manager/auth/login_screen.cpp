/*
 * Draws one sign-in form at a time and sends the request that belongs to it. The form is thrown
 * away and rebuilt from textsFor() and fieldsFor() when the mode or the code-sent flag changes,
 * while the typed texts live in the screen's own strings and fill the next form. A press goes
 * through submit() to run(), which owns the busy flag and shows refusals, and on to act(), which
 * sends what requestFor() built and then moves to the next mode or hands over to ManagerState. The
 * screen or the state can vanish during a request, so both coroutines check for that after a wait
 * before they touch members.
 */
#include "manager/auth/login_screen.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/auth/auth_panel.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

using Kind = AuthField::Kind;
using Mode = LoginScreen::Mode;

// A text button of the links under the form, with an optional leading glyph; `muted` draws it in the muted
// text colour instead of the brand.
class TextLink : public QPushButton {
public:
    TextLink(const QString& text, QString glyph, bool muted, QWidget* parent)
        : QPushButton(text, parent), m_glyph(std::move(glyph)), m_muted(muted) {
        setProperty("variant", QStringLiteral("text"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, but a mouse click does not pull the focus out of the input
        // being edited.
        setFocusPolicy(Qt::TabFocus);
        setFont(ThemeData::font(TextRole::LabelLarge));
        restyle();
    }

protected:
    // The colours are computed in code, so they must be computed again on a theme change. Polish
    // comes before the first show, when the link has its final place among the widgets; the theme
    // found in the constructor may have been looked up too early.
    bool event(QEvent* e) override {
        if (e->type() == ThemeScope::changeEvent() || e->type() == QEvent::Polish)
            restyle();
        return QPushButton::event(e);
    }

private:
    // Takes both colours from the theme in force now. The icon is drawn in the text colour, so it
    // has to be made anew with it. A link that is not muted gets no sheet of its own and keeps the
    // look of the "text" variant.
    void restyle() {
        const ThemeData& theme = ThemeScope::of(this);
        const QColor colour = m_muted ? theme.colors.onSurfaceVariant : theme.colors.primary;
        if (!m_glyph.isEmpty()) {
            setIcon(Icons::icon(m_glyph, colour, 18));
            setIconSize(QSize(18, 18));
        }
        if (m_muted) {
            const QString sheet = QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                      .arg(colour.red())
                                      .arg(colour.green())
                                      .arg(colour.blue())
                                      .arg(colour.alpha());
            // Setting a style sheet makes Qt style the widget again, so an unchanged one is left
            // alone.
            if (styleSheet() != sheet)
                setStyleSheet(sheet);
        }
    }

    QString m_glyph;
    bool m_muted;
};

// Callers test for the member first and decide themselves what its absence means: act() keeps the
// code held so far, toVerify() empties it.
QString devCodeOf(const QJsonObject& object) { return jsonText(object.value(QLatin1String("devCode"))); }

// The wording that differs between modes; rebuildForm() puts it into widgets.
struct Texts {
    QString title;
    QString subtitle;
    QString button;
};

// codeSent matters only for EmailCode, which has two steps: before the code is sent the button
// reads "Email me a code", afterwards "Sign in". The email is used only in the subtitles that say
// where a code went, and the caller passes it trimmed.
Texts textsFor(Mode mode, bool codeSent, const QString& email) {
    switch (mode) {
    case Mode::SignIn:
        return {QStringLiteral("Welcome back"), QStringLiteral("Sign in to run your salon."), QStringLiteral("Sign in")};
    case Mode::EmailCode:
        if (codeSent)
            return {QStringLiteral("Sign in with a code"),
                    QStringLiteral("Enter the 6-digit code we emailed to ") + email + QLatin1Char('.'),
                    QStringLiteral("Sign in")};
        return {QStringLiteral("Sign in with a code"), QStringLiteral("We email you a one-time code. No password needed."),
                QStringLiteral("Email me a code")};
    case Mode::Register:
        return {QStringLiteral("Create your account"),
                QStringLiteral("Salon owners usually get their sign-in from Pendrix Labs. Staff accounts are added by "
                               "the owner."),
                QStringLiteral("Create account")};
    case Mode::Verify:
        return {QStringLiteral("Check your email"), QStringLiteral("Enter the 6-digit code we sent to ") + email + QLatin1Char('.'),
                QStringLiteral("Verify")};
    case Mode::Forgot:
        return {QStringLiteral("Reset your password"), QStringLiteral("We will email you a code."), QStringLiteral("Send code")};
    case Mode::Reset:
        return {QStringLiteral("Choose a new password"), QStringLiteral("Enter the code from the email and a new password."),
                QStringLiteral("Change password")};
    case Mode::Support:
        return {QStringLiteral("Pendrix Labs support"),
                QStringLiteral("Enter the support code from Tavimo Admin. The salon is told, and everything you do is "
                               "recorded."),
                QStringLiteral("Open salon")};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new mode is not handled.
    return {};
}

// Rows of the form column keep 16 on each side free: the main button's view spans the whole column so that
// its painted body (inside the room kept for its shadow) lines up with the inputs.
QHBoxLayout* padded(QWidget* widget) {
    // The row starts without a parent; the form's layout takes it over when the caller adds it
    // with addLayout().
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(widget);
    return row;
}

}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget();
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_wordmark = new TavimoWordmark(26, QStringLiteral("Manager"), false, column);
    m_wordmark->setObjectName(QStringLiteral("formWordmark"));
    rows->addWidget(m_wordmark, 0, Qt::AlignHCenter);
    m_wordmarkGap = new QWidget(column);
    m_wordmarkGap->setFixedHeight(32);
    rows->addWidget(m_wordmarkGap);
    m_switcher = new AuthFormSwitcher(column);
    rows->addWidget(m_switcher);
    // Hidden before the page is built around the column: the page's first layout would otherwise measure the
    // wordmark of the narrow window, and load its two fonts, in a wide window that never shows it.
    m_wordmark->hide();
    m_wordmarkGap->hide();

    // 432 wide in all: padded() takes 16 off each side, which leaves 400 for the inputs.
    m_page = new AuthSplitPage(true, column, 400 + 2 * 16, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // The gap goes with the wordmark; left visible, it would push the form down by 32 in a wide
    // window.
    auto showWordmark = [this](bool narrow) {
        m_wordmark->setVisible(narrow);
        m_wordmarkGap->setVisible(narrow);
    };
    connect(m_page, &AuthSplitPage::narrowChanged, this, showWordmark);
    // Starts out as in a wide window; from here on narrowChanged decides.
    showWordmark(false);
    // Comes last because it puts the form into m_switcher.
    rebuildForm();
}

LoginScreen::~LoginScreen() = default;

// The message box belongs to the form and goes away with it, so the pointer can be null.
QString LoginScreen::message() const { return m_message ? m_message->message() : QString(); }

QWidget* LoginScreen::form() const { return m_switcher->content(); }

// Returns a reference because it serves both ways: rebuildForm() reads the text to fill an input,
// and the edited handler writes what is typed back through it. Two modes naming the same content
// share its text, so an email typed under Forgot is already there under Reset.
QString& LoginScreen::content(Content which) {
    switch (which) {
    case Content::Name: return m_name;
    case Content::Username: return m_username;
    case Content::Login: return m_login;
    case Content::Email: return m_email;
    case Content::Password: return m_password;
    case Content::Code: return m_code;
    }
    // Not reached for a listed value; a reference has to refer to something.
    return m_code;
}

// The list order is the order on screen, and in each mode one input has autofocus set. The error
// key is the name under which requestFor() sends the same text, so the two must change together.
// Reset shows this best: it edits the shared password but names it "newPassword", as the request
// does.
QList<LoginScreen::FieldDef> LoginScreen::fieldsFor(Mode mode, bool codeSent) const {
    const QStringList person{QStringLiteral("person")};
    const QStringList lock{QStringLiteral("lock")};
    const QStringList badge{QStringLiteral("badge"), QStringLiteral("person")};
    const QStringList at{QStringLiteral("alternate_email"), QStringLiteral("account_circle")};
    const QStringList envelope{QStringLiteral("mail")};
    const QStringList pinPad{QStringLiteral("pin"), QStringLiteral("dialpad"), QStringLiteral("lock")};
    const QStringList agent{QStringLiteral("support_agent"), QStringLiteral("admin_panel_settings")};
    const int text = int(Kind::Text);
    const int email = int(Kind::Email);
    const int digits = int(Kind::Digits);
    switch (mode) {
    case Mode::SignIn:
        return {{Content::Login, QStringLiteral("Email or username"), QStringLiteral("login"), person, false, text, true},
                {Content::Password, QStringLiteral("Password"), QStringLiteral("password"), lock, true, text, false}};
    case Mode::Register:
        return {{Content::Name, QStringLiteral("Your name"), QStringLiteral("name"), badge, false, text, true},
                {Content::Username, QStringLiteral("Username (optional)"), QStringLiteral("username"), at, false, text, false},
                {Content::Email, QStringLiteral("Email"), QStringLiteral("email"), envelope, false, email, false},
                {Content::Password, QStringLiteral("Password (at least 8 characters)"), QStringLiteral("password"), lock,
                 true, text, false}};
    case Mode::EmailCode: {
        // The email stays editable after the code was sent. The focus then moves to the code: with
        // codeSent false the email has it, with true the new second input.
        QList<FieldDef> out{
            {Content::Email, QStringLiteral("Email"), QStringLiteral("email"), envelope, false, email, !codeSent}};
        if (codeSent)
            out.append({Content::Code, QStringLiteral("Code"), QStringLiteral("code"), pinPad, false, digits, true});
        return out;
    }
    case Mode::Verify:
        return {{Content::Code, QStringLiteral("Code"), QStringLiteral("code"), pinPad, false, digits, true}};
    case Mode::Forgot:
        return {{Content::Email, QStringLiteral("Email"), QStringLiteral("email"), envelope, false, email, true}};
    case Mode::Reset:
        return {{Content::Email, QStringLiteral("Email"), QStringLiteral("email"), envelope, false, email, true},
                {Content::Code, QStringLiteral("Code"), QStringLiteral("code"), pinPad, false, digits, false},
                {Content::Password, QStringLiteral("New password"), QStringLiteral("newPassword"), lock, true, text, false}};
    case Mode::Support:
        // A plain text input, since a support code has letters and a hyphen that a digits input is
        // not meant for.
        return {{Content::Code, QStringLiteral("Support code (e.g. KXQTR-MZPLA)"), QStringLiteral("code"), agent, false,
                 text, true}};
    }
    return {};
}

// Builds the complete form off to the side and swaps it in at the end. Callers set m_mode,
// m_codeSent and m_code first, because the texts, the inputs and their contents are read from them
// here.
void LoginScreen::rebuildForm() {
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("form"));
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    const Texts texts = textsFor(m_mode, m_codeSent, m_email.trimmed());
    QLabel* title = authText(texts.title, TextRole::HeadlineMedium, nullptr, form);
    title->setObjectName(QStringLiteral("title"));
    title->setAccessibleName(texts.title);
    rows->addLayout(padded(title));
    rows->addSpacing(8);
    QLabel* subtitle = authText(texts.subtitle, TextRole::BodyMedium, "muted", form);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    rows->addLayout(padded(subtitle));
    rows->addSpacing(24);

    // The old form's inputs leave the list first, so run() and the reveal toggle reach only inputs
    // of the new form.
    m_fields.clear();
    AuthField* focus = nullptr;
    const QList<FieldDef> defs = fieldsFor(m_mode, m_codeSent);
    for (int i = 0; i < defs.size(); ++i) {
        const FieldDef& def = defs[i];
        auto* field = new AuthField(def.label, def.errorKey, def.icons, def.obscure, Kind(def.kind), form);
        // Filled before edited is connected, so that filling an input cannot write back into the
        // contents.
        field->setText(content(def.content));
        field->setRevealed(m_revealed);
        // Copied for the handler, which outlives the local list that def refers to.
        const Content which = def.content;
        connect(field, &AuthField::edited, this, [this, which](const QString& text) { content(which) = text; });
        connect(field, &AuthField::submitted, this, &LoginScreen::submit);
        // One flag serves the whole screen. The handler flips it and passes it to all password and
        // text inputs alike, and the next form starts with the same setting.
        connect(field, &AuthField::revealRequested, this, [this] {
            m_revealed = !m_revealed;
            for (const QPointer<AuthField>& f : std::as_const(m_fields))
                if (f)
                    f->setRevealed(m_revealed);
        });
        if (def.autofocus)
            focus = field;
        // The 12 goes between inputs only; the first one follows the 24 under the subtitle.
        if (i > 0)
            rows->addSpacing(12);
        rows->addLayout(padded(field));
        m_fields.append(field);
    }

    rows->addSpacing(12);
    m_message = new AuthMessageBox(form);
    rows->addLayout(padded(m_message));
    rows->addSpacing(6);
    m_button = new GradientButton(texts.button, form);
    m_button->setObjectName(QStringLiteral("submit"));
    m_button->setButtonHeight(54);
    m_button->setExpand(true);
    connect(m_button, &QAbstractButton::clicked, this, &LoginScreen::submit);
    rows->addWidget(m_button);
    rows->addWidget(makeLinks(form));

    m_switcher->setContent(form);
    // The form can be replaced while a request is running, and act() does so itself. The new
    // button must then show the running request until run() ends it.
    refreshBusy();
    // Remembered for showEvent(), because this first runs in the constructor, when the screen is
    // not visible yet.
    m_focus = focus;
    if (focus)
        focus->edit()->setFocus();
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first form was made before the screen could be seen; give its first input the focus now.
    if (m_focus && !m_shown)
        m_focus->edit()->setFocus();
    // Later shows leave the focus where the user put it. Forms built after the first one take the
    // focus in rebuildForm().
    m_shown = true;
}

// The sign-in mode offers the ways into the other modes; the others get a single link back to it.
// Verify and Reset have no link here, since they are reached only through the answer to a request.
QWidget* LoginScreen::makeLinks(QWidget* parent) {
    auto* links = new QWidget(parent);
    auto* rows = new QVBoxLayout(links);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(4);
    if (m_mode != Mode::SignIn) {
        auto* back = new TextLink(QStringLiteral("Back to sign in"), QStringLiteral("arrow_back"), false, links);
        connect(back, &QPushButton::clicked, this, [this] { go(Mode::SignIn); });
        rows->addWidget(back, 0, Qt::AlignHCenter);
        return links;
    }
    auto* pair = new QHBoxLayout();
    pair->setSpacing(8);
    auto* code = new TextLink(QStringLiteral("Email me a code"), QString(), false, links);
    auto* forgot = new TextLink(QStringLiteral("Forgot password?"), QString(), false, links);
    for (QPushButton* b : {code, forgot}) {
        // With the width hint ignored and equal stretch, both links get the same width whatever
        // their text length: of 400 inside the margins, less the gap of 8, each gets 196.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        pair->addWidget(b, 1);
    }
    connect(code, &QPushButton::clicked, this, [this] { go(Mode::EmailCode); });
    connect(forgot, &QPushButton::clicked, this, [this] { go(Mode::Forgot); });
    rows->addLayout(pair);
    auto* divider = new QFrame(links);
    divider->setProperty("divider", true);
    rows->addSpacing(4);
    rows->addWidget(divider);
    rows->addSpacing(4);
    auto* create = new TextLink(QStringLiteral("New here? Create an account"), QString(), false, links);
    connect(create, &QPushButton::clicked, this, [this] { go(Mode::Register); });
    rows->addWidget(create, 0, Qt::AlignHCenter);
    auto* support = new TextLink(QStringLiteral("Pendrix Labs support sign-in"), QStringLiteral("support_agent"), true, links);
    if (!Icons::exists(QStringLiteral("support_agent")))
        support->setIcon(QIcon());
    connect(support, &QPushButton::clicked, this, [this] { go(Mode::Support); });
    rows->addWidget(support, 0, Qt::AlignHCenter);
    return links;
}

// Kept apart from setting m_busy because the button is replaced with its form; this brings
// whichever button is current in line with the flag.
void LoginScreen::refreshBusy() {
    if (m_button)
        m_button->setLoading(m_busy);
}

void LoginScreen::setMessage(const QString& text) {
    if (m_message)
        m_message->setMessage(text);
}

// Starts a mode from its first step. The code is dropped, since it belonged to the step being
// left, but the other contents stay, so an email typed in one mode is filled in for the next.
// Steps that must carry a code along set the mode themselves instead of calling this.
void LoginScreen::go(Mode mode) {
    m_mode = mode;
    m_codeSent = false;
    m_code.clear();
    rebuildForm();  // a fresh form has no message and no field errors
}

void LoginScreen::submit() {
    // One request at a time: Enter while a request runs (or a second press) does nothing.
    if (m_busy)
        return;
    // The task is not kept: a QCoro task starts at once and runs to its end without its handle.
    // Mode and flag go in by value, so a link pressed meanwhile does not change which request this
    // is.
    run(m_mode, m_codeSent);
}

// Wraps one request from press to answer. The flag is set before the first wait, which is what
// makes submit() ignore a second press, and old errors are cleared before the new attempt.
QCoro::Task<void> LoginScreen::run(Mode mode, bool codeSent) {
    auto alive = guard(this);
    QPointer<ManagerState> state = &ManagerScope::read(this);
    m_busy = true;
    setMessage(QString());
    for (const QPointer<AuthField>& f : std::as_const(m_fields))
        if (f)
            f->setError(QString());
    refreshBusy();
    try {
        co_await act(mode, codeSent, state);
    } catch (const ApiException& error) {
        // The screen may have been destroyed during the wait; its members are out of reach then.
        if (alive) {
            // showRefusal() works on the inputs on screen now and returns the text for the message
            // box.
            QList<AuthField*> shown;
            for (const QPointer<AuthField>& f : std::as_const(m_fields))
                if (f)
                    shown.append(f);
            setMessage(showRefusal(error, shown));
        }
    } catch (...) {
        // Nothing the user could act on; the form just becomes usable again.
    }
    // A successful sign-in can lead to this screen being removed, so this is checked again even
    // without an error.
    if (!alive)
        co_return;
    m_busy = false;
    refreshBusy();
}

// Pairs a mode with its path and body. signIn is set where the call goes through
// ApiClient::signIn, which includes Register, although act() continues with Verify afterwards. It
// is not set for asking for a code, nor for the two password reset steps.
LoginScreen::Request LoginScreen::requestFor(Mode mode, bool codeSent) const {
    auto object = [](std::initializer_list<std::pair<const char*, QString>> members) {
        QJsonObject out;
        for (const auto& [key, value] : members)
            out.insert(QLatin1String(key), value);
        return out;
    };
    // Texts go out trimmed, passwords as typed.
    const QString email = m_email.trimmed();
    const QString code = m_code.trimmed();
    switch (mode) {
    case Mode::SignIn:
        return {QStringLiteral("/auth/login"), object({{"login", m_login.trimmed()}, {"password", m_password}}), true};
    case Mode::EmailCode:
        if (!codeSent)
            return {QStringLiteral("/auth/otp/request"), object({{"email", email}}), false};
        return {QStringLiteral("/auth/otp/login"), object({{"email", email}, {"code", code}}), true};
    case Mode::Register: {
        QJsonObject body = object({{"name", m_name.trimmed()}, {"email", email}, {"password", m_password}});
        // Optional: a blank name is left out of the body instead of being sent as an empty text.
        if (!m_username.trimmed().isEmpty())
            body.insert(QStringLiteral("username"), m_username.trimmed());
        return {QStringLiteral("/auth/register"), body, true};
    }
    case Mode::Verify:
        return {QStringLiteral("/auth/verify"), object({{"email", email}, {"code", code}}), true};
    case Mode::Forgot:
        return {QStringLiteral("/auth/password/forgot"), object({{"email", email}}), false};
    case Mode::Reset:
        return {QStringLiteral("/auth/password/reset"),
                object({{"email", email}, {"code", code}, {"newPassword", m_password}}), false};
    case Mode::Support:
        return {QStringLiteral("/auth/support"), object({{"code", code}}), true};
    }
    return {};
}

// Moves a sign-in refused for an unverified email on to the code check. The login may be a
// username, so the email named in the refusal is preferred and the typed login is only the
// fallback.
void LoginScreen::toVerify(const ApiException& error, const QString& login) {
    const QString known = jsonText(error.details().value(QLatin1String("email")));
    m_email = known.isEmpty() ? login : known;
    // Without a code in the refusal the input starts empty, so one left from an earlier step does
    // not show up here.
    const bool hasCode = error.details().contains(QLatin1String("devCode"));
    m_mode = Mode::Verify;
    m_codeSent = false;
    m_code = hasCode ? devCodeOf(error.details()) : QString();
    rebuildForm();
}

// Sends the request and turns its answer into the next step. Refusals other than the unverified
// email leave by exception and are shown by run(). The steps below go by the mode and codeSent
// passed in, not by the members, which may have changed during the wait.
QCoro::Task<void> LoginScreen::act(Mode mode, bool codeSent, QPointer<ManagerState> state) {
    auto alive = guard(this);
    if (!state)
        co_return;
    // The request is read when the button is pressed; the inputs may change while it runs.
    const Request request = requestFor(mode, codeSent);
    // Copied for the same reason as the request: the password remembered below must be the one
    // that was sent.
    const QString password = m_password;
    const QString login = m_login;
    QJsonObject reply;
    if (request.signIn) {
        try {
            reply = co_await state->api().signIn(request.path, request.body);
        } catch (const ApiException& error) {
            // A right password for an address that is not verified yet: on to the code check, not an error.
            if (mode != Mode::SignIn || error.code() != QLatin1String("email_not_verified"))
                throw;
            if (alive)
                toVerify(error, login);
            co_return;
        }
    } else {
        reply = co_await state->api().post(request.path, request.body, QString(), false);
    }
    if (!alive || !state)
        co_return;

    switch (mode) {
    // The emptied value matters too: it removes a password remembered from an earlier sign-in.
    case Mode::SignIn:
        // Kept in memory only, so the forced password change need not ask for it again.
        state->setPendingPassword(state->session().mustChangePassword() ? std::optional<QString>(password)
                                                                        : std::nullopt);
        co_await state->afterSignIn();
        co_return;
    case Mode::EmailCode:
        if (codeSent) {
            co_await state->afterSignIn();
            co_return;
        }
        if (reply.contains(QLatin1String("devCode")))
            m_code = devCodeOf(reply);
        // Set before the rebuild, which reads it to add the code input and change the button. A
        // code from the reply is stored before that too, so it appears in the new input.
        m_codeSent = true;
        rebuildForm();
        co_return;
    case Mode::Register:
    case Mode::Forgot:
        if (reply.contains(QLatin1String("devCode")))
            m_code = devCodeOf(reply);
        // Set directly, because go() would clear the code just taken from the reply. Register
        // leads to Verify, Forgot to Reset.
        m_mode = mode == Mode::Register ? Mode::Verify : Mode::Reset;
        rebuildForm();
        co_return;
    case Mode::Reset:
        // The form is replaced first, then the note is shown over it. go() keeps the password, so
        // the sign-in form comes up with the new one filled in.
        go(Mode::SignIn);
        showToast(this, QStringLiteral("Password changed. Sign in with the new password."));
        co_return;
    case Mode::Verify:
    case Mode::Support:
        co_await state->afterSignIn();
        co_return;
    }
}

}  // namespace tavimo
