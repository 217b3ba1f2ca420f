#pragma once
// The content of a settings tab whose own view is still to come: a plain empty state under the tab's name.

#include <QString>

class QWidget;

namespace tavimo {

// Fills `tab` (which must have no layout yet).
void buildTabPlaceholder(QWidget* tab, const QString& title, const QString& icon);

}  // namespace tavimo
