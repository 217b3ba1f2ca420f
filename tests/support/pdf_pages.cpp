/*
 * Loads PDF bytes from memory through Qt Pdf and renders each page, in document order, to an
 * opaque image.
 */
#include "support/pdf_pages.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

namespace tavimo {

QList<QImage> pdfPageImages(const QByteArray& pdf, qreal dpi) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QList<QImage> pages;
    if (document.status() != QPdfDocument::Status::Ready)
        return pages;
    for (int i = 0; i < document.pageCount(); ++i) {
        // Page sizes come in points, 72 to the inch: at 144 dpi a page of 595 x 842 points becomes
        // 1190 x 1684 pixels.
        const QSize size = (document.pagePointSize(i) * dpi / 72.0).toSize();
        QImage image = document.render(i, size);
        // Pages are transparent where nothing was drawn: put them on white paper.
        QImage paper(image.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, image);
        pages << paper;
    }
    return pages;
}

}  // namespace tavimo
