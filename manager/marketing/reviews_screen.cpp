#include "manager/marketing/reviews_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

ReviewsScreen::ReviewsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Reviews"), QStringLiteral("reviews")); }

}  // namespace tavimo
