#include "platform/application_setup.h"

#include "platform/heap.h"

#include <QApplication>

namespace tavimo {

void prepareApplication() {
    limitHeapArenas();  // before Qt starts its first thread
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
