/*
 * Shows a form for one expense and sends it to the service, as a new expense or as a change to an
 * existing one. Whether an expense was passed in decides the mode, and that choice sets which
 * widgets exist, which keys the body has and which call is made. The constructor fills the form
 * and starts fetching the categories; a save needs one of them chosen. Saving checks the inputs,
 * builds the body, makes the call, then either closes with true or shows the errors and leaves the
 * form open for another try.
 */
#include "manager/staff/expense_dialog.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "api/request_key.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/range_picker.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

// Every call is made into a named task before it is awaited: GCC 12 destroys the temporaries of a co_await
// expression twice.

ExpenseDialog::ExpenseDialog(std::optional<QJsonObject> expense, QWidget* parent)
    : DialogFrame(expense ? QStringLiteral("Edit expense") : QStringLiteral("Add expense"), parent),
      m_expense(std::move(expense)), m_key(std::make_shared<RequestKey>()) {
    setObjectName(QStringLiteral("expenseDialog"));
    m_state = &ManagerScope::read(this);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    // Today is the day of a new expense; an edited one replaces it below.
    m_date = Clock::now().date();
    QVBoxLayout* body = this->body();

    // Empty until loadCategories() has its reply, so a save pressed before that is refused in
    // checkedBody().
    m_category = new FormDropDown(QStringLiteral("Category"), this);
    body->addWidget(m_category);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(12);
    m_amount = new FormField(QStringLiteral("Amount"), this);
    amountRow->addWidget(m_amount, 1);
    m_dateButton = new QPushButton(this);
    m_dateButton->setObjectName(QStringLiteral("date"));
    m_dateButton->setProperty("variant", QStringLiteral("text"));
    m_dateButton->setIcon(Icons::icon(QStringLiteral("calendar_month"), theme.colors.primary, 18));
    connect(m_dateButton, &QPushButton::clicked, this, [this] { pickDay(); });
    amountRow->addWidget(m_dateButton, 0, Qt::AlignVCenter);
    body->addLayout(amountRow);
    m_description = new FormField(QStringLiteral("Description"), this);
    body->addWidget(m_description);
    m_vendor = new FormField(QStringLiteral("Paid to (optional)"), this);
    body->addWidget(m_vendor);

    if (m_expense) {
        m_amount->setText(amountText(json::text(m_expense->value(QLatin1String("amount")))));
        m_description->setText(json::text(m_expense->value(QLatin1String("description"))));
        m_vendor->setText(json::text(m_expense->value(QLatin1String("vendor"))));
        const QDate day = QDate::fromString(json::text(m_expense->value(QLatin1String("date"))), Qt::ISODate);
        // A missing or unreadable date keeps today, so m_date is valid in either case.
        if (day.isValid())
            m_date = day;
        const bool drawer = m_expense->value(QLatin1String("fromDrawer")).toBool();
        auto* paid = new QLabel(QStringLiteral("Paid by ") +
                                    Fmt::label(json::text(m_expense->value(QLatin1String("paymentMethod")))) +
                                    (drawer ? QStringLiteral(" (from the cash register)") : QString()) +
                                    QStringLiteral(". To change how it was paid, delete it and add it again."),
                                this);
        paid->setObjectName(QStringLiteral("paidBy"));
        paid->setWordWrap(true);
        paid->setFont(ThemeData::font(TextRole::BodySmall));
        paid->setProperty("tone", QStringLiteral("muted"));
        body->addWidget(paid);
    } else {
        // Only a new expense gets these two inputs. m_method and m_register stay null on an edit,
        // which method() and fromRegister() rely on.
        m_method = new SegmentedChoice({{QStringLiteral("cash"), QStringLiteral("Cash")},
                                        {QStringLiteral("upi"), QStringLiteral("UPI")},
                                        {QStringLiteral("bank_transfer"), QStringLiteral("Bank")},
                                        {QStringLiteral("card"), QStringLiteral("Card")}},
                                       QStringLiteral("cash"), this);
        m_method->setObjectName(QStringLiteral("method"));
        body->addWidget(m_method);
        m_register = new QCheckBox(QStringLiteral("Paid from the cash register"), this);
        m_register->setObjectName(QStringLiteral("fromRegister"));
        m_register->setChecked(true);
        body->addWidget(m_register);
        // Hiding the box does not untick it: going from Cash to UPI and back brings back the
        // earlier tick. This is why fromRegister() also looks at the method.
        connect(m_method, &SegmentedChoice::changed, this,
                [this](const QString& value) { m_register->setVisible(value == QLatin1String("cash")); });
    }
    // Done once the date is settled for both modes, because this call is what puts the text on the
    // button.
    setDate(m_date);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_save = addButton(QStringLiteral("Save"), Role::Confirm);
    // Closing this way gives no answer, which open() turns into false.
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Comes last because it uses m_state and fills m_category. The constructor does not wait for
    // it, so the dialog can show before the categories arrive.
    loadCategories();
}

ExpenseDialog::~ExpenseDialog() = default;

// True only when save() finished the dialog with true. Cancel or any other close gives false, so a
// caller can reload its list just when something changed.
QCoro::Task<bool> ExpenseDialog::open(QWidget* context, std::optional<QJsonObject> expense) {
    auto* dialog = new ExpenseDialog(std::move(expense), context);
    DialogOptions options;
    options.width = 460;
    options.title = dialog->titleLabel()->text();
    auto showing = showDialog<bool>(context, dialog, options);
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}

// Gives the amount in minor units, or none when it cannot be parsed. Characters other than digits,
// points and commas are dropped first, so a currency sign or a suffix does no harm: "25000/-" is
// read as "25000". Zero gets through here and is refused in checkedBody().
std::optional<qint64> ExpenseDialog::readAmount(const QString& text, const QString& currency) {
    QString kept;
    for (const QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(','))
            kept += c;
    const std::optional<Money> amount = Money::tryParseInput(kept, currency);
    if (!amount)
        return std::nullopt;
    return amount->minor();
}

// Drops only an exact ".00" for the input: "1250.00" becomes "1250", while "1250.50" stays as it
// is.
QString ExpenseDialog::amountText(const QString& apiAmount) {
    return apiAmount.endsWith(QLatin1String(".00")) ? apiAmount.chopped(3) : apiAmount;
}

// Keeps the stored day and the button's text in step; a day written straight to m_date would be
// sent without being shown.
void ExpenseDialog::setDate(QDate date) {
    m_date = date;
    m_dateButton->setText(Fmt::date(Fmt::ymd(date)));
}

// On an edit there is no choice to read, so the method comes from the expense itself. One of the
// two is present in either mode.
QString ExpenseDialog::method() const {
    return m_method ? m_method->value() : json::text(m_expense->value(QLatin1String("paymentMethod")));
}

// False on an edit, where the box does not exist, and for a method other than cash even while the
// hidden box is still ticked.
bool ExpenseDialog::fromRegister() const {
    return m_register && method() == QLatin1String("cash") && m_register->isChecked();
}

QCoro::Task<void> ExpenseDialog::loadCategories() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    QJsonObject reply;
    const QString path = state->b() + QStringLiteral("/expense-categories");
    try {
        auto fetching = state->api().get(path);
        reply = co_await std::move(fetching);
    } catch (...) {
        co_return;  // the drop-down stays empty; "Save" says a category is needed
    }
    // The dialog may have been closed during the wait, so no member is touched before this check.
    if (!alive)
        co_return;
    QList<FormDropDown::Item> items;
    const std::optional<qint64> wanted =
        m_expense ? json::id(m_expense->value(QLatin1String("categoryId"))) : std::nullopt;
    // Set only if the expense's own category is in the reply, so that the drop-down is never given
    // a value it does not list.
    bool found = false;
    for (const QJsonObject& c : json::objects(reply.value(QLatin1String("categories")))) {
        const std::optional<qint64> id = json::id(c.value(QLatin1String("id")));
        // An entry without a readable id could not be sent back as categoryId, so it is left out.
        if (!id)
            continue;
        items.append({QVariant(*id), json::text(c.value(QLatin1String("name")))});
        found = found || (wanted && *wanted == *id);
    }
    m_category->setItems(items);
    // With categories 3, 5 and 8, an expense in 5 selects 5; a new expense, or one in 9, selects
    // 3. An empty list selects nothing.
    if (found)
        m_category->setValue(QVariant(*wanted));
    else if (!items.isEmpty())
        m_category->setValue(items.first().first);
    emit categoriesLoaded();
}

QCoro::Task<void> ExpenseDialog::pickDay() {
    auto alive = guard(this);
    const QDate today = Clock::now().date();
    const QDate first(2024, 1, 1);
    // The bounds passed are 1 January 2024 and today, read afresh at each press. Closing the
    // picker without a day keeps the current one.
    auto picking = pickDate(this, m_date, first, today);
    const std::optional<QDate> day = co_await std::move(picking);
    if (alive && day)
        setDate(*day);
}

// Sets both texts in one call, so an input that is now right loses its old error when it is passed
// an empty text.
void ExpenseDialog::showErrors(const QString& amount, const QString& description) {
    m_amount->setError(amount);
    m_description->setError(description);
}

// Returns the body to send, or none after putting the reason on the inputs. Amount and description
// are checked together so both errors show at once; the category is looked at only when they pass.
// A description of " a " is refused, as one character is left after trimming.
std::optional<QJsonObject> ExpenseDialog::checkedBody() {
    const std::optional<qint64> amount = readAmount(m_amount->text(), m_state->currency());
    const QString amountError = !amount || *amount <= 0 ? QStringLiteral("Enter an amount above 0.") : QString();
    const QString descriptionError =
        m_description->text().trimmed().size() < 2 ? QStringLiteral("Say what this was for.") : QString();
    showErrors(amountError, descriptionError);
    if (!amountError.isEmpty() || !descriptionError.isEmpty())
        return std::nullopt;
    const QVariant category = m_category->value();
    if (!category.isValid()) {
        m_category->setError(QStringLiteral("Categories could not be loaded. Close this and try again."));
        return std::nullopt;
    }
    m_category->setError({});
    // The text sent is made from the parsed amount, not from what was typed, so separators and
    // signs do not reach the service.
    const QString money = Money(*amount, m_state->currency()).toApi();
    QJsonObject body;
    if (m_expense) {
        const QString vendor = m_vendor->text().trimmed();
        // The payment keys are left out, in line with the note that how it was paid cannot be
        // changed here. An emptied vendor goes as an explicit null, whereas a new expense simply
        // omits the key.
        body = QJsonObject{{QStringLiteral("categoryId"), category.toLongLong()},
                           {QStringLiteral("date"), Fmt::ymd(m_date)},
                           {QStringLiteral("amount"), money},
                           {QStringLiteral("description"), m_description->text().trimmed()},
                           {QStringLiteral("vendor"), vendor.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(vendor)}};
    } else {
        body = QJsonObject{{QStringLiteral("branchId"), m_state->branchId().value_or(0)},
                           {QStringLiteral("categoryId"), category.toLongLong()},
                           {QStringLiteral("date"), Fmt::ymd(m_date)},
                           {QStringLiteral("amount"), money},
                           {QStringLiteral("description"), m_description->text()},
                           {QStringLiteral("paymentMethod"), method()},
                           {QStringLiteral("fromCashRegister"), fromRegister()}};
        if (!m_vendor->text().isEmpty())
            body.insert(QStringLiteral("vendor"), m_vendor->text());
    }
    return body;
}

// Cancel stays enabled, so the dialog can be closed while a call runs; save() checks for that
// afterwards.
void ExpenseDialog::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_save->setText(busy ? pleaseWait : QStringLiteral("Save"));
}

QCoro::Task<void> ExpenseDialog::save() {
    // One save at a time: a second press while one runs would be a second expense.
    if (m_busy)
        co_return;
    // Checked before the busy state is set, so a refused form leaves the button ready for the next
    // press.
    const std::optional<QJsonObject> body = checkedBody();
    if (!body)
        co_return;
    auto alive = guard(this);
    ManagerState* state = m_state;
    setBusy(true);
    std::exception_ptr failure;
    const QJsonObject sent = *body;
    const QString path = m_expense ? state->b() + QStringLiteral("/expenses/") +
                                         QString::number(json::id(m_expense->value(QLatin1String("id"))).value_or(0))
                                   : state->b() + QStringLiteral("/expenses");
    // This copy shares ownership, so the key outlives the dialog if it is closed during the call.
    const std::shared_ptr<RequestKey> key = m_key;
    try {
        if (m_expense) {
            auto saving = state->api().patch(path, sent);
            co_await std::move(saving);
        } else {
            auto adding = postKeyed(state->api(), path, sent, key);
            co_await std::move(adding);
        }
    } catch (...) {
        // Kept rather than handled here, so that one check for a closed dialog covers success and
        // failure before any widget is used.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    setBusy(false);
    if (!failure) {
        DialogHost::finish(this, true);
        co_return;
    }
    // Thrown again only to reach the field texts of an ApiException. Other failures have none and
    // go straight to showError() below, which is given the failure in both cases.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        showErrors(error.fields().value(QStringLiteral("amount")), error.fields().value(QStringLiteral("description")));
    } catch (...) {
    }
    showError(this, failure);
    // Reached only after a failed call with the dialog still open; a success, a refused form or a
    // closed dialog returns earlier without it.
    emit saveEnded();
}

}  // namespace tavimo
