#pragma once
// The print dialog the hosts register: Qt's print dialog (platform/qt/qt_print_dialog.h) lives in a library
// of its own, tavimo_print, with Qt PrintSupport behind it, loaded the first time the user prints. When it
// cannot be loaded the user is told "Printing is not available on this computer." and nothing prints.

#include "platform/plugins.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace tavimo {

// The print library's one entry: a new print dialog over `window`, owned by the caller.
using MakePrintDialog = PrintDialog* (*)(QWidget* window);
inline constexpr char makePrintDialogSymbol[] = "tavimoMakePrintDialog";
inline constexpr char printLibraryName[] = "tavimo_print";

class LoadedPrintDialog : public PrintDialog {
public:
    // `library` is the print library's name in the data folder (tests name one that is not there).
    explicit LoadedPrintDialog(QWidget* window, QString library = QString::fromLatin1(printLibraryName));
    ~LoadedPrintDialog() override;
    QCoro::Task<bool> print(QString jobName, PrintableSource document) override;

    // The message shown when the print library cannot be loaded.
    static QString unavailableText();

private:
    QPointer<QWidget> m_window;
    QString m_library;
    std::unique_ptr<PrintDialog> m_dialog;
};

}  // namespace tavimo
