/*
 * Shows report rows in a read-only table with a custom delegate, a totals row and a foot line. The
 * model supplies text, fonts and roles; the delegate measures and paints from the same data, so
 * column widths agree with what is drawn. Totals of a small report are added up during
 * construction, those of a larger one on a pool thread, after which totalsReady has the columns
 * measured again.
 */
#include "manager/reports/report_table.h"

#include "manager/reports/report_format.h"
#include "manager/reports/report_table_model.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/tabular_figures.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavimo {
namespace {

// Everything the worker needs is taken by value. The three pointers are used only on the calling
// side, and after the wait only once the table is known to be alive: the model is its child and
// the flag its member, so one check covers all three.
QCoro::Task<void> addUp(ReportTable* table, ReportTableModel* model, QString currency, QStringList columns, QJsonArray rows,
                        bool* settled) {
    auto alive = guard(table);
    QFuture<std::optional<ReportTotals>> future =
        QtConcurrent::run([currency, columns, rows] { return reportTotalsIn(currency, columns, rows); });
    std::optional<ReportTotals> totals = co_await future;
    if (!alive)
        co_return;
    // The totals and the flag are set before the signal goes out, because fitColumns answers it by
    // asking the model for its totals row.
    model->setTotals(std::move(totals));
    *settled = true;
    emit table->totalsReady();
}

}  // namespace

qreal ReportCellDelegate::tabularWidth(const QString& text, const QFont& font) {
    return TabularFigures(font).width(text);
}

// Draws with the painter's current font and pen, so the caller sets both first. Only AlignRight is
// looked at; any other alignment starts at the left edge.
void ReportCellDelegate::drawTabular(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment alignment) {
    const TabularFigures figures(painter.font());
    const QFontMetricsF metrics(painter.font());
    const qreal width = figures.width(text);
    const qreal x = (alignment & Qt::AlignRight) ? box.right() - width : box.left();
    // Centres the ascent and descent together on the box. With an ascent of 12 and a descent of 4
    // the baseline lies 4 below the centre, so the text reaches 8 above and 8 below it.
    const qreal baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    // The text in one run of the font's own tabular digits: figures line up in a column and read as one
    // number, without the gaps of digits set one by one.
    painter.drawGlyphRun(QPointF(x, baseline), figures.run(text));
}

void ReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    painter->save();
    const bool totals = index.data(ReportTableModel::TotalsRole).toBool();
    if (totals)
        painter->fillRect(option.rect, tokens::withOpacity(theme.colors.surfaceContainerHighest, 0.5));
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>();
    painter->setFont(font);
    painter->setPen(theme.colors.onSurface);
    const QString text = index.data().toString();
    const Qt::Alignment alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // Half the gap on each side, matching the whole columnGap that sizeHint adds to the text
    // width.
    const QRectF box = QRectF(option.rect).adjusted(columnGap / 2.0, 0, -columnGap / 2.0, 0);
    // The first cell of the totals row is drawn as ordinary text even when its column is numeric.
    // Numbers are clipped at the cell edge rather than shortened with an ellipsis.
    if (index.data(ReportTableModel::NumericRole).toBool() && !(totals && index.column() == 0)) {
        painter->setClipRect(option.rect);
        drawTabular(*painter, box, text, alignment);
    } else {
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, int(box.width()));
        painter->drawText(box, int(alignment), shown);
    }
    // A thin rule under each row.
    painter->setPen(QPen(theme.colors.outlineVariant, 1));
    // QRect's bottom is the last pixel row inside the cell: for a cell at y 0 with height 36 the
    // rule is at y 35, so the next row does not paint over it.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Chooses the font and the measure the same way paint does, so a bold or otherwise different
// FontRole is allowed for in the width.
QSize ReportCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>();
    const QFontMetricsF metrics(font);
    const QString text = index.data().toString();
    const qreal width = index.data(ReportTableModel::NumericRole).toBool() ? tabularWidth(text, font)
                                                                            : metrics.horizontalAdvance(text);
    // Rounds up so that no fraction of a pixel is lost: a text 61.2 wide asks for 62 plus the gap.
    return QSize(int(std::ceil(width)) + columnGap, 36);
}

ReportTable::ReportTable(QStringList columns, QJsonArray rows, QString currency, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("reportTable"));
    setProperty("card", true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(12);
    const int count = int(rows.size());
    m_model = new ReportTableModel(columns, rows, currency, this);
    // A report of exactly workerRows rows is still added up here, and its totals are in place
    // before the first fitColumns. No signal is sent on this path.
    if (count <= workerRows) {
        m_model->setTotals(reportTotalsIn(currency, columns, rows));
        m_totalsSettled = true;
    } else {
        addUp(this, m_model, currency, columns, rows, &m_totalsSettled);
    }
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("reportRows"));
    m_view->setAccessibleName(QStringLiteral("Report"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same height as the delegate's sizeHint; the fixed resize mode means rows are not
    // measured one by one.
    m_view->verticalHeader()->setDefaultSectionSize(36);
    m_view->horizontalHeader()->setHighlightSections(false);
    // The last column takes up any spare width, whatever fitColumns gives it.
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setMinimumSectionSize(48);
    m_view->setItemDelegate(new ReportCellDelegate(m_view));
    m_view->setModel(m_model);
    column->addWidget(m_view, 1);
    // Counts the rows passed in, not the model's, which may include the totals row.
    m_foot = new QLabel(ReportTableModel::footLine(count), this);
    m_foot->setObjectName(QStringLiteral("reportFoot"));
    m_foot->setProperty("tone", QStringLiteral("muted"));
    m_foot->setFont(ThemeData::font(TextRole::BodySmall));
    m_foot->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_foot);
    // Needs the model and delegate already set on the view, as it measures through both.
    fitColumns();
    // Totals that arrive later can be wider than any single row, such as a long sum under short
    // amounts, so the widths are taken again.
    connect(this, &ReportTable::totalsReady, this, &ReportTable::fitColumns);
}

ReportTable::~ReportTable() = default;

void ReportTable::fitColumns() {
    // Each column as wide as its title and the widest of the first rows need (the rest follow the same
    // forms); the header's own measure would ask every one of the thousand rows.
    const QFontMetricsF title(m_model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
    QStyleOptionViewItem option;
    option.font = m_view->font();
    auto* delegate = m_view->itemDelegate();
    const int sample = std::min(m_model->rowCount(), 200);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = int(std::ceil(title.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()))) +
                    ReportCellDelegate::columnGap;
        for (int r = 0; r < sample; ++r)
            width = std::max(width, delegate->sizeHint(option, m_model->index(r, c)).width());
        // The totals row is the model's last, so in a report of more than 200 rows the sample
        // above misses it and it is measured separately.
        if (m_model->hasTotals())
            width = std::max(width, delegate->sizeHint(option, m_model->index(m_model->rowCount() - 1, c)).width());
        // One long text cannot push the other columns away: a needed width of 950 becomes 420, and
        // paint elides the rest.
        m_view->horizontalHeader()->resizeSection(c, std::min(width, 420));
    }
}

}  // namespace tavimo
