#pragma once
// The "Salon" tab: the salon's own details (name, contact, legal name, tax id, the description customers
// see) and whether it is listed in the customer app's map and search, saved with one change of the salon
// and a reload of it, so every view that shows the salon's name follows.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

class QCheckBox;

namespace tavimo {

class FormField;
class GradientButton;
class ManagerState;
class TextAreaField;

class ProfileTab : public QWidget {
    Q_OBJECT
public:
    explicit ProfileTab(QWidget* parent = nullptr);

    // The body "Save changes" sends: texts trimmed, empty ones null except the name.
    QJsonObject body() const;
    QCoro::Task<void> save();
    bool busy() const { return m_busy; }

    FormField* nameField() const { return m_name; }
    FormField* phoneField() const { return m_phone; }
    FormField* emailField() const { return m_email; }
    FormField* legalField() const { return m_legal; }
    FormField* taxField() const { return m_tax; }
    TextAreaField* descriptionField() const { return m_desc; }
    QCheckBox* listingSwitch() const { return m_listed; }
    GradientButton* saveButton() const { return m_save; }  // null without "business.manage"

private:
    void setBusy(bool busy);
    void showErrors(const class FieldErrors& fields);

    ManagerState* m_state;
    FormField* m_name;
    FormField* m_phone;
    FormField* m_email;
    FormField* m_legal;
    FormField* m_tax;
    TextAreaField* m_desc;
    QCheckBox* m_listed;
    GradientButton* m_save = nullptr;
    bool m_busy = false;
};

}  // namespace tavimo
