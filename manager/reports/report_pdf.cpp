/*
 * Builds two documents, a landscape report table and a payslip, and renders them to PDF bytes.
 * Both take the same path: copy what is needed from the app state, load the letterhead's pictures
 * and the PDF theme, assemble blocks into a PdfDocument, and let reportPdf() or payslipPdf() pass
 * it to renderPdfAsync(). The steps are coroutines, so the state is read before the first wait and
 * later steps use the copies. Block functions run after the builder has moved on and therefore
 * capture by value. A report's cells are formatted on a worker thread.
 */
#include "manager/reports/report_pdf.h"

#include "api/session.h"
#include "config/tavimo_config.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/pdf_theme.h"
#include "manager/reports/report_format.h"
#include "manager/widgets/pdf_table.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/plugins.h"
#include "widgets/assets.h"
#include "widgets/image_bytes.h"
#include "widgets/logo_loader.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QHash>
#include <QLocale>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace tavimo {
namespace {

// Applied while the download runs and again to the bytes that are read at the end.
constexpr qint64 kLogoMaxBytes = 5 * 1024 * 1024;
constexpr int kLogoTimeoutMs = 10000;

const QColor kGrey61(0x61, 0x61, 0x61);
const QColor kGrey42(0x42, 0x42, 0x42);
const QColor kGrey75(0x75, 0x75, 0x75);
const QColor kRule(0xE0, 0xE0, 0xE0);
const QColor kZebra(0xF5, 0xF5, 0xF5);

// What the pages need of the salon, copied on the UI thread so the worker never reads the app state.
struct Letterhead {
    QString name;
    QString contact;
    QColor brand;
    QString title;
    QString subtitle;
    QString exportedBy;
    // Both pictures are already cut to size by pagePicture(): the logo for a box of 40 points, the
    // icon for one of 11.
    QImage logo;
    QImage icon;
};

// A picture made ready once for its box on every page: cropped to the square (cover) or kept whole, and cut
// down to 300 dpi of `points`. Drawn as the same image on every page, the writer embeds it only once (a
// picture scaled afresh per page went into the file once per page).
QImage pagePicture(const QImage& image, qreal points, bool cover) {
    if (image.isNull())
        return image;
    QImage piece = image;
    if (cover) {
        // The crop keeps the middle: a picture of 600 by 400 loses 100 pixels at the left and at
        // the right and becomes 400 by 400.
        const int side = qMin(image.width(), image.height());
        piece = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    // A point is 1/72 inch, so a box of 40 points allows 166 pixels a side and one of 11 points
    // allows 45. A smaller picture is left as it is and not enlarged.
    const int most = qMax(1, int(points * 300.0 / 72.0));
    if (piece.width() > most || piece.height() > most)
        piece = piece.scaled(most, most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return piece;
}

// Draws a picture made by pagePicture in `box` (fitted whole and centred), corners rounded by `radius`.
void drawPagePicture(QPainter& painter, const QRectF& box, const QImage& picture, qreal radius) {
    if (picture.isNull())
        return;
    // The shape is kept and the rest of the box stays empty: a picture of 200 by 100 in a box of
    // 40 by 40 is drawn 40 by 20, starting 10 points down.
    const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    drawClippedImage(painter, box, target, picture, radius);
}

QString textOrEmpty(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

// A picture for a document: at most 10 s and 5 MB, only from https (or http to this computer); a null
// picture on any failure. An address an avatar loaded already comes from that picture.
QCoro::Task<QImage> documentPicture(QString url) {
    url = url.trimmed();
    if (!LogoLoader::loadable(url))
        co_return QImage();
    if (const std::optional<QImage> known = LogoLoader::cached(url); known && !known->isNull())
        co_return *known;
    QNetworkRequest request{QUrl(url)};
    // This limit starts again whenever data moves, so it ends only a stalled transfer; the timer
    // below bounds the whole load.
    request.setTransferTimeout(kLogoTimeoutMs);
    followSecureRedirectsOnly(request);
    QNetworkReply* reply = networkManager().get(request);
    followSecureRedirectsOnly(reply);
    QPointer<QNetworkReply> watched(reply);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server announces no length, so the bytes received are checked
        // as well. An announced length over the limit ends the load early.
        if (received > kLogoMaxBytes || total > kLogoMaxBytes)
            reply->abort();
    });
    // The whole load ends after the limit: a server that sends a byte now and then cannot hold up a print.
    QTimer::singleShot(kLogoTimeoutMs, reply, [watched] {
        // The timer has the reply as its context, so this call is dropped once the reply is
        // deleted.
        if (watched && watched->isRunning())
            watched->abort();
    });
    co_await qCoro(reply).waitForFinished();
    // The deletion waits for the event loop, and there is no further wait in this function, so the
    // reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After redirects the reply's address is the last one reached, so this checks where the
    // picture really came from and not just the address that was asked for.
    if (reply->error() != QNetworkReply::NoError || status >= 400 || !isSecureOrLoopback(reply->url()))
        co_return QImage();
    // One byte more than the limit is enough to tell the cases apart: a body of exactly 5 MB
    // passes, a longer one gives a null picture.
    const QByteArray bytes = reply->read(kLogoMaxBytes + 1);
    co_return bytes.size() <= kLogoMaxBytes ? pictureFromBytes(bytes) : QImage();
}

// The header of both documents: logo, salon and contacts on the left; title, subtitle and author line on
// the right; then the brand rule.
std::shared_ptr<PdfBlock> headerBlock(const Letterhead& head) {
    const PdfTextStyle nameStyle{16, true};
    const PdfTextStyle contactStyle{8.5, false, false, kGrey61};
    PdfTextStyle titleStyle{14, true, false, head.brand, 1.2, Qt::AlignRight};
    const PdfTextStyle subtitleStyle{9, false, false, kGrey42, 0, Qt::AlignRight};
    const PdfTextStyle authorStyle{8, false, false, kGrey75, 0, Qt::AlignRight};
    const QString title = head.title.toUpper();
    struct Layout {
        qreal row, right, rightWidth;
    };
    // Measuring and drawing both go through this function, so the height reserved and the height
    // painted agree. A change to the sizes belongs here and in the matching lines of the drawing
    // function below.
    const auto layout = [=](const PdfContext& c, qreal width) {
        // The right column is as wide as its widest line plus one point of slack, but at most half
        // the width; longer text has to wrap.
        const qreal rightWidth = qMin(width / 2, std::max({c.textWidth(title, titleStyle), c.textWidth(head.subtitle, subtitleStyle),
                                                          c.textWidth(head.exportedBy, authorStyle)}) + 1);
        const qreal right = c.textHeight(title, titleStyle, rightWidth) + c.textHeight(head.subtitle, subtitleStyle, rightWidth) +
                            c.textHeight(head.exportedBy, authorStyle, rightWidth);
        // 50 is the logo's 40 and a gap of 10, and another 10 separates the columns. With a width
        // of 700 and a widest right line of 199, the right column gets 200 and the left one 700 -
        // 50 - 200 - 10 = 440. The floor of 40 keeps the width positive on a very narrow page.
        const qreal leftWidth = qMax<qreal>(width - 50 - rightWidth - 10, 40);
        qreal left = head.name.isEmpty() ? 0 : c.textHeight(head.name, nameStyle, leftWidth);
        if (!head.contact.isEmpty())
            left += c.textHeight(head.contact, contactStyle, leftWidth);
        // The row is at least as high as the logo, even when there is no name or contact.
        return Layout{std::max({qreal(40), left, right}), right, rightWidth};
    };
    // Below the row come a gap of 8, the rule of 2 and 12 of free space, so a row of 40 makes a
    // block 62 high.
    return PdfBlock::custom(
        PdfBlock::Measure([=](const PdfContext& c, qreal width) { return layout(c, width).row + 8 + 2 + 12; }),
        [=](QPainter& p, const PdfContext& c, const QRectF& box) {
            const Layout l = layout(c, box.width());
            // The logo and both text columns are centred on this line, so the shorter ones sit in
            // the middle of the tallest.
            const qreal mid = box.top() + l.row / 2;
            drawPagePicture(p, QRectF(box.left(), mid - 20, 40, 40), head.logo, 8);
            const qreal leftX = box.left() + 50;
            const qreal leftWidth = qMax<qreal>(box.width() - 50 - l.rightWidth - 10, 40);
            qreal leftHeight = head.name.isEmpty() ? 0 : c.textHeight(head.name, nameStyle, leftWidth);
            const qreal contactHeight = head.contact.isEmpty() ? 0 : c.textHeight(head.contact, contactStyle, leftWidth);
            qreal y = mid - (leftHeight + contactHeight) / 2;
            if (!head.name.isEmpty())
                y += c.drawText(p, QRectF(leftX, y, leftWidth, leftHeight), head.name, nameStyle);
            if (!head.contact.isEmpty())
                c.drawText(p, QRectF(leftX, y, leftWidth, contactHeight), head.contact, contactStyle);
            const qreal rightX = box.right() - l.rightWidth;
            y = mid - l.right / 2;
            // y moves on by what drawText() returns, so a title that wraps pushes the lines below
            // it down. The height of 100 is only room to draw in.
            y += c.drawText(p, QRectF(rightX, y, l.rightWidth, 100), title, titleStyle);
            y += c.drawText(p, QRectF(rightX, y, l.rightWidth, 100), head.subtitle, subtitleStyle);
            c.drawText(p, QRectF(rightX, y, l.rightWidth, 100), head.exportedBy, authorStyle);
            p.fillRect(QRectF(box.left(), box.top() + l.row + 8, box.width(), 2), head.brand);
        });
}

// Icon and product line (and, for the report, "Page n of m" at the right).
void paintProductLine(QPainter& p, const PdfContext& c, const QRectF& row, const QImage& icon, bool pageNumbers) {
    const PdfTextStyle style{7.5, false, false, kGrey75};
    drawPagePicture(p, QRectF(row.left(), row.center().y() - 5.5, 11, 11), icon, 0);
    PdfTextStyle line = style;
    line.align = Qt::AlignVCenter;
    // The text starts after the icon's 11 points and a gap of 5, and leaves 80 free at the right
    // for the page number whether or not one is drawn.
    c.drawText(p, QRectF(row.left() + 16, row.top(), row.width() - 16 - 80, row.height()), report_pdf::productLine(), line);
    if (pageNumbers) {
        PdfTextStyle right = style;
        right.align = Qt::AlignRight | Qt::AlignVCenter;
        c.drawText(p, QRectF(row.right() - 80, row.top(), 80, row.height()),
                   QStringLiteral("Page %1 of %2").arg(c.page).arg(c.pageCount), right);
    }
}

std::shared_ptr<PdfBlock> footerBlock(const QImage& icon) {
    // The height is the rule of 0.5, a gap of 6 and the taller of the icon and a line of text, so
    // at least 17.5. The drawing function takes the same 6.5 off the top before it places the
    // product line.
    return PdfBlock::custom(
        PdfBlock::Measure([](const PdfContext& c, qreal) { return 0.5 + 6 + qMax<qreal>(11, c.textHeight(QStringLiteral("P"), PdfTextStyle{7.5}, 100)); }),
        [icon](QPainter& p, const PdfContext& c, const QRectF& box) {
            p.fillRect(QRectF(box.left(), box.top(), box.width(), 0.5), kRule);
            paintProductLine(p, c, QRectF(box.left(), box.top() + 6.5, box.width(), box.height() - 6.5), icon, true);
        });
}

QCoro::Task<Letterhead> letterhead(const ManagerState& state, QString title, QString subtitle) {
    // Everything of the state is read before the first wait.
    Letterhead head;
    const QJsonObject salon = state.salon();
    head.name = textOrEmpty(salon.value(QLatin1String("name")));
    head.contact = report_pdf::contactLine(salon);
    head.brand = report_pdf::brand(state);
    head.title = std::move(title);
    head.subtitle = std::move(subtitle);
    head.exportedBy = report_pdf::exportedBy(state);
    // Named locals only around the wait: GCC 12 frees temporaries of a co_await expression twice.
    QCoro::Task<std::pair<QImage, QImage>> loading = report_pdf::marks(state);
    const std::pair<QImage, QImage> marks = co_await std::move(loading);
    // The logo is cropped to a square to fill its rounded box, while the product icon is kept
    // whole.
    head.logo = pagePicture(marks.first, 40, true);
    head.icon = pagePicture(marks.second, 11, false);
    co_return head;
}

}  // namespace

namespace report_pdf {

QColor brand(const ManagerState& state) {
    return brandOf(state.salon());
}

QColor brandOf(const QJsonObject& salon) {
    const QJsonValue value = salon.value(QLatin1String("brandColor"));
    QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    bool ok = false;
    const uint rgb = text.toUInt(&ok, 16);
    // "#1A2B3C" loses its '#' and reads as 0x1A2B3C. "#FFF" is a valid hex number too, so the
    // length is checked as well; a value that fails either test gets the default colour.
    if (!ok || text.size() != 6)
        return QColor(0xE8, 0x20, 0x5E);
    // fromRgb() ignores the alpha byte, which is 0 in a number of six digits, and gives an opaque
    // colour.
    return QColor::fromRgb(rgb);
}

QString exportedBy(const ManagerState& state) {
    // A fixed locale keeps the month names and AM/PM in English whatever the computer's language
    // is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Exported ") + english.toString(Clock::now(), QStringLiteral("d MMM yyyy, h:mm AP")) +
           QStringLiteral(" by ") + state.session().displayName();
}

QString productLine() {
    // Only the host of the address is printed; if it has none, the separator before it goes too.
    const QString host = QUrl(TavimoConfig::productUrl).host();
    return QStringLiteral("Made with Tavimo \u00B7 salon software by Pendrix Labs") +
           (host.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + host);
}

QString contactLine(const QJsonObject& salon) {
    // Empty or missing fields are never added, so the joined line has no stray separators.
    QStringList parts;
    for (const char* key : {"phone", "email"}) {
        const QString text = textOrEmpty(salon.value(QLatin1String(key)));
        if (!text.isEmpty())
            parts << text;
    }
    const QJsonValue tax = salon.value(QLatin1String("taxId"));
    if (tax.isString() && !tax.toString().isEmpty())
        parts << QStringLiteral("GSTIN ") + tax.toString();
    return parts.join(QStringLiteral("  \u00B7  "));
}

// Not a coroutine itself: the state is read during the call, and marksFor() gets its own copy of
// the address to keep over its wait.
QCoro::Task<std::pair<QImage, QImage>> marks(const ManagerState& state) {
    return marksFor(textOrEmpty(state.salon().value(QLatin1String("logoUrl"))));
}

QCoro::Task<std::pair<QImage, QImage>> marksFor(QString url) {
    // Read first because it is also the fallback for the logo. If it is missing, the exception
    // passes through the waiting coroutines and no document is made.
    const QImage icon(brandFile(QStringLiteral("tavimo-icon.png")));
    if (icon.isNull())
        throw std::runtime_error("The product icon is missing from the program's files.");
    QImage logo;
    if (!url.isEmpty()) {
        QCoro::Task<QImage> picture = documentPicture(url);  // named: GCC 12 frees a call's temporaries twice
        logo = co_await std::move(picture);
    }
    // A salon without a logo, or one whose logo did not load, gets the product icon in its place,
    // so the first picture is never null.
    co_return std::make_pair(logo.isNull() ? icon : logo, icon);
}

}  // namespace report_pdf

// The lists and texts are taken by value, so they live in the coroutine over its waits. `state` is
// a reference and is read only before the first wait.
QCoro::Task<std::shared_ptr<PdfDocument>> reportDocument(const ManagerState& state, QStringList columns, QString subtitle,
                                                       QJsonArray rows, QString title) {
    const QString currency = state.currency();
    QCoro::Task<Letterhead> heading = letterhead(state, title, subtitle);  // reads the state before it waits
    const Letterhead head = co_await std::move(heading);
    const PdfTheme theme = co_await pdfTheme();

    PdfDocument doc({.title = title, .orientation = QPageLayout::Landscape, .margins = {28, 28, 28, 28}}, theme);
    doc.setHeader(headerBlock(head));
    doc.setFooter(footerBlock(head.icon));

    QList<PdfColumn> pdfColumns;
    for (const QString& column : columns) {
        // Numeric columns have their cells and header aligned right; the others have the cells at
        // the left.
        const bool numeric = reportNumeric(column);
        pdfColumns << PdfColumn{reportTitle(column), numeric ? Qt::AlignRight : Qt::AlignLeft,
                                numeric ? Qt::AlignRight : Qt::AlignHCenter, numeric};
    }
    // Shared between this coroutine, the worker that fills it and the document that it is added
    // to.
    auto table = std::make_shared<PdfTable>(
        pdfColumns, PdfTableStyle{.headerBackground = head.brand, .zebra = kZebra, .grid = Qt::black, .gridWidth = 1});
    // The cells become text on the worker too: a long report keeps the UI thread free.
    const int count = int(rows.size());
    // The worker gets copies of the lists and the currency, which Qt shares cheaply until one side
    // writes, and never touches `state`.
    auto fill = [table, columns, rows, currency, count] {
        // One more than the rows, for the totals row.
        table->reserve(count + 1);
        // A cell's text depends only on its column's kind and the text it came as: a report repeats its
        // dates, amounts (the same figure as gross, total and paid) and statuses, so each distinct one is
        // formatted once per kind, and its text is shared by every cell that shows it.
        QList<ReportKind> kinds;
        for (const QString& column : columns)
            kinds << reportKind(column);
        // There is one map per kind because the same text can read differently: "7.5" is "7.5" as
        // a quantity but "7 h 30 min" as hours. The size comes from the last enumerator, so a kind
        // added after yesNo would fall outside the array unless this line changes too.
        std::array<QHash<QString, QString>, size_t(ReportKind::yesNo) + 1> formatted;
        for (const QJsonValue& value : rows) {
            const QJsonArray row = value.toArray();
            QStringList cells;
            cells.reserve(columns.size());
            for (int c = 0; c < columns.size(); ++c) {
                // A row shorter than the column list gives undefined cells. They become null and
                // show as a dash, so each table row has one cell per column.
                const QJsonValue cell = row.at(c).isUndefined() ? QJsonValue() : row.at(c);
                const ReportKind kind = kinds[c];
                // The maps are keyed by text, so cells of other JSON types go straight to the
                // formatter. So do plain text and yes/no cells, for which a lookup would cost
                // about as much as the formatting.
                if (!cell.isString() || kind == ReportKind::text || kind == ReportKind::yesNo) {
                    cells << reportCellIn(currency, columns[c], cell);
                    continue;
                }
                const QString text = cell.toString();
                QHash<QString, QString>& known = formatted[size_t(kind)];
                auto it = known.constFind(text);
                if (it == known.constEnd())
                    it = known.insert(text, reportCellIn(currency, columns[c], cell));
                cells << *it;
            }
            table->addRow(cells);
        }
        // The totals are added up from the raw rows, not from the formatted cells, and come last
        // so that they close the table.
        if (const std::optional<ReportTotals> totals = reportTotalsIn(currency, columns, rows))
            table->addRow(reportTotalsRow(columns, *totals), true);
    };
    QFuture<void> filling = QtConcurrent::run(fill);
    // The worker fills the table without a lock, so nothing here may touch it until this wait
    // ends. The thread stays free in the meantime.
    co_await filling;
    doc.add(table);
    doc.add(PdfBlock::space(8));
    // `count` is the number of rows given and leaves out the totals row; a single one reads "1
    // row".
    doc.add(PdfBlock::text(QStringLiteral("%1 row%2 \u00B7 amounts in %3")
                               .arg(count)
                               .arg(count == 1 ? QString() : QStringLiteral("s"))
                               .arg(currency),
                           PdfTextStyle{8, false, false, kGrey75}));
    co_return std::make_shared<PdfDocument>(std::move(doc));
}

QCoro::Task<QByteArray> reportPdf(const ManagerState& state, QStringList columns, QString subtitle, QJsonArray rows,
                                  QString title, std::shared_ptr<PdfJob> job) {
    // Named tasks: GCC 12 destroys the parameter objects of a call inside a co_await expression twice.
    QCoro::Task<std::shared_ptr<PdfDocument>> making =
        reportDocument(state, std::move(columns), std::move(subtitle), std::move(rows), std::move(title));
    // This local keeps the document alive during the wait for the rendering, which is handed *doc
    // and not the shared pointer.
    const std::shared_ptr<PdfDocument> doc = co_await std::move(making);
    QCoro::Task<QByteArray> rendering = renderPdfAsync(*doc, std::move(job));
    co_return co_await std::move(rendering);
}

namespace {

QString pdfMoneyIn(const QString& currency, const QJsonValue& value) {
    QString text;
    // A missing amount is printed as zero. A JSON number is given two decimals before it is
    // parsed, so 1250.5 goes in as "1250.50"; a text goes in unchanged.
    if (value.isNull() || value.isUndefined())
        text = QStringLiteral("0");
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'f', 2);
    else
        text = value.toVariant().toString();
    try {
        return Money::parse(text, currency).format();
    } catch (const MoneyFormatError&) {
        return text;  // the service sends amounts; anything else is printed as it came
    }
}

}  // namespace

QString pdfMoney(const ManagerState& state, const QJsonValue& value) {
    return pdfMoneyIn(state.currency(), value);
}

QCoro::Task<std::shared_ptr<PdfDocument>> payslipDocument(const ManagerState& state, QJsonObject entry) {
    const QJsonObject record = entry.value(QLatin1String("record")).toObject();
    QList<QJsonObject> lines;
    // A missing list reads as an empty array, and entries that are not objects are passed over. If
    // none remain, the commission section is left out.
    for (const QJsonValue& line : entry.value(QLatin1String("commissionLines")).toArray())
        if (line.isObject())
            lines << line.toObject();
    const auto textOf = [](const QJsonValue& v) {
        // A whole number prints without decimals, so a count of 3.0 reads "3".
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toVariant().toString();
    };
    const QString employee = textOf(record.value(QLatin1String("employee")));
    const QString currency = state.currency();
    const QString subtitle = Fmt::date(record.value(QLatin1String("periodStart"))) + QStringLiteral(" to ") +
                             Fmt::date(record.value(QLatin1String("periodEnd")));
    QCoro::Task<Letterhead> heading = letterhead(state, QStringLiteral("Payslip"), subtitle);  // reads the state first
    const Letterhead head = co_await std::move(heading);
    const PdfTheme theme = co_await pdfTheme();
    // Holds `currency` by reference, so it may be called only inside this function. The blocks
    // drawn later are given the finished text instead.
    const auto money = [&currency](const QJsonValue& v) { return pdfMoneyIn(currency, v); };

    PdfDocument doc({.title = QStringLiteral("Payslip ") + employee, .margins = {36, 36, 36, 36}}, theme);
    // Added as an ordinary block and not as the page header, so it stands once at the start even
    // if the commission table runs on to another page.
    doc.add(headerBlock(head));
    doc.add(PdfBlock::text(employee, PdfTextStyle{14, true}));
    if (record.contains(QLatin1String("designation")) && !record.value(QLatin1String("designation")).isNull())
        doc.add(PdfBlock::text(textOf(record.value(QLatin1String("designation"))), PdfTextStyle{10, false, false, kGrey61}));
    const auto orDash = [&](const char* key) {
        const QJsonValue v = record.value(QLatin1String(key));
        // Only a null or missing field gives the dash; a value of 0 is printed as "0".
        return v.isNull() || v.isUndefined() ? QStringLiteral("-") : textOf(v);
    };
    doc.add(PdfBlock::space(4));
    doc.add(PdfBlock::text(QStringLiteral("Days worked: ") + orDash("daysWorked") + QStringLiteral(" \u00B7 Leave: ") +
                               orDash("leaveDays"),
                           PdfTextStyle{9, false, false, kGrey61}));
    doc.add(PdfBlock::space(16));
    const auto amountRow = [](QString label, QString amount, bool bold = false) {
        // The height is a label wrapped at half the width plus 6 points, which the drawing takes
        // off again as 3 above and 3 below. The label is drawn at 60 percent of the width, so it
        // needs no more lines than were measured.
        return PdfBlock::custom(
            PdfBlock::Measure([label, bold](const PdfContext& c, qreal w) { return 6 + c.textHeight(label, PdfTextStyle{10, bold}, w / 2); }),
            [label, amount, bold](QPainter& p, const PdfContext& c, const QRectF& box) {
                PdfTextStyle left{10, bold};
                PdfTextStyle right{10, bold, false, Qt::black, 0, Qt::AlignRight};
                const QRectF inner = box.adjusted(0, 3, 0, -3);
                // The two boxes share the middle fifth of the width: a long label may run past the
                // middle when the amount is short, and the other way round.
                c.drawText(p, QRectF(inner.left(), inner.top(), inner.width() * 0.6, inner.height()), label, left);
                c.drawText(p, QRectF(inner.left() + inner.width() * 0.4, inner.top(), inner.width() * 0.6, inner.height()),
                           amount, right);
            });
    };
    doc.add(amountRow(QStringLiteral("Salary"), money(record.value(QLatin1String("baseSalary")))));
    doc.add(amountRow(QStringLiteral("Commission"), money(record.value(QLatin1String("commission")))));
    doc.add(amountRow(QStringLiteral("Incentives"), money(record.value(QLatin1String("incentives")))));
    // The minus is only text in front of the amount. The net pay below is taken from the record
    // and not worked out here.
    doc.add(amountRow(QStringLiteral("Deductions"),
                      QStringLiteral("- ") + money(record.value(QLatin1String("deductions")))));
    doc.add(PdfBlock::rule(0.5, kRule));
    doc.add(amountRow(QStringLiteral("Net pay"), money(record.value(QLatin1String("netPay"))), true));
    const QJsonValue note = record.value(QLatin1String("note"));
    if (!note.isNull() && !note.isUndefined()) {
        doc.add(PdfBlock::space(6));
        doc.add(PdfBlock::text(QStringLiteral("Note: ") + textOf(note), PdfTextStyle{9}));
    }
    doc.add(PdfBlock::space(8));
    const QString status = textOf(record.value(QLatin1String("status")));
    QString statusLine;
    // Only the exact status "paid" prints the payment date and method; any other is shown by its
    // label.
    if (status == QStringLiteral("paid")) {
        const QJsonValue method = record.value(QLatin1String("paymentMethod"));
        statusLine = QStringLiteral("Paid on ") + Fmt::date(record.value(QLatin1String("paidAt"))) + QStringLiteral(" by ") +
                     (method.isString() ? Fmt::label(method.toString()) : QString());
    } else {
        statusLine = QStringLiteral("Status: ") + Fmt::label(status);
    }
    doc.add(PdfBlock::text(statusLine, PdfTextStyle{10, true, false, head.brand}));
    if (!lines.isEmpty()) {
        doc.add(PdfBlock::space(20));
        doc.add(PdfBlock::text(QStringLiteral("Commission details"), PdfTextStyle{10, true}));
        doc.add(PdfBlock::space(6));
        // The commission table may run past the first page: it breaks between rows and repeats its header.
        auto table = std::make_shared<PdfTable>(
            QList<PdfColumn>{{QStringLiteral("Service / product")}, {QStringLiteral("Count")}, {QStringLiteral("Commission")}},
            PdfTableStyle{.header = PdfTextStyle{9, true}, .body = PdfTextStyle{9}, .vertical = Qt::AlignTop});
        for (const QJsonObject& line : lines) {
            const QJsonValue amount = line.value(QLatin1String("amount"));
            // The cells must follow the order of the three columns declared above.
            table->addRow({textOf(line.value(QLatin1String("description"))), textOf(line.value(QLatin1String("count"))),
                           money(amount)});
        }
        doc.add(table);
    }
    doc.addFill();
    const QString forSalon = QStringLiteral("For ") + head.name;
    // One line's height is reserved, measured with a sample letter, whatever the length of the
    // salon's name.
    doc.add(PdfBlock::custom(
        PdfBlock::Measure([](const PdfContext& c, qreal w) { return c.textHeight(QStringLiteral("E"), PdfTextStyle{9}, w); }),
        [forSalon](QPainter& p, const PdfContext& c, const QRectF& box) {
            const PdfTextStyle left{9, false, false, kGrey61};
            PdfTextStyle right = left;
            right.align = Qt::AlignRight;
            c.drawText(p, QRectF(box.left(), box.top(), box.width() / 2, box.height()), QStringLiteral("Employee signature"), left);
            c.drawText(p, QRectF(box.center().x(), box.top(), box.width() / 2, box.height()), forSalon, right);
        }));
    doc.add(PdfBlock::space(14));
    // A copy of the picture alone, so the block below does not carry the whole letterhead with it.
    const QImage icon = head.icon;
    // The product line without a page number, added once as the last block of the payslip.
    doc.add(PdfBlock::custom(
        PdfBlock::Measure([](const PdfContext& c, qreal) { return qMax<qreal>(11, c.textHeight(QStringLiteral("P"), PdfTextStyle{7.5}, 100)); }),
        [icon](QPainter& p, const PdfContext& c, const QRectF& box) { paintProductLine(p, c, box, icon, false); }));
    co_return std::make_shared<PdfDocument>(std::move(doc));
}

QCoro::Task<QByteArray> payslipPdf(const ManagerState& state, QJsonObject entry, std::shared_ptr<PdfJob> job) {
    // Named tasks: GCC 12 destroys the parameter objects of a call inside a co_await expression twice.
    QCoro::Task<std::shared_ptr<PdfDocument>> making = payslipDocument(state, std::move(entry));
    // Held until the rendering is done, as in reportPdf(). Nothing here catches an exception, so a
    // failure in building or rendering reaches whoever awaits this task.
    const std::shared_ptr<PdfDocument> doc = co_await std::move(making);
    QCoro::Task<QByteArray> rendering = renderPdfAsync(*doc, std::move(job));
    co_return co_await std::move(rendering);
}

}  // namespace tavimo
