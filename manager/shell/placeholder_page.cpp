/*
 * Gives the page a layout without margins that holds one titled scaffold with an empty state as
 * its body; the title also becomes the accessible name for screen readers.
 */
#include "manager/shell/placeholder_page.h"

#include "manager/widgets/page.h"
#include "widgets/empty_state.h"

#include <QVBoxLayout>

namespace tavimo {

void buildPlaceholderPage(QWidget* page, const QString& title, const QString& icon) {
    page->setAccessibleName(title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new PageScaffold(title, {}, page);
    scaffold->setBody(new EmptyState(icon, QStringLiteral("On its way"), QStringLiteral("This page is not ready yet.")));
    layout->addWidget(scaffold);
}

}  // namespace tavimo
