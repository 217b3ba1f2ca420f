#pragma once
// One employee's payroll record on the payroll page: the figures in the table's columns, the status chip
// and the actions its status allows (edit and approve a draft, pay an approved one, the payslip, remove
// what is not paid). Every action that changes the record ends with the page's reload, and only when it
// succeeded; a failure is a red note.

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace tavimo {

class ManagerState;

class PayrollRow : public QWidget {
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<void>()>;
    PayrollRow(QJsonObject record, Reload reload, QWidget* parent);

    // A day count as the row writes it: 22, 21.5; missing or unreadable counts read 0.
    static QString days(const QJsonValue& value);
    // The line under the employee's name: "22 days worked · 1.5 days leave".
    static QString daysLine(const QJsonObject& record);
    // What "Pay" sends for a choice of the payment dialog ("bank_transfer", "upi", "cash", "cash_drawer").
    static QJsonObject payBody(const QString& choice);

    const QJsonObject& record() const { return m_record; }

    // Runs `action`; on success reloads the page, on failure shows it while the row is shown.
    QCoro::Task<void> act(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> edit();
    QCoro::Task<void> pay();
    QCoro::Task<void> approve();
    QCoro::Task<void> remove();
    QCoro::Task<void> payslip();

private:
    QString path() const;

    ManagerState* m_state = nullptr;
    QJsonObject m_record;
    Reload m_reload;
    std::shared_ptr<RequestKey> m_payKey = std::make_shared<RequestKey>(); // kept while a payment is unsettled
};

// The four ways to pay: the code the dialog answers with, or none when it was closed without a choice.
QCoro::Task<std::optional<QString>> choosePayment(QWidget* context, QString title);

}  // namespace tavimo
