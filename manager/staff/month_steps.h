#pragma once
// The "Previous month" and "Next month" buttons at the head of a page that shows one month at a time.

#include <QColor>
#include <QToolButton>
#include <functional>
#include <utility>

namespace tavimo {

// Two chevron buttons (object names "previousMonth" and "nextMonth") that call `previous` or `next` when
// pressed; the caller places them.
std::pair<QToolButton*, QToolButton*> monthSteps(const QColor& colour, QObject* context,
                                                 std::function<void()> previous, std::function<void()> next);

}  // namespace tavimo
