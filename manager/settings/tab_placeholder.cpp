/*
 * Fills a tab with an empty state saying it is not ready, and gives the tab its title as the
 * accessible name.
 */
#include "manager/settings/tab_placeholder.h"

#include "widgets/empty_state.h"

#include <QVBoxLayout>

namespace tavimo {

void buildTabPlaceholder(QWidget* tab, const QString& title, const QString& icon) {
    tab->setAccessibleName(title);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EmptyState(icon, title, QStringLiteral("This tab is not ready yet."), nullptr,
                                     std::nullopt, tab));
}

}  // namespace tavimo
