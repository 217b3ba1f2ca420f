#pragma once
// The "Attendance" page: the selected branch's check-ins of a range as records (a painted list) or a
// summary per employee, each record's history, records added and corrected by those who keep the
// attendance, and the CSV of the range, which the service makes.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QWidget>

namespace tavimo {

class ManagerState;
class PageScaffold;
class SegmentedChoice;

class AttendanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit AttendanceScreen(QWidget* parent = nullptr);

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    void setRange(QDate from, QDate to);
    void setSummary(bool summary);
    // "r" or "s" followed by the reload counter.
    QString bodyKey() const;
    // "tavimo-attendance-<from>-<to>.csv"
    QString exportName() const;

    QCoro::Task<void> exportCsv();
    QCoro::Task<void> addRecord();

private:
    void showBody();
    QWidget* records(QWidget* parent, const QJsonObject& reply, std::function<QCoro::Task<void>()> reload);

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    SegmentedChoice* m_views = nullptr;
    QDate m_from;
    QDate m_to;
    bool m_summary = false;
    int m_counter = 0;
};

}  // namespace tavimo
