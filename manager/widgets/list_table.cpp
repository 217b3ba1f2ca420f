#include "manager/widgets/list_table.h"

#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace tavimo {

QListView* makeListTableView(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    return view;
}

void paintListRow(QPainter* p, const QStyleOptionViewItem& option, bool chosen) {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (chosen || (option.state & QStyle::State_MouseOver)) {
        p->setPen(Qt::NoPen);
        p->setBrush(chosen ? tokens::withOpacity(theme.colors.primaryContainer, 0.4)
                           : tokens::withOpacity(theme.colors.onSurface, 0.04));
        p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 10, 10);
    }
    p->setPen(QPen(theme.colors.outlineVariant, 1));
    p->drawLine(QPointF(r.left() + 8, r.bottom() + 0.5), QPointF(r.right() - 8, r.bottom() + 0.5));
    p->restore();
}

const QMouseEvent* rowClick(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease)
        return nullptr;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton ? mouse : nullptr;
}

}  // namespace tavimo
