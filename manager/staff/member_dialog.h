#pragma once
// "Add a person" and "Access for …": a new team member with name, username or e-mail, role and branches,
// or another role and branches for a member. A new person's sign-in is shown once with showCredentials.
//
//     std::optional<bool> saved = co_await MemberDialog::open(this, member);   // none: a new person

#include "api/api_exception.h"
#include "api/request_key.h"
#include "manager/widgets/form_dialogs.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace tavimo {

class ChoiceChips;
class FormDropDown;
class FormField;
class ManagerState;
class TavimoSpinner;

class MemberDialog : public DialogFrame {
    Q_OBJECT
public:
    MemberDialog(std::optional<QJsonObject> member, std::function<void()> savedAfterClose, QWidget* parent);

    // `savedAfterClose` runs when a new person was added after the dialog had been closed (no answer).
    static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<QJsonObject> member,
                                                 std::function<void()> savedAfterClose = {});

    // The body of the POST (new person) or of the PATCH.
    QJsonObject requestBody() const;
    std::optional<qint64> roleId() const { return m_roleId; }
    const QList<QJsonObject>& roles() const { return m_roles; }
    void setAllBranches(bool all);

    QCoro::Task<void> loadRoles();
    QCoro::Task<void> save();

signals:
    void rolesLoaded();

private:
    void rebuildRoles();
    void refreshRoleNote();
    void rebuildBranches();
    void showErrors(const FieldErrors& errors);
    void setBusy(bool busy);

    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_member;
    std::function<void()> m_savedAfterClose;
    QPointer<QWidget> m_opener;
    FormField* m_name = nullptr;
    FormField* m_username = nullptr;
    FormField* m_email = nullptr;
    FormDropDown* m_role = nullptr;
    QLabel* m_roleNote = nullptr;
    QCheckBox* m_all = nullptr;
    ChoiceChips* m_branchBox = nullptr;
    QCheckBox* m_sendEmail = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    TavimoSpinner* m_spinner = nullptr;

    QList<QJsonObject> m_roles;
    std::optional<qint64> m_roleId;
    bool m_allBranches = true;
    QList<qint64> m_branchIds;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
};

}  // namespace tavimo
