#pragma once
// The "Expenses" page: one calendar month of the selected branch's expenses as a painted list, the
// month's total and the sums per category beside it; expenses added, edited and deleted through the
// expense dialog. Expenses the service booked for another page (purchases, payroll) come locked, with
// the reason, and are changed there.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QWidget>

namespace tavimo {

class ManagerState;
class PageScaffold;

class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(QWidget* parent = nullptr);

    QDate from() const { return m_month; }
    QDate to() const;
    // "2026-12-01-0-3": the month, the reload counter and the branch.
    QString bodyKey() const;

    void previousMonth();
    void nextMonth();
    QCoro::Task<void> add();
    QCoro::Task<void> edit(QJsonObject expense);
    QCoro::Task<void> remove(QJsonObject expense);

    // The question before deleting: the description, the amount and, for drawer cash, where it goes.
    static QString deleteQuestion(const ManagerState& state, const QJsonObject& expense);
    // Why a drawer expense cannot be deleted now (its cash can only go back into an open cash register and
    // none of its branch is open), or "" when it can.
    static QString noDrawerReason(const ManagerState& state, const QJsonObject& expense);
    // The toast after a delete: which day's cash register took the cash back, when one did.
    static QString deletedToast(const QJsonObject& reply);

private:
    void showMonth();
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    QCoro::Task<void> locked(QString title, QString reason);

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    QDate m_month;
    int m_counter = 0;
};

}  // namespace tavimo
