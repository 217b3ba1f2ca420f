/*
 * Fills the WhatsApp messages page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/messages_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

MessagesScreen::MessagesScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("WhatsApp messages"), QStringLiteral("chat")); }

}  // namespace tavimo
