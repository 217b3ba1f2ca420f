#pragma once
// The "Roles & permissions" tab: every role with the permissions it grants, laid out by the service's
// permission catalogue; people who may manage roles make, change and delete the salon's own roles.

#include "manager/widgets/loader.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class QToolButton;

namespace tavimo {

class ManagerState;

class RolesView : public QWidget {
    Q_OBJECT
public:
    explicit RolesView(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

private:
    Loader* m_loader = nullptr;
};

// One role: its name and counts; opened, its permissions by group as chips.
class RoleCard : public QFrame {
    Q_OBJECT
public:
    RoleCard(const QJsonObject& role, const QJsonArray& groups, Loader::Reload reload, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // "N permissions · M people" and " · system role".
    static QString subtitle(const QJsonObject& role);

    QCoro::Task<void> edit();
    QCoro::Task<void> remove();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ManagerState* m_state = nullptr;
    QJsonObject m_role;
    QJsonArray m_groups;
    Loader::Reload m_reload;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    QToolButton* m_chevron = nullptr;
    bool m_open = false;
};

}  // namespace tavimo
