/*
 * Carries out the actions on one payroll record, each building its request from the stored JSON
 * and asking the user first where a choice is needed. approve, remove and pay wrap their request
 * in a callable and hand it to act, which runs it and then reloads the page or shows the failure.
 * edit leaves the request to a save dialog and reloads by itself, and payslip fetches and prints
 * without a reload. The list can disappear during any wait, so the callables hold copies and
 * guarded pointers instead of `this`.
 */
#include "manager/staff/payroll_actions.h"

#include "api/api_client.h"
#include "api/request_key.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/report_pdf.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

// Every call is made into a named task before it is awaited: GCC 12 destroys the temporaries of a co_await
// expression twice.

PayrollActions::PayrollActions(QJsonObject record, Reload reload, QWidget* context)
    : QObject(context), m_context(context), m_record(std::move(record)), m_reload(std::move(reload)) {
    // `context` is also the QObject parent, so this object is deleted along with the widget. That
    // is why m_context can be a plain pointer, provided `alive` is checked after each wait.
    m_state = &ManagerScope::read(context);
}

// Cash from the drawer is not a method of its own: "cash_drawer" becomes "cash" with
// `fromCashRegister` true. The other codes pass through with the flag false, so "cash" and
// "cash_drawer" differ in the flag alone.
QJsonObject PayrollActions::payBody(const QString& choice) {
    const bool drawer = choice == QLatin1String("cash_drawer");
    return QJsonObject{{QStringLiteral("paymentMethod"), drawer ? QStringLiteral("cash") : choice},
                       {QStringLiteral("fromCashRegister"), drawer}};
}

// The record's address, to which approve and pay add their own ending: id 42 gives "/payroll/42"
// after the base path. An id that cannot be read becomes 0.
QString PayrollActions::path() const {
    return m_state->b() + QStringLiteral("/payroll/") +
           QString::number(json::id(m_record.value(QLatin1String("id"))).value_or(0));
}

// `action` is taken by value, so the callable and what it captured live in this coroutine until it
// ends. The reload runs outside the try block: if it fails, that is not shown as a failure of the
// action, and after a failed action it does not run.
QCoro::Task<void> PayrollActions::act(std::function<QCoro::Task<void>()> action) {
    auto alive = guard(this);
    const Reload reload = m_reload;  // the list goes when the page rebuilds; the reload stays
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive)
            showError(m_context, std::current_exception());
        co_return;
    }
    if (reload) {
        auto reloading = reload();
        co_await std::move(reloading);
    }
}

namespace {

// A plain function and not a coroutine lambda: a lambda's captures belong to the lambda object and
// can be gone when the coroutine resumes, while these parameters are copied into its own frame.
// The other helpers passed to act follow the same pattern.
QCoro::Task<void> postApproval(ManagerState* state, QString at) {
    const QJsonObject empty;
    auto posting = state->api().post(at, empty);
    co_await std::move(posting);
}

}  // namespace

QCoro::Task<void> PayrollActions::approve() {
    ManagerState* state = m_state;
    const QString at = path() + QStringLiteral("/approve");
    std::function<QCoro::Task<void>()> action = [state, at] { return postApproval(state, at); };
    auto acting = act(std::move(action));
    co_await std::move(acting);
}

namespace {

QCoro::Task<void> deleteRecord(ManagerState* state, QString at) {
    auto removing = state->api().del(at);
    co_await std::move(removing);
}

}  // namespace

// Asks first, and stops without a reload when the answer is no or the list has gone while the
// question was open.
QCoro::Task<void> PayrollActions::remove() {
    auto alive = guard(this);
    const QString title = QStringLiteral("Remove this payroll record?");
    const QString message = QStringLiteral("You can work it out again later.");
    const QString label = QStringLiteral("Remove");
    auto asking = confirm(m_context, title, message, label, true);
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    ManagerState* state = m_state;
    const QString at = path();
    std::function<QCoro::Task<void>()> action = [state, at] { return deleteRecord(state, at); };
    auto acting = act(std::move(action));
    co_await std::move(acting);
}

namespace {

// The message follows the awaited request, so it appears only when the payment went through; a
// failure leaves by exception and is shown by act. `self` is null if the list was closed
// meanwhile, and the payment then ends without a message.
QCoro::Task<void> postPayment(ManagerState* state, QString at, QJsonObject body, QPointer<QWidget> self,
                              std::shared_ptr<RequestKey> key) {
    auto paying = postKeyed(state->api(), at, body, key);
    co_await std::move(paying);
    if (self)
        showToast(self, QStringLiteral("Paid. It is recorded in Expenses."));
}

}  // namespace

// Asks how to pay, then posts that choice through act. The title is put together before the wait,
// from the amount and name in the stored record.
QCoro::Task<void> PayrollActions::pay() {
    auto alive = guard(this);
    const QString title = QStringLiteral("Pay ") + payroll_text::money(*m_state, m_record.value(QLatin1String("netPay"))) +
                          QStringLiteral(" to ") + json::text(m_record.value(QLatin1String("employee")));
    auto choosing = choosePayment(m_context, title);
    const std::optional<QString> choice = co_await std::move(choosing);
    if (!alive)
        co_return;
    if (!choice) {
        // A cancelled choice reloads all the same, so the row shows what the service holds now.
        if (m_reload) {
            auto reloading = m_reload();
            co_await std::move(reloading);
        }
        co_return;
    }
    ManagerState* state = m_state;
    const QString at = path() + QStringLiteral("/pay");
    const QJsonObject body = payBody(*choice);
    QPointer<QWidget> self = m_context;
    // Every payment from this object passes the same key. PayrollList keeps one PayrollActions per
    // row, so pressing "Pay" again after a failed attempt goes out with that key too.
    const std::shared_ptr<RequestKey> key = m_payKey;
    std::function<QCoro::Task<void>()> action = [state, at, body, self, key] {
        return postPayment(state, at, body, self, key);
    };
    auto acting = act(std::move(action));
    co_await std::move(acting);
}

namespace {

// Returns the text of an input error, or none when the dialog has nothing to show. A failed
// request is not turned into text here but thrown on to the caller.
QCoro::Task<std::optional<QString>> saveEdit(ManagerState* state, QString at, QPointer<FormField> s,
                                             QPointer<FormField> i, QPointer<FormField> d,
                                             QPointer<FormField> n) {
    // The fields go with the dialog; once one is gone there is nothing to read, and no request is
    // sent.
    if (!s || !i || !d || !n)
        co_return std::nullopt;
    const std::optional<QJsonObject> body =
        payroll_text::editBody(s->text(), i->text(), d->text(), n->text(), state->currency());
    // No body means that the entries could not be turned into a request, so the reason is worked
    // out from the same texts. The note is not passed on, as it plays no part in that error.
    if (!body)
        co_return payroll_text::editError(s->text(), i->text(), d->text(), state->currency());
    auto saving = state->api().patch(at, *body);
    co_await std::move(saving);
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<void> PayrollActions::edit() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    auto* form = new QWidget(m_context);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Captures by reference, which holds because it is used only while the form is being filled,
    // before the first wait.
    const auto start = [&](const char* key) { return payroll_text::apiAmount(*state, m_record.value(QLatin1String(key))); };
    auto* salary = new FormField(QStringLiteral("Salary for this month (₹)"), form);
    salary->setHelper(QStringLiteral("From the staff profile; change it for this month only if needed"));
    salary->setText(start("baseSalary"));
    column->addWidget(salary);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto* incentives = new FormField(QStringLiteral("Incentives / bonus (₹)"), form);
    incentives->setText(start("incentives"));
    auto* deductions = new FormField(QStringLiteral("Deductions / advance (₹)"), form);
    deductions->setText(start("deductions"));
    pair->addWidget(incentives);
    pair->addWidget(deductions);
    column->addLayout(pair);
    auto* note = new FormField(QStringLiteral("Note (shown on the payslip)"), form);
    note->setText(json::text(m_record.value(QLatin1String("note"))));
    column->addWidget(note);
    salary->input()->setFocus();

    const QString at = path();
    // Guarded pointers, because the submit callable may run or resume when the form's fields no
    // longer exist; saveEdit checks them.
    const QPointer<FormField> s = salary, i = incentives, d = deductions, n = note;
    SaveOperation submit = [state, at, s, i, d, n] { return saveEdit(state, at, s, i, d, n); };
    SaveDialogOptions options;
    options.width = 440;
    const QString title = json::text(m_record.value(QLatin1String("employee")));
    auto editing = saveDialog(m_context, form, submit, title, options);
    co_await std::move(editing);
    // Saved or not, the page fetches again.
    if (alive && m_reload) {
        auto reloading = m_reload();
        co_await std::move(reloading);
    }
}

namespace {

QCoro::Task<std::shared_ptr<const PrintableDocument>> drawPayslip(ManagerState* state, QJsonObject entry) {
    auto drawing = payslipDocument(*state, std::move(entry));
    co_return co_await std::move(drawing);
}

}  // namespace

// Prints what the service answers now; the stored record gives only the name of the print job. A
// failure to fetch and a failure to print end up in the same variable and are shown in one place
// at the end.
QCoro::Task<void> PayrollActions::payslip() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    const QString jobName = QStringLiteral("Payslip ") + json::text(m_record.value(QLatin1String("employee"))) +
                            QLatin1Char(' ') + json::text(m_record.value(QLatin1String("periodStart")));
    const QString at = path();
    QJsonObject entry;
    std::exception_ptr failure;
    try {
        auto fetching = state->api().get(at);
        entry = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure) {
        // The print dialog gets a callable, not a finished document, and draws through it. Each
        // call passes its own copy of `entry`, so calling it again works as well.
        PrintableSource document = [state, entry] { return drawPayslip(state, entry); };
        try {
            auto printing = Plugins::printDialog().print(jobName, std::move(document));
            co_await std::move(printing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (alive && failure)
        showError(m_context, failure);
}

// Shows one button per way to pay; a click closes the dialog with that button's code as the
// answer, and closing it otherwise gives none.
QCoro::Task<std::optional<QString>> choosePayment(QWidget* context, QString title) {
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("payChoice"));
    const ThemeData& theme = ThemeScope::of(context);
    struct Choice {
        const char* code;
        const char* icon;
        const char* label;
    };
    // The codes are the values payBody expects, and they also serve as the buttons' object names.
    // A new entry here needs a matching case there if it is not to be sent as it stands.
    static const Choice choices[] = {{"bank_transfer", "account_balance", "Bank transfer"},
                                     {"upi", "qr_code_2", "UPI"},
                                     {"cash", "payments", "Cash"},
                                     {"cash_drawer", "point_of_sale", "Cash from the drawer"}};
    for (const Choice& c : choices) {
        auto* option = new QPushButton(QLatin1String(c.label), frame);
        option->setObjectName(QLatin1String(c.code));
        option->setProperty("variant", QStringLiteral("text"));
        option->setIcon(Icons::icon(QLatin1String(c.icon), theme.colors.primary, 22));
        option->setIconSize(QSize(22, 22));
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 12px;"));
        const QString code = QLatin1String(c.code);
        QObject::connect(option, &QPushButton::clicked, frame, [frame, code] { DialogHost::finish(frame, code); });
        frame->body()->addWidget(option);
    }
    DialogOptions options;
    options.scrimCloses = true;
    options.width = 380;
    options.title = title;
    auto showing = showDialog<QString>(context, frame, options);
    co_return co_await std::move(showing);
}

}  // namespace tavimo
