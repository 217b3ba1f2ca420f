#pragma once
// The account tile, the last row of the side bar: who is signed in, and a menu with the profile, the
// password change, the theme mode and sign-out.

#include "manager/shell/side_bar_tile.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <QMenu>

namespace tavimo {

class ManagerState;

class AccountTile : public SideBarTile {
    Q_OBJECT
public:
    static const QString unsyncedNote;

    explicit AccountTile(ManagerState* state, QWidget* parent = nullptr);

    // Fmt::label of the open business's role; empty when there is none.
    QString roleLabel() const;
    // The menu's header line under the name: the role label and the e-mail, leaving out an empty one.
    QString headerDetail() const;

    // Opens the menu over the tile; it stays reachable through menu() until it closes.
    void openMenu();
    QMenu* menu() const { return m_menu; }

    // The menu's "My profile" and "Change password": the account dialogs, awaited.
    QCoro::Task<void> openProfile();
    QCoro::Task<void> openPassword();
    // The menu's "Sign out": asks first, and signs out only on yes.
    QCoro::Task<void> signOut();

private:
    void refresh();
    QWidget* dialogContext();

    QPointer<ManagerState> m_state;
    QPointer<QMenu> m_menu;
    QString m_shownName;
};

}  // namespace tavimo
