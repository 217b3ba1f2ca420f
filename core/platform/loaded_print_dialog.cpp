/*
 * Passes each print job to a dialog made by the print library on first use and kept for later
 * jobs. When none can be made, the user gets a message and the document is never asked for.
 * Nothing is remembered of the failure, so the next call tries the library again.
 */
#include "platform/loaded_print_dialog.h"

#include "platform/program_library.h"

#include <QMessageBox>
#include <QtDebug>

namespace tavimo {

LoadedPrintDialog::LoadedPrintDialog(QWidget* window, QString library)
    : m_window(window), m_library(std::move(library)) {}

LoadedPrintDialog::~LoadedPrintDialog() = default;

QString LoadedPrintDialog::unavailableText() { return QStringLiteral("Printing is not available on this computer."); }

QCoro::Task<bool> LoadedPrintDialog::print(QString jobName, PrintableSource document) {
    if (!m_dialog) {
        QString error;
        if (const auto make = programLibraryEntry<MakePrintDialog>(m_library, makePrintDialogSymbol, &error))
            m_dialog.reset(make(m_window));
        if (!m_dialog) {
            qWarning().noquote() << "The print library could not be loaded:" << error;
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Print"), unavailableText(),
                                        QMessageBox::Ok, m_window ? m_window->window() : nullptr);
            box->setObjectName(QStringLiteral("printUnavailable"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Returns without waiting for the user, so the box has to delete itself once closed.
            box->open();
            co_return false;
        }
    }
    const bool printed = co_await m_dialog->print(std::move(jobName), std::move(document));
    co_return printed;
}

}  // namespace tavimo
