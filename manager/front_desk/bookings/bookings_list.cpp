/*
 * Shows a day's bookings as painted rows under a header with the same columns. The constructor
 * gives the bookings to a list model; when a row is painted, the delegate asks the model for its
 * texts and for the booking itself, whose raw codes choose the pill colours. The model has cells()
 * build a row's texts at the first request and keeps them. Column order is a shared agreement:
 * labels(), weights(), cells(), the minimum widths and the delegate's pill columns all go by
 * position, so a moved column has to move in each of them.
 */
#include "manager/front_desk/bookings/bookings_list.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/status_pill.h"

#include <QJsonArray>
#include <QListView>
#include <algorithm>
#include <initializer_list>
#include <QPainter>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// 48 pixels: a 24-pixel line with 12 above and below. paint() takes the same 12 off each side, so
// the two change together.
constexpr int kRowHeight = 24 + 2 * 12;

// Holds the bookings unchanged for its whole life, so no reset signals are needed and texts once
// built cannot go stale.
class BookingsModel : public QAbstractListModel {
public:
    BookingsModel(QList<QJsonObject> bookings, BookingsList::FormatTotal formatTotal, QObject* parent)
        : QAbstractListModel(parent), m_bookings(std::move(bookings)), m_formatTotal(std::move(formatTotal)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_bookings.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_bookings.size())
            return {};
        if (role == Qt::UserRole)
            return m_bookings[index.row()];
        // The row as one line, its cells joined by middle dots, for assistive tools; the delegate
        // paints from cellsOf() instead.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return cellsOf(index.row()).join(QStringLiteral(" \u00b7 "));
        return {};
    }
    // Cell texts are worked out once per row, when the row is first drawn.
    const QStringList& cellsOf(int row) const {
        if (m_cells.size() != m_bookings.size())
            m_cells.resize(m_bookings.size());
        // An empty list marks a row not built yet. cells() returns eight entries even when all are
        // blank, so a built row is not built again. The row must be in range, since it is indexed
        // directly.
        if (m_cells[row].isEmpty())
            m_cells[row] = BookingsList::cells(m_bookings[row], m_formatTotal);
        return m_cells[row];
    }
    QJsonObject booking(int row) const { return m_bookings.value(row); }

private:
    QList<QJsonObject> m_bookings;
    BookingsList::FormatTotal m_formatTotal;
    // Mutable because data() is const and yet fills it.
    mutable QList<QStringList> m_cells;
};

class BookingRowDelegate : public QStyledItemDelegate {
public:
    BookingRowDelegate(BookingsModel* model, QListView* view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    // The same size for each row, which setUniformItemSizes() in the constructor relies on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemeData& theme = ThemeScope::of(m_view);
        const QStringList& cells = m_model->cellsOf(index.row());
        const QJsonObject booking = m_model->booking(index.row());
        const ColumnWeights& columns = BookingsList::columns();
        const QList<QRect> rects = columns.textCells(option.rect.adjusted(0, 12, 0, -12));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(theme.colors.outlineVariant, 1));
        p->drawLine(option.rect.bottomLeft() + QPoint(16, 0), option.rect.bottomRight() - QPoint(16, 0));
        const QFont body = ThemeData::font(TextRole::BodyMedium);
        QFont strong = body;
        strong.setWeight(QFont::DemiBold);
        // Stops at the shorter of the two lists, so a missing text or column is skipped, not read
        // out of range.
        for (int i = 0; i < rects.size() && i < cells.size(); ++i) {
            const QRect& r = rects[i];
            // Status and payment are drawn as pills: the colour comes from the raw code in the
            // booking, the text from the label in the cell.
            if (i == 5 || i == 6) {
                const QString code = booking.value(i == 5 ? QLatin1String("status") : QLatin1String("paymentStatus")).toString();
                const QColor colour = i == 5 ? StatusColors::booking(code) : StatusColors::payment(code);
                const QSize size = StatusPill::sizeFor(cells[i], false);
                StatusPill::paint(*p, QPointF(r.left(), r.center().y() - size.height() / 2.0), cells[i], colour);
                continue;
            }
            // The reference is semi-bold; columns() measures its minimum in the same weight, so a
            // change here belongs there too.
            p->setFont(i == 1 ? strong : body);
            p->setPen(theme.colors.onSurface);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(cells[i], Qt::ElideRight, r.width()));
        }
        p->restore();
    }

private:
    BookingsModel* m_model;
    QListView* m_view;
};

}  // namespace

const QStringList& BookingsList::labels() {
    static const QStringList l{QStringLiteral("Time"),     QStringLiteral("Ref"),    QStringLiteral("Customer"),
                               QStringLiteral("Services"), QStringLiteral("Type"),   QStringLiteral("Status"),
                               QStringLiteral("Payment"),  QStringLiteral("Total")};
    return l;
}

// One weight per label, in the same order. They add up to 19, of which services holds 4 and
// customer 3.
const QList<int>& BookingsList::weights() {
    static const QList<int> w{2, 2, 3, 4, 2, 2, 2, 2};
    return w;
}

// Measured once, at the first call, and kept for the program's life. Font metrics need the
// application object, so that call must come after it exists.
const ColumnWeights& BookingsList::columns() {
    // The time, the reference, both pills and the total are never cut; customer and services give way.
    static const ColumnWeights columns = [] {
        ColumnWeights c(weights());
        const QFontMetrics body(ThemeData::font(TextRole::BodyMedium));
        QFont strong = ThemeData::font(TextRole::BodyMedium);
        strong.setWeight(QFont::DemiBold);
        // Measures labels as cells() makes them from the codes. A new status or payment code must
        // join the lists below for its pill to count towards the minimum.
        const auto widestPill = [](std::initializer_list<const char*> codes) {
            int widest = 0;
            for (const char* code : codes)
                widest = std::max(widest, StatusPill::sizeFor(Fmt::label(QLatin1String(code)), false).width());
            return widest;
        };
        c.setMinimum(0, body.horizontalAdvance(QStringLiteral("12:45 PM")));
        c.setMinimum(1, QFontMetrics(strong).horizontalAdvance(QStringLiteral("BK-00000")));
        c.setMinimum(5, widestPill({"booked", "confirmed", "checked_in", "in_service", "completed", "cancelled", "no_show"}));
        c.setMinimum(6, widestPill({"unpaid", "partially_paid", "paid", "refunded"}));
        // Room for an amount just under one crore (1,00,00,000), with its currency sign.
        c.setMinimum(7, body.horizontalAdvance(QStringLiteral("\u20b99,99,999.00")));
        return c;
    }();
    return columns;
}

QStringList BookingsList::cells(const QJsonObject& b, const FormatTotal& formatTotal) {
    const QJsonValue scheduled = b.value(QLatin1String("scheduledStartAt"));
    // A booking without a readable scheduled start shows the time it was created. The day grid
    // leaves such bookings out, so the list is where they can be seen.
    const QString time = Fmt::parse(scheduled) ? Fmt::time(scheduled) : Fmt::time(b.value(QLatin1String("createdAt")));
    QStringList services;
    for (const QJsonValue& s : b.value(QLatin1String("services")).toArray())
        services << s.toObject().value(QLatin1String("name")).toString();
    // In the order of labels(). Missing fields become empty texts, and a missing total reaches
    // formatTotal as an undefined value, which it has to accept.
    return {time,
            json::text(b.value(QLatin1String("ref"))),
            b.value(QLatin1String("customer")).toObject().value(QLatin1String("name")).toString(),
            services.join(QStringLiteral(", ")),
            Fmt::label(b.value(QLatin1String("type")).toString()),
            Fmt::label(b.value(QLatin1String("status")).toString()),
            Fmt::label(b.value(QLatin1String("paymentStatus")).toString()),
            formatTotal ? formatTotal(b.value(QLatin1String("money")).toObject().value(QLatin1String("total")))
                        : QString()};
}

BookingsList::BookingsList(const QList<QJsonObject>& bookings, FormatTotal formatTotal, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bookingsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new TableHeader(labels(), weights(), this);
    m_header->setColumns(columns());
    column->addWidget(m_header);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("bookingRows"));
    // setModel() and setItemDelegate() take no ownership, so the view is made the parent of both
    // and they go when it goes.
    auto* model = new BookingsModel(bookings, std::move(formatTotal), m_view);
    m_view->setModel(model);
    m_view->setItemDelegate(new BookingRowDelegate(model, m_view));
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // The rows are painted on the card's surface: the viewport paints it itself, so a row that changes
    // repaints the list alone, not the page and the window under it.
    makeViewportOpaque(m_view);
    column->addWidget(m_view, 1);
}

// Counts all the bookings in the model, not the rows in view.
int BookingsList::rowCount() const { return m_view->model()->rowCount(); }

}  // namespace tavimo
