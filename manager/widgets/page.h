#pragma once
// The page toolkit: the frame every page of the shell is built in, the header row of its list tables,
// and (included from here, so a page needs one include) the loader, the range button and the dialogs.
//
//     auto* page = new PageScaffold(QStringLiteral("Products"), QStringLiteral("Retail stock"), this);
//     page->addHeaderAction(new RangeButton(from, to, [this](QDate a, QDate b) { setRange(a, b); }));
//     page->setBody(loader);
//
// A list table is a TableHeader over a QAbstractItemView whose delegate paints each row in the same
// columns: ColumnWeights::cells(rowRect) gives them.

#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/range_picker.h"

#include <QList>
#include <functional>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QAbstractScrollArea;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tavimo {

// The standard frame of a page: 24 px around (none at the bottom); a header row with the title (and the
// muted subtitle under it) on the left and the actions on the right; 16 px; the body filling the rest.
class PageScaffold : public QWidget {
public:
    explicit PageScaffold(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);  // "" hides it
    // The actions, in order, at the end of the header; replaces (and deletes) the ones before.
    void setHeaderActions(const QList<QWidget*>& actions);
    void addHeaderAction(QWidget* action);
    QList<QWidget*> headerActions() const;
    // The body; replaces (and deletes) the one before. The scaffold owns it. When it is a Loader (or
    // holds one), the scaffold follows it as with followLoader.
    void setBody(QWidget* body);
    // The header's buttons that open something from the page's data (see runOnPress) stay disabled while
    // `loader` shows its spinner or its failure. Filters and paging stay usable.
    void followLoader(Loader* loader);
    Loader* followedLoader() const { return m_loader; }
    QWidget* body() const { return m_body; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    static constexpr int margin = 24;
    static constexpr int headerGap = 16;
    static constexpr int actionGap = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Puts the action in a holder of its own in the header, without placing the header.
    void holdAction(QWidget* action);
    void placeActions();

    QVBoxLayout* m_column = nullptr;
    QBoxLayout* m_header = nullptr;
    QWidget* m_actionBar = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    void updateActions();

    QList<QPointer<QWidget>> m_actionViews;
    QPointer<QWidget> m_body;
    QPointer<Loader> m_loader;
    QMetaObject::Connection m_loaderViews;
};

// Runs `action` on each press of `button`; in a page's header, the button waits for the page's data (see
// PageScaffold::followLoader). While it runs (it may load before its dialog opens), further
// presses do nothing, and until a dialog opens (or it ends) the button is disabled with a busy cursor: two
// quick presses never open two dialogs.
void runOnPress(QAbstractButton* button, std::function<QCoro::Task<void>()> action);

// The columns of a list table: each column takes its weight's share of the row between the insets
// (weights 3, 2, 2 give 3/7, 2/7, 2/7). The header and the rows' delegates share one of these, so the
// columns line up. Negative weights count as 0; when all are 0 the columns share the row equally.
class ColumnWeights {
public:
    ColumnWeights() = default;
    explicit ColumnWeights(QList<int> weights, int inset = 16);

    int count() const { return int(m_weights.size()); }
    const QList<int>& weights() const { return m_weights; }
    int inset() const { return m_inset; }
    // The column cells of a row: side by side between the insets, the full height of `row`; the widths
    // add up exactly to the row's width less the insets.
    QList<QRect> cells(const QRect& row) const;
    // The same cells less a gap of `gap` on the right of every column but the last: where the header
    // and the rows draw their texts, so neighbouring texts never touch.
    QList<QRect> textCells(const QRect& row) const;
    // The left edges of the columns, and the right edge of the last, for a row of `width` from x = 0.
    QList<int> edges(int width) const;
    // The column under x in a row of `width` (-1 in the insets or beyond).
    int columnAt(int x, int width) const;
    // A column of numbers (amounts, phones, dates, counts) that is never narrower than `pixels`: the
    // columns without a minimum give the room up, so numbers are never cut and names are cut first.
    void setMinimum(int column, int pixels);
    int minimum(int column) const;
    // A column of names that keeps at least `pixels` (what its names' first word and an initial need, see
    // nameFloorText) before the numbers take its room: below that the folding columns fold first, so two
    // customers never both read "Divya …". Without one a name column keeps a little (64 px).
    void setNameFloor(int column, int pixels);
    int nameFloor(int column) const;
    // When a row is narrower than minimumWidth(), `column` folds under `under`: it takes no width of its own
    // (its share and least width go to `under`) and the rows draw it as a second line in `under`'s cell
    // (see foldedLines). A table too wide for a small window keeps every number whole that way.
    void setFold(int column, int under);
    int foldedUnder(int column) const;  // -1 when it never folds
    bool folds(int width) const;
    // The least row width at which nothing folds: every number column's minimum, a little of each name.
    int minimumWidth() const;
    // The least width of `column` in a row of `width`, folding taken into account (0 for a folded one).
    int leastAt(int column, int width) const;

    static constexpr int defaultInset = 16;
    static constexpr int gap = 12;

private:
    QList<int> floorsWithGaps() const;

    QList<int> m_weights;
    QList<int> m_minimums;
    QList<int> m_floors;
    QList<int> m_folds;
    int m_inset = defaultInset;
};

// The header row above a list table: the labels ("" for a column without a heading) in the medium label
// style and muted colour, in a rounded box (radius 8) on the surface-container colour, cells inset 16 px
// left and right and 8 px top and bottom. A label longer than its cell ends in an ellipsis.
class TableHeader : public QWidget {
public:
    // A label without a weight gets 1; a weight without a label is dropped.
    TableHeader(const QStringList& labels, const QList<int>& weights, QWidget* parent = nullptr);

    const QStringList& labels() const { return m_labels; }
    const ColumnWeights& columns() const { return m_columns; }
    // The same columns as the rows' (their minimums included); ignored when the count differs. A column
    // folded under another keeps its heading there: "Spent / Owes", or the two on two lines.
    void setColumns(const ColumnWeights& columns);
    // Per-column alignment (numbers read best on the right); left when not given.
    void setAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment alignment(int column) const;
    // The list below: the header splits the rows' own width (not the part over their scroll bar), so its
    // columns and folds are the rows'.
    void followRows(QAbstractScrollArea* rows);
    int rowWidth() const;
    // What each heading shows at the header's width: cut with an ellipsis where too long, "" for a folded
    // column, and with the headings folded under it ("Spent / Owes", or "Spent\nOwes" on two lines).
    QStringList shownLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_rows;
    // The rows' viewport, which the header's filter compares events with: asking m_rows for it while the
    // rows are being destroyed (their viewport's last events) would call into a half-destroyed object.
    QPointer<QWidget> m_rowsViewport;
    QStringList m_labels;
    ColumnWeights m_columns;
    QList<Qt::Alignment> m_alignments;
};

}  // namespace tavimo
