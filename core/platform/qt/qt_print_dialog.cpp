#include "qt_print_dialog.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

namespace tavimo {

QCoro::Task<bool> QtPrintDialog::printPdf(QString jobName, std::function<QCoro::Task<QByteArray>()> pdf) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    auto* dialog = new QPrintDialog(printer.get(), m_window);
    QPointer<QPrintDialog> alive(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QPrintDialog::finished);
    if (alive)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;

    const QByteArray bytes = co_await pdf();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
        co_return false;

    QPainter painter;
    if (!painter.begin(printer.get()))
        co_return false;
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0)
            printer->newPage();
        const QSizeF points = document.pagePointSize(i);
        QSize target = points.scaled(page.size(), Qt::KeepAspectRatio).toSize();
        const QImage image = document.render(i, target);
        painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    painter.end();
    co_return true;
}

}  // namespace tavimo
