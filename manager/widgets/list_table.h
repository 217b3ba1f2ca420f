#pragma once
// What every list table of the pages shares below its TableHeader: a borderless, transparent, uniformly
// sized QListView that tracks the mouse, the row background its delegates paint (a tint for the chosen
// row, a faint one under the mouse, a thin rule under each row), and the click those rows answer.

#include <QRect>
#include <QString>
#include <QStringList>
#include <utility>

class QEvent;
class QFont;
class QLineEdit;
class QListView;
class QMouseEvent;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace tavimo {

QListView* makeListTableView(const QString& objectName, const QString& accessibleName, QWidget* parent);

// Paints the row's background for `option.rect`; `chosen` tints it.
void paintListRow(QPainter* painter, const QStyleOptionViewItem& option, bool chosen);

// The click a painted row answers in its delegate's editorEvent: the left button's release; null for any
// other event.
const QMouseEvent* rowClick(const QEvent* event);

// The two lines of a cell that also holds a folded column (ColumnWeights::setFold): the cell's own text
// in `upper` above, the folded column's in `lower` under it, the pair centred in the cell.
std::pair<QRect, QRect> foldedLines(const QRect& cell, const QFont& upper, const QFont& lower);

// The least width of a column of numbers (amounts, phones, counts): the widest of `texts` in `font`, and at
// least the width of its heading in the header's font, so neither the numbers nor their heading is cut.
// Give the widest values the list holds (its extremes), not every row: a long list is measured once.
int numberColumnWidth(const QFont& font, const QStringList& texts, const QString& heading = {});

// The width at which a list's search box shows its whole hint (what it searches) beside its leading icon,
// padding and border, and at least `least`.
int searchBoxWidth(const QLineEdit* box, int least);

// The same for a column of dates as Fmt::date writes them: the widest day of any month.
int dateColumnWidth(const QFont& font, const QString& heading = {});

}  // namespace tavimo
