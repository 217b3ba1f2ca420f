/*
 * Fills a form from the salon record once, at construction, and sends all of it back in one patch.
 * No callback is registered for later reloads, so they do not overwrite what the user is typing.
 * save() takes its copy of the form before it first waits, then reloads the salon so that other
 * screens follow. Errors that the service ties to a field are split between the inputs that can
 * show them and one joined note for the others.
 */
#include "manager/settings/profile_tab.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/notes.h"
#include "widgets/section.h"
#include "widgets/switch_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPlainTextEdit>
#include <QHash>
#include <QStringList>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The keys the tab shows under its inputs; the service's errors under any other key go to a red note.
const QStringList kShownKeys = {QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("email")};

// An error in the red note names what it is about: "GSTIN / tax id: That GSTIN does not look right."
QString noteLine(const QString& key, const QString& text) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("legalName"), QStringLiteral("Legal name")},
        {QStringLiteral("taxId"), QStringLiteral("GSTIN / tax id")},
        {QStringLiteral("description"), QStringLiteral("About the salon")},
        {QStringLiteral("marketplaceVisible"), QStringLiteral("Tavimo app listing")},
    };
    // A key that is not in the table gives an empty label, and its message is then shown without a
    // prefix.
    const QString label = labels.value(key);
    return label.isEmpty() ? text : label + QStringLiteral(": ") + text;
}

// A blank field is sent as null and not as empty text: "   " becomes null, " Asha " becomes
// "Asha".
QJsonValue textOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QString recordText(const QJsonObject& record, const char* key) {
    const QJsonValue value = record.value(QLatin1String(key));
    return value.isString() ? value.toString() : jsonText(value);
}

}  // namespace

// read(this) can run in the initialiser list because the QWidget base, and with it the link to the
// parent, is already set up.
ProfileTab::ProfileTab(QWidget* parent) : QWidget(parent), m_state(&ManagerScope::read(this)) {
    setObjectName(QStringLiteral("profileTab"));
    setAccessibleName(QStringLiteral("Salon"));
    const QJsonObject salon = m_state->salon();
    const bool can = m_state->can(QStringLiteral("business.manage"));

    QVBoxLayout* column = scrollingColumn(this);
    auto* details = new QWidget;
    auto* form = new QVBoxLayout(details);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    // Creates and fills a field but does not place it; the two rows below decide the order on
    // screen.
    auto field = [&](const QString& label, const char* key) {
        auto* f = new FormField(label, details);
        f->setText(recordText(salon, key));
        f->input()->setCursorPosition(0);  // a long value shows its start, as one reads it
        f->input()->setEnabled(can);
        return f;
    };
    m_name = field(QStringLiteral("Salon name"), "name");
    m_phone = field(QStringLiteral("Phone"), "phone");
    m_phone->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = field(QStringLiteral("Email"), "email");
    m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_legal = field(QStringLiteral("Legal name"), "legalName");
    m_legal->setHelper(QStringLiteral("Shown on invoices"));
    m_tax = field(QStringLiteral("GSTIN / tax id"), "taxId");
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    first->addWidget(m_name, 1, Qt::AlignTop);
    first->addWidget(m_phone, 1, Qt::AlignTop);
    form->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    second->addWidget(m_email, 1, Qt::AlignTop);
    second->addWidget(m_legal, 1, Qt::AlignTop);
    second->addWidget(m_tax, 1, Qt::AlignTop);
    form->addLayout(second);
    m_desc = new TextAreaField(QStringLiteral("About the salon (shown to customers)"), 3, details);
    m_desc->setText(recordText(salon, "description"));
    m_desc->input()->setEnabled(can);
    form->addWidget(m_desc);
    column->addWidget(new Section(QStringLiteral("Salon details"), details));

    column->addSpacing(16);
    // Only an explicit false turns the switch off. A record where the key is missing or null shows
    // it on, and the next save then sends true.
    auto* listing = new SwitchRow(
        QStringLiteral("Show my salon in the Tavimo app's map and search"),
        QStringLiteral("When off, customers still reach you through your QR codes and links, but new customers "
                       "cannot find you."),
        salon.value(QLatin1String("marketplaceVisible")) != QJsonValue(false));
    m_listed = listing->toggle();
    m_listed->setEnabled(can);
    column->addWidget(new Section(QStringLiteral("Tavimo app listing"), listing));

    if (can) {
        column->addSpacing(16);
        m_save = new GradientButton(QStringLiteral("Save changes"));
        m_save->setAccessibleName(QStringLiteral("Save changes"));
        connect(m_save, &QAbstractButton::clicked, this, [this] {
            if (!m_busy)
                save();
        });
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        actions->addWidget(m_save);
        column->addLayout(actions);
    }
    column->addStretch();
}

// Sends every field, changed or not. The name alone stays text when blank, whereas the other text
// fields become null.
QJsonObject ProfileTab::body() const {
    return QJsonObject{
        {QStringLiteral("name"), m_name->text().trimmed()},
        {QStringLiteral("phone"), textOrNull(m_phone->text())},
        {QStringLiteral("email"), textOrNull(m_email->text())},
        {QStringLiteral("legalName"), textOrNull(m_legal->text())},
        {QStringLiteral("taxId"), textOrNull(m_tax->text())},
        {QStringLiteral("description"), textOrNull(m_desc->text())},
        {QStringLiteral("marketplaceVisible"), m_listed->isChecked()},
    };
}

void ProfileTab::setBusy(bool busy) {
    m_busy = busy;
    // The button exists only for users who may manage the business.
    if (m_save)
        m_save->setLoading(busy);
}

// Sets all three inputs each time, so an empty argument clears the messages of an earlier attempt.
void ProfileTab::showErrors(const FieldErrors& fields) {
    m_name->setError(fields.value(QStringLiteral("name")));
    m_phone->setError(fields.value(QStringLiteral("phone")));
    m_email->setError(fields.value(QStringLiteral("email")));
}

QCoro::Task<void> ProfileTab::save() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    setBusy(true);
    showErrors({});
    const QString path = state->b();
    // Edits made while the request is running are not part of this patch; they stay in the form
    // for the next save.
    const QJsonObject body = this->body();
    try {
        co_await state->api().patch(path, body);
        co_await state->reloadBusiness();
        if (alive)
            showToast(this, QStringLiteral("Saved"));
    } catch (const ApiException& e) {
        if (alive) {
            showErrors(e.fields());
            // What has no input of its own (a refused tax id, say) still needs saying; so does a failure
            // without field errors.
            QStringList elsewhere;
            // If phone and taxId are both refused, the phone message stands under its input and
            // only the taxId one goes into the note. If phone alone is refused, no note appears.
            for (const auto& [key, text] : e.fields().entries())
                if (!kShownKeys.contains(key))
                    elsewhere << noteLine(key, text);
            if (e.fields().isEmpty())
                showError(this, e);
            else if (!elsewhere.isEmpty())
                showError(this, elsewhere.join(QLatin1Char(' ')));
        }
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
    // Runs after success and after either kind of failure, so the button never stays in its
    // loading state while the tab lives.
    if (alive)
        setBusy(false);
}

}  // namespace tavimo
