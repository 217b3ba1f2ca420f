#pragma once
// "New offer" and "Edit …": the name and code, % or ₹ off and how much (with a cap for a percentage), the
// first and last day, the weekdays, who may use it, whether it is for the whole booking or chosen services,
// the smallest bill, the limits per customer and in all, and whether the salon's page shows it. The
// service checks the values and its refusal is shown; only a limit or amount the dialog cannot read is
// refused here, naming its field, so nothing is saved other than what was typed.
//
//     std::optional<bool> saved = co_await OfferDialog::open(this, offer);   // none: a new offer

#include "api/request_key.h"
#include "manager/widgets/form_dialogs.h"
#include "widgets/choice_chips.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <optional>

class QCheckBox;
class QLabel;

namespace tavimo {

class Chip;
class FormDropDown;
class FormField;
class ManagerState;
class SegmentedChoice;

class OfferDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit OfferDialog(std::optional<QJsonObject> offer, QWidget* parent);

    // True after a completed save; none when closed otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<QJsonObject> offer);

    // The body of the POST (a new offer) or PATCH (without "type").
    QJsonObject requestBody() const;
    // The first field that cannot be read (a limit that is not a whole number, an amount that is not one),
    // marked under its input, as the message to show; none when the body may be sent.
    std::optional<QString> refusal();

    QString type() const { return m_type; }
    void setType(const QString& type);
    QString appliesTo() const { return m_appliesTo; }
    QDate starts() const { return m_starts; }
    QDate ends() const { return m_ends; }
    void setDates(QDate starts, QDate ends);
    const QList<int>& weekdays() const { return m_weekdays; }
    const QList<qint64>& targets() const { return m_targets; }

    FormField* nameField() const { return m_name; }
    FormField* codeField() const { return m_code; }
    FormField* valueField() const { return m_value; }
    FormField* maxDiscountField() const { return m_maxDiscount; }
    FormField* minimumField() const { return m_minimum; }
    FormField* perCustomerField() const { return m_perCustomer; }
    FormField* totalUsesField() const { return m_totalUses; }
    FormDropDown* audienceField() const { return m_audience; }
    FormDropDown* appliesToField() const { return m_on; }
    QWidget* serviceChips() const { return m_serviceBox; }

    QCoro::Task<void> loadServices();
    QCoro::Task<void> save();

    static inline const QString saveLabel = QStringLiteral("Save offer");

private:
    void buildForm();
    void rebuildServiceChips();
    void refreshDates();
    QCoro::Task<void> pick(bool start);
    void setBusy(bool busy);

    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_offer;
    QString m_type = QStringLiteral("percent");
    QString m_audienceValue = QStringLiteral("all");
    QString m_appliesTo = QStringLiteral("all");
    QDate m_starts;
    QDate m_ends;
    QList<int> m_weekdays;
    QList<qint64> m_targets;  // in the order chosen, the record's first
    QList<QJsonObject> m_services;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome

    FormField* m_name = nullptr;
    FormField* m_code = nullptr;
    SegmentedChoice* m_typeChoice = nullptr;
    FormField* m_value = nullptr;
    FormField* m_maxDiscount = nullptr;
    QPushButton* m_from = nullptr;
    QPushButton* m_until = nullptr;
    FormDropDown* m_audience = nullptr;
    FormDropDown* m_on = nullptr;
    ChoiceChips* m_serviceBox = nullptr;
    FormField* m_minimum = nullptr;
    FormField* m_perCustomer = nullptr;
    FormField* m_totalUses = nullptr;
    QCheckBox* m_marketplace = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace tavimo
