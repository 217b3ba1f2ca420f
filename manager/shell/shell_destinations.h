#pragma once
// The shell's one fixed list of destinations: group, label, icons, the permission each needs (or an extra
// test) and the page it builds. The shell shows the ones the signed-in user may open, in this order.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tavimo {

class ManagerState;

struct ShellDestination {
    QString group;
    QString label;
    QString icon;          // Material Symbols name, outlined
    QString selectedIcon;  // drawn filled while selected
    std::optional<QString> permission;
    std::function<bool(const ManagerState&)> extraTest;  // empty for none
    std::function<QWidget*(QWidget* parent)> build;      // the page; it reads the state through its scope

    bool visibleFor(const ManagerState& state) const;
};

// All eighteen, in their fixed order.
const QList<ShellDestination>& shellDestinations();

// The destinations `state` allows, in the list's order; their positions count from 0.
QList<ShellDestination> visibleDestinations(const ManagerState& state);

// The shortcut hint of a visible position: "Ctrl 1" to "Ctrl 9" for the first nine, none after that.
std::optional<QString> shortcutHint(int position);

}  // namespace tavimo
