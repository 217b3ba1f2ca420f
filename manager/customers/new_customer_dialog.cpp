/*
 * Asks for a new customer's details, posts them, and hands the created record to whoever opened
 * the dialog. newCustomerDialog() shows the form and waits; the form's save() builds the body with
 * newCustomerBody() and ends the dialog through DialogHost::finish() on success. A failure keeps
 * the dialog open with its text, ready for another try. The request key belongs to the form, so
 * repeated presses share it.
 */
#include "manager/customers/new_customer_dialog.h"

#include "api/api_exception.h"
#include "api/api_client.h"
#include "api/request_key.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/typed_case.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// The Add button's enabled state doubles as the "save running" flag, so there is no separate
// member to keep in step. Closing goes through DialogHost: dismiss() gives no answer, finish()
// gives the customer.
class NewCustomerForm : public DialogFrame {
public:
    // The state is taken from the page: the dialog itself lives on the window's dialog host, outside the scope.
    NewCustomerForm(ManagerState* state, QWidget* parent)
        : DialogFrame(QStringLiteral("New customer"), parent), m_state(state) {
        setObjectName(QStringLiteral("newCustomerDialog"));
        const ThemeData& theme = ThemeScope::of(parent);
        // One content widget in the body, as every form of the toolkit: the body sizes it by its width.
        auto* content = new QWidget(this);
        auto* form = new QVBoxLayout(content);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(12);
        body()->addWidget(content);
        auto* intro = new QLabel(QStringLiteral("Register a walk-in customer so their visits, bills and points are "
                                                "kept. Phone and email are optional."),
                                 content);
        intro->setWordWrap(true);
        form->addWidget(intro);
        // Adds fields in call order, which is their order on screen. It captures locals by
        // reference and so must not outlive the constructor.
        const auto field = [&](const QString& label, const QString& icon, Qt::InputMethodHints hints) {
            auto* f = new FormField(label, content);
            f->input()->addAction(Icons::icon(icon, theme.colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
            f->input()->setInputMethodHints(hints);
            form->addWidget(f);
            return f;
        };
        m_name = field(QStringLiteral("Name"), QStringLiteral("person"), Qt::ImhNone);
        capitaliseAsTyped(m_name->input(), TypedCase::Words);
        m_phone = field(QStringLiteral("Mobile number (optional)"), QStringLiteral("call"), Qt::ImhDialableCharactersOnly);
        m_email = field(QStringLiteral("Email (optional)"), QStringLiteral("alternate_email"), Qt::ImhEmailCharactersOnly);
        // Submitting the last field saves just as the button does. Both may arrive during a save,
        // which is why save() tests the button itself.
        connect(m_email, &FormField::submitted, this, [this] { save(); });
        m_consent = new QCheckBox(QStringLiteral("Agrees to get offers on WhatsApp"), content);
        m_consent->setObjectName(QStringLiteral("consent"));
        form->addWidget(m_consent);
        m_error = new QLabel(content);
        m_error->setObjectName(QStringLiteral("error"));
        m_error->setWordWrap(true);
        // Messages can come from the service, and must show as written rather than be taken for
        // markup.
        m_error->setTextFormat(Qt::PlainText);
        m_error->setProperty("tone", "error");
        // The line is kept (empty) from the start, so an error does not make the dialog grow under the user.
        m_error->setMinimumHeight(m_error->fontMetrics().height());
        form->addWidget(m_error);

        m_cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
        connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
        m_add = addButton(QStringLiteral("Add customer"), Role::Confirm);
        m_add->setObjectName(QStringLiteral("addCustomer"));
        connect(m_add, &QPushButton::clicked, this, [this] { save(); });
        m_name->input()->setFocus();
    }

private:
    void showError(const QString& text) { m_error->setText(text); }
    // Must be undone on every failure path, because save() returns at once while the Add button is
    // disabled.
    void setSaving(bool saving) {
        m_cancel->setEnabled(!saving);
        m_add->setEnabled(!saving);
        m_add->setText(saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Add customer"));
    }

    QCoro::Task<void> save() {
        if (!m_add->isEnabled())
            co_return;
        // Checked before setSaving(true), so this early return leaves the buttons usable.
        if (m_name->text().trimmed().isEmpty()) {
            showError(QStringLiteral("Enter the customer's name."));
            co_return;
        }
        QPointer<ManagerState> state = m_state;
        if (!state)
            co_return;
        // Only the two buttons are disabled during a save, while the dialog was opened with Escape
        // and scrim closing on. It may therefore be gone when the answer comes, and each path
        // after the wait tests this first.
        auto alive = guard(this);
        setSaving(true);
        showError({});
        const QJsonObject body =
            newCustomerBody(m_name->text(), m_phone->text(), m_email->text(), m_consent->isChecked());
        try {
            const QString path = state->b() + QStringLiteral("/customers");
            // The coroutine holds its own share of the key, so the key outlives a dialog closed
            // during the request.
            const std::shared_ptr<RequestKey> key = m_key;
            const QJsonObject reply = co_await postKeyed(state->api(), path, body, key);
            if (alive)
                DialogHost::finish(this, reply.value(QLatin1String("customer")).toObject());
        } catch (const ApiException& error) {
            if (!alive)
                co_return;
            setSaving(false);
            // One text fits the line: if both phone and email are refused, only the first is
            // shown. With no field texts the general message is used.
            const QStringList texts = error.fields().texts();
            showError(texts.isEmpty() ? error.message() : texts.first());
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            setSaving(false);
            showError(errorText(error));
        }
    }

    QPointer<ManagerState> m_state;
    FormField* m_name;
    FormField* m_phone;
    FormField* m_email;
    QCheckBox* m_consent;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_add;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
};

}  // namespace

// Optional values are left out rather than sent empty: a phone of blanks gives no "phone" key. An
// unticked box likewise sends nothing, not false.
QJsonObject newCustomerBody(const QString& name, const QString& phone, const QString& email, bool consent) {
    QJsonObject body{{QStringLiteral("name"), name.trimmed()}};
    if (!phone.trimmed().isEmpty())
        body.insert(QStringLiteral("phone"), phone.trimmed());
    if (!email.trimmed().isEmpty())
        body.insert(QStringLiteral("email"), email.trimmed());
    if (consent)
        body.insert(QStringLiteral("marketingOptIn"), true);
    return body;
}

QCoro::Task<std::optional<QJsonObject>> newCustomerDialog(QWidget* context) {
    // The state is read from the page's scope here, before the form moves to the dialog host.
    auto* form = new NewCustomerForm(&ManagerScope::read(context), context);
    DialogOptions options{.escapeCloses = true, .scrimCloses = true, .title = QStringLiteral("New customer")};
    const std::optional<QVariant> answer = co_await showDialog<QVariant>(context, form, std::move(options));
    if (!answer)
        co_return std::nullopt;
    // A reply without a "customer" object gives an empty object here, not none; none means the
    // dialog was closed without an answer.
    co_return answer->toJsonObject();
}

}  // namespace tavimo
