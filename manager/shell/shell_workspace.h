#pragma once
// The salon card at the top of the side bar: the salon's avatar and name (a salon switcher when the user
// belongs to two or more), the signed-in user, "Open my salon page", and the branch switcher.

#include "desktop/shell_layout.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <optional>

class QPushButton;

namespace tavimo {

class ManagerState;

class ShellWorkspace : public ChromeCard {
public:
    // `menuParent` gives the switchers' menus their look (the page theme).
    ShellWorkspace(ManagerState* state, QWidget* menuParent, QWidget* parent = nullptr);

    // Builds the card again when what it shows changed; nothing otherwise.
    void refresh();

    // The public page the salon-page button opens: the selected branch's link, else the salon's; none
    // when there is neither.
    static std::optional<QString> salonPage(const ManagerState& state);

    QPushButton* salonSwitch() const { return m_salonSwitch; }  // null with fewer than two salons
    QPushButton* branchSwitch() const { return m_branchSwitch; }
    QPushButton* salonPageButton() const { return m_pageButton; }  // null without a public page
    // The menu last opened by a switcher while it is open.
    QMenu* openMenu() const { return m_menu; }

    void openSalonMenu();
    void openBranchMenu();

private:
    QString signature() const;
    void build();
    void popup(QMenu* menu, QWidget* under);

    QPointer<ManagerState> m_state;
    QPointer<QWidget> m_menuParent;
    QString m_signature;
    QWidget* m_content = nullptr;
    QPushButton* m_salonSwitch = nullptr;
    QPushButton* m_branchSwitch = nullptr;
    QPushButton* m_pageButton = nullptr;
    QPointer<QMenu> m_menu;
};

}  // namespace tavimo
