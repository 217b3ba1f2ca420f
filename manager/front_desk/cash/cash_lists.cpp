/*
 * Paints movement and past-day rows without a widget per row, and turns clicks and keys on a
 * movement row into edit and undo requests. Painting, clicks and tooltips take the button places
 * from the same two rectangle methods, so a button is hit where it is drawn. The delegates read
 * typed rows from their model by row number, so the view must show that same model with no sorting
 * or filtering model in between. Keyboard use begins with takeKeys, after which the delegate
 * filters the view's events and remembers the chosen button. Requests carry only the row number;
 * the receiver looks the row up.
 */
#include "manager/front_desk/cash/cash_lists.h"

#include "format/format.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace tavimo::cash {

namespace {

// Shared by the painting and the hit rectangles, in pixels, so a change here moves a button and
// its click area together.
constexpr int kInset = 16;
constexpr int kButton = 20;
constexpr int kGap = 8;

const ThemeData& themeOf(const QStyleOptionViewItem& option) {
    return ThemeScope::of(qobject_cast<const QWidget*>(option.widget));
}

QString movementTitle(const MovementRow& row) {
    QString title = Fmt::label(row.type);
    if (!row.note.isEmpty())
        title += QStringLiteral(" \u00b7 ") + row.note;
    return title;
}

// An undone entry reads "<time> · Undone: wrong amount"; with no reason kept it stops after
// "Undone".
QString movementLine(const MovementRow& row) {
    QString line = Fmt::time(row.at);
    if (row.voided) {
        line += QStringLiteral(" \u00b7 Undone");
        if (!row.voidReason.isEmpty())
            line += QStringLiteral(": ") + row.voidReason;
    }
    return line;
}

QString pastTitle(const PastDayRow& row) {
    return Fmt::date(row.businessDate) + QStringLiteral(" \u00b7 ") + row.tillName;
}

// The missing count decides "still open" here, not row.open, which only picks the lock icon in
// paint.
QString pastLine(const PastDayRow& row) {
    QString line = QStringLiteral("Opened with ") + row.opening.format();
    if (!row.counted)
        line += QStringLiteral(" \u00b7 still open");
    else
        line += QStringLiteral(" \u00b7 counted ") + row.counted->format();
    return line;
}

// Centres the two lines as one block with 2 px between them. With font heights 20 and 16 in a 56
// px row the block is 38 high, so the title starts at 9 and the second line at 31. Texts too long
// for the area end in an ellipsis.
void paintTexts(QPainter* painter, const QRect& area, const QString& title, const QString& line,
                const ThemeData& theme, bool struck, const QColor& titleColour) {
    QFont titleFont = ThemeData::font(TextRole::BodyMedium);
    titleFont.setStrikeOut(struck);
    QFont lineFont = ThemeData::font(TextRole::BodySmall);
    const QFontMetrics titleMetrics(titleFont), lineMetrics(lineFont);
    const int total = titleMetrics.height() + 2 + lineMetrics.height();
    const int top = area.top() + (area.height() - total) / 2;
    painter->setFont(titleFont);
    painter->setPen(titleColour);
    painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, area.width()));
    painter->setFont(lineFont);
    painter->setPen(theme.colors.onSurfaceVariant);
    painter->drawText(QRect(area.left(), top + titleMetrics.height() + 2, area.width(), lineMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(line, Qt::ElideRight, area.width()));
}

QColor disabledColour(const ThemeData& theme) {
    QColor c = theme.colors.onSurface;
    c.setAlphaF(0.38);
    return c;
}

}  // namespace

// Compares whole minor units, so there is no rounding: -1 already reads "short" and 1 reads
// "over".
QString differenceText(const Money& difference) {
    if (difference.minor() == 0)
        return QStringLiteral("Balanced");
    return difference.format() + (difference.minor() < 0 ? QStringLiteral(" short") : QStringLiteral(" over"));
}

QString describeRow(const MovementRow& row) {
    return movementTitle(row) + QStringLiteral(", ") + movementLine(row) + QStringLiteral(", ") + row.amount.format();
}

// A day without a difference leaves that part out instead of being read as balanced.
QString describeRow(const PastDayRow& row) {
    QString text = pastTitle(row) + QStringLiteral(", ") + pastLine(row);
    if (row.difference)
        text += QStringLiteral(", ") + differenceText(*row.difference);
    return text;
}

// QRect::right() is the last pixel inside, hence the + 1. In a row from x 0 with width 320,
// right() is 319 and the button covers 284 to 303, leaving 16 px free. The empty rectangle for a
// row that can't be undone contains no point, so hit tests need no extra check.
QRect MovementDelegate::undoRect(const QRect& row, const MovementRow& movement) const {
    if (!movement.canVoid)
        return {};
    return QRect(row.right() - kInset - kButton + 1, row.center().y() - kButton / 2, kButton, kButton);
}

// Here `right` is the first pixel after the button. In the same 320 px row it is 304 alone, or 276
// beside an undo button, which puts edit at 256 to 275 with the 8 px gap. Without an undo button,
// edit takes its place at the edge.
QRect MovementDelegate::editRect(const QRect& row, const MovementRow& movement) const {
    if (!movement.canEdit)
        return {};
    const int right = row.right() - kInset + 1 - (movement.canVoid ? kButton + kGap : 0);
    return QRect(right - kButton, row.center().y() - kButton / 2, kButton, kButton);
}

// The height must equal the row height given to DenseList, which sizes itself by multiplying it
// with the row count.
QSize MovementDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(320, rowHeight);
}

// Lays the row out from the right edge inwards: undo, edit, amount, and then the texts in whatever
// width is left.
void MovementDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const MovementRow& row = m_model->row(index.row());
    const ThemeData& theme = themeOf(option);
    // The painter goes on to other rows, so the font, pen and brush set here must be put back by
    // the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = theme.colors.onSurface;
        hover.setAlphaF(0.04);
        painter->fillRect(r, hover);
    }
    // The sign of the amount picks the arrow and colour, not the type; zero counts as money in.
    const bool out = row.amount.minor() < 0;
    const QColor iconColour = row.voided ? disabledColour(theme)
                                         : QColor::fromRgba(out ? tokens::error : tokens::good);
    Icons::paint(*painter, QRectF(r.left() + kInset, r.center().y() - 10, 20, 20),
                 out ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), iconColour);
    // `right` moves left past each piece drawn. In a 320 px row with both buttons it goes from 303
    // to 276 and then 248, where the amount ends.
    int right = r.right() - kInset;
    const QRect undo = undoRect(r, row), edit = editRect(r, row);
    if (!undo.isNull()) {
        Icons::paint(*painter, undo, QStringLiteral("delete"), theme.colors.onSurfaceVariant);
        right = undo.left() - kGap;
    }
    if (!edit.isNull()) {
        Icons::paint(*painter, edit, QStringLiteral("edit"), theme.colors.onSurfaceVariant);
        right = edit.left() - kGap;
    }
    // The keyboard's ring on the button it is on.
    if (m_view && m_view->hasFocus() && m_view->currentIndex() == index && m_keyButton >= 0) {
        const QRect ring = (m_keyButton == 0 ? edit : undo).adjusted(-4, -4, 4, 4);
        // A null rectangle grown by 4 px on each side is 8 by 8 and no longer empty, so the button
        // itself must be tested too. Otherwise a ring would appear near the view's corner for a
        // button the row lacks.
        if (!ring.isEmpty() && !(m_keyButton == 0 ? edit : undo).isNull()) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(theme.colors.primary, 2));
            painter->drawRoundedRect(QRectF(ring).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }
    QFont amountFont = ThemeData::font(TextRole::BodyMedium);
    amountFont.setWeight(QFont::DemiBold);
    amountFont.setStrikeOut(row.voided);
    const QString amount = row.amount.format();
    // Measured with the demi-bold font that draws it, since another weight could give too little
    // room.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
    painter->setFont(amountFont);
    painter->setPen(row.voided ? theme.colors.onSurfaceVariant : theme.colors.onSurface);
    painter->drawText(QRect(right - amountWidth, r.top(), amountWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                      amount);
    const int textLeft = r.left() + kInset + 20 + 12;
    paintTexts(painter, QRect(textLeft, r.top(), right - amountWidth - 12 - textLeft, r.height()), movementTitle(row),
               movementLine(row), theme, row.voided,
               row.voided ? theme.colors.onSurfaceVariant : theme.colors.onSurface);
    painter->restore();
}

// The buttons are only painted, so a left release is compared with their rectangles; event
// position and option.rect are both in viewport coordinates.
bool MovementDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const MovementRow& row = m_model->row(index.row());
        if (mouse->button() == Qt::LeftButton) {
            if (undoRect(option.rect, row).contains(mouse->position().toPoint())) {
                emit undoRequested(index.row());
                return true;
            }
            if (editRect(option.rect, row).contains(mouse->position().toPoint())) {
                emit editRequested(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The order matches the screen from left to right, which the arrow keys rely on. The range check
// also covers row -1, which an invalid current index gives.
QList<int> MovementDelegate::buttonsOf(int row) const {
    QList<int> out;
    if (row < 0 || row >= m_model->rowCount())
        return out;
    const MovementRow& movement = m_model->row(row);
    if (movement.canEdit)
        out << 0;
    if (movement.canVoid)
        out << 1;
    return out;
}

// Call it after the list is constructed, because DenseList's constructor turns focus off and this
// turns it on again. As an event filter the delegate sees keys before the view's own arrow
// handling does.
void MovementDelegate::takeKeys(QListView* view) {
    m_view = view;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAccessibleDescription(QStringLiteral("Up and down choose an entry, left and right its button, Enter presses it"));
    view->installEventFilter(this);
}

// Stepping between two buttons of one row leaves the current index unchanged, so the view would
// not repaint by itself; the update at the end moves the ring. The list doesn't scroll, so the
// scroll areas around it must bring the row into sight.
void MovementDelegate::moveKeys(int row, int button) {
    if (!m_view || row < 0 || row >= m_model->rowCount())
        return;
    m_keyButton = button;
    m_view->setCurrentIndex(m_view->model()->index(row, 0));
    ensureVisibleInScrollAreas(m_view);
    m_view->viewport()->update();
}

bool MovementDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The base class filters events of item editors, so other watched objects are left to it.
    if (watched != m_view)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The first focus lands on the first row that has a button; a later one keeps the earlier
        // position.
        if (event->type() == QEvent::FocusIn && !m_view->currentIndex().isValid())
            for (int row = 0; row < m_model->rowCount(); ++row)
                if (!buttonsOf(row).isEmpty()) {
                    moveKeys(row, buttonsOf(row).first());
                    break;
                }
        m_view->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Key combinations go on to the view and shortcuts. Shift and the keypad flag are not in the
    // mask, so the keypad's Enter still presses a button.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int row = m_view->currentIndex().row();
    const QList<int> buttons = buttonsOf(row);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key->key() == Qt::Key_Down ? 1 : -1;
        // Rows without buttons are skipped: if only rows 0 and 3 have some, Down goes from 0 to 3.
        // With no current row, Down starts at 0 and Up finds nothing.
        for (int to = row + step; to >= 0 && to < m_model->rowCount(); to += step)
            if (!buttonsOf(to).isEmpty()) {
                const QList<int> there = buttonsOf(to);
                // Stays on the same kind of button where it can; from undo to a row with only edit
                // it falls back to edit.
                moveKeys(to, there.contains(m_keyButton) ? m_keyButton : there.first());
                break;
            }
        // Handled even at either end, or the view would move the current row to one without
        // buttons.
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // A button the row lacks has index -1, so Right reaches the row's first button and Left
        // gives -2, which the range check drops.
        const qsizetype at = buttons.indexOf(m_keyButton) + (key->key() == Qt::Key_Right ? 1 : -1);
        if (at >= 0 && at < buttons.size())
            moveKeys(row, buttons[at]);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The chosen button may be -1 or missing from the current row, and then nothing is sent.
        if (buttons.contains(m_keyButton)) {
            if (m_keyButton == 0)
                emit editRequested(row);
            else
                emit undoRequested(row);
        }
        return true;
    default:
        return false;
    }
}

bool MovementDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const MovementRow& row = m_model->row(index.row());
        if (undoRect(option.rect, row).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Undo this entry"), view);
            return true;
        }
        if (editRect(option.rect, row).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Edit this entry"), view);
            return true;
        }
        // Away from the buttons a tip still showing from one of them is taken down.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize PastDayDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(320, rowHeight);
}

// The difference is placed first from the right, and the texts end 12 px before it; a day without
// one gives them the full width.
void PastDayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const PastDayRow& row = m_model->row(index.row());
    const ThemeData& theme = themeOf(option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    Icons::paint(*painter, QRectF(r.left() + kInset, r.center().y() - 9, 18, 18),
                 row.open ? QStringLiteral("lock_open") : QStringLiteral("lock"), theme.colors.onSurfaceVariant);
    int right = r.right() - kInset;
    if (row.difference) {
        QFont font = ThemeData::font(TextRole::BodyMedium);
        font.setWeight(QFont::DemiBold);
        const QString text = differenceText(*row.difference);
        const int width = QFontMetrics(font).horizontalAdvance(text);
        painter->setFont(font);
        painter->setPen(QColor::fromRgba(row.difference->minor() == 0 ? tokens::good : tokens::error));
        painter->drawText(QRect(right - width, r.top(), width, r.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= width + 12;
    }
    const int textLeft = r.left() + kInset + 18 + 12;
    paintTexts(painter, QRect(textLeft, r.top(), right - textLeft, r.height()), pastTitle(row), pastLine(row), theme,
               false, theme.colors.onSurface);
    painter->restore();
}

DenseList::DenseList(QAbstractItemModel* model, int rowHeight, QWidget* parent)
    : QListView(parent), m_rowHeight(rowHeight) {
    setModel(model);
    // The list owns the model from here on, so callers create it without a parent.
    model->setParent(this);
    // Lets the view measure one row instead of hundreds, which holds only while the delegate gives
    // one height for all.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Keeps a list without row buttons out of the Tab order; takeKeys changes this for movements.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 200 movements of 56 px make 11200 px. The vertical policy is Fixed, so a layout uses exactly
// this height, and an empty model gives 0.
QSize DenseList::sizeHint() const {
    return QSize(320, model()->rowCount() * m_rowHeight);
}

// An ignored wheel event travels on to the parent widgets; accepted here, it would stop whenever
// the pointer was over the list.
void DenseList::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace tavimo::cash
