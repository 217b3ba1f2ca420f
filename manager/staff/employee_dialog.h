#pragma once
// "Add employee" and "Edit …": name, designation, phone, commission, an optional salary with its period, an
// optional Staff mode sign-in, home visits, the services the person does and an optional weekly schedule of
// their own. Saving runs up to four calls in a fixed order and stops at the first that fails; a sign-in
// the service made is shown once with showCredentials.
//
//     const std::function<void()> reloadList = [this] { reload(); };   // named: see form_dialogs.h
//     std::optional<bool> saved = co_await EmployeeDialog::open(this, employee, reloadList);
// Once the employee exists (the first call went through), a later Save edits that employee rather than
// adding another, and a sign-in made is not asked for again. A sign-in that arrives after the dialog was
// closed is still shown (the temporary password exists nowhere else) and `savedAfterClose` runs.

#include "api/api_exception.h"
#include "api/request_key.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_errors.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace tavimo {

class ChoiceChips;
class FormField;
class ManagerState;
class SegmentedChoice;

class EmployeeDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Shift {
        int weekday = 1;  // 1 = Monday … 7 = Sunday
        QString starts;   // "HH:MM"
        QString ends;
    };

    EmployeeDialog(std::optional<QJsonObject> employee, std::function<void()> savedAfterClose, QWidget* parent);

    // True after a completed save; none when closed otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<QJsonObject> employee,
                                                 std::function<void()> savedAfterClose = {});

    // The body of the new employee's POST and of the PATCH (without the keys only a new one has).
    QJsonObject commonBody() const;
    // The days of the schedule as the PUT sends them: [] while "Own weekly schedule" is off.
    QJsonArray shiftsBody() const;
    const QList<Shift>& shifts() const { return m_shifts; }
    bool customShifts() const { return m_customShifts; }
    void setCustomShifts(bool on);
    void toggleDay(int weekday, bool on);
    void setTime(int weekday, bool start, const QString& hhmm);
    // The employee's id once it exists (an edit, or a new one whose first call went through).
    std::optional<qint64> employeeId() const { return m_id; }

    // Why a typed salary cannot be saved ("25000/-" is no amount: it is never sent as "no salary"); none for
    // an empty text (no fixed salary) or an amount.
    static std::optional<QString> salaryRefusal(const QString& typed, const QString& currency);
    static inline const QString salaryNotAnAmount = QStringLiteral("Enter the salary as an amount, for example 25000.");

    QCoro::Task<void> loadServices();
    QCoro::Task<void> save();

private:
    void buildForm();
    void rebuildChips();
    void rebuildSchedule();
    void showErrors(const FieldErrors& errors);
    // The inputs that show the service's field texts, by the keys of the body.
    FieldInputs fieldInputs() const;
    void setBusy(bool busy);
    QCoro::Task<void> pickTimeFor(int weekday, bool start);
    static QString weekdayName(int weekday);

    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_employee;
    std::function<void()> m_savedAfterClose;
    QPointer<QWidget> m_opener;
    std::optional<qint64> m_id;
    bool m_hasLogin = false;

    FormField* m_name = nullptr;
    FormField* m_designation = nullptr;
    FormField* m_phone = nullptr;
    FormField* m_commission = nullptr;
    FormField* m_salary = nullptr;
    SegmentedChoice* m_period = nullptr;
    FormField* m_login = nullptr;
    QCheckBox* m_home = nullptr;
    ChoiceChips* m_chips = nullptr;
    QCheckBox* m_custom = nullptr;
    QWidget* m_schedule = nullptr;
    QLabel* m_scheduleError = nullptr;  // the service's refusal of the week, under it
    QVBoxLayout* m_scheduleRows = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;

    QList<QJsonObject> m_services;
    QList<qint64> m_chosen;  // in order
    QList<Shift> m_shifts;   // in order, one per weekday
    bool m_customShifts = false;
    bool m_busy = false;
    // Kept while a save has no clear outcome: the employee, then a sign-in added later.
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();
    std::shared_ptr<RequestKey> m_loginKey = std::make_shared<RequestKey>();
};

}  // namespace tavimo
