/*
 * Shows one month of expenses and fetches it again after an accepted change. The constructor, the
 * month steps and the add, edit and delete coroutines lead to showMonth, which gives the page a
 * new Loader; its reply goes to build, which makes the list and the sums beside it. The month, the
 * change counter and the branch together name that Loader, so the month and counter must be
 * updated before showMonth is called. The coroutines wait for dialogs or the service, during which
 * the screen may be destroyed, so they touch it afterwards only when their guard still holds.
 */
#include "manager/staff/expenses_screen.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/expense_dialog.h"
#include "manager/staff/expenses_list.h"
#include "manager/staff/payroll_colors.h"
#include "manager/staff/month_steps.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/section.h"
#include "widgets/stat_tile.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

// Every call is made into a named task before it is awaited: GCC 12 destroys the temporaries of a co_await
// expression twice.

ExpensesScreen::ExpensesScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Expenses"));
    m_state = &ManagerScope::read(this);
    // Set before showMonth at the end of the constructor, which derives the dates, the query and
    // the key from it.
    m_month = payroll_text::monthStart(Clock::now().date());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Expenses"), {}, this);
    layout->addWidget(m_page);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    const auto [back, forward] =
        monthSteps(theme.colors.onSurfaceVariant, this, [this] { previousMonth(); }, [this] { nextMonth(); });
    auto* addButton = new QPushButton(QStringLiteral("Add expense"));
    addButton->setObjectName(QStringLiteral("addExpense"));
    addButton->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.onPrimary, 18));
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle, so
    // add may outlive both this click and the screen.
    connect(addButton, &QPushButton::clicked, this, [this] { add(); });
    m_page->setHeaderActions({back, forward, addButton});
    showMonth();
}

QDate ExpensesScreen::to() const {
    return payroll_text::monthEnd(m_month);
}

QString ExpensesScreen::bodyKey() const {
    // Without the counter, the key after a change would equal the one before it, as month and
    // branch stay the same. With no branch selected the key ends in the dash, as in
    // "2026-12-01-0-".
    return Fmt::ymd(m_month) + QLatin1Char('-') + QString::number(m_counter) + QLatin1Char('-') +
           (m_state->branchId() ? QString::number(*m_state->branchId()) : QString());
}

void ExpensesScreen::previousMonth() {
    // Stepping from the first of a month keeps the day: 2026-01-01 becomes 2025-12-01. From a
    // 31st, addMonths would shorten the day in shorter months and not restore it on the way back.
    m_month = m_month.addMonths(-1);
    showMonth();
}

void ExpensesScreen::nextMonth() {
    m_month = m_month.addMonths(1);
    showMonth();
}

void ExpensesScreen::showMonth() {
    m_page->setSubtitle(Fmt::date(Fmt::ymd(from())) + QStringLiteral(" – ") + Fmt::date(Fmt::ymd(to())));
    ManagerState* state = m_state;
    const Query query{{QStringLiteral("from"), Fmt::ymd(from())},
                      {QStringLiteral("to"), Fmt::ymd(to())},
                      {QStringLiteral("branchId"), state->branchId() ? QString::number(*state->branchId()) : QString()}};
    // The fetch captures the query by value, so this Loader keeps asking for the month and branch
    // it was made for, even after m_month has moved on. The key is read here, after the caller has
    // updated the month or the counter.
    auto* loader = new Loader([state, query] { return state->api().get(state->b() + QStringLiteral("/expenses"), query); },
                              [this](QWidget* parent, const QJsonObject& reply, Loader::Reload) { return build(parent, reply); },
                              bodyKey(), m_page);
    loader->setObjectName(bodyKey());
    m_page->setBody(loader);
}

QWidget* ExpensesScreen::build(QWidget* parent, const QJsonObject& reply) {
    auto* page = new QWidget(parent);
    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    const QList<QJsonObject> expenses = json::objects(reply.value(QLatin1String("expenses")));
    // Only the left column depends on this: an empty month still gets the total and the category
    // section, the latter without rows.
    if (expenses.isEmpty()) {
        columns->addWidget(new EmptyState(QStringLiteral("account_balance_wallet"), QStringLiteral("No expenses this month"),
                                          {}, nullptr, std::nullopt, page),
                           1);
    } else {
        auto* card = new QFrame(page);
        card->setProperty("card", true);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(8, 8, 8, 8);
        QListView* view = makeListTableView(QStringLiteral("expenses"), QStringLiteral("Expenses"), card);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        // The view is given as parent because neither setModel nor setItemDelegate takes
        // ownership; this way the model and the delegate go when the view goes.
        view->setModel(new ExpenseListModel(expenses, *m_state, view));
        auto* delegate = new ExpenseDelegate(view);
        view->setItemDelegate(delegate);
        connect(delegate, &ExpenseDelegate::editRequested, this, [this](const QJsonObject& e) { edit(e); });
        connect(delegate, &ExpenseDelegate::deleteRequested, this, [this](const QJsonObject& e) { remove(e); });
        inside->addWidget(view);
        columns->addWidget(card, 1);
    }

    auto* side = new QWidget(page);
    side->setFixedWidth(320);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(16);
    // The total is the service's own figure from the reply, while the sums below are added up here
    // from the listed expenses. An amount that cannot be read is left out of those sums but does
    // not alter this tile.
    auto* total = new StatTile(QStringLiteral("Total this month"), payroll_text::money(*m_state, reply.value(QLatin1String("total"))),
                               {}, QStringLiteral("receipt_long"), payroll_colors::payout(), side);
    total->setObjectName(QStringLiteral("total"));
    sideColumn->addWidget(total);
    auto* sums = new QWidget(side);
    sums->setObjectName(QStringLiteral("byCategory"));
    auto* sumRows = new QVBoxLayout(sums);
    sumRows->setContentsMargins(0, 0, 0, 0);
    sumRows->setSpacing(8);
    // The same currency must be used to parse the amounts and to format the sums, since the minor
    // units depend on it. INR stands in while the state has none.
    const QString currency = m_state->currency().isEmpty() ? QStringLiteral("INR") : m_state->currency();
    for (const CategorySum& sum : categorySums(expenses, currency)) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(sum.category, sums);
        name->setObjectName(QStringLiteral("category"));
        auto* amount = new QLabel(Money(sum.minor, currency).format(), sums);
        amount->setObjectName(QStringLiteral("categorySum"));
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
        row->addWidget(name, 1);
        row->addWidget(amount);
        sumRows->addLayout(row);
    }
    sideColumn->addWidget(new Section(QStringLiteral("By category"), sums, nullptr, 16, side));
    sideColumn->addStretch(1);
    columns->addWidget(side, 0);
    return page;
}

QCoro::Task<void> ExpensesScreen::add() {
    auto alive = guard(this);
    std::optional<QJsonObject> none;
    auto adding = ExpenseDialog::open(this, none);
    const bool added = co_await std::move(adding);
    // alive is tested first, before any member is used. A dialog that ends without an accepted
    // expense leaves the month as it is, with no new fetch.
    if (!alive || !added)
        co_return;
    ++m_counter;
    showMonth();
}

// Shows a reason with a single OK button and returns once the dialog has closed. The dialog's
// result is ignored and nothing of the screen is used after the wait, so no guard is needed here.
QCoro::Task<void> ExpensesScreen::locked(QString title, QString reason) {
    auto* frame = new DialogFrame(title, this);
    frame->setObjectName(QStringLiteral("lockedExpense"));
    auto* text = new QLabel(reason, frame);
    text->setObjectName(QStringLiteral("reason"));
    text->setWordWrap(true);
    frame->body()->addWidget(text);
    QPushButton* ok = frame->addButton(QStringLiteral("OK"), DialogFrame::Role::Confirm);
    // Finishes with a bool because showDialog below is instantiated for bool.
    connect(ok, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, true); });
    DialogOptions options;
    options.title = title;
    auto showing = showDialog<bool>(this, frame, options);
    co_await std::move(showing);
}

// The expense is taken by value so that it lives in the coroutine's frame; the reference that came
// with the delegate's signal is no longer good after the first wait.
QCoro::Task<void> ExpensesScreen::edit(QJsonObject expense) {
    auto alive = guard(this);
    const QJsonValue reason = expense.value(QLatin1String("lockedReason"));
    // Null and absent both mean the expense is not locked. Anything else locks it, even an empty
    // text.
    if (!reason.isNull() && !reason.isUndefined()) {
        const QString title = QStringLiteral("Cannot edit here");
        const QString why = json::text(reason);
        auto explaining = locked(title, why);
        co_await std::move(explaining);
        co_return;
    }
    std::optional<QJsonObject> chosen = expense;
    auto editing = ExpenseDialog::open(this, chosen);
    const bool saved = co_await std::move(editing);
    if (!alive || !saved)
        co_return;
    showToast(this, QStringLiteral("Expense updated"));
    ++m_counter;
    showMonth();
}

QString ExpensesScreen::deleteQuestion(const ManagerState& state, const QJsonObject& expense) {
    return QStringLiteral("\"") + json::text(expense.value(QLatin1String("description"))) + QStringLiteral("\" (") +
           payroll_text::money(state, expense.value(QLatin1String("amount"))) +
           QStringLiteral(") will be removed from your expenses and reports.") +
           (expense.value(QLatin1String("fromDrawer")).toBool() ? QStringLiteral(" The cash goes back into the cash register.")
                                                                : QString());
}

QString ExpensesScreen::noDrawerReason(const ManagerState& state, const QJsonObject& expense) {
    const QJsonValue open = expense.value(QLatin1String("registerOpen"));
    // Gives a reason only when fromDrawer is true and registerOpen is present and false. If
    // registerOpen is missing or not a bool, the answer is "" and the delete goes ahead to the
    // service, which then decides.
    if (!expense.value(QLatin1String("fromDrawer")).toBool() || !open.isBool() || open.toBool())
        return {};
    const QString day = json::text(expense.value(QLatin1String("drawerDay")));
    return QStringLiteral("\"") + json::text(expense.value(QLatin1String("description"))) + QStringLiteral("\" (") +
           payroll_text::money(state, expense.value(QLatin1String("amount"))) +
           QStringLiteral(") was paid from the cash register") +
           (day.isEmpty() ? QString() : QStringLiteral(" of ") + Fmt::date(day)) +
           QStringLiteral(". A cash register must be open to take the cash back: open the cash register, then "
                          "delete it.");
}

QString ExpensesScreen::deletedToast(const QJsonObject& reply) {
    const QString day = json::text(reply.value(QLatin1String("cashBackOn")));
    if (day.isEmpty())
        return QStringLiteral("Expense deleted");
    return QStringLiteral("Expense deleted. The cash went back into the cash register of ") + Fmt::date(day) +
           QLatin1Char('.');
}

// Runs in a fixed order: reasons against deleting, the question, the request, then the toast and
// the new fetch. Leaving at any step before the request changes nothing on the service. The
// expense is a copy for the same reason as in edit.
QCoro::Task<void> ExpensesScreen::remove(QJsonObject expense) {
    auto alive = guard(this);
    const QJsonValue reason = expense.value(QLatin1String("lockedReason"));
    const QString noDrawer = noDrawerReason(*m_state, expense);
    if ((!reason.isNull() && !reason.isUndefined()) || !noDrawer.isEmpty()) {
        const QString title = QStringLiteral("Cannot delete here");
        // When both reasons apply the drawer's is shown, as it tells the user what to do: open a
        // register, then delete.
        const QString why = noDrawer.isEmpty() ? json::text(reason) : noDrawer;
        auto explaining = locked(title, why);
        co_await std::move(explaining);
        co_return;
    }
    const QString title = QStringLiteral("Delete this expense?");
    const QString question = deleteQuestion(*m_state, expense);
    const QString label = QStringLiteral("Delete");
    auto asking = confirm(this, title, question, label, true);
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    ManagerState* state = m_state;
    const QString path = state->b() + QStringLiteral("/expenses/") +
                         QString::number(json::id(expense.value(QLatin1String("id"))).value_or(0));
    QJsonObject reply;
    try {
        auto deleting = state->api().del(path);
        reply = co_await std::move(deleting);
    } catch (...) {
        // The error is dealt with here because the task was dropped by the click handler, so no
        // caller is waiting to receive it. The list is not fetched again, and if the screen is
        // gone the error is not shown.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    // The expense is already deleted at this point; if the screen is gone, only the toast and the
    // new fetch are skipped.
    if (!alive)
        co_return;
    showToast(this, deletedToast(reply));
    ++m_counter;
    showMonth();
}

}  // namespace tavimo
