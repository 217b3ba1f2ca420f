#pragma once
// The "Payroll" page: one calendar month of the whole business's payroll, a record per employee with the
// salary, commission, incentives, deductions, net pay and status, the month's totals, and "Work out
// payroll", which asks the service to add the employees still without a record. Everything is worked out
// by the service; the page only shows it.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QWidget>

namespace tavimo {

class GradientButton;
class Loader;
class ManagerState;
class PageScaffold;

class PayrollScreen : public QWidget {
    Q_OBJECT
public:
    explicit PayrollScreen(QWidget* parent = nullptr);

    QDate month() const { return m_month; }
    QDate from() const { return m_month; }
    QDate to() const;
    // "payroll-2026-12-01-0": the month and the reload counter.
    QString bodyKey() const;
    bool busy() const { return m_busy; }

    void previousMonth();
    void nextMonth();
    QCoro::Task<void> workOut();

    // The month's page from the list reply.
    static QWidget* build(QWidget* parent, const QJsonObject& reply, std::function<QCoro::Task<void>()> reload);

private:
    void showMonth();

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    GradientButton* m_workOut = nullptr;
    QDate m_month;
    int m_counter = 0;
    bool m_busy = false;
};

}  // namespace tavimo
