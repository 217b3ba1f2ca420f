#include "manager/catalogue/services_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

ServicesScreen::ServicesScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Services"), QStringLiteral("content_cut")); }

}  // namespace tavimo
