/*
 * Takes a typed payment or refund amount, checks it against a limit in minor units, turns it into
 * a request body and passes that to the caller's save. The base class owns the cycle of a press;
 * checkedBody(), placeError() and firstInput() are where each dialog brings in its own fields.
 * Both forms start with the full limit filled in, so an unchanged amount takes or returns the
 * whole sum. The confirming button and the fields' submitted signals end in the same submit(),
 * whose busy flag lets one save run at a time.
 */
#include "manager/front_desk/billing/payment_dialogs.h"

#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace tavimo {

namespace {

const QString kEnterAmount = QStringLiteral("Enter an amount");
const QString kAboveBalance = QStringLiteral("More than the balance due");
const QString kGiveReason = QStringLiteral("Give a reason (at least 3 letters)");

}  // namespace

MoneyActionDialog::MoneyActionDialog(const QString& title, const QString& confirmText, bool danger, int width,
                                     SaveBody onSave, QWidget* parent)
    : QWidget(parent), m_confirmText(confirmText), m_title(title), m_width(width), m_onSave(std::move(onSave)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame = new DialogFrame(title, this);
    column->addWidget(m_frame);
    setProperty(DialogHost::scrollsOwnBodyProperty, true);
    m_cancel = m_frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    m_confirm = m_frame->addButton(confirmText, danger ? DialogFrame::Role::Danger : DialogFrame::Role::Confirm);
    // The flag is tested although setBusy() also disables the button, so that false is never the
    // answer while a save is still on its way.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            DialogHost::finish(this, false);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
}

void MoneyActionDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once, for example after its window was minimised. Only the
    // first show moves the focus; a later one would pull it out of the field being typed in.
    if (m_focused)
        return;
    m_focused = true;
    // After the dialog host has given the focus to the first control (the method choice).
    QTimer::singleShot(0, this, [this] {
        if (QWidget* input = firstInput())
            input->setFocus(Qt::OtherFocusReason);
    });
}

// Keeps the text for error() and leaves the placing to the derived dialog. submit() passes an
// empty text to clear the last message before a new save.
void MoneyActionDialog::setError(const QString& error) {
    m_error = error;
    placeError(error);
}

// The flag, the buttons and the host's options change together. Width and title are passed again
// each time because members left out of the braces would take their defaults.
void MoneyActionDialog::setBusy(bool busy) {
    m_busy = busy;
    m_confirm->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_confirm->setText(busy ? pleaseWait : m_confirmText);
    // While the call runs the dialog cannot be closed at all: its answer must reach the bill.
    DialogHost::setOptions(this, {.escapeCloses = !busy, .scrimCloses = false, .width = m_width, .title = m_title});
}

QCoro::Task<void> MoneyActionDialog::submit() {
    if (m_busy)
        co_return;
    // When there is no body, checkedBody() has already set its message. submitted() is still
    // emitted, so whoever waits for the press to end is not left waiting, and the dialog stays
    // open.
    const std::optional<JsonBody> body = checkedBody();
    if (!body) {
        emit submitted();
        co_return;
    }
    // Busy is set before the first suspension, so a second press finds the flag and returns at
    // once.
    setBusy(true);
    setError({});
    // The dialog can be destroyed while the save runs, for instance with its parent. The guard is
    // taken before the await and tested after it, before any member is touched.
    auto alive = guard(this);
    // The handlers only note the failure; showing it touches members and has to wait for the check
    // of the guard.
    std::optional<QString> failure;
    try {
        co_await m_onSave(*body);
    } catch (const std::exception& error) {
        failure = errorText(error);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    setBusy(false);
    if (failure)
        setError(*failure);
    // Listeners hear of the end before finish() closes the dialog. After a failure it stays open,
    // and the next press builds the body afresh from the fields.
    emit submitted();
    if (!failure)
        DialogHost::finish(this, true);
}

QCoro::Task<bool> MoneyActionDialog::show(QWidget* context, MoneyActionDialog* dialog, const QString& title) {
    // Named, not a braced temporary inside the co_await: GCC 12 destroys such temporaries twice.
    DialogOptions options{.escapeCloses = true, .scrimCloses = false, .width = dialog->m_width, .title = title};
    // An empty answer counts as false, so the caller learns only whether a save succeeded.
    const std::optional<bool> answer = co_await showDialog<bool>(context, dialog, std::move(options));
    co_return answer.value_or(false);
}

// ---- Take payment ----

PaymentDialog::PaymentDialog(Money balance, QString currency, SaveBody onSave, QWidget* parent)
    : MoneyActionDialog(QStringLiteral("Take payment"), QStringLiteral("Record payment"), false, 380,
                        std::move(onSave), parent),
      m_balance(std::move(balance)), m_currency(std::move(currency)) {
    setObjectName(QStringLiteral("paymentDialog"));
    QVBoxLayout* body = frame()->body();
    // The first text of each entry is the code that method() returns and the body carries. A label
    // can be reworded freely, but another code changes the request.
    m_methods = new SegmentedChoice({{QStringLiteral("cash"), QStringLiteral("Cash"), QStringLiteral("payments")},
                                     {QStringLiteral("upi"), QStringLiteral("UPI"), QStringLiteral("qr_code_2")},
                                     {QStringLiteral("card"), QStringLiteral("Card"), QStringLiteral("credit_card")},
                                     {QStringLiteral("bank_transfer"), QStringLiteral("Bank"),
                                      QStringLiteral("account_balance")}},
                                    QStringLiteral("cash"), frame());
    m_methods->setObjectName(QStringLiteral("method"));
    body->addWidget(m_methods);
    connect(m_methods, &SegmentedChoice::changed, this, [this](const QString&) { refresh(); });

    m_amount = new FormField(QStringLiteral("Amount"), frame());
    m_amount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The filled-in text is read back by Money::tryParseInput() on a press, so both must agree on
    // the format.
    m_amount->setText(m_balance.toApi());
    m_amount->setHelper(balanceText());
    body->addWidget(m_amount);
    connect(m_amount, &FormField::submitted, this, [this] { submit(); });

    // It keeps its text while hidden, and the text goes with a cash payment too.
    m_reference = new FormField(QStringLiteral("Reference (UPI ref, last 4 digits\u2026)"), frame());
    body->addWidget(m_reference);
    connect(m_reference, &FormField::submitted, this, [this] { submit(); });
    refresh();
}

QCoro::Task<bool> PaymentDialog::open(QWidget* context, Money balance, QString currency, SaveBody onSave) {
    auto* dialog = new PaymentDialog(std::move(balance), std::move(currency), std::move(onSave), context);
    co_return co_await show(context, dialog, QStringLiteral("Take payment"));
}

QString PaymentDialog::method() const { return m_methods->value(); }

QString PaymentDialog::balanceText() const {
    return QStringLiteral("Balance due ") + m_balance.format() + QStringLiteral(" \u00b7 less is a partial payment");
}

QWidget* PaymentDialog::firstInput() const { return m_amount->input(); }

// Runs once from the constructor and again at each change of method. As the reference row comes or
// goes the wanted height changes, which updateGeometry() reports to the layout.
void PaymentDialog::refresh() {
    m_reference->setVisible(method() != QLatin1String("cash"));
    updateGeometry();
}

void PaymentDialog::placeError(const QString& error) { m_amount->setError(error); }

// With a balance of 50000 minor units, 50000 and 20000 pass, 50001 is more than the balance, and 0
// or an unreadable text asks for an amount.
std::optional<JsonBody> PaymentDialog::checkedBody() {
    const std::optional<Money> amount = Money::tryParseInput(m_amount->text(), m_currency);
    if (!amount || amount->minor() <= 0) {
        setError(kEnterAmount);
        return std::nullopt;
    }
    if (amount->minor() > m_balance.minor()) {
        setError(kAboveBalance);
        return std::nullopt;
    }
    JsonBody body;
    body.insert(QStringLiteral("method"), method());
    body.insert(QStringLiteral("amount"), amount->toApi());
    const QString reference = m_reference->text();
    if (!reference.isEmpty())
        body.insert(QStringLiteral("reference"), reference);
    return body;
}

// ---- Refund ----

RefundDialog::RefundDialog(Money max, SaveBody onSave, QWidget* parent)
    : MoneyActionDialog(QStringLiteral("Refund"), QStringLiteral("Refund"), true, 360, std::move(onSave), parent),
      m_max(std::move(max)) {
    setObjectName(QStringLiteral("refundDialog"));
    QVBoxLayout* body = frame()->body();
    m_amount = new FormField(QStringLiteral("Amount (up to ") + m_max.format() + QStringLiteral(")"), frame());
    m_amount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setText(m_max.toApi());
    body->addWidget(m_amount);
    connect(m_amount, &FormField::submitted, this, [this] { submit(); });
    m_reason = new FormField(QStringLiteral("Reason"), frame());
    body->addWidget(m_reason);
    connect(m_reason, &FormField::submitted, this, [this] { submit(); });
}

QCoro::Task<bool> RefundDialog::open(QWidget* context, Money max, SaveBody onSave) {
    auto* dialog = new RefundDialog(std::move(max), std::move(onSave), context);
    co_return co_await show(context, dialog, QStringLiteral("Refund"));
}

QWidget* RefundDialog::firstInput() const { return m_amount->input(); }

// The one place for errors is under the amount: the reason's message shows there too.
void RefundDialog::placeError(const QString& error) { m_amount->setError(error); }

// One message covers an unreadable, zero or too large amount: with a maximum of 30000 minor units,
// 30000 passes and 30001 does not. The amount is checked first, so when both fields are wrong the
// reason's message waits for a later press.
std::optional<JsonBody> RefundDialog::checkedBody() {
    const std::optional<Money> amount = Money::tryParseInput(m_amount->text(), m_max.currency());
    if (!amount || amount->minor() <= 0 || amount->minor() > m_max.minor()) {
        setError(QStringLiteral("Enter an amount up to ") + m_max.format());
        return std::nullopt;
    }
    // Trimmed before it is counted: " ok " has 2 characters left and is refused, "bad" passes. The
    // trimmed text is also what is sent.
    const QString reason = m_reason->text().trimmed();
    if (reason.size() < 3) {
        setError(kGiveReason);
        return std::nullopt;
    }
    JsonBody body;
    body.insert(QStringLiteral("amount"), amount->toApi());
    body.insert(QStringLiteral("reason"), reason);
    return body;
}

}  // namespace tavimo
