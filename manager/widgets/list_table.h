#pragma once
// What every list table of the pages shares below its TableHeader: a borderless, transparent, uniformly
// sized QListView that tracks the mouse, the row background its delegates paint (a tint for the chosen
// row, a faint one under the mouse, a thin rule under each row), and the click those rows answer.

#include <QString>

class QEvent;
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

}  // namespace tavimo
