#pragma once
// A page whose real content comes later: the page's title over a plain empty state. The pages that use it
// replace it with their own content.

#include <QString>

class QWidget;

namespace tavimo {

// Fills `page` (which must have no layout yet) with the title and the empty state with `icon`.
void buildPlaceholderPage(QWidget* page, const QString& title, const QString& icon);

}  // namespace tavimo
