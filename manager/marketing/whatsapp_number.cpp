/*
 * Lets a salon choose the WhatsApp number its messages come from: the shared one, or its own,
 * connected through a dialog. SendingNumber draws itself from one settings record. Choosing the
 * shared number goes out through the save callback, while the dialog sends an own number itself
 * and a reload then fetches the new settings. When a change is cancelled or refused, the radio
 * buttons go back to the mode in the record. The coroutines hold a guard on their widget, because
 * it can be gone when a wait ends.
 */
#include "manager/marketing/whatsapp_number.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/whatsapp_views.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// These are the values of "mode" in the settings as well as in the requests, so they have to match
// what the service uses.
const QString kShared = QStringLiteral("tavimo");
const QString kOwn = QStringLiteral("own");

// Secrets: hidden while typed, kept from input methods' memories, and only ever in the one request.
void protectSecret(FormField* field) {
    field->setPassword(true);
    // This call replaces the whole set of hints, so ImhHiddenText has to be listed here even
    // though the field was just made a password field.
    field->input()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                        Qt::ImhHiddenText);
}

// The form in connectOwnNumber's dialog. It finishes the dialog with true only after the service
// has accepted the request; a failure is shown and leaves the form open with what was typed, ready
// to be corrected.
class ConnectForm : public QWidget {
public:
    ConnectForm(const QJsonObject& own, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("connectOwnNumber"));
        m_state = &ManagerScope::read(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new DialogFrame(QStringLiteral("Connect your WhatsApp Business number"), this);
        column->addWidget(frame);
        frame->body()->addWidget(whatsapp::mutedText(
            QStringLiteral("Find these at developers.facebook.com \u203a your app \u203a WhatsApp \u203a API setup. Use a "
                           "permanent access token of a system user with the whatsapp_business_messaging permission. "
                           "Keys are stored encrypted and never shown again."),
            frame));
        m_phoneNumberId = new FormField(QStringLiteral("Phone number ID"), frame);
        m_phoneNumberId->setText(json::text(own.value(QLatin1String("phoneNumberId"))));
        // Only a hint for on-screen keyboards: other characters can still be typed and are sent as
        // they are.
        m_phoneNumberId->input()->setInputMethodHints(Qt::ImhDigitsOnly);
        frame->body()->addWidget(m_phoneNumberId);
        m_wabaId = new FormField(QStringLiteral("WhatsApp Business Account ID (optional)"), frame);
        m_wabaId->setText(json::text(own.value(QLatin1String("wabaId"))));
        frame->body()->addWidget(m_wabaId);
        // The form learns only that a token exists, not the token itself. The label then offers to
        // leave the field empty, which body() turns into a request without "accessToken".
        const bool tokenSet = own.value(QLatin1String("tokenSet")).toBool();
        m_token = new FormField(tokenSet ? QStringLiteral("Access token (leave empty to keep)") : QStringLiteral("Access token"),
                                frame);
        protectSecret(m_token);
        frame->body()->addWidget(m_token);
        m_secret = new FormField(QStringLiteral("App secret (for delivery receipts and STOP replies)"), frame);
        protectSecret(m_secret);
        frame->body()->addWidget(m_secret);
        QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
        QPushButton* save = frame->addButton(QStringLiteral("Check and connect"), DialogFrame::Role::Confirm);
        connect(save, &QPushButton::clicked, this, [this] { connectNumber(); });
        setFocusProxy(m_phoneNumberId->input());
    }
    // The fields are children of this form and are deleted after this body has run, so they can
    // still be reached here.
    ~ConnectForm() override {
        // What was typed goes with the dialog.
        m_token->input()->clear();
        m_secret->input()->clear();
    }

    // The body of "Check and connect": token and secret only when typed.
    QJsonObject body() const {
        // The mode goes along with the ids, so connecting also selects the own number and choose()
        // needs no separate save after the dialog.
        QJsonObject out{{QStringLiteral("mode"), kOwn},
                        {QStringLiteral("enabled"), true},
                        {QStringLiteral("phoneNumberId"), m_phoneNumberId->text().trimmed()},
                        {QStringLiteral("wabaId"), m_wabaId->text().trimmed()}};
        // Pasted keys easily bring a space or a line break along. A field holding only spaces
        // counts as empty, and its key is then left out rather than sent as an empty string.
        const QString token = m_token->text().trimmed();
        if (!token.isEmpty())
            out.insert(QStringLiteral("accessToken"), token);
        const QString secret = m_secret->text().trimmed();
        if (!secret.isEmpty())
            out.insert(QStringLiteral("appSecret"), secret);
        return out;
    }

private:
    QCoro::Task<void> connectNumber() {
        QPointer<ManagerState> state = m_state;
        auto alive = guard(this);
        // The click handler drops the task, so an exception that left this coroutine would reach
        // no one who could show it.
        try {
            const QJsonObject sent = body();
            const QString path = state->b() + QStringLiteral("/whatsapp");
            co_await state->api().put(path, sent);
            // The dialog can be closed while the request is running. The request is not taken back
            // then, but the form must not be touched any more.
            if (alive)
                DialogHost::finish(this, true);
        } catch (...) {
            if (alive)
                showError(this, std::current_exception());
        }
    }

    ManagerState* m_state = nullptr;
    FormField* m_phoneNumberId = nullptr;
    FormField* m_wabaId = nullptr;
    FormField* m_token = nullptr;
    FormField* m_secret = nullptr;
};

// Puts a radio button and its explanation in a box of their own, the text set in from the left so
// that it stands under the button's label. Adding the button to the box's layout makes the box its
// parent.
QWidget* entry(QRadioButton* radio, const QString& below, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(radio);
    QLabel* text = whatsapp::mutedText(below, box);
    text->setContentsMargins(28, 0, 0, 0);
    column->addWidget(text);
    return box;
}

}  // namespace

// True means that the service accepted the connection. A dialog closed without a result counts as
// false, so callers need not tell a cancel from a failure.
QCoro::Task<bool> connectOwnNumber(QWidget* context, QJsonObject own) {
    DialogOptions options;
    options.width = 520;
    options.title = QStringLiteral("Connect your WhatsApp Business number");
    const std::optional<bool> saved = co_await showDialog<bool>(context, new ConnectForm(own, context), options);
    co_return saved.value_or(false);
}

SendingNumber::SendingNumber(QJsonObject settings, whatsapp::Save save, Loader::Reload reload, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_save(std::move(save)), m_reload(std::move(reload)) {
    setObjectName(QStringLiteral("sendingNumber"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Qt's own exclusivity works only among radio buttons with the same parent, and entry() gives
    // each one a different parent. The group is what makes one button switch the other off.
    m_modes = new QButtonGroup(this);
    auto* shared = new QRadioButton(QStringLiteral("The Tavimo WhatsApp number"), this);
    auto* own = new QRadioButton(QStringLiteral("My own WhatsApp Business number"), this);
    m_modes->addButton(shared, 0);
    m_modes->addButton(own, 1);
    column->addWidget(entry(shared, sharedText(m_settings), this));
    column->addWidget(entry(own, ownText(m_settings.value(QLatin1String("own")).toObject()), this));
    showMode();
    // idClicked follows a click and not setChecked, so showMode() can put the selection back
    // without starting choose() again.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        const QString chosen = id == 1 ? kOwn : kShared;
        // Compared with the record, not with the buttons: when "own" is stored, another click on
        // it does nothing, and the dialog is opened by "Change connection" instead.
        if (chosen != json::text(m_settings.value(QLatin1String("mode"))))
            choose(chosen);
    });
    // Depends on the stored mode, so these two buttons do not appear merely because the own number
    // was clicked.
    if (json::text(m_settings.value(QLatin1String("mode"))) == kOwn) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QPushButton* change = whatsapp::glyphButton(QStringLiteral("Change connection"), QStringLiteral("link"),
                                                    QStringLiteral("text"), this);
        connect(change, &QPushButton::clicked, this, [this] { changeConnection(); });
        row->addWidget(change);
        QPushButton* copy = whatsapp::glyphButton(QStringLiteral("Copy webhook URL"), QStringLiteral("content_copy"),
                                                  QStringLiteral("text"), this);
        connect(copy, &QPushButton::clicked, this, [this] {
            copyText(this, webhookText(m_settings), QStringLiteral("Webhook URL and verify token copied"));
        });
        row->addWidget(copy);
        row->addStretch(1);
        column->addLayout(row);
    }
    QPushButton* test = whatsapp::glyphButton(QStringLiteral("Send a test message"), QStringLiteral("send"),
                                              QStringLiteral("outlined"), this);
    // A missing "ready" reads as false and keeps the button disabled.
    test->setEnabled(m_settings.value(QLatin1String("ready")).toBool());
    connect(test, &QPushButton::clicked, this, [this] { sendTest(); });
    column->addWidget(test, 0, Qt::AlignLeft);
}

QString SendingNumber::sharedText(const QJsonObject& settings) {
    // A missing flag counts as not available, whatever "tavimoNumber" holds.
    if (!settings.value(QLatin1String("tavimoNumberAvailable")).toBool())
        return QStringLiteral("Not available yet: connect your own number below, or ask Pendrix Labs.");
    const QJsonValue number = settings.value(QLatin1String("tavimoNumber"));
    // A number that is absent, null or empty is replaced by the name, giving "Messages come from
    // Tavimo and name your salon."
    const QString shown = number.isString() && !number.toString().isEmpty() ? number.toString() : QStringLiteral("Tavimo");
    return QStringLiteral("Nothing to set up. Messages come from ") + shown + QStringLiteral(" and name your salon.");
}

QString SendingNumber::ownText(const QJsonObject& own) {
    const QJsonValue phone = own.value(QLatin1String("displayPhone"));
    // A phone number in text form is the sign of a connection. The constructor passes an empty
    // object when the settings have no "own", and that ends here too.
    if (!phone.isString())
        return QStringLiteral("Messages come from your salon's number (Meta WhatsApp Cloud API; Meta bills you per "
                              "conversation).");
    QString text = QStringLiteral("Connected: ") + phone.toString();
    const QJsonValue verified = own.value(QLatin1String("verifiedAt"));
    // Both null and a missing field mean that there is no date to show; the line then ends after
    // the phone number.
    if (!verified.isNull() && !verified.isUndefined())
        text += QStringLiteral(" \u00b7 checked ") + Fmt::date(verified);
    return text;
}

// Counts the digits 0 to 9 and passes over everything else, so spaces and "+" do no harm: "+91
// 98765 43210" has 12 and passes, "98765 4" has 6 and is refused. The text itself is not changed.
std::optional<QString> SendingNumber::testNumberProblem(const QString& trimmed) {
    int digits = 0;
    for (QChar c : trimmed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    if (digits < 8)
        return QStringLiteral("Enter the full mobile number.");
    return std::nullopt;
}

QString SendingNumber::webhookText(const QJsonObject& settings) {
    return json::text(settings.value(QLatin1String("webhookUrl"))) + QStringLiteral("\nVerify token: ") +
           json::text(settings.value(QLatin1String("webhookVerifyToken")));
}

// Any stored mode other than "own", even a missing one, shows as the shared number. The ids 0 and
// 1 are those given to the group in the constructor.
void SendingNumber::showMode() {
    const bool own = json::text(m_settings.value(QLatin1String("mode"))) == kOwn;
    m_modes->button(own ? 1 : 0)->setChecked(true);
}

// The own number goes through the connection dialog, the shared one is saved directly. `mode`
// refers to a local of the click handler that is gone after the first wait, so it may be read only
// before any co_await, as both branches do.
QCoro::Task<void> SendingNumber::choose(const QString& mode) {
    auto alive = guard(this);
    if (mode == kOwn) {
        const QJsonObject own = m_settings.value(QLatin1String("own")).toObject();
        const bool connected = co_await connectOwnNumber(this, own);
        if (!alive)
            co_return;
        if (!connected) {
            // The click has already moved the selection to the own number; this moves it back to
            // the stored mode.
            showMode();
            co_return;
        }
        // The copy lives in the coroutine's frame. The reload can replace this widget, and
        // m_reload would then be destroyed while its call is still running.
        Loader::Reload reload = m_reload;
        co_await reload();
        co_return;
    }
    const QJsonObject body{{QStringLiteral("mode"), mode}};
    co_await m_save(body);
    // Still here: the service refused, and the group shows what the record holds.
    if (alive)
        showMode();
}

// Like the own-number branch of choose(), but a cancel needs no showMode(): the button exists only
// when "own" is stored, and the selection has not moved.
QCoro::Task<void> SendingNumber::changeConnection() {
    auto alive = guard(this);
    const QJsonObject own = m_settings.value(QLatin1String("own")).toObject();
    const bool connected = co_await connectOwnNumber(this, own);
    if (!alive || !connected)
        co_return;
    Loader::Reload reload = m_reload;
    co_await reload();
}

namespace {

// A failed request is not caught here; the exception passes on to whoever awaits the task. The
// parameters are copies because they are needed after the caller's own variables may be gone.
QCoro::Task<void> sendTestMessage(QPointer<ManagerState> state, QString phone) {
    if (!state)
        co_return;
    const QJsonObject body{{QStringLiteral("phone"), phone}};
    const QString path = state->b() + QStringLiteral("/whatsapp/test");
    co_await state->api().post(path, body);
}

}  // namespace

QCoro::Task<void> SendingNumber::sendTest() {
    auto alive = guard(this);
    QPointer<ManagerState> state = &ManagerScope::read(this);
    AskOptions options;
    options.helper = QStringLiteral("With country code, for example +91 98765 43210");
    options.keyboardType = KeyboardType::Phone;
    options.ok = QStringLiteral("Send");
    options.validate = [](const QString& text) { return testNumberProblem(text); };
    // Every argument named: GCC 12 destroys temporaries of a co_await expression twice.
    const QString label = QStringLiteral("Mobile number with WhatsApp");
    const QString title = QStringLiteral("Send a test message");
    // Captures the state pointer and not `this`, so sending does not depend on the widget still
    // being there.
    const std::function<QCoro::Task<void>(QString)> submit = [state](QString phone) {
        return sendTestMessage(state, phone);
    };
    // False when nothing was sent, and then no note appears. Unlike a changed connection, a test
    // is not followed by a reload.
    const bool sent = co_await askAndSave(this, label, submit, title, options);
    if (alive && sent)
        showToast(this, QStringLiteral("Test sent. Check WhatsApp on that phone."));
}

}  // namespace tavimo
