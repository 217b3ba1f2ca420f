#pragma once
// "New role" and "Edit …": a role's name and its permissions, ticked from the service's catalogue. Only
// the permissions the user holds can be ticked or unticked; the rest show their state, disabled. Codes of
// the role that the catalogue does not list are sent back as they were.

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <optional>

#include "api/request_key.h"
#include "manager/widgets/form_dialogs.h"

class QLabel;

namespace tavimo {

class FormField;
class ManagerState;

class RoleDialog : public DialogFrame {
    Q_OBJECT
public:
    RoleDialog(std::optional<QJsonObject> role, QJsonArray groups, QWidget* parent);

    static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<QJsonObject> role, QJsonArray groups);

    const QStringList& permissions() const { return m_perms; }
    void setTicked(const QString& code, bool on);
    // {name (trimmed), permissions (in their order)}
    QJsonObject requestBody() const;

    QCoro::Task<void> save();

private:
    ManagerState* m_state = nullptr;
    std::optional<QJsonObject> m_role;
    FormField* m_name = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QStringList m_perms;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();
};

}  // namespace tavimo
