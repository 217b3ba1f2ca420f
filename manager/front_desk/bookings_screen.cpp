/*
 * The constructor gives this widget to a shared builder that fills it with placeholder content.
 */
#include "manager/front_desk/bookings_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

BookingsScreen::BookingsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Bookings"), QStringLiteral("calendar_month")); }

}  // namespace tavimo
