#include "manager/marketing/messages_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

MessagesScreen::MessagesScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("WhatsApp messages"), QStringLiteral("chat")); }

}  // namespace tavimo
