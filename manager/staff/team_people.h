#pragma once
// The People tab of the Team page: one card per member with their role, branches and sign-in state, and
// a menu to change their access, give a new temporary password, or turn their sign-in off and on.

#include "manager/widgets/loader.h"

#include <QFrame>
#include <QJsonObject>
#include <QWidget>

class QMenu;
class QToolButton;

namespace tavimo {

class ManagerState;

class TeamPeople : public QWidget {
    Q_OBJECT
public:
    explicit TeamPeople(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

private:
    Loader* m_loader = nullptr;
};

class MemberCard : public QFrame {
    Q_OBJECT
public:
    MemberCard(const QJsonObject& member, Loader::Reload reload, QWidget* parent = nullptr);

    // Line 2: "@username", the e-mail, the branches and "Staff mode", joined by " · ".
    static QString detailLine(const QJsonObject& member, const QList<QJsonObject>& branches);
    // "All branches" for null, else the names of the business's branches (in their order) that it holds.
    static QString branchesText(const QJsonValue& branchIds, const QList<QJsonObject>& branches);

    QToolButton* menuButton() const { return m_button; }
    QMenu* menu() const { return m_menu; }

    QCoro::Task<void> changeAccess();
    QCoro::Task<void> newPassword();
    QCoro::Task<void> toggleSignIn();

private:
    ManagerState* m_state = nullptr;
    QJsonObject m_member;
    Loader::Reload m_reload;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace tavimo
