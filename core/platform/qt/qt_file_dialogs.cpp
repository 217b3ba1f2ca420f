/*
 * Asks the user for one file path through a QFileDialog and returns it from a coroutine. saveFile
 * and openFile each set up a dialog and pass it to run, which opens it, waits for its finished
 * signal and frees it. A cancelled dialog gives nullopt.
 */
#include "qt_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QStandardPaths>

namespace tavimo {
namespace {

QString nameFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& ext : filter.extensions)
        patterns.append(QStringLiteral("*.") + ext);
    // Label "Images" with png and jpg becomes "Images (*.png *.jpg)", the form in which
    // QFileDialog reads its patterns.
    return QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
    // The dialog is a child of the window and can be deleted with it during the wait, so it is
    // checked before being used again.
    QPointer<QFileDialog> alive(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!alive)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Comes before the result is checked, so accepted and cancelled dialogs are both freed.
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString suggestedName, FileFilter filter) {
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->selectFile(suggestedName);
    dialog->setNameFilter(nameFilter(filter));
    // Added to a name typed without an extension: with pdf first, "report" becomes "report.pdf".
    if (!filter.extensions.isEmpty())
        dialog->setDefaultSuffix(filter.extensions.first());
    co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QList<FileFilter> filters) {
    auto* dialog = new QFileDialog(m_window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList names;
    for (const FileFilter& filter : filters)
        names.append(nameFilter(filter));
    if (!names.isEmpty())
        dialog->setNameFilters(names);
    co_return co_await run(dialog);
}

}  // namespace tavimo
