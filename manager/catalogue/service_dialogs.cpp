/*
 * Builds the two editing dialogs for services and for packages of services, each used both to add
 * and to correct. The constructor fills the form from the given record or from defaults, body()
 * turns the form into the request, and save() sends it as a patch for an existing record or as a
 * keyed post for a new one. A success finishes the dialog with true, which open() hands to its
 * caller; a failure leaves the dialog up with its message. Saving suspends the coroutine, so the
 * code after each wait first checks that the dialog is still there.
 */
#include "manager/catalogue/service_dialogs.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/chip.h"
#include "widgets/choice_chip.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/notes.h"

#include <QJsonObject>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QCheckBox* switchBox(const QString& text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setProperty("switch", true);
    box->setChecked(on);
    box->setAccessibleName(text);
    return box;
}

// A labelled multi-line field two lines high.
QPlainTextEdit* notesField(const QString& label, const QString& text, QVBoxLayout* column, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    caption->setFont(ThemeData::font(TextRole::LabelLarge));
    column->addWidget(caption);
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setAccessibleName(label);
    // Without this the Tab key would type a tab character and a keyboard user could not leave the
    // field.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Two text lines plus 28 pixels: a line spacing of 20 gives a height of 68.
    edit->setFixedHeight(line * 2 + 28);
    column->addWidget(edit);
    return edit;
}

QWidget* row(QWidget* parent, const QList<QWidget*>& views) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* view : views) {
        // Views may come without a parent; the box takes them over here, and the equal stretch
        // shares the width evenly.
        view->setParent(box);
        layout->addWidget(view, 1);
    }
    return box;
}

}  // namespace

// ---- service ----

ServiceDialog::ServiceDialog(ManagerState& state, std::optional<QJsonObject> service, QList<QJsonObject> categories,
                             QList<QJsonObject> taxRates, QWidget* parent)
    : QWidget(parent), m_state(&state), m_service(std::move(service)) {
    setObjectName(QStringLiteral("serviceDialog"));
    // For a new service this is an empty object, so each read below finds a missing value and
    // falls to its default.
    const QJsonObject sv = m_service.value_or(QJsonObject());
    auto* frame = new DialogFrame(m_service ? QStringLiteral("Edit service") : QStringLiteral("Add service"), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    QVBoxLayout* body = frame->body();

    m_name = new FormField(QStringLiteral("Name"), frame);
    m_name->setText(json::text(sv.value(QLatin1String("name"))));
    body->addWidget(m_name);

    m_category = new FormDropDown(QStringLiteral("Category"), frame);
    for (const QJsonObject& category : categories)
        m_category->addItem(json::id(category.value(QLatin1String("id"))).value_or(-1), json::text(category.value(QLatin1String("name"))));
    // An existing service keeps its own category and a new one starts on the first in the list.
    // With no categories and none on the service, nothing is selected.
    const std::optional<qint64> chosen = json::id(sv.value(QLatin1String("categoryId")));
    if (chosen)
        m_category->setValue(*chosen);
    else if (!categories.isEmpty())
        m_category->setValue(json::id(categories.first().value(QLatin1String("id"))).value_or(-1));
    body->addWidget(m_category);

    m_price = new FormField(QStringLiteral("Price"));
    m_price->setText(json::text(sv.value(QLatin1String("price"))));
    m_offer = new FormField(QStringLiteral("Offer price (optional)"));
    m_offer->setText(json::text(sv.value(QLatin1String("discountedPrice"))));
    m_minutes = new FormField(QStringLiteral("Minutes"));
    // A missing or null duration shows 30, so a new service starts with a usable value; a stored
    // number or text is shown as it is.
    const QJsonValue minutes = sv.value(QLatin1String("durationMinutes"));
    m_minutes->setText(minutes.isDouble() || minutes.isString() ? json::text(minutes) : QStringLiteral("30"));
    body->addWidget(row(frame, {m_price, m_offer, m_minutes}));

    m_tax = new FormDropDown(QStringLiteral("Tax"), frame);
    // The invalid QVariant stands for "no rate of its own": body() turns it into a null taxRateId.
    // It must stay the first item, because a service without a rate selects index 0 below.
    m_tax->addItem(QVariant(), QStringLiteral("Business default"));
    for (const QJsonObject& rate : taxRates)
        m_tax->addItem(json::id(rate.value(QLatin1String("id"))).value_or(-1),
                       json::text(rate.value(QLatin1String("name"))) +
                           (rate.value(QLatin1String("inclusive")).toBool() ? QStringLiteral(" (included in price)")
                                                                             : QString()));
    if (const auto tax = json::id(sv.value(QLatin1String("taxRateId"))))
        m_tax->setValue(*tax);
    else
        m_tax->input()->setCurrentIndex(0);
    body->addWidget(m_tax);

    m_description = notesField(QStringLiteral("Description"), json::text(sv.value(QLatin1String("description"))), body, frame);
    // Only a JSON true ticks this box, so a missing value means no home service.
    m_home = switchBox(QStringLiteral("Available as home service"),
                       sv.value(QLatin1String("homeService")) == QJsonValue(true), frame);
    // Anything but "inactive" counts as active, so a new service, which has no status yet, starts
    // ticked.
    m_active = switchBox(QStringLiteral("Active"), sv.value(QLatin1String("status")).toString() != QLatin1String("inactive"),
                         frame);
    body->addWidget(m_home);
    body->addWidget(m_active);

    // Without a category no service can be made: say so rather than send one that cannot be right.
    if (categories.isEmpty()) {
        auto* note = new QLabel(QStringLiteral("This salon has no service categories yet, so a service cannot be saved."),
                                frame);
        note->setObjectName(QStringLiteral("noCategories"));
        note->setWordWrap(true);
        note->setProperty("tone", QStringLiteral("error"));
        body->addWidget(note);
    }

    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    m_save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    // save() tests this enabled state too, so a direct call is also stopped when there are no
    // categories.
    m_save->setEnabled(!categories.isEmpty());
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // owner, which is why save() guards against the dialog going away.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

// Name, prices and description go out as typed, neither trimmed nor parsed. A value the service
// refuses comes back as a field error, which showErrors() puts under the input.
JsonBody ServiceDialog::body() const {
    JsonBody body;
    body.insert(QStringLiteral("name"), m_name->text());
    body.insert(QStringLiteral("categoryId"), m_category->value().toLongLong());
    body.insert(QStringLiteral("price"), m_price->text());
    // An empty offer is sent as null rather than as empty text, so clearing the field on an
    // existing service is part of the change.
    body.insert(QStringLiteral("discountedPrice"),
                m_offer->text().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_offer->text()));
    // "45" is sent as the number 45; a blank field or "45 min" fails the conversion and is sent as
    // null.
    bool whole = false;
    const int minutes = m_minutes->text().toInt(&whole);
    body.insert(QStringLiteral("durationMinutes"), whole ? QJsonValue(minutes) : QJsonValue(QJsonValue::Null));
    const QVariant tax = m_tax->value();
    body.insert(QStringLiteral("taxRateId"), tax.isValid() ? QJsonValue(tax.toLongLong()) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("description"), m_description->toPlainText());
    body.insert(QStringLiteral("homeService"), m_home->isChecked());
    body.insert(QStringLiteral("status"), m_active->isChecked() ? QStringLiteral("active") : QStringLiteral("inactive"));
    return body;
}

// A key that is not in m_errors yields an empty text, so a field that was corrected since the last
// refusal loses its old message. m_errors must therefore hold only the latest refusal when this
// runs.
void ServiceDialog::showErrors() {
    m_name->setError(m_errors.value(QStringLiteral("name")));
    m_price->setError(m_errors.value(QStringLiteral("price")));
    m_offer->setError(m_errors.value(QStringLiteral("discountedPrice")));
    m_minutes->setError(m_errors.value(QStringLiteral("durationMinutes")));
}

// One save at a time: a second press while the first runs would make a second service.
QCoro::Task<void> ServiceDialog::save() {
    if (m_saving || !m_save->isEnabled())
        co_return;
    // The dialog can be closed while the request runs. The guard tells whether it still exists,
    // and these locals live in the coroutine, not in the dialog.
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    m_saving = true;
    m_save->setEnabled(false);
    // Taken before the wait, so typing during the request does not change what is sent.
    const JsonBody sent = body();
    std::exception_ptr failure;
    try {
        if (m_service)
            co_await state->api().patch(
                state->b() + QStringLiteral("/services/") + QString::number(json::id(m_service->value(QLatin1String("id"))).value_or(-1)),
                sent);
        else {
            const QString path = state->b() + QStringLiteral("/services");
            // A local share of the key keeps it alive for the request even if the dialog, and with
            // it m_key, is destroyed meanwhile.
            const std::shared_ptr<RequestKey> key = m_key;
            co_await postKeyed(state->api(), path, sent, key);
        }
    } catch (...) {
        // Kept rather than handled here, so that success and failure go through the same check for
        // a closed dialog and the same release of the Save button.
        failure = std::current_exception();
    }
    // Nothing of the dialog may be touched past this point if it has gone, not even to reset
    // m_saving.
    if (!alive)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure) {
        clearErrorNotes(this);  // a failure said before no longer holds
        DialogHost::finish(this, true);
        co_return;
    }
    // Rethrown only to learn its kind. An ApiException supplies texts by field name; any other
    // failure leaves the map empty, which clears the old field texts, and showError() below still
    // tells the user.
    m_errors.clear();
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        for (const auto& [key, text] : error.fields().entries())
            m_errors.insert(key, text);
    } catch (...) {
    }
    showErrors();
    showError(this, failure);
    // Reached only after a failure in a dialog that is still open; a success leaves earlier
    // through DialogHost::finish.
    emit saveEnded();
}

QCoro::Task<bool> ServiceDialog::open(QWidget* context, ManagerState& state, std::optional<QJsonObject> service,
                                      QList<QJsonObject> categories, QList<QJsonObject> taxRates) {
    auto* dialog = new ServiceDialog(state, std::move(service), std::move(categories), std::move(taxRates), context);
    DialogOptions options;
    options.width = 520;
    // Read from the frame's own label, so the dialog's title and its heading can't differ between
    // adding and editing.
    options.title = dialog->findChild<DialogFrame*>()->titleLabel()->text();
    // A dialog that ends without a result, such as a dismissed one, counts as false; true means a
    // save went through.
    co_return (co_await showDialog<bool>(context, dialog, options)).value_or(false);
}

// ---- package ----

PackageDialog::PackageDialog(ManagerState& state, std::optional<QJsonObject> package, QList<QJsonObject> services,
                             QWidget* parent)
    : QWidget(parent), m_state(&state), m_package(std::move(package)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("packageDialog"));
    const QJsonObject pk = m_package.value_or(QJsonObject());
    // Items without a readable service id are skipped and a repeated one is taken once: ids 4, 7,
    // 4 give the picks 4, 7. The order of the items is kept.
    for (const QJsonObject& item : json::objects(pk.value(QLatin1String("items"))))
        if (const auto id = json::id(item.value(QLatin1String("serviceId"))); id && !m_picked.contains(*id))
            m_picked << *id;

    auto* frame = new DialogFrame(m_package ? QStringLiteral("Edit ") + json::text(pk.value(QLatin1String("name")))
                                            : QStringLiteral("New package"),
                                  this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    QVBoxLayout* body = frame->body();

    m_name = new FormField(QStringLiteral("Name (e.g. Bridal glow, Groom combo)"), frame);
    m_name->setText(json::text(pk.value(QLatin1String("name"))));
    body->addWidget(m_name);

    auto* heading = new QLabel(QStringLiteral("Services in the package"), frame);
    heading->setFont(ThemeData::font(TextRole::TitleSmall));
    body->addWidget(heading);
    auto* chips = new QWidget(frame);
    auto* flow = new FlowLayout(chips);
    flow->setPreferredWidth(472);
    // The chips work on m_picked itself through the pointer, so separateSum() and body() read the
    // selection from there and not from the chips. The callback brings the sum and the warning up
    // to date.
    for (const QJsonObject& service : m_services) {
        const qint64 id = json::id(service.value(QLatin1String("id"))).value_or(-1);
        // The chip is the dialog's child, so it never calls a dialog that has gone.
        flow->addWidget(choiceChip(json::text(service.value(QLatin1String("name"))), id, &m_picked, chips,
                                   QStringLiteral("serviceChip"), [this] { refresh(); }));
    }
    body->addWidget(chips);

    m_separate = new QLabel(frame);
    m_separate->setObjectName(QStringLiteral("separately"));
    m_separate->setWordWrap(true);
    m_separate->setFont(ThemeData::font(TextRole::BodySmall));
    body->addWidget(m_separate);

    m_price = new FormField(QStringLiteral("Package price (\u20b9)"), frame);
    m_price->setText(json::text(pk.value(QLatin1String("price"))));
    // Connected after the field is filled: refresh() also uses m_save, which is created further
    // down, so a text change signalled earlier would reach a button that does not exist yet.
    connect(m_price->input(), &QLineEdit::textChanged, this, [this] { refresh(); });
    body->addWidget(m_price);
    m_description = notesField(QStringLiteral("Description (optional)"), json::text(pk.value(QLatin1String("description"))),
                               body, frame);
    // A package that is being created gets neither the status switch nor Delete, and body() sends
    // no status for it.
    if (m_package) {
        const QString status = pk.value(QLatin1String("status")).toString();
        // A missing status counts as on sale, the same as "active".
        m_active = switchBox(QStringLiteral("On sale"), status.isEmpty() || status == QLatin1String("active"), frame);
        body->addWidget(m_active);
        QPushButton* remove = frame->addButton(QStringLiteral("Delete"), DialogFrame::Role::Plain);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setProperty("variant", QStringLiteral("text"));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::error).name()));
        // The local button named remove hides the method, so the call has to go through this.
        connect(remove, &QPushButton::clicked, this, [this] { this->remove(); });
    }
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    m_save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    if (!m_package)
        m_name->input()->setFocus();
    // Shows the first sum, once both the label and the Save button exist.
    refresh();
}

// Adds up what the picked services cost one by one, in the currency's minor units. Services whose
// id can't be read count as -1 and normally match no pick.
qint64 PackageDialog::separateSum() const {
    qint64 sum = 0;
    const QString currency = m_state->currency();
    for (const QJsonObject& service : m_services) {
        if (!m_picked.contains(json::id(service.value(QLatin1String("id"))).value_or(-1)))
            continue;
        // An offer price wins over the normal one. In a currency with two decimals, a service at
        // 500.00 with an offer of 450.00 and another at 300.00 without one give 75000 minor units,
        // or 750.00. A null or missing offer is not a string, so the normal price is used.
        const QJsonValue offer = service.value(QLatin1String("discountedPrice"));
        const QString text = offer.isString() ? offer.toString() : json::text(service.value(QLatin1String("price")));
        try {
            sum += Money::parse(text, currency).minor();
        } catch (const MoneyFormatError&) {
            // The page refuses a list with a malformed price before this dialog opens.
        }
    }
    return sum;
}

// An equal price counts as no saving: against a sum of 750.00, a price of 750.00 gives true and
// 749.99 gives false. A price that can't be read, or a sum of zero because nothing is picked,
// gives false, so a half-filled form does not warn.
bool PackageDialog::savesNothing() const {
    const std::optional<Money> price = Money::tryParseInput(m_price->text(), m_state->currency());
    const qint64 sum = separateSum();
    return price && sum > 0 && price->minor() >= sum;
}

// Brings everything that depends on the picks, the price and m_busy up to date. It runs after a
// chip or price change and around a save, so new derived display belongs here.
void PackageDialog::refresh() {
    QString text = QStringLiteral("Separately: ") + Money(separateSum(), m_state->currency()).format();
    const bool warn = savesNothing();
    if (warn)
        text += QStringLiteral(". The package price is not lower, so customers save nothing.");
    m_separate->setText(text);
    m_separate->setStyleSheet(warn ? QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::warning).name())
                                   : QString());
    // The muted tone is taken away while the warning colour is set. Qt does not reapply style
    // rules by itself when a dynamic property changes, hence the repolish.
    m_separate->setProperty("tone", warn ? QString() : QStringLiteral("muted"));
    ThemeScope::repolish(m_separate);
    // The price warning is only advice: Save depends on m_busy alone, so a package that saves
    // nothing can still be saved.
    m_save->setEnabled(!m_busy);
}

// Name and description are trimmed here, and the price goes out in the form Money writes for the
// service, not as typed.
JsonBody PackageDialog::body() const {
    JsonBody body;
    body.insert(QStringLiteral("name"), m_name->text().trimmed());
    const std::optional<Money> price = Money::tryParseInput(m_price->text(), m_state->currency());
    body.insert(QStringLiteral("price"), price ? price->toApi() : QStringLiteral("0"));
    body.insert(QStringLiteral("description"), m_description->toPlainText().trimmed());
    QJsonArray ids;
    // The ids go out in the order of m_picked, as the whole selection and not as a difference from
    // the stored package.
    for (qint64 id : m_picked)
        ids.append(id);
    body.insert(QStringLiteral("serviceIds"), ids);
    if (m_package)
        body.insert(QStringLiteral("status"), m_active && m_active->isChecked() ? QStringLiteral("active")
                                                                               : QStringLiteral("inactive"));
    return body;
}

QCoro::Task<void> PackageDialog::save() {
    if (m_busy)
        co_return;
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    // Set before refresh(), which reads it to disable Save; the pair after the request enables the
    // button again in the same way.
    m_busy = true;
    refresh();
    // A snapshot of the form, so chips or text changed during the request are not part of it.
    const JsonBody sent = body();
    std::exception_ptr failure;
    try {
        if (m_package)
            co_await state->api().patch(
                state->b() + QStringLiteral("/packages/") + QString::number(json::id(m_package->value(QLatin1String("id"))).value_or(-1)),
                sent);
        else {
            const QString path = state->b() + QStringLiteral("/packages");
            // Shared locally, so the key outlives a dialog that is closed during the request.
            const std::shared_ptr<RequestKey> key = m_key;
            co_await postKeyed(state->api(), path, sent, key);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A closed dialog gets no result and no message; the request itself has already ended by now.
    if (!alive)
        co_return;
    m_busy = false;
    refresh();
    if (!failure) {
        clearErrorNotes(this);  // a failure said before no longer holds
        DialogHost::finish(this, true);
        co_return;
    }
    // Unlike the service dialog, a refusal is shown as one message for the whole form, with no
    // texts under single fields.
    showError(this, failure);
    emit saveEnded();
}

// Needs an existing package: it reads m_package without a check, which holds because the Delete
// button is made only when there is one.
QCoro::Task<void> PackageDialog::remove() {
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    const QString name = json::text(m_package->value(QLatin1String("name")));
    const bool yes = co_await confirm(this, QStringLiteral("Delete ") + name + QStringLiteral("?"),
                                      QStringLiteral("Past bills keep it."), QStringLiteral("Delete"), true);
    // The question waits for the user, and by the answer the dialog or the state may have gone.
    // Either case ends here, as does a "no", before any request is sent.
    if (!alive || !yes || !state)
        co_return;
    try {
        co_await state->api().del(state->b() + QStringLiteral("/packages/") +
                                  QString::number(json::id(m_package->value(QLatin1String("id"))).value_or(-1)));
    } catch (...) {
        // A refused delete is said, not swallowed: the package is still there.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    // A delete finishes with true just as a save does, so the caller learns that the packages
    // changed but not which of the two happened.
    if (alive)
        DialogHost::finish(this, true);
}

QCoro::Task<bool> PackageDialog::open(QWidget* context, ManagerState& state, std::optional<QJsonObject> package,
                                      QList<QJsonObject> services) {
    auto* dialog = new PackageDialog(state, std::move(package), std::move(services), context);
    DialogOptions options;
    options.width = 520;
    options.title = dialog->findChild<DialogFrame*>()->titleLabel()->text();
    // True after a save or a delete, false when the dialog ends without a result, as with Cancel.
    co_return (co_await showDialog<bool>(context, dialog, options)).value_or(false);
}

}  // namespace tavimo
