#include "widgets/tavimo_select.h"

#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>
#include <utility>

namespace tavimo {
namespace {

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(48);
        return s;
    }
};

// Whether the box's pop-up (Qt's private container of its list) has been made.
bool hasPopup(const QComboBox* box) {
    for (const QObject* child : box->children())
        if (child->isWidgetType() && child->inherits("QComboBoxPrivateContainer"))
            return true;
    return false;
}

QFont selectFont() {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

DropDownBox::DropDownBox(QWidget* parent) : QComboBox(parent) {
    // Every entry, not ten: the pop-up is bounded by the screen alone (and scrolls beyond it).
    setMaxVisibleItems(1000);
}

void DropDownBox::dressPopup(QAbstractItemView* list) {
    // An entry wider than the box is cut at the pop-up's edge rather than scrolled sideways: a sideways bar
    // would take an entry's height.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void DropDownBox::showPopup() {
    // Dressed here, not when the box is made: asking for the view makes the pop-up (its frame, list and
    // scroll bars, each polished by the style sheet), which a page that opens with its drop-downs closed
    // need not pay for.
    if (!std::exchange(m_dressed, true))
        dressPopup(view());
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    QWidget* popup = list->window();
    if (popup == window() || !popup->isVisible())
        return;
    // The rows as they are now drawn, with the style sheet applied.
    int rows = 0;
    for (int i = 0; i < count(); ++i) {
        const auto* plain = qobject_cast<const QListView*>(list);
        if (plain && plain->isRowHidden(i))
            continue;
        rows += list->sizeHintForRow(i);
        if (plain)
            rows += 2 * plain->spacing();
    }
    const QScreen* screen = popup->screen();
    const QRect inner = popup->geometry(), outer = popup->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect room = (screen ? screen->availableGeometry() : outer).marginsRemoved(frame);
    // Grown by what the entries lack, measured once the pop-up has laid out its parts (scroll arrows come
    // in when the entries do not fit, and take height themselves), until every entry shows or the screen
    // is full.
    for (int step = 0; step < 3; ++step) {
        if (popup->layout())
            popup->layout()->activate();
        const int missing = rows - list->viewport()->height();
        QRect placed = popup->geometry();
        placed.setHeight(qMin(placed.height() + qMax(0, missing), room.height()));
        // Where Qt put it when that fits, else moved until it lies wholly on the screen.
        if (placed.bottom() > room.bottom())
            placed.moveBottom(room.bottom());
        if (placed.top() < room.top())
            placed.moveTop(room.top());
        if (placed == popup->geometry())
            break;
        popup->setGeometry(placed);
    }
}

TavimoSelectBox::TavimoSelectBox(const QString& icon, int width, QWidget* parent)
    : DropDownBox(parent), m_icon(icon), m_width(qMax(80, width)) {
    setFont(selectFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void TavimoSelectBox::changeEvent(QEvent* event) {
    // QComboBox makes its pop-up (its frame, list and scroll bars, each polished by the style sheet: about
    // 1 ms of the page's first frame, for a menu that may never open) to hand it a new font, or the item
    // delegate the new style wants. Until the pop-up is made there is nothing to hand: it takes the delegate
    // when it is made, and the font from dressPopup. (The box's own size is fixed, and a box that cannot be
    // edited has no line edit to place.)
    const bool toPopup = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (toPopup && !hasPopup(this)) {
        QWidget::changeEvent(event);
        return;
    }
    DropDownBox::changeEvent(event);
}

void TavimoSelectBox::dressPopup(QAbstractItemView* list) {
    DropDownBox::dressPopup(list);
    list->window()->setFont(font());  // as QComboBox gives it on a change of font
    list->setItemDelegate(new RowDelegate(list));
}

QSize TavimoSelectBox::sizeHint() const { return QSize(m_width, 44); }
QSize TavimoSelectBox::minimumSizeHint() const { return sizeHint(); }

void TavimoSelectBox::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, theme.radii.box, theme.radii.box);
    p.fillPath(shape, theme.fieldFill.isValid() ? theme.fieldFill : theme.colors.surface);
    p.setPen(QPen(hasFocus() ? theme.colors.primary : theme.colors.outline, 1));
    p.drawPath(shape);

    qreal x = 12;
    const qreal cy = height() / 2.0;
    const qreal chevronX = width() - 12 - 20;
    if (!m_icon.isEmpty()) {
        Icons::paint(p, QRectF(x, cy - 9, 18, 18), m_icon, theme.colors.primary);
        x += 18 + 8;
    }
    const QFontMetricsF fm(font());
    const QString text = fm.elidedText(currentText(), Qt::ElideRight, qMax<qreal>(0, chevronX - 4 - x));
    p.setFont(font());
    p.setPen(isEnabled() ? theme.colors.onSurface : theme.colors.onSurfaceVariant);
    p.drawText(QPointF(x, cy - fm.height() / 2 + fm.ascent()), text);
    Icons::paint(p, QRectF(chevronX, cy - 10, 20, 20), QStringLiteral("keyboard_arrow_down"),
                 theme.colors.onSurfaceVariant);
}

}  // namespace tavimo
