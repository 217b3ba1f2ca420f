#pragma once
// "Add attendance record" and "Correct …": an employee's check-in and check-out with a reason kept in the
// record's history, or the record deleted with a reason. And the record's history ("Changes to this record").

#include "api/request_key.h"
#include "manager/widgets/form_dialogs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <optional>

class QLabel;

namespace tavimo {

class FormDropDown;
class FormField;
class ManagerState;

class AttendanceRecordDialog : public DialogFrame {
    Q_OBJECT
public:
    AttendanceRecordDialog(std::optional<QJsonObject> record, QWidget* parent);

    // True when the service accepted a change.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<QJsonObject> record);

    QDateTime clockIn() const { return m_clockIn; }
    std::optional<QDateTime> clockOut() const { return m_clockOut; }
    void setClockIn(const QDateTime& at);
    void setClockOut(const QDateTime& at);
    QJsonObject requestBody() const;
    QString error() const;

    QCoro::Task<void> loadEmployees();
    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    // The day, then the time: the local date-time picked, or none when either picker was cancelled.
    QCoro::Task<std::optional<QDateTime>> pick(QDateTime start);

signals:
    void employeesLoaded();

private:
    void refresh();
    void setError(const QString& text);
    void setBusy(bool busy);

    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_record;
    QDateTime m_clockIn;
    std::optional<QDateTime> m_clockOut;
    FormDropDown* m_employee = nullptr;
    QLabel* m_inText = nullptr;
    QLabel* m_outText = nullptr;
    FormField* m_reason = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();
};

// "Changes to this record": the record's history, with "Close".
QCoro::Task<void> showAttendanceHistory(QWidget* context, qint64 recordId);
// The title and subtitle of one change as the history lists it.
QString historyTitle(const QJsonObject& change);
QString historySubtitle(const QJsonObject& change);

}  // namespace tavimo
