#pragma once
// One bill beside the Billing page's list: its lines, totals, the charges waiting on a card machine, its
// payments and refunds, and every money action on it (take a payment, charge it on a card machine, refund
// or void a payment, cancel the bill, print it, save it as a PDF). The panel does no arithmetic on money:
// after every action it shows the bill exactly as the service returned it.
//
//     auto* panel = new InvoicePanel(id, [this] { ++m_reload; refreshList(); }, parent);
//
// A panel belongs to one bill; selecting another bill makes another panel.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tavimo {

class ManagerState;
class Money;
class RequestKey;

class InvoicePanel : public QFrame {
    Q_OBJECT
public:
    enum class View { Loading, Bill, Failure };

    // Loads the bill at once. `onChanged` runs after every change of the bill, also one that arrives
    // after the panel has gone.
    InvoicePanel(qint64 invoiceId, std::function<void()> onChanged, QWidget* parent = nullptr);
    ~InvoicePanel() override;

    qint64 invoiceId() const { return m_invoiceId; }
    const std::optional<QJsonObject>& invoice() const { return m_invoice; }
    View view() const { return m_view; }
    // The failure view's words while the view is Failure.
    QString failureText() const { return m_failure; }

    // Gets the bill and, while the panel is shown, shows it. True when it came.
    QCoro::Task<bool> _load();
    // Shows the reply's `invoice` in place of the old bill when it is an object, then calls onChanged.
    void _apply(const QJsonObject& reply);
    // Opens the card machine charge for the bill's balance (following `chargeId` when given), shows the
    // bill it ends with, loads the bill again and then calls onChanged.
    QCoro::Task<void> _cardMachine(std::optional<qint64> chargeId = std::nullopt);
    // One totals line: the label taking the free width, the value at the right.
    static QWidget* _row(const QString& label, const QString& value, bool bold = false,
                         std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    // The money actions behind the panel's buttons and menus.
    QCoro::Task<void> takePayment();
    QCoro::Task<void> refund(QJsonObject payment);
    QCoro::Task<void> voidPayment(QJsonObject payment);
    QCoro::Task<void> cancelInvoice();
    QCoro::Task<void> downloadPdf();
    QCoro::Task<void> print();

    // The bill's balance (0 while none is shown or it cannot be read).
    Money balance() const;

signals:
    // A load ended (successful or not) and its result is on screen.
    void loadEnded();
    // The view was made again from the bill shown.
    void rebuilt();

private:
    void rebuild();
    void showLoading();
    void showFailure(const QString& text);
    QWidget* buildBill(const QJsonObject& invoice);
    QWidget* paymentLine(const QJsonObject& payment, const QString& currency, QWidget* parent);
    QWidget* refundLine(const QJsonObject& refund, const QString& currency, QWidget* parent);
    QWidget* chargeBox(const QJsonObject& charge, const QString& currency, QWidget* parent);
    void place(QWidget* view, View kind);
    // After a dialog closed on a try that may have reached the service: the bill and the list again.
    QCoro::Task<void> settleUncertain(std::shared_ptr<RequestKey> key);

    qint64 m_invoiceId;
    std::function<void()> m_onChanged;
    QPointer<ManagerState> m_state;
    std::optional<QJsonObject> m_invoice;
    View m_view = View::Loading;
    QString m_failure;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_current;
    bool m_loading = false;
};

}  // namespace tavimo
