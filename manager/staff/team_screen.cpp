#include "manager/staff/team_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

TeamScreen::TeamScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Team"), QStringLiteral("admin_panel_settings")); }

}  // namespace tavimo
