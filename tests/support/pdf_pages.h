#pragma once
// Reading a PDF back in tests: its pages as pictures, through Qt Pdf (which the program itself never loads).

#include <QByteArray>
#include <QImage>
#include <QList>

namespace tavimo {

// The pages of a PDF as pictures at `dpi`, on white paper. Empty when the bytes are no PDF.
QList<QImage> pdfPageImages(const QByteArray& pdf, qreal dpi = 72);

}  // namespace tavimo
