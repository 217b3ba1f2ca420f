#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace tavimo {

class ManagerState;

// One tab of the settings page. `label` also identifies the tab's content when tabs are switched.
struct SettingsTab {
    QString icon;   // Material Symbols name
    QString label;
    std::function<QWidget*(QWidget* parent)> content;
};

// The "Settings" page.
class SettingsScreen : public QWidget {
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    // The tabs the signed-in user may open in the open business, in their fixed order; empty with no
    // business open. Reads the permissions afresh on every call and makes no call.
    static QList<SettingsTab> tabsFor(const ManagerState& state);
};

}  // namespace tavimo
