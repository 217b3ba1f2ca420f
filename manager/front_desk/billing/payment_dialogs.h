#pragma once
// The two small dialogs of a bill's money actions: "Take payment" records one payment (the whole balance
// or part of it) by cash, UPI, card or bank transfer; "Refund" gives back part or all of one payment. Each
// checks the typed amount against its limit, builds the body and hands it to the caller's `onSave`, which
// sends it and shows the returned bill. On success the dialog closes with true; a failure stays in the
// dialog, under the amount, with everything as typed. While a save runs nothing closes the dialog: a
// second press, Escape or "Cancel" could otherwise leave a payment made and unseen.
//
//     // The save: a plain lambda that hands its body to a named coroutine (see form_dialogs.h).
//     const SaveBody save = [state, path](JsonBody body) { return postPayment(state, path,
//     std::move(body)); }; const bool paid = co_await PaymentDialog::open(this, balance, state->currency(),
//     save);

#include "api/json_body.h"
#include "money/money.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace tavimo {

class DialogFrame;
class FormField;
class SegmentedChoice;

// Sends the body; completes when the call succeeded, or fails with the call's error.
using SaveBody = std::function<QCoro::Task<void>(JsonBody body)>;

// What both dialogs share: the frame with "Cancel" and the confirming button, the busy state that holds
// the dialog open, and the save that runs `onSave` and closes on success.
class MoneyActionDialog : public QWidget {
    Q_OBJECT
public:
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    DialogFrame* frame() const { return m_frame; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // What pressing the confirming button does; completes when its save (if any) has ended.
    QCoro::Task<void> submit();

signals:
    // A press has ended, whatever its outcome.
    void submitted();

protected:
    MoneyActionDialog(const QString& title, const QString& confirmText, bool danger, int width, SaveBody onSave,
                      QWidget* parent);
    // The body to send, or none after setting the error.
    virtual std::optional<JsonBody> checkedBody() = 0;
    virtual void placeError(const QString& error) = 0;
    void setError(const QString& error);
    void showEvent(QShowEvent* event) override;
    // The input that has the focus when the dialog opens.
    virtual QWidget* firstInput() const = 0;

    static QCoro::Task<bool> show(QWidget* context, MoneyActionDialog* dialog, const QString& title);

private:
    void setBusy(bool busy);

    DialogFrame* m_frame = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QString m_confirmText;
    QString m_title;
    int m_width;
    SaveBody m_onSave;
    QString m_error;
    bool m_busy = false;
    bool m_focused = false;
};

class PaymentDialog : public MoneyActionDialog {
    Q_OBJECT
public:
    // `balance` is the upper limit; typed amounts are read in `currency`.
    PaymentDialog(Money balance, QString currency, SaveBody onSave, QWidget* parent = nullptr);

    // Shows a new dialog over `context`; true after a recorded payment, false otherwise.
    static QCoro::Task<bool> open(QWidget* context, Money balance, QString currency, SaveBody onSave);

    QString method() const;
    FormField* amountField() const { return m_amount; }
    FormField* referenceField() const { return m_reference; }
    SegmentedChoice* methodChoice() const { return m_methods; }
    // The helper under the amount while there is no error.
    QString balanceText() const;

protected:
    std::optional<JsonBody> checkedBody() override;
    void placeError(const QString& error) override;
    QWidget* firstInput() const override;

private:
    void refresh();

    Money m_balance;
    QString m_currency;
    SegmentedChoice* m_methods = nullptr;
    FormField* m_amount = nullptr;
    FormField* m_reference = nullptr;
};

class RefundDialog : public MoneyActionDialog {
    Q_OBJECT
public:
    // `max` is the upper limit; typed amounts are read in its currency.
    RefundDialog(Money max, SaveBody onSave, QWidget* parent = nullptr);

    static QCoro::Task<bool> open(QWidget* context, Money max, SaveBody onSave);

    FormField* amountField() const { return m_amount; }
    FormField* reasonField() const { return m_reason; }

protected:
    std::optional<JsonBody> checkedBody() override;
    void placeError(const QString& error) override;
    QWidget* firstInput() const override;

private:
    Money m_max;
    FormField* m_amount = nullptr;
    FormField* m_reason = nullptr;
};

}  // namespace tavimo
