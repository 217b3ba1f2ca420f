#pragma once
// "New bill": makes one bill in one call, for one of today's completed bookings of the branch that has no
// bill yet, or as a quick sale. Extra charge lines, retail products, packages, a bill discount, a coupon,
// the customer's loyalty points and payments taken at once go with it; the service works out the totals,
// the membership discount, the coupon and the points, and answers with the new bill.
//
//     std::optional<qint64> id = co_await NewInvoiceDialog::open(this, bookingId, false);
//
// While the bill is being made nothing closes the dialog (a bill made and not seen would be made again).
// A try that got no definite answer is sent again under the same key while nothing was changed.

#include "api/api_exception.h"
#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavimo {

class DialogFrame;
class FormDropDown;
class FormField;
class ManagerState;

class NewInvoiceDialog : public QWidget {
    Q_OBJECT
public:
    // Built inside a ManagerScope; loads today's billable bookings at once.
    explicit NewInvoiceDialog(std::optional<qint64> bookingId, QWidget* parent = nullptr);
    ~NewInvoiceDialog() override;

    struct Outcome {
        std::optional<qint64> invoiceId;  // the new bill
        bool uncertain = false;           // closed after a try whose answer never came: it may exist
    };
    // Shows a new dialog over `context`; the new bill's id, or none. `closeOnScrim`: a click outside closes it.
    static QCoro::Task<std::optional<qint64>> open(QWidget* context, std::optional<qint64> bookingId,
                                                   bool closeOnScrim = false);
    static QCoro::Task<Outcome> openForOutcome(QWidget* context, std::optional<qint64> bookingId,
                                               bool closeOnScrim = false);

    struct ChargeRow {
        FormField* description = nullptr;
        FormField* price = nullptr;
    };
    struct ProductRow {
        QJsonObject product;
        FormField* quantity = nullptr;
        QWidget* view = nullptr;
    };
    struct PackageRow {
        QJsonObject package;
        QWidget* view = nullptr;
    };
    struct PaymentRow {
        QString method;
        FormField* amount = nullptr;
    };

    std::optional<qint64> chosenBooking() const { return m_chosen; }
    const QList<QJsonObject>& bookings() const { return m_bookings; }
    const std::optional<QJsonObject>& loyalty() const { return m_loyalty; }
    bool busy() const { return m_busy; }
    const QList<ChargeRow>& charges() const { return m_charges; }
    const QList<ProductRow>& products() const { return m_products; }
    const QList<PackageRow>& packages() const { return m_packages; }
    const QList<PaymentRow>& payments() const { return m_payments; }
    FormDropDown* bookingChoice() const { return m_booking; }
    FormField* discountField() const { return m_discount; }
    FormField* couponField() const { return m_coupon; }
    FormField* pointsField() const { return m_points; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addProductButton() const { return m_addProduct; }
    const RequestKey& requestKey() const { return *m_key; }

    // The create body from the fields and rows as they are now.
    JsonBody body() const;

    // Today's completed bookings of the branch without a bill; then the loyalty of the chosen one's customer.
    QCoro::Task<void> load();
    // Forgets the loyalty and, for a customer, fetches it; only the answer for the booking chosen last counts.
    QCoro::Task<void> _loyaltyFor(std::optional<qint64> customerId);
    QCoro::Task<void> _create();
    // Something was typed or added that a close would lose.
    bool hasTypedRows() const;
    // Escape, or a click outside (opened from Billing): closes at once when nothing was typed, else after
    // asking.
    QCoro::Task<void> askToDiscard();

    // The user's choices, as the controls make them.
    void chooseBooking(std::optional<qint64> bookingId);
    void addCharge();
    void addProduct(const QJsonObject& product);
    void removeProduct(int row);
    void addPackage(const QJsonObject& package);
    void removePackage(int row);
    void addPayment(const QString& method);
    // "Add product": the product picker, then a row with the quantity 1.
    QCoro::Task<void> pickAndAddProduct();
    // "Add package": the active packages in a choice dialog, then a row.
    QCoro::Task<void> chooseAndAddPackage();

signals:
    void loaded();          // the bookings' load ended (also when it failed)
    void loyaltyChanged();  // the loyalty was forgotten or arrived
    void createEnded();     // a press of "Create bill" ended, whatever its outcome

protected:
    // Escape asks before it throws typed rows away, as a click outside does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void rebuildBookingChoice();
    void rebuildBookingInfo();
    void rebuildLoyalty();
    void setBusy(bool busy);
    // The input a field error of the service belongs under (its key is the body's dotted path); null when none.
    FormField* fieldFor(const QString& key) const;
    // Puts each field error under its input; the others' errors are cleared.
    void showFieldErrors(const FieldErrors& errors);
    std::optional<QJsonObject> loadedBooking(std::optional<qint64> id) const;
    QString amountText(const QJsonValue& value, bool business) const;

    QPointer<ManagerState> m_state;
    std::optional<qint64> m_given;
    std::optional<qint64> m_chosen;
    QList<QJsonObject> m_bookings;
    std::optional<QJsonObject> m_loyalty;
    quint64 m_loyaltyRequest = 0;
    bool m_busy = false;
    bool m_asking = false;  // the discard question is open
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();

    QList<ChargeRow> m_charges;
    QList<ProductRow> m_products;
    QList<PackageRow> m_packages;
    QList<PaymentRow> m_payments;

    DialogFrame* m_frame = nullptr;
    FormDropDown* m_booking = nullptr;
    QWidget* m_bookingInfo = nullptr;
    QVBoxLayout* m_chargeRows = nullptr;
    QVBoxLayout* m_productRows = nullptr;
    QVBoxLayout* m_packageRows = nullptr;
    QVBoxLayout* m_paymentRows = nullptr;
    QPushButton* m_addProduct = nullptr;
    FormField* m_discount = nullptr;
    FormField* m_coupon = nullptr;
    QWidget* m_loyaltyBox = nullptr;
    QLabel* m_member = nullptr;
    QLabel* m_pointsText = nullptr;
    FormField* m_points = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    bool m_scrimCloses = false;
};

}  // namespace tavimo
