// The print library (tavimo_print): Qt's print dialog and Qt PrintSupport behind it, loaded by
// LoadedPrintDialog (platform/loaded_print_dialog.h) the first time the user prints.

#include "platform/loaded_print_dialog.h"
#include "platform/qt/qt_print_dialog.h"

extern "C" Q_DECL_EXPORT tavimo::PrintDialog* tavimoMakePrintDialog(QWidget* window) {
    return new tavimo::QtPrintDialog(window);
}

// The entry's type is the one the loader resolves it as.
static_assert(std::is_same_v<decltype(&tavimoMakePrintDialog), tavimo::MakePrintDialog>);
