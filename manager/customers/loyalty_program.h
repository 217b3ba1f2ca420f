#pragma once
// The points programme of the loyalty tab: the switch, the five settings with a worked example, and
// "Save loyalty settings". Nothing is sent until Save; leaving the tab drops unsaved edits.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;

namespace tavimo {

class FormField;
class GradientButton;
class Loader;
class ManagerState;

class LoyaltyProgram : public QWidget {
public:
    explicit LoyaltyProgram(QWidget* parent = nullptr);

    // The body of the save, or the refusal naming the input that is not a whole number.
    struct Form {
        bool enabled = false;
        QString pointsPerUnit, pointValue, minRedeemPoints, maxRedeemPercent, expiryDays;
    };
    static std::optional<QString> check(const Form& form);
    static QJsonObject body(const Form& form);

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    void refreshExample();
    QCoro::Task<void> save();
    Form form() const;

    QPointer<ManagerState> m_state;
    Loader* m_loader = nullptr;
    QPointer<QCheckBox> m_enabled;
    QPointer<FormField> m_perUnit;
    QPointer<FormField> m_value;
    QPointer<FormField> m_least;
    QPointer<FormField> m_most;
    QPointer<FormField> m_expiry;
    QPointer<QLabel> m_example;
    QPointer<GradientButton> m_save;
};

}  // namespace tavimo
