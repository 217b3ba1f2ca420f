/*
 * Fills the services page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/services_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

ServicesScreen::ServicesScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Services"), QStringLiteral("content_cut")); }

}  // namespace tavimo
