/*
 * Turns a bill into an A4 document and either prints it or saves it as a PDF. The two-argument
 * invoiceDocument gathers what has to be awaited (the fonts, then the logo) and hands it to the
 * synchronous overload, which formats the bill's values into a Sheet and a table and adds the
 * blocks from top to bottom. Most blocks are a pair of callbacks, one measuring and one painting,
 * so a gap or font size changed in one has to change in the other. The callbacks share one Sheet
 * and never reach back to the ManagerState. A bill that cannot be shown throws, and printInvoice
 * and downloadInvoice turn that into a message while the asking widget still lives.
 */
#include "manager/front_desk/billing/invoice_pdf.h"


#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/payment_methods.h"
#include "manager/front_desk/billing/pdf_theme.h"
#include "manager/widgets/pdf_table.h"
#include "manager/widgets/share.h"
#include "money/money.h"
#include "platform/plugins.h"
#include "widgets/assets.h"
#include "widgets/logo_loader.h"
#include "widgets/notes.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <stdexcept>

namespace tavimo {

namespace {

// The document's own colours (print colours, the same in every theme of the program).
const QColor kInk(0x0B, 0x0C, 0x1A);
const QColor kLine(0xE8, 0xE9, 0xEF);
const QColor kSoft(0xF6, 0xF7, 0xFA);
const QColor kMuted(0x61, 0x61, 0x61);
const QColor kSection(0x75, 0x75, 0x75);
const QColor kTotalsRule(0xBD, 0xBD, 0xBD);
const QColor kPlainLabel(0x42, 0x42, 0x42);
// The paid pair and the due pair each give the text and fill of the state pill. kPaidText also
// colours the Paid line of the totals, and kDueText the balance while something is owed.
const QColor kPaidText(0x2E, 0x7D, 0x32);
const QColor kPaidFill(0xE3, 0xF6, 0xEA);
const QColor kDueText(0xEF, 0x6C, 0x00);
const QColor kDueFill(0xFD, 0xF1, 0xDC);
const QColor kDefaultBrand(0xE8, 0x20, 0x5E);

PdfTextStyle style(qreal size, bool bold, QColor color, qreal spacing = 0, Qt::Alignment align = Qt::AlignLeft) {
    PdfTextStyle s;
    s.size = size;
    s.bold = bold;
    s.color = std::move(color);
    s.letterSpacing = spacing;
    s.align = align;
    return s;
}

PdfTextStyle muted(Qt::Alignment align = Qt::AlignLeft) { return style(9, false, kMuted, 0, align); }

// One line of the totals box, measured by kvHeight and painted by kvPaint. Without a `color` the
// value is drawn in ink.
struct KvLine {
    QString label;
    QString value;
    bool bold = false;
    std::optional<QColor> color;
    qreal size = 10.5;
};

KvLine plainLine(QString labelText, QString value) { return KvLine{std::move(labelText), std::move(value), false, std::nullopt, 10.5}; }

// The taller of label and value, so a long text that wraps makes the whole line higher. The 3
// points above and below are the ones kvPaint takes off the box again.
qreal kvHeight(const PdfContext& c, const KvLine& line, qreal width) {
    const PdfTextStyle s = style(line.size, line.bold, kInk);
    return 3 + std::max(c.textHeight(line.label, s, width * 0.6), c.textHeight(line.value, s, width * 0.6)) + 3;
}

void kvPaint(QPainter& p, const PdfContext& c, const QRectF& box, const KvLine& line) {
    const QRectF inner = box.adjusted(0, 3, 0, -3);
    // The value gets its measured width plus 1 point, but at most 60% of the line; the label gets
    // the rest less a gap of 6. In the 202 points inside the totals box the value takes at most
    // 121.2, which leaves the label at least 74.8.
    const qreal valueWidth = std::min(inner.width() * 0.6, c.textWidth(line.value, style(line.size, line.bold, kInk)) + 1);
    c.drawText(p, QRectF(inner.left(), inner.top(), inner.width() - valueWidth - 6, inner.height()), line.label,
               style(line.size, line.bold, line.bold ? kInk : kPlainLabel));
    c.drawText(p, QRectF(inner.right() - valueWidth, inner.top(), valueWidth, inner.height()), line.value,
               style(line.size, line.bold, line.color.value_or(kInk), 0, Qt::AlignRight));
}

QString text(const QJsonObject& record, const char* key) { return json::text(record.value(QLatin1String(key))); }

// An empty list passes and gives no rows, payments or tax lines; a list that is absent, null or of
// another type fails the whole document, so a bill is never shown with a part silently left out.
QList<QJsonObject> listOf(const QJsonObject& invoice, const char* key) {
    const QJsonValue value = invoice.value(QLatin1String(key));
    if (!value.isArray())
        throw std::runtime_error(std::string("The bill has no list of ") + key + ".");
    return json::objects(value);
}

// 2.000 → "2", 1.500 → "1.50"; a text that is no decimal number fails.
QString quantityText(const QString& quantity) {
    // The groups are the sign, the whole digits and the fraction without its point. Digits are
    // needed on both sides of a point, so "1." and ".5" fail, as do "+1" and "1e3".
    static const QRegularExpression decimal(QStringLiteral("^\\s*(-?)(\\d+)(?:\\.(\\d+))?\\s*$"));
    const QRegularExpressionMatch m = decimal.match(quantity);
    if (!m.hasMatch())
        throw std::runtime_error("A quantity of the bill is not a number.");
    const QString whole = m.captured(1) + QString::number(m.captured(2).toLongLong());
    QString fraction = m.captured(3);
    // Dropping the zeros only decides whether there is a fraction at all: "2.000" ends up empty
    // and returns "2". The rounding below reads the captured digits again, not this shortened
    // text.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.isEmpty())
        return whole;
    // Two decimals, rounded half up on the third.
    const qint64 thousandths = (m.captured(2).toLongLong() * 1000) + (m.captured(3) + QStringLiteral("000")).left(3).toLongLong();
    // The fraction is padded or cut to three digits before this. "1.255" gives 1255, then 1260 /
    // 10 = 126, so "1.26"; "1.2549" is cut to 1254 and gives "1.25"; "1.999" carries over to
    // "2.00". The sign stays out of the sum and is put back in front, so "-1.255" becomes "-1.26".
    const qint64 hundredths = (thousandths + 5) / 10;
    // The hundredths are filled to two digits: 105 has to read "1.05", not "1.5".
    return m.captured(1) + QString::number(hundredths / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// Accepts six hex digits with or without "#". No colour at all means the default brand, while a
// colour in any other form, such as "#FFF" or a colour name, fails the document.
QColor brandOf(const QJsonObject& salon) {
    const QString value = json::text(salon.value(QLatin1String("brandColor"))).trimmed();
    if (value.isEmpty())
        return kDefaultBrand;
    QString hex = value.startsWith(QLatin1Char('#')) ? value.mid(1) : value;
    // QColor does not throw on a text it cannot read but becomes an invalid colour, so the form is
    // checked before one is made.
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!six.match(hex).hasMatch())
        throw std::runtime_error("The salon's brand colour is not a colour.");
    return QColor(QStringLiteral("#") + hex);
}

// QImage reports a file that is absent or unreadable only by being null, so that is turned into an
// exception here. The icon is needed on every bill: it closes the foot and stands in for a missing
// logo.
QImage loadIcon() {
    const QImage icon(QDir(assetDataDir()).filePath(QStringLiteral("assets/brand/tavimo-icon.png")));
    if (icon.isNull())
        throw std::runtime_error("The product icon is missing.");
    return icon;
}

void roundedPill(QPainter& p, const PdfContext& c, const QRectF& box, const QString& words, const PdfTextStyle& s,
                 const QColor& fill) {
    QPainterPath path;
    // The radius is half the height, at most 20, which makes the ends of a low box fully round.
    path.addRoundedRect(box, std::min<qreal>(20, box.height() / 2), std::min<qreal>(20, box.height() / 2));
    p.fillPath(path, fill);
    // The words sit 10 points in from the sides and 3 from top and bottom, so a caller has to add
    // 20 to the width and 6 to the height of its text.
    c.drawText(p, box.adjusted(10, 3, -10, -3), words, s);
}

// Everything the pages draw, read and formatted before the document is laid out (off the UI thread).
struct Sheet {
    QColor brand;
    QImage logo;
    QImage icon;
    QString seller;
    QStringList sellerLines;
    QString docTitle;
    QString number;
    QString date;
    // Chooses the pill's words and colours and the colour of the balance line.
    bool paid = false;
    QString customer;
    std::optional<QString> phone;
    std::optional<QString> bookingRef;
    std::optional<QString> notes;
    // One finished line for each payment, in the order of the bill.
    QStringList payments;
    QList<KvLine> totals;  // before the rule
    QList<KvLine> closing;  // after it
    QString thanks;
};

}  // namespace

PdfTextStyle sectionLabelStyle() { return style(8, true, kSection, 1.2); }

std::shared_ptr<PdfBlock> label(QString words) { return PdfBlock::text(std::move(words), sectionLabelStyle()); }

std::shared_ptr<PdfBlock> kv(QString labelText, QString value, bool bold, std::optional<QColor> color, qreal size) {
    const KvLine line{std::move(labelText), std::move(value), bold, std::move(color), size};
    // Both callbacks hold their own copy of the line, because the block is measured and painted
    // after this function has returned.
    return PdfBlock::custom([line](const PdfContext& c, qreal width) { return kvHeight(c, line, width); },
                            [line](QPainter& p, const PdfContext& c, const QRectF& box) { kvPaint(p, c, box, line); });
}

// "A/12" becomes "Invoice-A_12.pdf". Separators and dots are replaced too, so a number can add
// neither a folder nor another extension. Two numbers can give the same name: "A/1" and "A_1" both
// become "Invoice-A_1.pdf".
QString invoiceFileName(const QString& number) {
    QString name = number;
    for (QChar& ch : name)
        if (!((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
              (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('_') || ch == QLatin1Char('-')))
            ch = QLatin1Char('_');
    return QStringLiteral("Invoice-") + name + QStringLiteral(".pdf");
}

namespace {

// The document of a bill, laid out from what the coroutine gathered (the logo, the icon, the fonts).
PdfDocument invoiceDocument(const ManagerState& state, const QJsonObject& invoice, const QImage& logo,
                            const QImage& icon, const PdfTheme& theme) {
    // The state is read only while this function runs. Everything the callbacks need later is
    // copied into the Sheet or the table first, so the finished document does not depend on the
    // state staying alive.
    const ManagerState* app = &state;
    const QJsonObject salon = state.salon();
    // Formats one amount of a record. A missing or null field goes to money() as no value instead
    // of as a text, so the two cases stay apart from an amount that is there.
    auto m = [&](const QJsonObject& record, const char* key) {
        const QJsonValue v = record.value(QLatin1String(key));
        const std::optional<QString> t = v.isUndefined() || v.isNull() ? std::nullopt : std::optional(json::text(v));
        return app->money(t).format();
    };
    // True only for an amount greater than zero. It decides whether the coupon, discount and
    // charges lines appear at all, so a bill without them has no zero lines in its totals.
    auto above = [&](const char* key) {
        const QJsonValue v = invoice.value(QLatin1String(key));
        return app->money(v.isUndefined() || v.isNull() ? std::nullopt : std::optional(json::text(v))).minor() > 0;
    };

    Sheet sheet;
    sheet.brand = brandOf(salon);
    sheet.icon = icon;
    // A null logo, as when the salon has no logo address, is replaced by the product icon, so the
    // header's picture box is never empty.
    sheet.logo = logo.isNull() ? icon : logo;

    const QJsonObject branch = invoice.value(QLatin1String("branch")).toObject();
    const QJsonObject business = invoice.value(QLatin1String("business")).toObject();
    const QList<QJsonObject> items = listOf(invoice, "items");
    const QList<QJsonObject> payments = listOf(invoice, "payments");
    const QList<QJsonObject> taxes = listOf(invoice, "taxBreakdown");

    // Worked out from the balance, not from a status field: zero counts as paid, and so does a
    // balance below zero.
    sheet.paid = app->money(text(invoice, "balance")).minor() <= 0;
    const QJsonObject customer = invoice.value(QLatin1String("customer")).toObject();
    sheet.customer = text(customer, "name").isEmpty() ? QStringLiteral("Walk-in customer") : text(customer, "name");
    sheet.phone = json::optionalText(customer.value(QLatin1String("phone")));
    sheet.bookingRef = json::optionalText(invoice.value(QLatin1String("bookingRef")));
    sheet.notes = json::optionalText(invoice.value(QLatin1String("notes")));

    // The first name that is not empty wins: the legal name, then the business name, then the
    // salon's own name.
    sheet.seller = !text(business, "legalName").isEmpty() ? text(business, "legalName")
                   : !text(business, "name").isEmpty()    ? text(business, "name")
                                                          : text(salon, "name");
    // The branch's name is shown only together with its address; without an address the line is
    // left out.
    const QString address = text(branch, "address");
    if (!address.isEmpty())
        sheet.sellerLines << text(branch, "name") + QStringLiteral(" \u00b7 ") + address;
    // The branch's phone goes before the salon's, which is used only when the branch has none.
    const QString phone = !text(branch, "phone").isEmpty() ? text(branch, "phone") : text(salon, "phone");
    if (!phone.isEmpty())
        sheet.sellerLines << QStringLiteral("Phone ") + phone;
    if (!text(business, "taxId").isEmpty())
        sheet.sellerLines << QStringLiteral("GSTIN ") + text(business, "taxId");
    // One entry in the tax breakdown is enough for the TAX INVOICE title, whatever its amount.
    sheet.docTitle = taxes.isEmpty() ? QStringLiteral("INVOICE") : QStringLiteral("TAX INVOICE");
    sheet.number = text(invoice, "number");
    sheet.date = Fmt::date(invoice.value(QLatin1String("date")));

    for (const QJsonObject& payment : payments) {
        QString line = Fmt::dateTime(payment.value(QLatin1String("receivedAt"))) + QStringLiteral(" \u00b7 ") +
                       payment_method::label(text(payment, "method")) + QStringLiteral(" \u00b7 ") + m(payment, "amount");
        // Only a status other than exactly "completed" is written out, in brackets after the
        // amount, so an ordinary payment stays short and an unusual one can be told apart.
        if (text(payment, "status") != QLatin1String("completed"))
            line += QStringLiteral(" (") + text(payment, "status") + QStringLiteral(")");
        sheet.payments << line;
    }
    // Lines are drawn in the order they are added here. The minus sign of coupon and discount is
    // put in front of the formatted amount, which works because above() lets only positive amounts
    // through.
    sheet.totals << plainLine(QStringLiteral("Subtotal"), m(invoice, "subtotal"));
    if (above("couponDiscount"))
        sheet.totals << plainLine(QStringLiteral("Coupon"), QStringLiteral("- ") + m(invoice, "couponDiscount"));
    if (above("discountTotal"))
        sheet.totals << plainLine(QStringLiteral("Discount"), QStringLiteral("- ") + m(invoice, "discountTotal"));
    // Unlike the lines around it, a tax line is shown even when its amount is zero.
    for (const QJsonObject& tax : taxes)
        sheet.totals << plainLine(text(tax, "name"), m(tax, "amount"));
    if (above("chargesTotal"))
        sheet.totals << plainLine(QStringLiteral("Charges"), m(invoice, "chargesTotal"));
    // These three lines stand below the rule on every bill, also when nothing has been paid or
    // nothing is due.
    sheet.closing << KvLine{QStringLiteral("Total"), m(invoice, "total"), true, std::nullopt, 12};
    sheet.closing << KvLine{QStringLiteral("Paid"), m(invoice, "paid"), false, kPaidText, 10.5};
    sheet.closing << KvLine{QStringLiteral("Balance due"), m(invoice, "balance"), true,
                            sheet.paid ? kInk : kDueText};
    sheet.thanks = QStringLiteral("Thank you for visiting ") + text(salon, "name") + QStringLiteral("!");

    // The lines: a table that breaks between rows and repeats its header on every page.
    PdfTableStyle tableStyle;
    tableStyle.header = style(9.5, true, Qt::white);
    tableStyle.body = style(10, false, kInk);
    tableStyle.headerBackground = sheet.brand;
    tableStyle.zebra = kSoft;
    tableStyle.grid = kLine;
    tableStyle.rowLinesOnly = true;  // lines between rows, a firmer one under the table, none beside the cells
    tableStyle.gridWidth = 0.6;
    tableStyle.bottomWidth = 0.8;
    tableStyle.headerRadius = 8;
    tableStyle.padding = 9;
    tableStyle.paddingY = 8;
    auto table = std::make_shared<PdfTable>(
        QList<PdfColumn>{{QStringLiteral("Item"), Qt::AlignLeft, Qt::AlignLeft, false, 3.2},
                         {QStringLiteral("Staff"), Qt::AlignLeft, Qt::AlignLeft, false, 1.8},
                         {QStringLiteral("Qty"), Qt::AlignRight, Qt::AlignRight, true, 0.8},
                         {QStringLiteral("Price"), Qt::AlignRight, Qt::AlignRight, true, 1.5},
                         {QStringLiteral("Discount"), Qt::AlignRight, Qt::AlignRight, true, 1.5},
                         {QStringLiteral("Amount"), Qt::AlignRight, Qt::AlignRight, true, 1.6}},
        tableStyle);
    table->reserve(int(items.size()));
    for (const QJsonObject& item : items) {
        const QJsonValue discount = item.value(QLatin1String("discount"));
        // A line without a discount, or with a discount of zero, leaves its cell empty instead of
        // showing "- " and a zero amount.
        const bool hasDiscount = !discount.isNull() && !discount.isUndefined() &&
                                 app->money(json::text(discount)).minor() > 0;
        table->addRow({text(item, "description"), text(item, "employeeName"), quantityText(text(item, "quantity")),
                       m(item, "unitPrice"), hasDiscount ? QStringLiteral("- ") + m(item, "discount") : QString(),
                       m(item, "lineTotal")});
    }

    PdfSetup setup;
    setup.title = QStringLiteral("Invoice ") + sheet.number;
    setup.author = text(salon, "name");
    setup.margins = QMarginsF(40, 40, 40, 32);
    PdfDocument doc(setup, theme);
    // The callbacks below each hold this pointer, so the Sheet lives as long as any block that
    // draws from it, and they only read it. `sheet` has been moved from after this line: whatever
    // needs it directly, such as the table's colour and the document's title, has to come earlier.
    auto shared = std::make_shared<Sheet>(std::move(sheet));

    // 1. The logo, the seller and the document's title, number, date and state.
    doc.add(PdfBlock::custom(
        [shared](const PdfContext& c, qreal width) {
            // The seller's column is measured at half the width, with the same 2 points after the
            // name that the painter leaves.
            qreal seller = c.textHeight(shared->seller, style(19, true, kInk), width * 0.5) + 2;
            for (const QString& line : shared->sellerLines)
                seller += c.textHeight(line, muted(), width * 0.5);
            // The 4 after the title and the 6 after the date are the painter's gaps. The last 8.5
            // + 6 + 6 keeps 20.5 points for the pill: its font size, its padding above and below,
            // and 6 to spare.
            const qreal right = c.textHeight(shared->docTitle, style(18, true, shared->brand, 2), width) + 4 +
                                c.textHeight(shared->number, style(11, true, kInk), width) +
                                c.textHeight(shared->date, muted(), width) + 6 + 8.5 + 6 + 6;
            // Never lower than 56, the side of the logo, even when both columns of text are
            // shorter.
            return std::max({56.0, seller, right});
        },
        [shared](QPainter& p, const PdfContext& c, const QRectF& box) {
            const QRectF logoBox(box.left(), box.top(), 56, 56);
            drawPdfPicture(p, logoBox, shared->logo, true, 14);
            QPainterPath border;
            // Half a point inwards, so that the 1-point pen, which is centred on the path, stays
            // inside the logo's box.
            border.addRoundedRect(logoBox.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
            p.setPen(QPen(kLine, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(border);

            const PdfTextStyle titleStyle = style(18, true, shared->brand, 2, Qt::AlignRight);
            const PdfTextStyle pillStyle = style(8.5, true, shared->paid ? kPaidText : kDueText, 1);
            const QString pill = shared->paid ? QStringLiteral("PAID") : QStringLiteral("BALANCE DUE");
            // The title block is as wide as the widest of title, number and pill, and it sits at
            // the right edge. What it leaves over goes to the seller.
            const qreal docWidth = std::max({c.textWidth(shared->docTitle, titleStyle), c.textWidth(shared->number, style(11, true, kInk)),
                                             c.textWidth(pill, pillStyle) + 28}) + 2;
            const QRectF block(box.right() - docWidth, box.top(), docWidth, box.height());
            qreal y = block.top();
            // drawText's result moves `y` down, so each text starts below the one before it, also
            // when that one took more than one line.
            y += c.drawText(p, QRectF(block.left(), y, block.width(), 40), shared->docTitle, titleStyle) + 4;
            y += c.drawText(p, QRectF(block.left(), y, block.width(), 30), shared->number,
                            style(11, true, kInk, 0, Qt::AlignRight));
            y += c.drawText(p, QRectF(block.left(), y, block.width(), 30), shared->date, muted(Qt::AlignRight)) + 6;
            // Room for the letter spacing the measure leaves out, so the words stay on one line.
            const qreal pillWidth = c.textWidth(pill, pillStyle) + 20 + pill.size() * 1.0 + 2;
            const qreal pillHeight = c.textHeight(pill, pillStyle, pillWidth) + 6;
            roundedPill(p, c, QRectF(block.right() - pillWidth, y, pillWidth, pillHeight), pill, pillStyle,
                        shared->paid ? kPaidFill : kDueFill);

            // The seller gets what is left between the logo and the title block, with 14 points
            // free after the logo and 12 before the title.
            const QRectF seller(logoBox.right() + 14, box.top(), block.left() - logoBox.right() - 14 - 12, box.height());
            qreal sy = seller.top();
            sy += c.drawText(p, QRectF(seller.left(), sy, seller.width(), 60), shared->seller, style(19, true, kInk)) + 2;
            for (const QString& line : shared->sellerLines)
                sy += c.drawText(p, QRectF(seller.left(), sy, seller.width(), 40), line, muted());
        }));
    // 2. The brand bar.
    doc.add(PdfBlock::space(18));
    doc.add(PdfBlock::custom(3, [shared](QPainter& p, const PdfContext&, const QRectF& box) {
        QPainterPath bar;
        bar.addRoundedRect(box, 2, 2);
        p.fillPath(bar, shared->brand);
    }));
    doc.add(PdfBlock::space(16));
    // 3. Bill to, and the booking.
    doc.add(PdfBlock::custom(
        [shared](const PdfContext& c, qreal width) {
            // Only the left column is counted. The booking beside it has the same label and gap
            // and a smaller font (11 against 12.5 points), so it fits as long as its reference
            // stays on one line.
            qreal left = c.textHeight(QStringLiteral("BILL TO"), sectionLabelStyle(), width) + 3 +
                         c.textHeight(shared->customer, style(12.5, true, kInk), width * 0.6);
            if (shared->phone)
                left += c.textHeight(*shared->phone, muted(), width);
            return left;
        },
        [shared](QPainter& p, const PdfContext& c, const QRectF& box) {
            qreal y = box.top();
            y += c.drawText(p, QRectF(box.left(), y, box.width() * 0.6, 20), QStringLiteral("BILL TO"), sectionLabelStyle()) + 3;
            y += c.drawText(p, QRectF(box.left(), y, box.width() * 0.6, 40), shared->customer, style(12.5, true, kInk));
            if (shared->phone)
                c.drawText(p, QRectF(box.left(), y, box.width() * 0.6, 20), *shared->phone, muted());
            if (shared->bookingRef) {
                // A copy of the section style turned to the right, so the heading lines up with
                // the reference under it.
                PdfTextStyle head = sectionLabelStyle();
                head.align = Qt::AlignRight;
                const QRectF right(box.left() + box.width() * 0.6, box.top(), box.width() * 0.4, box.height());
                const qreal h = c.drawText(p, QRectF(right.left(), right.top(), right.width(), 20), QStringLiteral("BOOKING"), head) + 3;
                c.drawText(p, QRectF(right.left(), right.top() + h, right.width(), 30), *shared->bookingRef,
                           style(11, true, kInk, 0, Qt::AlignRight));
            }
        }));
    doc.add(PdfBlock::space(16));
    // 4. The lines.
    doc.add(table);
    doc.add(PdfBlock::space(16));
    // 5. Notes and payments on the left, the totals box on the right.
    doc.add(PdfBlock::custom(
        [shared](const PdfContext& c, qreal width) {
            // The totals box takes 230 points and the gap beside it 24; notes and payments wrap in
            // the rest. The painter works with the same numbers.
            const qreal leftWidth = width - 230 - 24;
            qreal left = 0;
            if (shared->notes)
                left += c.textHeight(*shared->notes, muted(), leftWidth);
            if (!shared->payments.isEmpty()) {
                left += 4 + c.textHeight(QStringLiteral("PAYMENTS"), sectionLabelStyle(), leftWidth) + 4;
                for (const QString& line : shared->payments)
                    left += c.textHeight(line, style(9.5, false, kInk), leftWidth) + 3;
            }
            // 10 points of padding at the top, 10 at the bottom and a band of 12 for the rule. The
            // lines are measured at 230 - 28 = 202, because the painter keeps 14 free on each
            // side.
            qreal box = 10 + 10 + 12;
            for (const KvLine& line : shared->totals)
                box += kvHeight(c, line, 230 - 28);
            for (const KvLine& line : shared->closing)
                box += kvHeight(c, line, 230 - 28);
            // The columns stand side by side, so the block is as high as the taller one.
            return std::max(left, box);
        },
        [shared](QPainter& p, const PdfContext& c, const QRectF& area) {
            const qreal leftWidth = area.width() - 230 - 24;
            qreal y = area.top();
            if (shared->notes)
                y += c.drawText(p, QRectF(area.left(), y, leftWidth, 200), *shared->notes, muted());
            if (!shared->payments.isEmpty()) {
                y += 4;
                y += c.drawText(p, QRectF(area.left(), y, leftWidth, 20), QStringLiteral("PAYMENTS"), sectionLabelStyle()) + 4;
                for (const QString& line : shared->payments)
                    y += c.drawText(p, QRectF(area.left(), y, leftWidth, 40), line, style(9.5, false, kInk)) + 3;
            }
            // Worked out again because the area can be higher than the box: with many payments the
            // left column sets its height, and the frame should still end under the last totals
            // line.
            qreal boxHeight = 10 + 10 + 12;
            for (const KvLine& line : shared->totals)
                boxHeight += kvHeight(c, line, 230 - 28);
            for (const KvLine& line : shared->closing)
                boxHeight += kvHeight(c, line, 230 - 28);
            const QRectF box(area.right() - 230, area.top(), 230, boxHeight);
            QPainterPath frame;
            frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.fillPath(frame, kSoft);
            p.setPen(QPen(kLine, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(frame);
            qreal by = box.top() + 10;
            const qreal inner = box.width() - 28;
            for (const KvLine& line : shared->totals) {
                const qreal h = kvHeight(c, line, inner);
                kvPaint(p, c, QRectF(box.left() + 14, by, inner, h), line);
                by += h;
            }
            // The rule lies in the middle of its 12-point band: 5.5 above, 1 for the line itself
            // and 5.5 below.
            p.fillRect(QRectF(box.left() + 14, by + 5.5, inner, 1), kTotalsRule);
            by += 12;
            for (const KvLine& line : shared->closing) {
                const qreal h = kvHeight(c, line, inner);
                kvPaint(p, c, QRectF(box.left() + 14, by, inner, h), line);
                by += h;
            }
        }));
    // 6–7. The foot, at the bottom of the last page.
    doc.addFill();
    // This block has to follow the fill, which is what pushes it down to the foot of the page.
    doc.add(PdfBlock::custom(
        [shared](const PdfContext& c, qreal width) {
            // Below the thanks come a gap of 10, the 1-point line, a gap of 8 and the 14-point
            // icon: 33 points in all, the same steps the painter takes.
            return c.textHeight(shared->thanks, style(11, true, shared->brand, 0, Qt::AlignHCenter), width) + 10 + 1 + 8 + 14;
        },
        [shared](QPainter& p, const PdfContext& c, const QRectF& box) {
            qreal y = box.top();
            y += c.drawText(p, QRectF(box.left(), y, box.width(), 30), shared->thanks,
                            style(11, true, shared->brand, 0, Qt::AlignHCenter)) + 10;
            p.fillRect(QRectF(box.left(), y, box.width(), 1), kLine);
            y += 1 + 8;
            drawPdfPicture(p, QRectF(box.center().x() - 7, y, 14, 14), shared->icon, false, 4);
        }));
    return doc;
}

}  // namespace


// The bill is taken by value because the coroutine goes on using it after it has suspended. The
// state comes by reference and can go away during a wait, so it is watched through `app` and
// checked after each one.
QCoro::Task<std::shared_ptr<PdfDocument>> invoiceDocument(ManagerState& state, QJsonObject invoice) {
    QPointer<ManagerState> app = &state;
    const QJsonObject salon = state.salon();
    // The fonts first: every check below then fails after the task has suspended once (a QCoro task that
    // throws before its first suspension corrupts its caller's frame).
    const PdfTheme theme = co_await pdfTheme();
    if (!app)
        throw std::runtime_error("The salon was closed.");
    // This address comes from the copy of the salon taken before the first wait, while the layout
    // reads the salon afresh from the state. An empty address skips the load and leaves the logo
    // null, which the layout replaces with the icon.
    const QString logoUrl = json::text(salon.value(QLatin1String("logoUrl")));
    QImage logo;
    if (!logoUrl.isEmpty())
        logo = co_await LogoLoader::load(logoUrl);  // only https or loopback http, at most 8 MB and 20 s
    // Checked a second time because loading the logo is another wait in which the salon can be
    // closed. Nothing suspends between here and the end of the layout, so `*app` stays valid
    // throughout it.
    if (!app)
        throw std::runtime_error("The salon was closed.");
    co_return std::make_shared<PdfDocument>(invoiceDocument(*app, invoice, logo, loadIcon(), theme));
}

QCoro::Task<QByteArray> invoicePdf(ManagerState& state, QJsonObject invoice) {
    QCoro::Task<std::shared_ptr<PdfDocument>> making = invoiceDocument(state, std::move(invoice));
    // `doc` stays in this coroutine's frame until the rendering has ended, which keeps the
    // document passed by reference below alive.
    const std::shared_ptr<PdfDocument> doc = co_await std::move(making);
    QCoro::Task<QByteArray> rendering = renderPdfAsync(*doc);
    co_return co_await std::move(rendering);
}

namespace {

// Makes the document when the print dialog asks for it. It is a function with its own copies of
// the pointer and the bill, so that they live in its frame and not in the lambda that called it.
QCoro::Task<std::shared_ptr<const PrintableDocument>> printableInvoice(QPointer<ManagerState> app, QJsonObject invoice) {
    if (!app)
        throw std::runtime_error("The salon was closed.");
    QCoro::Task<std::shared_ptr<PdfDocument>> making = invoiceDocument(*app, std::move(invoice));
    co_return co_await std::move(making);
}

}  // namespace

// The widget and the state are both held weakly, since either can be gone before the dialog
// closes. The bill is copied into the source, which can therefore be asked for the document at any
// time while printing.
QCoro::Task<void> printInvoice(QWidget* context, ManagerState& state, QJsonObject invoice) {
    QPointer<QWidget> view = context;
    QPointer<ManagerState> app = &state;
    // The print dialog proposes the job's name as the name of a file printed to: a bill number's "/" would
    // make it a folder that does not exist, and the file could not be written.
    QString number = json::text(invoice.value(QLatin1String("number")));
    number.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString job = QStringLiteral("Invoice ") + number;
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    PrintableSource document = [app, invoice] { return printableInvoice(app, invoice); };
    // Also catches a failure inside the source when it surfaces through print(), so a bill that
    // cannot be laid out ends in a message here.
    try {
        co_await Plugins::printDialog().print(job, document);
    } catch (const std::exception& error) {
        if (view)
            showError(view, QStringLiteral("Could not make the invoice PDF: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        if (view)
            showError(view, QStringLiteral("Could not make the invoice PDF."));
    }
}

// Works in two steps with a try for each, so the message tells whether making the document or
// writing the file failed. After a failed first step it stops, and no save dialog opens.
QCoro::Task<void> downloadInvoice(QWidget* context, ManagerState& state, QJsonObject invoice) {
    QPointer<QWidget> view = context;
    QByteArray bytes;
    try {
        // The bill is copied, not moved, because its number is needed again for the file name.
        bytes = co_await invoicePdf(state, invoice);
    } catch (const std::exception& error) {
        if (view)
            showError(view, QStringLiteral("Could not make the invoice PDF: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!view)
        co_return;  // the view that asked has gone: nothing is saved
    try {
        QStringList extensions{QStringLiteral("pdf")};
        QString name = invoiceFileName(json::text(invoice.value(QLatin1String("number"))));
        QString type = QStringLiteral("PDF");
        co_await saveBytes(view, bytes, std::move(name), std::move(type), std::move(extensions));
    } catch (const std::exception& error) {
        if (view)
            showError(view, QStringLiteral("Could not save the invoice: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace tavimo
