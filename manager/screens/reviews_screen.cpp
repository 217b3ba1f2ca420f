/*
 * Fills the reviews page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/reviews_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

ReviewsScreen::ReviewsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Reviews"), QStringLiteral("reviews")); }

}  // namespace tavimo
