/*
 * Makes the pair of arrow buttons for moving between months and connects each to a callback of the
 * page.
 */
#include "manager/staff/month_steps.h"

#include "widgets/icons.h"

namespace tavimo {

namespace {

// The button has no parent yet; it belongs to the caller until a layout or widget takes it.
QToolButton* step(const char* icon, const char* name, const QString& tip, const QColor& colour) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(Icons::icon(QLatin1String(icon), colour, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(38, 38);
    return button;
}

}  // namespace

std::pair<QToolButton*, QToolButton*> monthSteps(const QColor& colour, QObject* context,
                                                 std::function<void()> previous, std::function<void()> next) {
    QToolButton* back = step("chevron_left", "previousMonth", QStringLiteral("Previous month"), colour);
    QToolButton* forward = step("chevron_right", "nextMonth", QStringLiteral("Next month"), colour);
    // With `context` as receiver, the callbacks are no longer called once that object is
    // destroyed.
    QObject::connect(back, &QToolButton::clicked, context, std::move(previous));
    QObject::connect(forward, &QToolButton::clicked, context, std::move(next));
    return {back, forward};
}

}  // namespace tavimo
