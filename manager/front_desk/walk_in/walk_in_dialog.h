#pragma once
// "New walk-in": puts a customer who walked in into the selected branch's live queue. The front desk finds
// the customer by mobile number or types a new one, picks services (or a package that brings its
// services), optionally an employee, and sends the walk-in; the token view then shows the customer's token,
// the expected wait and a QR code of the live tracking link. When no answer came, the walk-in is kept as an
// offline draft under the same idempotency key, so one that did reach the service is never made twice.
//
//     std::optional<bool> added = co_await WalkInDialog::open(this);   // true: in the queue

#include "api/api_exception.h"
#include "api/json_body.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavimo {

class DialogFrame;
class FormField;
class ManagerState;
class FlowLayout;

class WalkInDialog : public QWidget {
    Q_OBJECT
public:
    // Built inside a ManagerScope; it loads the branch's choices at once.
    explicit WalkInDialog(QWidget* parent = nullptr);
    ~WalkInDialog() override;

    // Shows a new dialog over `context`: true after "Done" on the token view, false when the walk-in was
    // saved as an offline draft, none when it was closed any other way.
    static QCoro::Task<std::optional<bool>> open(QWidget* context);

    struct State {
        QString phone;
        QString name;
        QList<QJsonObject> services;   // active ones, in the service's order
        QList<QJsonObject> employees;  // all of the branch
        QList<QJsonObject> packages;   // active ones
        std::optional<qint64> package;
        QList<QJsonObject> results;      // at most 5 customers found by the phone text
        QList<qint64> chosenServices;    // in the order chosen
        std::optional<qint64> employee;  // none: anyone available
        bool onlyThisEmployee = false;
        bool priority = false;
        bool marketingConsent = false;
        bool busy = false;
        std::optional<QJsonObject> result;  // the service's answer; the token view shows it
        FieldErrors errors;
        std::optional<qint64> customer;  // picked from the search results
    };
    const State& state() const { return m_state; }

    // The body the walk-in is sent with, from the choices as they are now.
    JsonBody body() const;
    // The estimate of the chosen services: total in whole hundredths and minutes.
    std::pair<qint64, qint64> estimate() const; // minor units, minutes
    // The employees who do every chosen service (all of them while none is chosen).
    QList<QJsonObject> eligibleEmployees() const;
    // The label of the offline draft.
    QString draftLabel() const;
    // The message sent or copied from the token view.
    QString tokenMessage() const;

    QCoro::Task<void> load();
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> submit();
    void tokenReady(QJsonObject answer);

    void pickCustomer(const QJsonObject& customer);
    void choosePackage(qint64 id);
    void toggleService(qint64 id);
    void chooseEmployee(std::optional<qint64> id);

signals:
    void loaded();     // the three lists arrived
    void searched();   // a search answer replaced the results
    void submitted();  // a submission ended, whatever its outcome

private:
    void buildForm();
    void buildChoices();
    // Puts these lists in the form (the earlier ones, `stale`, or the service's answer).
    void showChoices(QList<QJsonObject> services, QList<QJsonObject> employees, QList<QJsonObject> packages, bool stale);
    void refresh();
    void rebuildResults();
    void dropIneligibleEmployee();
    // Tab follows the form from top to bottom, the actions last (chips are made after the buttons).
    void orderFocus();
    QString amountText(const QJsonObject& record, const QString& key) const;
    qint64 amountMinor(const QJsonObject& record, const QString& key) const;
    QString waitText() const;

    QPointer<ManagerState> m_app;
    State m_state;

    DialogFrame* m_form = nullptr;
    QWidget* m_token = nullptr;
    FormField* m_phone = nullptr;
    FormField* m_name = nullptr;
    FlowLayout* m_results = nullptr;
    QLabel* m_servicesError = nullptr;
    QLabel* m_staleNote = nullptr;  // the choices are the branch's from earlier (no answer now)
    FlowLayout* m_packages = nullptr;
    FlowLayout* m_servicesFlow = nullptr;
    FlowLayout* m_employeesFlow = nullptr;
    QPushButton* m_anyone = nullptr;
    QList<std::pair<qint64, QPushButton*>> m_packageChips;
    QList<std::pair<qint64, QPushButton*>> m_serviceChips;
    QList<std::pair<qint64, QPushButton*>> m_employeeChips;
    QCheckBox* m_only = nullptr;
    QCheckBox* m_priority = nullptr;
    QCheckBox* m_consent = nullptr;
    QLabel* m_estimate = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_settingFields = false;
};

}  // namespace tavimo
