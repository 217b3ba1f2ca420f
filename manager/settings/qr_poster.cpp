/*
 * Builds the QR poster of one link as a PDF document made of stacked blocks: a coloured band, two
 * lines of text, the framed code and the printed link, with a footer. posterFor awaits
 * posterDocumentFor, which reads the salon's details from the business record and loads its logo,
 * then hands them to posterDocument for the layout. The band and the frame are custom blocks whose
 * callbacks paint into the box they are given. Bytes come only from render(), so a caller can also
 * keep the document itself.
 */
#include "manager/settings/qr_poster.h"

#include "manager/widgets/pdf_document.h"
#include "theme/tokens.h"
#include "widgets/logo_loader.h"
#include "widgets/qr_code.h"
#include "widgets/salon_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace tavimo {
namespace {

// Heights and widths here share the document's own unit. The code's frame is derived from the
// three values below: 280 + 2 * (18 + 4) = 324 on each side.
constexpr qreal kBand = 260;
constexpr qreal kLogo = 96;
constexpr qreal kCode = 280;
constexpr qreal kCodeRoom = 18;
constexpr qreal kFrameBorder = 4;
const QColor kMuted = QColor::fromRgb(0x61, 0x61, 0x61);
const QColor kFooter = QColor::fromRgb(0x75, 0x75, 0x75);

PdfTextStyle style(qreal size, bool bold = false, QColor colour = Qt::black) {
    PdfTextStyle s;
    s.size = size;
    s.bold = bold;
    s.color = colour;
    s.align = Qt::AlignHCenter;
    return s;
}

}  // namespace

// A title "Main Street, 2" gives "tavimo-qr-main-street-2.pdf": the comma and the space after it
// form one run and so one dash. Letters outside a–z count as other characters too, so a title
// wholly in Devanagari leaves a single dash.
QString posterFileName(const QString& title) {
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    return QStringLiteral("tavimo-qr-") + title.toLower().replace(other, QStringLiteral("-")) + QStringLiteral(".pdf");
}

QString printedLink(const QString& link) {
    const int at = link.indexOf(QLatin1String("https://"));
    if (at < 0)
        return link;
    QString printed = link;
    return printed.remove(at, 8);
}

PdfDocument posterDocument(const PosterContent& content) {
    PdfSetup setup;
    setup.title = QStringLiteral("Tavimo QR poster");
    setup.author = QStringLiteral("Tavimo");
    setup.margins = QMarginsF(0, 0, 0, 0);
    // The project's fonts, embedded, with the Indian-script fallbacks, rather than the PDF's standard
    // Helvetica: salon and branch names are often written in Devanagari, Tamil, Kannada…, which Helvetica
    // cannot show at all (nor the rupee sign). Only the glyphs used are embedded, so the poster stays small.
    PdfDocument doc(setup, projectPdfTheme());
    const QColor brand = SalonAvatar::parseColor(content.brandColor).value_or(QColor::fromRgba(tokens::pink));
    // The exact title "All branches" marks the poster of the whole salon, which shows no branch
    // line. The comparison must match the text callers pass.
    const bool branchLine = content.title != QLatin1String("All branches");

    // The callback captures copies because it belongs to the returned document and may run after
    // the caller's content is gone.
    doc.add(PdfBlock::custom(kBand, [content, brand, branchLine](QPainter& p, const PdfContext& c, const QRectF& box) {
        QLinearGradient band(box.bottomLeft(), box.topRight());
        band.setColorAt(0, brand);
        band.setColorAt(1, QColor::fromRgba(tokens::orange));
        p.fillRect(box, band);
        const PdfTextStyle name = style(34, true, Qt::white);
        const PdfTextStyle branch = style(18, false, Qt::white);
        const qreal inner = box.width() - 80;
        // The heights are added up first so that logo and texts can be centred as one group.
        // Measuring must use the same styles and width as the drawing below. With a logo and a
        // name 40 high the group is 96 + 14 + 40 = 150, so it starts (260 - 150) / 2 = 55 below
        // the top of the band.
        qreal height = c.textHeight(content.salon, name, inner);
        if (!content.logo.isNull())
            height += kLogo + 14;
        if (branchLine)
            height += c.textHeight(content.title, branch, inner);
        qreal y = box.top() + (box.height() - height) / 2;
        if (!content.logo.isNull()) {
            const QRectF circle(box.center().x() - kLogo / 2, y, kLogo, kLogo);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(circle);
            // Inset by 4 on each side, the picture is 88 across with a corner radius of 44, a full
            // circle inside a white ring.
            drawPdfPicture(p, circle.adjusted(4, 4, -4, -4), content.logo, true, (kLogo - 8) / 2);
            y += kLogo + 14;
        }
        y += c.drawText(p, QRectF(box.left() + 40, y, inner, box.bottom() - y), content.salon, name);
        if (branchLine)
            c.drawText(p, QRectF(box.left() + 40, y, inner, box.bottom() - y), content.title, branch);
    }));
    doc.add(PdfBlock::space(40));
    doc.add(PdfBlock::text(QStringLiteral("Scan to join the queue or book"), style(26, true)));
    doc.add(PdfBlock::space(6));
    doc.add(PdfBlock::text(QStringLiteral("See your live wait time on your phone. No app needed."), style(15, false, kMuted)));
    doc.add(PdfBlock::space(30));
    const qreal frame = kCode + 2 * (kCodeRoom + kFrameBorder);
    // A pen is centred on its path, so the rectangle is inset by half the border; otherwise 2 of
    // its 4 units would fall outside the box. A link that cannot be encoded leaves the frame
    // empty.
    doc.add(PdfBlock::custom(frame, [content, brand, frame](QPainter& p, const PdfContext&, const QRectF& box) {
        const QRectF outer(box.center().x() - frame / 2, box.top(), frame, frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(brand, kFrameBorder));
        p.setBrush(Qt::white);
        const qreal half = kFrameBorder / 2;
        p.drawRoundedRect(outer.adjusted(half, half, -half, -half), 24, 24);
        if (const std::optional<QrCode> code = QrCode::encode(content.link)) {
            const QRectF inner = outer.adjusted(kFrameBorder + kCodeRoom, kFrameBorder + kCodeRoom,
                                                -(kFrameBorder + kCodeRoom), -(kFrameBorder + kCodeRoom));
            code->paint(p, inner, Qt::black);
        }
    }));
    doc.add(PdfBlock::space(22));
    doc.add(PdfBlock::text(printedLink(content.link), style(13, false, kMuted)));
    // The text takes the top 14 of the footer's 42, which keeps 28 free beneath it.
    doc.setFooter(PdfBlock::custom(28 + 14, [](QPainter& p, const PdfContext& c, const QRectF& box) {
        c.drawText(p, QRectF(box.left(), box.top(), box.width(), 14), QStringLiteral("Live queues and bookings by Tavimo"),
                   style(11, false, kFooter));
    }));
    return doc;
}

QByteArray posterPdf(const PosterContent& content) {
    return posterDocument(content).render();
}

// The parameters are taken by value because the coroutine can be suspended while the logo loads,
// when a caller's own strings may already be gone. Without a logo address nothing is awaited.
QCoro::Task<std::shared_ptr<PdfDocument>> posterDocumentFor(QJsonObject business, QString title, QString link) {
    PosterContent content;
    content.title = title;
    content.link = link;
    content.salon = business.value(QLatin1String("name")).toString();
    content.brandColor = business.value(QLatin1String("brandColor")).toString();
    const QString logoUrl = business.value(QLatin1String("logoUrl")).toString();
    if (!logoUrl.isEmpty())
        content.logo = co_await LogoLoader::load(logoUrl);  // a null picture when it cannot be had
    co_return std::make_shared<PdfDocument>(posterDocument(content));
}

QCoro::Task<QByteArray> posterFor(QJsonObject business, QString title, QString link) {
    QCoro::Task<std::shared_ptr<PdfDocument>> making = posterDocumentFor(std::move(business), std::move(title), std::move(link));
    const std::shared_ptr<PdfDocument> document = co_await std::move(making);
    co_return document->render();
}

}  // namespace tavimo
