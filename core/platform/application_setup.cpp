#include "platform/application_setup.h"

#include <QApplication>

namespace tavimo {

void prepareApplication() {
    // Style sheets set on a subtree (the theme of the shell, the frame) hand their palette and font on to the
    // widgets below, so plain labels follow a dark theme too.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // The same names and version as the Windows program's version block.
    QApplication::setApplicationName(QStringLiteral("Tavimo Manager"));
    QApplication::setOrganizationName(QStringLiteral("Pendrix Labs"));
    QApplication::setApplicationVersion(QStringLiteral(TAVIMO_PRODUCT_VERSION));
}

void styleApplication() { QApplication::setStyle(QStringLiteral("Fusion")); }

}  // namespace tavimo
