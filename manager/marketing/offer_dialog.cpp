/*
 * Edits one offer in a form and sends it to the service. The constructor turns the record, or the
 * defaults, into member values, buildForm makes the widgets from them, and loadServices then
 * fetches the services that can be chosen. Type, dates, weekdays, audience and scope live in
 * members that the widgets' handlers update, while the text fields and the marketplace switch are
 * read only when needed. Saving runs refusal first, then requestBody, then a POST or PATCH. The
 * coroutines hold a guard across each wait, since the dialog may be gone when the reply comes.
 */
#include "manager/marketing/offer_dialog.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/offers_text.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/range_picker.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/chip.h"
#include "widgets/choice_chips.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"
#include "widgets/typed_case.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavimo {

namespace {

// These words serve both as the keys of the type choice and as the "type" sent for a new offer, so
// changing one changes the request.
const QString kPercent = QStringLiteral("percent");
const QString kFixed = QStringLiteral("fixed");

QString valueLabel(const QString& type) {
    return type == kPercent ? QStringLiteral("Percent") : QStringLiteral("Amount (\u20B9)");
}

// 20.00 → "20", 12.50 → "12.5": a percentage as people write it, without changing it.
QString percentText(double value) {
    // Two decimals guarantee a point for the zero trimming to stop at: 100 becomes "100.00", then
    // "100.", then "100". Formatted without decimals, 100 would be trimmed to "1".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The accessible name is set along with the visible label, so a screen reader does not go on
// announcing the previous kind of value.
void relabel(FormField* field, const QString& label) {
    field->labelView()->setText(label);
    field->input()->setAccessibleName(label);
}

// A whole number typed in a limit field; none for an empty one; false in `ok` for anything else.
std::optional<qint64> wholeNumber(const QString& typed, bool& ok) {
    const QString text = typed.trimmed();
    // Set before the empty check, so an empty field counts as readable. Callers must look at `ok`
    // to tell the two empty results apart: "" gives none with true, "1.5" or a number too large
    // for 64 bits gives none with false.
    ok = true;
    if (text.isEmpty())
        return std::nullopt;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

}  // namespace

// The base class is initialised before m_offer, so the title can still read the record before it
// is moved. The members must be filled before buildForm, which reads them for the first state of
// each widget, and loadServices comes last because its reply goes into the chips that buildForm
// creates. Its task is not awaited: a QCoro task starts at once and runs on by itself.
OfferDialog::OfferDialog(std::optional<QJsonObject> offer, QWidget* parent)
    : DialogFrame(offer ? QStringLiteral("Edit ") + json::text(offer->value(QLatin1String("name")))
                        : QStringLiteral("New offer"),
                  parent),
      m_offer(std::move(offer)) {
    setObjectName(QStringLiteral("offerDialog"));
    m_state = &ManagerScope::read(this);
    const QDate today = Clock::now().date();
    m_starts = today;
    // The default for a new offer, and for a record whose dates cannot be read: made on 1 March,
    // it runs until 15 March.
    m_ends = today.addDays(14);
    if (m_offer) {
        const QJsonObject& o = *m_offer;
        const QString type = json::text(o.value(QLatin1String("type")));
        m_type = type.isEmpty() ? kPercent : type;
        const QString audience = json::text(o.value(QLatin1String("audience")));
        m_audienceValue = audience.isEmpty() ? QStringLiteral("all") : audience;
        const QString appliesTo = json::text(o.value(QLatin1String("appliesTo")));
        m_appliesTo = appliesTo.isEmpty() ? QStringLiteral("all") : appliesTo;
        const QDate starts = QDate::fromString(json::text(o.value(QLatin1String("startsOn"))), Qt::ISODate);
        const QDate ends = QDate::fromString(json::text(o.value(QLatin1String("endsOn"))), Qt::ISODate);
        // Each date is replaced on its own, so one unreadable date leaves the other as recorded.
        if (starts.isValid())
            m_starts = starts;
        if (ends.isValid())
            m_ends = ends;
        // Only days 1 to 7 are kept, each once, because the chips below exist for just those
        // numbers: [3, 3, 9] becomes [3].
        for (const QJsonValue& day : o.value(QLatin1String("weekdays")).toArray())
            if (const auto d = json::id(day); d && *d >= 1 && *d <= 7 && !m_weekdays.contains(int(*d)))
                m_weekdays.append(int(*d));
        // Repeated ids are dropped and the record's order is kept, as requestBody sends the list
        // in the order it is held.
        for (const QJsonValue& id : o.value(QLatin1String("targetIds")).toArray())
            if (const auto t = json::id(id); t && !m_targets.contains(*t))
                m_targets.append(*t);
    }
    buildForm();
    loadServices();
}

// The offer is taken by value so that it belongs to the coroutine and does not depend on the
// caller's copy. The result comes from save, which finishes the dialog with true.
QCoro::Task<std::optional<bool>> OfferDialog::open(QWidget* context, std::optional<QJsonObject> offer) {
    auto* dialog = new OfferDialog(std::move(offer), context);
    DialogOptions options;
    options.escapeCloses = true;
    options.width = 600;
    options.title = dialog->titleLabel()->text();
    co_return co_await showDialog<bool>(context, dialog, options);
}

void OfferDialog::buildForm() {
    QVBoxLayout* body = this->body();
    // A new offer uses an empty object, so the same lookups serve both cases without a branch at
    // each field.
    const QJsonObject o = m_offer.value_or(QJsonObject());
    const bool isNew = !m_offer;

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    m_name = new FormField(QStringLiteral("Name (e.g. Diwali special)"), this);
    m_name->setText(json::text(o.value(QLatin1String("name"))));
    m_code = new FormField(QStringLiteral("Code (e.g. DIWALI20)"), this);
    m_code->setText(json::text(o.value(QLatin1String("code"))));
    m_code->input()->setInputMethodHints(Qt::ImhNoPredictiveText);
    // After the record's code is in: a code kept from before is sent as it was stored.
    capitaliseAsTyped(m_code->input(), TypedCase::All);
    first->addWidget(m_name, 3, Qt::AlignTop);
    first->addWidget(m_code, 2, Qt::AlignTop);
    body->addLayout(first);
    if (isNew)
        m_name->input()->setFocus();

    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    m_typeChoice = new SegmentedChoice({{kPercent, QStringLiteral("% off")}, {kFixed, QStringLiteral("\u20B9 off")}},
                                       m_type, this);
    m_typeChoice->setObjectName(QStringLiteral("offerType"));
    // An offer keeps the kind of discount it was made with.
    m_typeChoice->setEnabled(isNew);
    connect(m_typeChoice, &SegmentedChoice::changed, this, [this](const QString& type) { setType(type); });
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addSpacing(24);  // level with the inputs under the labels beside it
    typeColumn->addWidget(m_typeChoice);
    second->addLayout(typeColumn);
    second->setAlignment(typeColumn, Qt::AlignTop);
    m_value = new FormField(valueLabel(m_type), this);
    m_value->setObjectName(QStringLiteral("offerValue"));
    m_value->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (m_offer) {
        // The value is read as text and formatted for its kind: a recorded "12.50" shows as "12.5"
        // for a percentage, but stays "12.50" for an amount.
        const double value = json::text(o.value(QLatin1String("value"))).toDouble();
        m_value->setText(m_type == kPercent ? percentText(value) : QString::number(value, 'f', 2));
    }
    second->addWidget(m_value, 1, Qt::AlignTop);
    m_maxDiscount = new FormField(QStringLiteral("Max discount \u20B9 (optional)"), this);
    m_maxDiscount->setObjectName(QStringLiteral("maxDiscount"));
    m_maxDiscount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A missing or null cap leaves the field empty, which requestBody turns back into null.
    if (const QJsonValue cap = o.value(QLatin1String("maxDiscount")); !cap.isNull() && !cap.isUndefined())
        m_maxDiscount->setText(json::text(cap));
    second->addWidget(m_maxDiscount, 1, Qt::AlignTop);
    body->addLayout(second);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    m_from = new QPushButton(this);
    m_from->setObjectName(QStringLiteral("from"));
    m_until = new QPushButton(this);
    m_until->setObjectName(QStringLiteral("until"));
    for (QPushButton* button : {m_from, m_until}) {
        button->setProperty("variant", QStringLiteral("outlined"));
        dates->addWidget(button, 1);
    }
    connect(m_from, &QPushButton::clicked, this, [this] { pick(true); });
    connect(m_until, &QPushButton::clicked, this, [this] { pick(false); });
    body->addLayout(dates);
    // The two buttons are created without text; this gives them their first labels.
    refreshDates();

    auto* caption = new QLabel(QStringLiteral("Days (none = every day)"), this);
    caption->setFont(ThemeData::font(TextRole::LabelLarge));
    body->addWidget(caption);
    auto* dayBox = new QWidget(this);
    dayBox->setObjectName(QStringLiteral("weekdays"));
    auto* dayFlow = new FlowLayout(dayBox, 8);
    dayFlow->setContentsMargins(0, 0, 0, 0);
    dayFlow->setPreferredWidth(600);
    for (int day = 1; day <= 7; ++day) {
        auto* chip = new Chip(offerText::weekday(day), dayBox, QStringLiteral("weekdayChip"));
        chip->setMinimumWidth(52);
        // Checked before the handler is connected, so showing the record's days does not run it
        // and reorder m_weekdays.
        chip->setChecked(m_weekdays.contains(day));
        connect(chip, &QPushButton::toggled, this, [this, day](bool on) {
            // Removing first keeps each day in the list at most once. The list ends up in the
            // order of the clicks, which is why requestBody sorts a copy.
            m_weekdays.removeAll(day);
            if (on)
                m_weekdays.append(day);
        });
        dayFlow->addWidget(chip);
    }
    body->addWidget(dayBox);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    m_audience = new FormDropDown(QStringLiteral("Who can use it"), this);
    m_audience->setItems({{QStringLiteral("all"), QStringLiteral("Everyone")},
                          {QStringLiteral("first_visit"), QStringLiteral("First-time customers")},
                          {QStringLiteral("vip"), QStringLiteral("VIP customers")}});
    m_audience->setValue(m_audienceValue);
    connect(m_audience, &FormDropDown::changed, this, [this](const QVariant& v) { m_audienceValue = v.toString(); });
    m_on = new FormDropDown(QStringLiteral("On"), this);
    m_on->setItems({{QStringLiteral("all"), QStringLiteral("The whole booking")},
                    {QStringLiteral("services"), QStringLiteral("Selected services")}});
    // Categories are kept as they are until the user picks another entry; the list shows the whole booking.
    m_on->setValue(m_appliesTo == QLatin1String("services") ? m_appliesTo : QStringLiteral("all"));
    // Connected only after the value is set. For an offer on categories the list shows "all" while
    // m_appliesTo keeps the record's word, and a handler connected earlier could overwrite that
    // word with "all" without the user choosing anything.
    connect(m_on, &FormDropDown::changed, this, [this](const QVariant& v) {
        m_appliesTo = v.toString();
        rebuildServiceChips();
    });
    choices->addWidget(m_audience, 1, Qt::AlignTop);
    choices->addWidget(m_on, 1, Qt::AlignTop);
    body->addLayout(choices);

    // The chips are given the address of m_targets, the same list requestBody reads, so the list
    // must stay a member that lives as long as they do.
    m_serviceBox = new ChoiceChips(&m_targets, QStringLiteral("serviceChip"), 600, this);
    m_serviceBox->setObjectName(QStringLiteral("serviceChips"));
    // Always in place (empty unless chosen services apply), so its rows are measured at the dialog's width.
    body->addWidget(m_serviceBox);

    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    m_minimum = new FormField(QStringLiteral("Minimum bill \u20B9 (optional)"), this);
    // "0.00" stands for no minimum and is shown as an empty field; requestBody sends "0" for an
    // empty one, so an untouched offer keeps having none.
    const QString least = json::text(o.value(QLatin1String("minAmount")));
    if (least != QLatin1String("0.00"))
        m_minimum->setText(least);
    m_perCustomer = new FormField(QStringLiteral("Times per customer (optional)"), this);
    m_perCustomer->setText(json::text(o.value(QLatin1String("perCustomerLimit"))));
    m_totalUses = new FormField(QStringLiteral("Total uses (optional)"), this);
    m_totalUses->setText(json::text(o.value(QLatin1String("usageLimit"))));
    m_minimum->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_perCustomer->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_totalUses->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    for (FormField* field : {m_minimum, m_perCustomer, m_totalUses})
        numbers->addWidget(field, 1, Qt::AlignBottom);  // the inputs in one line when a label wraps
    body->addLayout(numbers);

    m_marketplace = new QCheckBox(QStringLiteral("Show it on my salon page in the Tavimo app"), this);
    m_marketplace->setObjectName(QStringLiteral("marketplace"));
    m_marketplace->setProperty("switch", true);
    // Anything but a boolean, such as the missing value of a new offer, switches it on.
    const QJsonValue shown = o.value(QLatin1String("showInMarketplace"));
    m_marketplace->setChecked(shown.isBool() ? shown.toBool() : true);
    body->addWidget(m_marketplace);

    auto* cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_save = addButton(saveLabel, Role::Confirm);
    // Cancel stays open while a save runs: closing leaves the call to finish on its own.
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Last, because it touches m_value and m_maxDiscount, which must exist by then. It also hides
    // the cap when the offer is a fixed amount.
    setType(m_type);
}

// Reached both from the type choice and from callers of the public method. The choice is written
// back only when it differs, so a change that came from it is not sent round again. Hiding the cap
// does not clear it: switching to ₹ and back to % brings the typed text back, and in between
// requestBody sends null for it.
void OfferDialog::setType(const QString& type) {
    m_type = type;
    if (m_typeChoice->value() != type)
        m_typeChoice->setValue(type);
    relabel(m_value, valueLabel(type));
    m_maxDiscount->setVisible(type == kPercent);
}

void OfferDialog::setDates(QDate starts, QDate ends) {
    m_starts = starts;
    m_ends = ends;
    refreshDates();
}

void OfferDialog::refreshDates() {
    m_from->setText(QStringLiteral("From ") + Fmt::date(Fmt::ymd(m_starts)));
    m_until->setText(QStringLiteral("Until ") + Fmt::date(Fmt::ymd(m_ends)));
}

// Serves both date buttons: true changes the first day, false the last. The picker is given a
// range from 365 days before today to 730 days after, and closing it without a day leaves the
// dates alone.
QCoro::Task<void> OfferDialog::pick(bool start) {
    auto alive = guard(this);
    const QDate today = Clock::now().date();
    const std::optional<QDate> day =
        co_await pickDate(this, start ? m_starts : m_ends, today.addDays(-365), today.addDays(730));
    // `alive` is tested before any member is touched, because the dialog may have been destroyed
    // while the picker was open.
    if (!alive || !day)
        co_return;
    (start ? m_starts : m_ends) = *day;
    refreshDates();
}

// Fetches the services and hands them to the chips. They are stored whatever the scope is, so a
// later switch to "services" shows them without another request.
QCoro::Task<void> OfferDialog::loadServices() {
    auto alive = guard(this);
    QJsonObject reply;
    try {
        const QString path = m_state->b() + QStringLiteral("/services");
        reply = co_await m_state->api().get(path);
    } catch (...) {
        // Without the list the targets already held are kept and sent as they are; the user learns why
        // no service can be chosen.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    if (!alive)
        co_return;
    m_services = json::objects(reply.value(QLatin1String("services")));
    rebuildServiceChips();
}

// Called when the scope changes and when the services arrive, so the two may happen in either
// order. Any scope but "services" shows no chips; m_targets itself is not cleared here.
void OfferDialog::rebuildServiceChips() {
    m_serviceBox->setChoices(m_appliesTo == QLatin1String("services") ? m_services : QList<QJsonObject>());
}

// Marks every field that cannot be read but returns only the first message, in the order of the
// checks. With "abc" as the cap and "1.5" as the total uses, both inputs are marked and the cap's
// message is returned. The discount value is not checked here; requestBody passes on what was
// typed for the service to judge.
std::optional<QString> OfferDialog::refusal() {
    // Old marks go first, so a field corrected since the last attempt does not keep its error.
    for (FormField* field : {m_maxDiscount, m_minimum, m_perCustomer, m_totalUses})
        field->setError({});
    std::optional<QString> first;
    auto refuse = [&](FormField* field, const QString& message) {
        field->setError(message);
        if (!first)
            first = message;
    };
    const QString currency = m_state->currency();
    const QString cap = m_maxDiscount->text().trimmed();
    // Checked only for a percentage: for a fixed amount the field is hidden, and the user could
    // not see or correct what was refused.
    if (m_type == kPercent && !cap.isEmpty() && !Money::tryParseInput(cap, currency))
        refuse(m_maxDiscount, QStringLiteral("Max discount: enter an amount, for example 500, or leave it empty."));
    const QString least = m_minimum->text().trimmed();
    if (!least.isEmpty() && !Money::tryParseInput(least, currency))
        refuse(m_minimum, QStringLiteral("Minimum bill: enter an amount, for example 1000, or leave it empty."));
    // One flag serves both limits because wholeNumber sets it afresh on each call.
    bool whole = true;
    wholeNumber(m_perCustomer->text(), whole);
    if (!whole)
        refuse(m_perCustomer, QStringLiteral("Times per customer: enter a whole number, for example 1, or leave it empty."));
    wholeNumber(m_totalUses->text(), whole);
    if (!whole)
        refuse(m_totalUses, QStringLiteral("Total uses: enter a whole number, for example 100, or leave it empty."));
    return first;
}

// Builds the body from the current widgets and members without changing either. It does not report
// unreadable input, so save calls refusal first.
QJsonObject OfferDialog::requestBody() const {
    const QString currency = m_state->currency();
    QJsonObject body;
    body.insert(QStringLiteral("name"), m_name->text().trimmed());
    body.insert(QStringLiteral("code"), m_code->text().trimmed());
    if (!m_offer)
        body.insert(QStringLiteral("type"), m_type);
    // A percentage goes out exactly as typed. An amount is sent in the money type's API form, and
    // one that cannot be parsed is sent as typed rather than replaced by some other number.
    const QString value = m_value->text().trimmed();
    if (m_type == kPercent) {
        body.insert(QStringLiteral("value"), value);
    } else {
        const std::optional<Money> amount = Money::tryParseInput(value, currency);
        body.insert(QStringLiteral("value"), amount ? amount->toApi() : value);
    }
    const QString cap = m_maxDiscount->text().trimmed();
    const std::optional<Money> capAmount = Money::tryParseInput(cap, currency);
    // The cap is sent as null, not left out, when it is empty or the offer is a fixed amount, even
    // if the hidden field still holds text.
    body.insert(QStringLiteral("maxDiscount"), m_type == kPercent && !cap.isEmpty() && capAmount
                                                   ? QJsonValue(capAmount->toApi())
                                                   : QJsonValue(QJsonValue::Null));
    const std::optional<Money> least = Money::tryParseInput(m_minimum->text(), currency);
    body.insert(QStringLiteral("minAmount"), least ? least->toApi() : QStringLiteral("0"));
    body.insert(QStringLiteral("startsOn"), Fmt::ymd(m_starts));
    body.insert(QStringLiteral("endsOn"), Fmt::ymd(m_ends));
    // The method is const and m_weekdays is in click order, so a copy is sorted: Friday chosen
    // before Monday is held as [5, 1] and sent as [1, 5].
    QList<int> days = m_weekdays;
    std::sort(days.begin(), days.end());
    QJsonArray weekdays;
    for (int day : days)
        weekdays.append(day);
    body.insert(QStringLiteral("weekdays"), weekdays);
    body.insert(QStringLiteral("audience"), m_audienceValue);
    body.insert(QStringLiteral("appliesTo"), m_appliesTo);
    // For any other scope the key is left out altogether, even when m_targets still holds ids from
    // an earlier choice.
    if (m_appliesTo == QLatin1String("services")) {
        QJsonArray targets;
        for (qint64 id : m_targets)
            targets.append(id);
        body.insert(QStringLiteral("targetIds"), targets);
    }
    // The flag is ignored here, since refusal has already stopped anything that is not a whole
    // number. An empty limit is sent as null.
    bool whole = true;
    const std::optional<qint64> perCustomer = wholeNumber(m_perCustomer->text(), whole);
    body.insert(QStringLiteral("perCustomerLimit"), perCustomer ? QJsonValue(*perCustomer) : QJsonValue(QJsonValue::Null));
    const std::optional<qint64> total = wholeNumber(m_totalUses->text(), whole);
    body.insert(QStringLiteral("usageLimit"), total ? QJsonValue(*total) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("showInMarketplace"), m_marketplace->isChecked());
    return body;
}

// The disabled button stops clicks, and the flag stops direct calls to save, which is public.
void OfferDialog::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
}

// Checks, sends and closes. A refusal or a failed call leaves the dialog open with everything
// typed still in place, ready for another try.
QCoro::Task<void> OfferDialog::save() {
    if (m_busy)
        co_return;
    auto alive = guard(this);
    if (const std::optional<QString> refused = refusal()) {
        showError(this, *refused);
        co_return;
    }
    // Set before the first wait, so a second call made while the request runs returns at the top.
    setBusy(true);
    ManagerState* state = m_state;
    const QJsonObject sent = requestBody();
    const QString path = m_offer ? state->b() + QStringLiteral("/offers/") +
                                       QString::number(json::id(m_offer->value(QLatin1String("id"))).value_or(0))
                                 : state->b() + QStringLiteral("/offers");
    const bool isNew = !m_offer;
    try {
        if (isNew) {
            // A local copy of the shared pointer keeps the key alive if the dialog is destroyed
            // during the call. Each attempt from this dialog uses the same key object, so a
            // repeated POST can be recognised as the same request; the PATCH needs none.
            const std::shared_ptr<RequestKey> key = m_key;
            co_await postKeyed(state->api(), path, sent, key);
        } else {
            co_await state->api().patch(path, sent);
        }
    } catch (...) {
        // With the dialog gone there is nowhere to show the error and no button to enable again,
        // so the failure ends quietly.
        if (alive) {
            showError(this, std::current_exception());
            setBusy(false);
        }
        co_return;
    }
    // The busy state is left on: the dialog is closing, and enabling the button would allow
    // another save.
    if (alive)
        DialogHost::finish(this, true);
}

}  // namespace tavimo
