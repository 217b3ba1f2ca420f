#pragma once
// "Pay on the card machine": sends an amount of an open bill to one of its branch's card machines and
// follows that charge until the machine has an outcome. The service records the payment on the bill; the
// dialog hands back the bill as the last reply carried it.
//
//     std::optional<QJsonObject> bill = co_await TerminalChargeDialog::open(this, id, balance, branch);

#include "money/money.h"

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tavimo {

class DialogFrame;
class ManagerState;

class TerminalChargeDialog : public QWidget {
public:
    TerminalChargeDialog(qint64 invoiceId, Money balanceDue, qint64 branchId, std::optional<qint64> chargeId,
                         QWidget* parent = nullptr);
    ~TerminalChargeDialog() override;

    // Opens it on the dialog host of `context`; completes with the bill, or none.
    static QCoro::Task<std::optional<QJsonObject>> open(QWidget* context, qint64 invoiceId, Money balanceDue,
                                                        qint64 branchId, std::optional<qint64> chargeId = std::nullopt);
    // The poll's intervals (2 s after an answer, 3 s after a failure); tests shorten them.
    static void setPollIntervals(int afterAnswerMs, int afterFailureMs);

    // The amount's check: the error text, or empty when the amount may be sent.
    static QString checkAmount(const QString& typed, const Money& balanceDue, bool machineChosen);

    const std::optional<QJsonObject>& charge() const { return m_charge; }
    bool unreachable() const { return m_failedPolls >= 3; }
    bool pollPending() const;

private:
    QCoro::Task<void> init();
    QCoro::Task<void> send();
    QCoro::Task<void> poll();
    QCoro::Task<void> act(QString action, QJsonObject body);
    QCoro::Task<bool> loadMachines();
    void apply(const QJsonObject& reply);
    void tryAgain();
    void done();
    void rebuild();
    DialogFrame* buildChoice();
    DialogFrame* buildStatus();
    void setBusy(bool busy);
    void refreshOptions();

    QPointer<ManagerState> m_state;
    qint64 m_invoiceId;
    Money m_balance;
    qint64 m_branchId;
    std::optional<qint64> m_startCharge;

    std::optional<QList<QJsonObject>> m_machines;
    std::optional<qint64> m_chosen;
    QString m_amount;
    QString m_mode = QStringLiteral("any");
    QString m_amountError;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a press has no clear outcome
    std::optional<QJsonObject> m_charge;
    std::optional<QJsonObject> m_invoice;
    QTimer* m_poll = nullptr;
    int m_failedPolls = 0;
    // Raised by every action on the charge: a reply to a request sent before it is out of date.
    quint64 m_generation = 0;

    QVBoxLayout* m_column = nullptr;
    DialogFrame* m_frame = nullptr;
};

}  // namespace tavimo
