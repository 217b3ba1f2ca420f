#pragma once
// The A4 QR poster of one public link: a band in the salon's brand colour with its logo and name (and the
// branch), "Scan to join the queue or book", the link's QR code in a frame and the link under it. Drawn by
// the program as a one-page PDF; a logo that does not load only leaves its circle out.

#include "manager/widgets/pdf_document.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace tavimo {

struct PosterContent {
    QString title;     // "All branches" or the branch's name
    QString link;      // what the QR code holds
    QString salon;     // the salon's name
    QString brandColor;  // "#RRGGBB"; anything else gives the default brand
    QImage logo;       // null: no logo circle
};

// The poster as a document, and its bytes (PDF). Never fails for the logo; a writer failure throws
// std::runtime_error.
PdfDocument posterDocument(const PosterContent& content);
QByteArray posterPdf(const PosterContent& content);
// The same, first loading the business's logo (shared with the avatars' loader).
QCoro::Task<std::shared_ptr<PdfDocument>> posterDocumentFor(QJsonObject business, QString title, QString link);
QCoro::Task<QByteArray> posterFor(QJsonObject business, QString title, QString link);

// "tavimo-qr-" + the title in lower case with every run of other characters than a–z and 0–9 as one "-".
QString posterFileName(const QString& title);
// The link as printed under the code: its first "https://" removed.
QString printedLink(const QString& link);

}  // namespace tavimo
