#pragma once
// Whether the user can see a widget: shown, inside its window and every widget and scroll area above it,
// not faded out by an effect on the way up, and painted (its part of the window holds more than one
// colour). Tests ask this instead of isVisible(), which is true for a card scrolled away, a label
// squeezed to nothing or a view left at opacity 0.

#include <QRect>
#include <QString>

class QWidget;

namespace tavimo::test {

// `w`'s rectangle in its window, cut by every widget it lies in (empty when nothing of it is in sight).
QRect visiblePart(const QWidget* w);

// Seen whole: all of it in sight, or, for a widget larger than the scroll area it sits in, all the area
// shows of it.
bool seenWhole(const QWidget* w);

// Why the user cannot see `w`, or an empty text when they can. `painted` also asks that its part of the
// window is not one flat colour (a card, a label or a button always draws something on its ground).
QString unseen(const QWidget* w, bool painted = true);

inline bool seenByUser(const QWidget* w, bool painted = true) { return unseen(w, painted).isEmpty(); }

}  // namespace tavimo::test
