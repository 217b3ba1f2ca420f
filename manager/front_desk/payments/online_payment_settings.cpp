/*
 * Shows whether the salon can take online payments and lets a user with the right connect, change
 * or remove its Razorpay keys. build() draws the page from the reply the loader fetches.
 * Connecting and changing both go through askGatewayKeys(), whose KeysForm sends what was typed in
 * a PUT and finishes with true once it is accepted; turning off asks first, then sends a DELETE.
 * After success the loader reloads, so the page is redrawn from the service's answer and not
 * patched by hand. The coroutines test a guard after waiting, since the widget may be gone.
 */
#include "manager/front_desk/payments/online_payment_settings.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/section.h"
#include "widgets/status_pill.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Key ids and the gateway's texts come from the service: shown as they are, never as markup.
QLabel* text(const QString& value, QWidget* parent, TextRole role = TextRole::BodyMedium) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeData::font(role));
    return label;
}

QLabel* icon(const QString& name, const QColor& colour, QWidget* parent, int size = 20) {
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, colour, size));
    label->setFixedSize(size, size);
    return label;
}

// Sets the warning colour in the palette and in a style sheet, because a style sheet colour that
// reaches the label wins over its palette.
QLabel* amberNote(const QString& value, QWidget* parent) {
    QLabel* label = text(value, parent, TextRole::BodySmall);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(tokens::warning));
    label->setPalette(p);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::warning).name()));
    return label;
}

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("paymentCard"));
    frame->setProperty("card", true);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// A label-and-value line of the connected account.
class Row : public QWidget {
public:
    // The label column is 190 px wide in each row, so the values of stacked rows start at the same
    // x; the value takes the rest and wraps there.
    Row(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 3, 0, 3);
        QLabel* name = text(label, this, TextRole::BodySmall);
        name->setProperty("tone", QStringLiteral("muted"));
        name->setFixedWidth(190);
        row->addWidget(name);
        QLabel* shown = text(value, this);
        shown->setObjectName(QStringLiteral("rowValue"));
        QFont semi = shown->font();
        semi.setWeight(QFont::DemiBold);
        shown->setFont(semi);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setAccessibleName(label);
        row->addWidget(shown, 1);
    }
};

// A numbered step: a filled circle in the primary colour with the number in white.
class StepNumber : public QWidget {
public:
    // The size is fixed because paintEvent() fills the whole rect: 22 by 22 gives a circle,
    // another ratio would give an ellipse.
    StepNumber(int number, QWidget* parent) : QWidget(parent), m_number(number) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeScope::of(this).colors.primary);
        painter.drawEllipse(rect());
        QFont font = ThemeData::font(TextRole::LabelSmall);
        font.setPointSizeF(11.5);
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        // The pen was switched off so that the circle has no outline; it has to be set again, as
        // text is drawn with the pen.
        painter.setPen(QColor::fromRgba(tokens::white));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// Builds the how-to list shown while no account is connected. The number of a step is its place in
// the list plus one, so the first text gets 1 and a text put in between renumbers those after it.
QWidget* steps(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("connectSteps"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QStringList texts{
        QStringLiteral("Sign in to your own Razorpay account at https://dashboard.razorpay.com (create one for your "
                       "salon if you do not have it; Razorpay verifies your business and bank account)."),
        QStringLiteral("Go to Account & Settings \u203a API keys and generate a key. Razorpay shows the Key Id and Key "
                       "secret once: keep the secret safe."),
        QStringLiteral("Click \"Connect my Razorpay account\" below and paste both. Tavimo checks them with Razorpay "
                       "before saving."),
        QStringLiteral("Add the webhook shown after connecting, so payments are confirmed even if a customer closes "
                       "the app."),
    };
    for (int i = 0; i < texts.size(); ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new StepNumber(i + 1, box), 0, Qt::AlignTop);
        row->addWidget(text(texts[i], box), 1);
        column->addLayout(row);
    }
    return box;
}

// An empty variant leaves the property unset, as the connect button does. The icon is drawn in the
// given colour, which therefore has to suit the variant's background.
QPushButton* iconButton(const QString& label, const QString& glyph, const QString& variant, const QColor& colour,
                        QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setIcon(Icons::icon(glyph, colour, 18));
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    return button;
}

// Used for both secret fields. The hints ask an on-screen keyboard not to suggest, learn or
// capitalise what is typed, and the password echo masks the characters until setShown() changes
// it.
void protectSecret(QLineEdit* input) {
    input->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                               Qt::ImhHiddenText);
    input->setEchoMode(QLineEdit::Password);
}

// The keys dialog's content. What is typed lives only in these fields and the one request that sends it.
class KeysForm : public QWidget {
public:
    // Lays out the fields, the note and the buttons. An account, when given, changes the wording
    // and fills in its Key Id; both secret fields start empty either way. save() treats them
    // differently: the key secret is sent even when empty, an empty webhook secret is left out.
    KeysForm(const std::optional<QJsonObject>& account, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("gatewayKeys"));
        m_state = &ManagerScope::read(this);
        const ThemeData& theme = ThemeScope::of(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new DialogFrame(account ? QStringLiteral("Change Razorpay keys")
                                              : QStringLiteral("Connect your Razorpay account"),
                                      this);
        column->addWidget(frame);
        QLabel* where = text(QStringLiteral("From your Razorpay Dashboard \u203a Account & Settings \u203a API keys. Use "
                                            "test keys (") +
                                 OnlinePaymentSettings::testPrefix + QStringLiteral("\u2026) first, then live keys."),
                             frame, TextRole::BodySmall);
        where->setProperty("tone", QStringLiteral("muted"));
        frame->body()->addWidget(where);
        frame->body()->addSpacing(12);
        m_keyId = new FormField(QStringLiteral("Key Id"), frame);
        m_keyId->input()->addAction(Icons::icon(QStringLiteral("badge"), theme.colors.onSurfaceVariant, 18),
                                    QLineEdit::LeadingPosition);
        m_keyId->input()->setPlaceholderText(OnlinePaymentSettings::livePrefix + QStringLiteral("\u2026"));
        m_keyId->setText(account ? account->value(QLatin1String("keyId")).toString() : QString());
        frame->body()->addWidget(m_keyId);
        m_secret = new FormField(QStringLiteral("Key secret"), frame);
        m_secret->input()->addAction(Icons::icon(QStringLiteral("key"), theme.colors.onSurfaceVariant, 18),
                                     QLineEdit::LeadingPosition);
        protectSecret(m_secret->input());
        m_eye = m_secret->input()->addAction(Icons::icon(QStringLiteral("visibility"), theme.colors.onSurfaceVariant, 18),
                                             QLineEdit::TrailingPosition);
        m_eye->setObjectName(QStringLiteral("showSecrets"));
        m_eye->setToolTip(QStringLiteral("Show the secrets"));
        connect(m_eye, &QAction::triggered, this, [this] { setShown(!m_shown); });
        frame->body()->addWidget(m_secret);
        // Picks the wording only: with a secret already saved, an empty field keeps it. No account
        // counts as none saved, and the test stops before the empty optional is read.
        const bool webhookSaved = account && account->value(QLatin1String("webhookSecretSet")).toBool();
        m_webhook = new FormField(webhookSaved ? QStringLiteral("Webhook secret (leave empty to keep the saved one)")
                                               : QStringLiteral("Webhook secret (optional, recommended)"),
                                  frame);
        m_webhook->input()->addAction(Icons::icon(QStringLiteral("webhook"), theme.colors.onSurfaceVariant, 18),
                                      QLineEdit::LeadingPosition);
        protectSecret(m_webhook->input());
        frame->body()->addWidget(m_webhook);
        QLabel* kept = text(QStringLiteral("Tavimo stores these encrypted and never shows the secrets again."), frame,
                            TextRole::BodySmall);
        kept->setProperty("tone", QStringLiteral("muted"));
        frame->body()->addWidget(kept);
        // A refusal of something the form has no field for (the account, the mode) is said here.
        m_note = new ErrorBox(frame);
        m_note->setObjectName(QStringLiteral("keysNote"));
        frame->body()->addWidget(m_note);
        m_cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        m_save = frame->addButton(QStringLiteral("Check and save"), DialogFrame::Role::Confirm);
        // setBusy() empties the button's text while the request runs, and this name keeps the
        // button known to a screen reader meanwhile.
        m_save->setAccessibleName(QStringLiteral("Check and save"));
        m_spinner = new TavimoSpinner(18, theme.colors.onPrimary, m_save);
        m_spinner->hide();
        connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::finish(this, false); });
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        setFocusProxy(m_keyId->input());
    }

    bool secretsShown() const { return m_shown; }

private:
    // One switch for both secret fields, though the eye sits only in the first. The icon and the
    // tooltip tell what the next click does: after the first click m_shown is true, the text is
    // readable and the eye offers "Hide the secrets".
    void setShown(bool shown) {
        m_shown = shown;
        const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
        m_secret->input()->setEchoMode(mode);
        m_webhook->input()->setEchoMode(mode);
        m_eye->setIcon(Icons::icon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                   ThemeScope::of(this).colors.onSurfaceVariant, 18));
        m_eye->setToolTip(shown ? QStringLiteral("Hide the secrets") : QStringLiteral("Show the secrets"));
    }
    // Locks or unlocks the dialog around the request: buttons, Escape and spinner change together,
    // so it cannot be cancelled or sent twice meanwhile. The fields stay editable, which does not
    // alter the request, as save() copies their text before it waits.
    void setBusy(bool busy) {
        m_busy = busy;
        m_cancel->setEnabled(!busy);
        m_save->setEnabled(!busy);
        m_save->setText(busy ? QString() : QStringLiteral("Check and save"));
        m_spinner->setVisible(busy);
        // Centres the spinner by hand at the button's present size: in a button 150 px wide and 40
        // high, an 18 px spinner goes to x = 66, y = 11.
        m_spinner->move((m_save->width() - m_spinner->width()) / 2, (m_save->height() - m_spinner->height()) / 2);
        // These options start from defaults, so the width and title set in askGatewayKeys() are
        // repeated here.
        DialogOptions options;
        options.escapeCloses = !busy;
        options.width = 460;
        options.title = QStringLiteral("Razorpay keys");
        DialogHost::setOptions(this, options);
    }
    // Sends the form and keeps it open until the service accepts it. The steps are: lock the form,
    // clear the last attempt's messages, copy the fields into the body, then wait for the PUT.
    // Success finishes the dialog with true; a refusal shows its messages and unlocks the form
    // with the typed text still in it, so the user can correct it and send again.
    QCoro::Task<void> save() {
        if (m_busy)
            co_return;
        setBusy(true);
        for (FormField* f : {m_keyId, m_secret, m_webhook})
            f->setError({});
        m_note->setText({});
        QJsonObject body;
        body.insert(QStringLiteral("keyId"), m_keyId->text().trimmed());
        body.insert(QStringLiteral("keySecret"), m_secret->text().trimmed());
        const QString webhook = m_webhook->text().trimmed();
        // The key is left out of the body when the field is empty, not sent as an empty string:
        // that is how the form says "keep the saved one", as its label promises.
        if (!webhook.isEmpty())
            body.insert(QStringLiteral("webhookSecret"), webhook);
        // From here on the coroutine may outlive the form, so what it needs is held in its own
        // locals: the state through a QPointer and the form through the guard.
        QPointer<ManagerState> state = m_state;
        auto alive = guard(this);
        try {
            co_await state->api().put(state->b() + QStringLiteral("/payment-account"), body);
            if (!alive)
                co_return;
            showToast(this, QStringLiteral("Razorpay connected. Customers can now pay online."));
            DialogHost::finish(this, true);
            co_return;
        } catch (const ApiException& error) {
            if (alive) {
                // Messages are sorted by where they can be shown: the three known names go beside
                // their fields, the others together into the note. A refusal that names no field
                // goes to showError().
                const FieldErrors& fields = error.fields();
                if (fields.isEmpty()) {
                    showError(this, error);
                } else {
                    m_keyId->setError(fields.value(QStringLiteral("keyId")));
                    m_secret->setError(fields.value(QStringLiteral("keySecret")));
                    m_webhook->setError(fields.value(QStringLiteral("webhookSecret")));
                    // Collects what has no field here. With "Not allowed" for mode and "Unknown"
                    // for account, both keys pass the three tests and the note gets the two
                    // messages joined by a space.
                    QStringList others;
                    for (const auto& [key, message] : fields.entries())
                        if (key != QLatin1String("keyId") && key != QLatin1String("keySecret") &&
                            key != QLatin1String("webhookSecret"))
                            others << message;
                    m_note->setText(others.join(QLatin1Char(' ')));
                }
            }
        } catch (...) {
            if (alive)
                showError(this, std::current_exception());
        }
        // Reached only after a failure, as success returned above. If the form is gone there is
        // nothing to unlock.
        if (alive)
            setBusy(false);
    }

    ManagerState* m_state = nullptr;
    FormField* m_keyId = nullptr;
    FormField* m_secret = nullptr;
    FormField* m_webhook = nullptr;
    QAction* m_eye = nullptr;
    ErrorBox* m_note = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    TavimoSpinner* m_spinner = nullptr;
    bool m_shown = false;
    // True from the start of save() until it has failed; a successful save leaves it true, so a
    // late click sends nothing.
    bool m_busy = false;
};

}  // namespace

// The form is created under the context and handed to showDialog(), which resumes this coroutine
// when the dialog ends. Cancel gives false and closing without an answer gives no value; value_or
// turns that into false, so only an accepted save gives true.
QCoro::Task<bool> askGatewayKeys(QWidget* context, std::optional<QJsonObject> account) {
    DialogOptions options;
    options.width = 460;
    options.title = QStringLiteral("Razorpay keys");
    auto* form = new KeysForm(account, context);
    const std::optional<bool> saved = co_await showDialog<bool>(context, form, options);
    co_return saved.value_or(false);
}

// The loader fetches the account and uses build() to fill the page. It is kept so that
// connectAccount() and disconnect() can run the same fetch again after a change.
OnlinePaymentSettings::OnlinePaymentSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onlinePaymentSettings"));
    m_loader = fillWithBusinessGet(this, QStringLiteral("/payment-account"),
                                   [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });
}

// Makes the whole page from one reply, in one of two layouts: without an account, a card with the
// steps and a connect button; with one, a status card, a webhook card and the button to turn
// payments off. The user's right is read once and decides whether the buttons that change
// something exist; the status shown does not depend on it.
QWidget* OnlinePaymentSettings::build(QWidget* parent, const QJsonObject& reply) {
    const ManagerState& state = ManagerScope::read(this);
    const bool may = state.can(QStringLiteral("business.manage"));
    const QJsonValue accountValue = reply.value(QLatin1String("account"));
    // Connected means that "account" is a JSON object. A null or missing "account" gives false
    // here and an empty object below, which the unconnected layout does not read.
    const bool connected = accountValue.isObject();
    const QJsonObject account = accountValue.toObject();
    const QColor good = QColor::fromRgba(tokens::good), amber = QColor::fromRgba(tokens::warning);

    auto* body = new QWidget(parent);
    QVBoxLayout* column = scrollingColumn(body);
    column->setSpacing(16);

    auto* intro = text(QStringLiteral("Let customers pay when they book in the Tavimo app or on your salon page. The "
                                      "money goes straight into your own Razorpay account and Razorpay settles it to "
                                      "your bank. Pendrix Labs never handles your money."),
                       body);
    QPushButton* change = nullptr;
    if (connected && may) {
        change = iconButton(QStringLiteral("Change keys"), QStringLiteral("key"), QStringLiteral("outlined"),
                            ThemeScope::of(parent).colors.primary, body);
        // The account is captured by value, as this lambda outlives build(). It lets the dialog
        // fill in the Key Id and know whether a webhook secret is saved.
        connect(change, &QPushButton::clicked, this, [this, account] { connectAccount(account); });
    }
    column->addWidget(new Section(QStringLiteral("Online payments"), intro, change, 16, body));

    if (!connected) {
        QFrame* box = card(body);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->setSpacing(12);
        auto* line = new QHBoxLayout();
        line->addWidget(icon(QStringLiteral("info"), amber, box));
        QLabel* status = text(QStringLiteral("Not connected: customers can only pay at the salon."), box);
        status->setObjectName(QStringLiteral("accountStatus"));
        line->addWidget(status, 1);
        inner->addLayout(line);
        inner->addWidget(steps(box));
        if (may) {
            QPushButton* connectButton =
                iconButton(QStringLiteral("Connect my Razorpay account"), QStringLiteral("link"), {},
                           ThemeScope::of(parent).colors.onPrimary, box);
            connect(connectButton, &QPushButton::clicked, this, [this] { connectAccount(std::nullopt); });
            inner->addWidget(connectButton, 0, Qt::AlignLeft);
        }
        column->addWidget(box);
        column->addStretch(1);
        return body;
    }

    // Only the exact text "live" counts. A missing or unknown mode is treated as test, so the page
    // shows the amber pill and the hint and does not claim that real money is taken.
    const bool live = account.value(QLatin1String("mode")).toString() == QLatin1String("live");
    QFrame* first = card(body);
    auto* inner = new QVBoxLayout(first);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    auto* line = new QHBoxLayout();
    line->addWidget(icon(QStringLiteral("verified"), good, first));
    QLabel* status = text(QStringLiteral("Connected: customers can pay online"), first, TextRole::TitleSmall);
    status->setObjectName(QStringLiteral("accountStatus"));
    line->addWidget(status);
    auto* pill = new StatusPill(live ? QStringLiteral("Live") : QStringLiteral("Test mode"), live ? good : amber, {}, first);
    pill->setObjectName(QStringLiteral("modePill"));
    line->addWidget(pill);
    line->addStretch(1);
    inner->addLayout(line);
    inner->addWidget(new Row(QStringLiteral("Key Id"), account.value(QLatin1String("keyId")).toString(), first));
    // Whatever the reply holds, the secret is never shown.
    inner->addWidget(new Row(QStringLiteral("Key secret"), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (saved, never shown again)"), first));
    const QJsonValue verified = account.value(QLatin1String("verifiedAt"));
    // A text in verifiedAt is shown as a date and time. Without one, a reply marked simulated
    // gives "Not checked (development)" and any other gives "Not yet", so the simulated mark
    // counts only when there is no time to show.
    const QString checked = verified.isString() ? Fmt::dateTime(verified)
                            : reply.value(QLatin1String("simulated")).toBool() ? QStringLiteral("Not checked (development)")
                                                                                : QStringLiteral("Not yet");
    inner->addWidget(new Row(QStringLiteral("Checked with Razorpay"), checked, first));
    if (!live) {
        QLabel* hint = amberNote(QStringLiteral("Test keys take no real money. Make one test booking, then change to "
                                                "your live keys (") +
                                     livePrefix + QStringLiteral("\u2026)."),
                                 first);
        hint->setObjectName(QStringLiteral("testHint"));
        inner->addWidget(hint);
    }
    column->addWidget(first);

    const bool webhookSet = account.value(QLatin1String("webhookSecretSet")).toBool();
    QFrame* second = card(body);
    auto* hook = new QVBoxLayout(second);
    hook->setContentsMargins(16, 16, 16, 16);
    hook->setSpacing(8);
    auto* title = new QHBoxLayout();
    QLabel* mark = icon(webhookSet ? QStringLiteral("check_circle") : QStringLiteral("warning"), webhookSet ? good : amber,
                        second);
    mark->setObjectName(webhookSet ? QStringLiteral("webhookSet") : QStringLiteral("webhookMissing"));
    title->addWidget(mark);
    title->addWidget(text(QStringLiteral("Webhook (recommended)"), second, TextRole::TitleSmall), 1);
    hook->addLayout(title);
    QLabel* how = text(QStringLiteral("If a customer closes the app right after paying, the webhook still tells Tavimo, "
                                      "and refunds are confirmed through it. In Razorpay Dashboard \u203a Account & "
                                      "Settings \u203a Webhooks \u203a Add new webhook, paste this URL, choose your own "
                                      "secret, and tick payment.captured, order.paid, payment.failed, refund.processed "
                                      "and refund.failed. Then enter the same secret here with \"Change keys\"."),
                       second, TextRole::BodySmall);
    how->setProperty("tone", QStringLiteral("muted"));
    hook->addWidget(how);
    const QString url = account.value(QLatin1String("webhookUrl")).toString();
    auto* urlRow = new QHBoxLayout();
    auto* urlBox = new QLabel(url, second);
    urlBox->setTextFormat(Qt::PlainText);
    urlBox->setObjectName(QStringLiteral("webhookUrl"));
    urlBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    urlBox->setFont(mono);
    urlBox->setProperty("tinted", true);
    QColor tint = ThemeScope::of(parent).colors.primary;
    // The box is filled with the primary colour at alpha 20 of 255, about 8 %, so the address
    // stays readable on it. A primary of 10, 120, 90 gives "rgba(10, 120, 90, 20)".
    urlBox->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, 20); border-radius: 8px; padding: 8px 10px;")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue()));
    urlRow->addWidget(urlBox, 1);
    QPushButton* copy = iconButton(QStringLiteral("Copy"), QStringLiteral("content_copy"), QStringLiteral("outlined"),
                                   ThemeScope::of(parent).colors.primary, second);
    // Copies the captured address, not the label's selection, so a partly selected address is
    // still copied whole.
    connect(copy, &QPushButton::clicked, this, [this, url] { copyText(this, url, QStringLiteral("Webhook URL copied")); });
    urlRow->addWidget(copy);
    hook->addLayout(urlRow);
    if (!webhookSet)
        hook->addWidget(amberNote(QStringLiteral("No webhook secret saved yet."), second));
    column->addWidget(second);

    if (may) {
        QPushButton* off = iconButton(QStringLiteral("Turn off online payment"), QStringLiteral("link_off"),
                                      QStringLiteral("text"), QColor::fromRgba(tokens::error), body);
        off->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::error).name()));
        connect(off, &QPushButton::clicked, this, [this] { disconnect(); });
        column->addWidget(off, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return body;
}

// The account is taken by value because the coroutine goes on after the click handler that passed
// it has returned. A cancelled dialog ends without a reload, as nothing has changed.
QCoro::Task<void> OnlinePaymentSettings::connectAccount(std::optional<QJsonObject> account) {
    auto alive = guard(this);
    const bool saved = co_await askGatewayKeys(this, account);
    if (!alive || !saved)
        co_return;
    co_await m_loader->reload();
}

// Asks, deletes, reloads. Nothing is sent unless the user confirms, and a failed delete shows its
// error and leaves the page as it was.
QCoro::Task<void> OnlinePaymentSettings::disconnect() {
    auto alive = guard(this);
    const bool off = co_await confirm(
        this, QStringLiteral("Turn off online payment?"),
        QStringLiteral("Customers can no longer choose \"Pay now\"; they pay at the salon. Payments already taken stay "
                       "in your Razorpay account and in Tavimo. Your keys are removed from Tavimo."),
        QStringLiteral("Turn off"), true, QStringLiteral("Keep it on"));
    if (!alive || !off)
        co_return;
    // Looked up only after the guard test, because the lookup needs this widget to exist.
    QPointer<ManagerState> state = &ManagerScope::read(this);
    try {
        co_await state->api().del(state->b() + QStringLiteral("/payment-account"));
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
        // Leaves before the reload, which stands outside the try so that a reload that throws is
        // not reported as a failure to turn payments off.
        co_return;
    }
    if (alive)
        co_await m_loader->reload();
}

}  // namespace tavimo
