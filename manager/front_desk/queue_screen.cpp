/*
 * Has buildPlaceholderPage() fill the page at construction and holds no logic of its own.
 */
#include "manager/front_desk/queue_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

QueueScreen::QueueScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Live queue"), QStringLiteral("groups")); }

}  // namespace tavimo
