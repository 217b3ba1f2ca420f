#pragma once
// What the buttons of one payroll record do (edit and approve a draft, pay an approved one, the payslip,
// remove what is not paid). The rows are painted, so the record's actions live here, made when one of its
// buttons is first pressed; their dialogs and notes belong to `context`, the list. Every action that
// changes the record ends with the page's reload, and only when it succeeded; a failure is a red note.

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavimo {

class ManagerState;

class PayrollActions : public QObject {
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<void>()>;
    // `context` owns the actions and shows their dialogs.
    PayrollActions(QJsonObject record, Reload reload, QWidget* context);

    // What "Pay" sends for a choice of the payment dialog ("bank_transfer", "upi", "cash", "cash_drawer").
    static QJsonObject payBody(const QString& choice);

    const QJsonObject& record() const { return m_record; }

    // Runs `action`; on success reloads the page, on failure shows it while the list is shown.
    QCoro::Task<void> act(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> edit();
    QCoro::Task<void> pay();
    QCoro::Task<void> approve();
    QCoro::Task<void> remove();
    QCoro::Task<void> payslip();

private:
    QString path() const;

    QWidget* m_context;
    ManagerState* m_state = nullptr;
    QJsonObject m_record;
    Reload m_reload;
    std::shared_ptr<RequestKey> m_payKey = std::make_shared<RequestKey>(); // kept while a payment is unsettled
};

// The four ways to pay: the code the dialog answers with, or none when it was closed without a choice.
QCoro::Task<std::optional<QString>> choosePayment(QWidget* context, QString title);

}  // namespace tavimo
