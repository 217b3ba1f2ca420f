#pragma once
// "New appointment": the front desk types the customer, picks services and a day, chooses one of the free
// start times the service offers for them, and books. Times follow every change of services or day; only
// the answer to the latest request is shown, and a change clears the chosen time at once, so "Book" never
// sends a time that is not on screen. Each press of "Book" carries a fresh idempotency key.
//
//     if (co_await AppointmentDialog::open(this, day) == true) reload();

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tavimo {

class DialogFrame;
class FlowLayout;
class FormField;
class ManagerState;

class AppointmentDialog : public QWidget {
    Q_OBJECT
public:
    struct State {
        QList<QJsonObject> services;  // every service of the branch, as the service sent them
        QList<qint64> chosen;         // in the order chosen
        QDate day;
        QList<QJsonObject> times;      // {start, local}
        std::optional<QString> start; // the chosen slot's "start"
        bool saving = false;
        bool loadingTimes = false;
        QString timesError;           // why the free times could not be fetched
    };

    AppointmentDialog(QDate day, QWidget* parent = nullptr);

    // Shows a dialog over `context` for `day`: true after a booking was made, none otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, QDate day);

    const State& state() const { return m_state; }
    FormField* phoneField() const { return m_phone; }
    FormField* nameField() const { return m_name; }
    QPushButton* bookButton() const { return m_book; }
    QLabel* dayLabel() const { return m_dayLabel; }
    QLabel* noTimesLabel() const { return m_noTimes; }
    // The body "Book" sends now.
    JsonBody body() const;

    QCoro::Task<void> loadServices();
    void toggleService(qint64 id);
    void setDay(QDate day);
    void chooseStart(const QString& start);
    QCoro::Task<void> changeDate();
    QCoro::Task<void> book();

signals:
    void servicesLoaded();
    void timesSettled();  // an answer (or failure) for the latest request of times was taken in
    void bookingEnded();  // a press of "Book" has ended, whatever its outcome

private:
    QCoro::Task<void> fetchTimes();
    void timesChanged();
    void rebuildServices();
    void rebuildTimes();
    void refresh();

    QPointer<ManagerState> m_app;
    State m_state;
    // Kept while a press got no definite answer, so pressing again is the same booking, not a second one.
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();
    quint64 m_timesRequest = 0;  // raised by every request of times: only the latest one's answer counts

    DialogFrame* m_frame = nullptr;
    FormField* m_phone = nullptr;
    FormField* m_name = nullptr;
    FlowLayout* m_servicesFlow = nullptr;
    FlowLayout* m_timesFlow = nullptr;
    QLabel* m_dayLabel = nullptr;
    QLabel* m_noTimes = nullptr;
    QLabel* m_timesError = nullptr;
    QPushButton* m_book = nullptr;
};

}  // namespace tavimo
