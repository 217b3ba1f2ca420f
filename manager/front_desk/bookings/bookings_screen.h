#pragma once
// "Bookings": one day's bookings of the selected branch, as a grid of employees by hour ("Calendar", the
// first view) or as a table ("List"). The header steps through days, picks one, switches the view and,
// with "bookings.manage", books an appointment. The data of a day is fetched once per day, reload and
// branch; switching the view keeps it.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace tavimo {

class Loader;
class ManagerState;
class PageScaffold;
class SegmentedChoice;

class BookingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BookingsScreen(QWidget* parent = nullptr);

    QDate day() const { return m_day; }
    bool calendar() const { return m_calendar; }
    int reloads() const { return m_reloads; }
    // "yyyy-MM-dd-<reloads>-<branch id>": a new one fetches afresh.
    QString loaderKey() const;

    void setDay(QDate day);
    void previousDay();
    void nextDay();
    void showToday();
    void setCalendar(bool calendar);
    QCoro::Task<void> pickDay();
    QCoro::Task<void> newAppointment();

    PageScaffold* page() const { return m_page; }
    Loader* loader() const { return m_loader; }
    SegmentedChoice* viewChoice() const { return m_view; }
    QPushButton* appointmentButton() const { return m_appointment; }

private:
    void refreshHeader();
    QWidget* build(QWidget* parent, const QJsonObject& day);

    QPointer<ManagerState> m_state;
    QDate m_day;
    bool m_calendar = true;
    int m_reloads = 0;
    PageScaffold* m_page = nullptr;
    Loader* m_loader = nullptr;
    SegmentedChoice* m_view = nullptr;
    QPushButton* m_appointment = nullptr;
};

}  // namespace tavimo
