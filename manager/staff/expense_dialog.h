#pragma once
// "Add expense" and "Edit expense": the category, amount, day, what it was for and who was paid; when
// adding, how it was paid and whether the cash came from the register. An added expense is sent once: a
// try that got no answer is sent again under the same key while the form is unchanged.

#include "manager/widgets/form_dialogs.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace tavimo {

class FormDropDown;
class FormField;
class ManagerState;
class RequestKey;
class SegmentedChoice;

class ExpenseDialog : public DialogFrame {
    Q_OBJECT
public:
    ExpenseDialog(std::optional<QJsonObject> expense, QWidget* parent);
    ~ExpenseDialog() override;

    // True when the service accepted the expense.
    static QCoro::Task<bool> open(QWidget* context, std::optional<QJsonObject> expense);

    // The amount as the form reads it: every character but digits, "." and "," dropped first.
    static std::optional<qint64> readAmount(const QString& text, const QString& currency);
    // "1500.00" → "1500"; "1500.50" stays.
    static QString amountText(const QString& apiAmount);

    QDate date() const { return m_date; }
    void setDate(QDate date);
    QString method() const;
    bool fromRegister() const;
    // The body the form sends now (add or edit), or none when a check fails (the errors are then shown).
    std::optional<QJsonObject> checkedBody();
    bool busy() const { return m_busy; }

    QCoro::Task<void> loadCategories();
    QCoro::Task<void> save();
    QCoro::Task<void> pickDay();

signals:
    void categoriesLoaded();
    void saveEnded();

private:
    void setBusy(bool busy);
    void showErrors(const QString& amount, const QString& description);

    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_expense;
    QDate m_date;
    FormDropDown* m_category = nullptr;
    FormField* m_amount = nullptr;
    QPushButton* m_dateButton = nullptr;
    FormField* m_description = nullptr;
    FormField* m_vendor = nullptr;
    SegmentedChoice* m_method = nullptr;
    QCheckBox* m_register = nullptr;
    QPushButton* m_save = nullptr;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key;
};

}  // namespace tavimo
