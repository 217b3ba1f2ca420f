#pragma once
// What every list table of the pages shares below its TableHeader: a borderless, uniformly sized QListView
// that tracks the mouse and paints the surface it lies on itself, the row background its delegates paint
// (a tint for the chosen row, a faint one under the mouse, a thin rule under each row), and the click those
// rows answer.

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QAbstractScrollArea;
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

// Makes a list's viewport paint, itself, the colour of the surface it lies on (a card's, a filled surface's,
// else the page's, in the theme of the moment), so that it is opaque: a row that changes repaints the list
// alone, where a see-through viewport has every widget under it paint again (the page, the shell, the
// window). A viewport whose corners would cover a card's rounded ones stays see-through.
void makeViewportOpaque(QAbstractScrollArea* view);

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

// The widest of many texts in one font, found without shaping each (shaping costs microseconds, and a chain's
// lists hold 100,000 phones or hundreds of amounts, most of one length): a text is measured whole only when
// the sum of its characters' advances passes the widest so far (digits, signs, separators and spaces do not
// kern), or when it holds a character outside the basic plane.
class WidestText {
public:
    explicit WidestText(const QFont& font);
    void add(const QString& text);
    const QString& text() const { return m_text; }  // "" until a text is added
    int width() const { return m_width; }

private:
    std::optional<qreal> estimate(const QString& text);

    QFontMetrics m_metrics;
    QFontMetricsF m_advances;
    QHash<char16_t, qreal> m_advance;  // per character, as first needed
    QString m_text;
    int m_width = 0;
    qreal m_guess = -1;  // the most any measured text's advances added up to
};

// What a name column must show of `name` for people to tell it from others: its first word and the
// initial of its last, cut there ("Divya Krishnan" → "Divya K…"); a one-word name whole. Measure the
// widest with WidestText and give it to ColumnWeights::setNameFloor.
QString nameFloorText(const QString& name);

// The width at which a list's search box shows its whole hint (what it searches) beside its leading icon,
// padding and border, and at least `least`.
int searchBoxWidth(const QLineEdit* box, int least);

// The same for a column of dates as Fmt::date writes them: the widest day of any month.
int dateColumnWidth(const QFont& font, const QString& heading = {});

}  // namespace tavimo
