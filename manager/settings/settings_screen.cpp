#include "manager/settings/settings_screen.h"

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/shell/placeholder_page.h"

#include <initializer_list>

namespace tavimo {
namespace {

struct TabRule {
    const char* icon;
    const char* label;
    std::initializer_list<const char*> anyOf;
};

const TabRule kTabs[] = {
    {"storefront", "Salon", {"business.manage"}},
    {"palette", "Branding", {"business.manage"}},
    {"qr_code_2", "QR codes & links", {"business.manage", "queue.manage"}},
    {"account_tree", "Branches", {"business.manage", "branches.manage"}},
    {"loyalty", "Loyalty & memberships", {"loyalty.manage"}},
    {"payments", "Online payments", {"business.manage"}},
    {"point_of_sale", "Card machines", {"business.manage"}},
};

}  // namespace

QList<SettingsTab> SettingsScreen::tabsFor(const ManagerState& state) {
    QList<SettingsTab> tabs;
    for (const TabRule& rule : kTabs) {
        bool allowed = false;
        for (const char* permission : rule.anyOf)
            allowed = allowed || state.can(QLatin1String(permission));
        if (!allowed)
            continue;
        const QString label = QLatin1String(rule.label);
        const QString icon = QLatin1String(rule.icon);
        tabs.append({icon, label, [label, icon](QWidget* parent) {
                         auto* view = new QWidget(parent);
                         buildPlaceholderPage(view, label, icon);
                         return view;
                     }});
    }
    return tabs;
}

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    buildPlaceholderPage(this, QStringLiteral("Settings"), QStringLiteral("tune"));
}

}  // namespace tavimo
