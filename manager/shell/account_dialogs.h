#pragma once
// The signed-in user's own account, opened from the account menu: the profile (who they are, how they
// sign in, what they may do in the open salon; name and username can be changed) and the password
// change (or a first password for a user who has none). Both open on the dialog host of `context`'s
// window, which must sit inside a ManagerScope, and complete when the dialog has closed.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

namespace tavimo {

QCoro::Task<void> showProfileDialog(QWidget* context);
QCoro::Task<void> showChangePasswordDialog(QWidget* context);

// A permission name as the profile shows it: "." → " · ", "_" → " ", first letter upper case
// ("employees.status_override" → "Employees · status override").
QString permissionLabel(const QString& permission);

}  // namespace tavimo
