/*
 * Keeps one queue column's rows as a list model and draws them as cards whose buttons are painted,
 * not widgets. New content arrives as steps from QueueDiff; the model plays them as row signals,
 * and the view then asks the delegate for sizes and paints. Card heights live in the rows, keyed
 * by width, so a row measured elsewhere brings its height along. The revision ties both ends
 * together: steps are accepted only against the revision they were worked out from, so a change to
 * rows, names or buttons has to raise it. Clicks are matched to buttons by laying the card out
 * again.
 */
#include "manager/front_desk/queue/queue_model.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/widgets/list_table.h"
#include "platform/clock.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/box_cache.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolTip>
#include <algorithm>

namespace tavimo {

QueueModel::QueueModel(QObject* parent) : QAbstractListModel(parent) {}

// Turns a change of names into Change steps for just the cards that show a changed name: the ids
// and entries are the same on both sides, so nothing is removed, inserted or moved. If two
// neighbouring rows, 2 and 3, share a renamed employee, the result is one step at row 2 holding
// both.
void QueueModel::setEmployeeNames(const QHash<qint64, QString>& names) {
    if (names == m_names)
        return;
    QList<QueueRow> renamed = m_rows;
    // A new name may wrap or fit differently, so a height measured with the old one must not be
    // carried into the replaced row.
    for (QueueRow& row : renamed)
        if (row.employee && m_names.value(*row.employee) != names.value(*row.employee))
            row.forgetHeights();
    // Worked out before m_names is overwritten, because the old names are one side of the
    // comparison.
    const QList<QueueStep> steps = QueueDiff::steps(m_rows, m_names, renamed, names);
    m_names = names;
    // Raised even when no row shows a changed name: a worker still holding the old names would
    // otherwise have its answer accepted. With steps to apply, applySteps raises it again; only
    // equality is ever tested, so the size of the jump does not matter.
    ++m_revision;
    applySteps(steps);
}

// Takes steps worked out elsewhere against revision `base`, as QueueColumn::base() handed it out.
// On false, rows, names and `resized` are all untouched. `resized` may be null; otherwise it tells
// the caller that cards need laying out again, which this method does not ask of the view itself.
bool QueueModel::apply(const QList<QueueStep>& steps, const QHash<qint64, QString>& names, quint64 base,
                       bool* resized) {
    // The steps name rows by index, so against a list that has since changed they could remove or
    // overwrite the wrong customer's card.
    if (base != m_revision)
        return false;
    // The names go in before the steps, since the signals sent while applying them can make the
    // view ask for a card's name at once.
    if (names != m_names) {
        m_names = names;
        ++m_revision;
    }
    const bool sized = applySteps(steps);
    if (resized)
        *resized = sized;
    return true;
}

namespace {

// Whether `now` may be taller or shorter than `was` at a width `was` was laid out at.
bool heightMayDiffer(const QueueRow& was, const QueueRow& now, int width) {
    // Without an old height at this width there is nothing to compare, so the answer is no. With
    // 120 before, 120 now means no, while 150 or an unmeasured row means yes, because an empty
    // optional differs from any number.
    const std::optional<int> before = was.heightAt(width);
    return before && now.heightAt(width) != before;
}

}  // namespace

// Plays the steps in order, each index being right only once the steps before it are done. The
// change to m_rows sits between the matching begin and end calls, as Qt's model contract demands;
// outside them the view's own indexes would no longer match the rows. Returns whether a changed
// card may have another height at the width last laid out.
bool QueueModel::applySteps(const QList<QueueStep>& steps) {
    // Rows are removed, moved and inserted one by one (never a reset), so the view keeps its place and the
    // card under the pointer stays under it while other entries come and go.
    if (steps.isEmpty())
        return false;
    // Raised before the first signal, so a slot run by one of them already reads the new revision.
    ++m_revision;
    bool resized = false;
    for (const QueueStep& step : steps) {
        switch (step.kind) {
        case QueueStep::Kind::Remove:
            // Qt wants the last row inclusive: three rows from row 2 are announced as 2 to 4.
            beginRemoveRows({}, step.row, step.row + step.count - 1);
            m_rows.remove(step.row, step.count);
            endRemoveRows();
            break;
        case QueueStep::Kind::Insert:
            beginInsertRows({}, step.row, step.row + int(step.rows.size()) - 1);
            m_rows.insert(step.row, step.rows.size(), QueueRow());  // one shift for a run of new rows
            std::copy(step.rows.begin(), step.rows.end(), m_rows.begin() + step.row);
            endInsertRows();
            break;
        case QueueStep::Kind::Move:
            // Qt counts the destination as the row to insert before, with the moved row still in
            // place, while step.to is the index once moved. Moving row 1 to index 3 therefore
            // passes 4, and moving row 3 to index 1 passes 1. A move onto its own place would be
            // invalid here; QueueDiff::steps leaves those out.
            beginMoveRows({}, step.row, step.row, {}, step.to > step.row ? step.to + 1 : step.to);
            m_rows.move(step.row, step.to);
            endMoveRows();
            break;
        case QueueStep::Kind::Change:
            for (int i = 0; i < step.rows.size(); ++i) {
                QueueRow& row = m_rows[step.row + i];
                // Compared before the next line overwrites the old row, which holds the only
                // record of its old height.
                resized = resized || heightMayDiffer(row, step.rows[i], m_laidOutWidth);
                row = step.rows[i];
            }
            emit dataChanged(index(step.row), index(step.row + int(step.rows.size()) - 1));
            break;
        }
    }
    return resized;
}

std::optional<int> QueueModel::height(int row, int width) const {
    // Asking for a height also records the width the view is laying out at, even when the row has
    // no height for it yet. Change steps are later compared at this width.
    m_laidOutWidth = width;
    return row >= 0 && row < m_rows.size() ? m_rows[row].heightAt(width) : std::nullopt;
}

// Keeps a height measured on this thread, for sizeHint to find next time. It sends no signal and
// leaves the revision alone, since what the card shows has not changed. A row out of range is
// ignored.
void QueueModel::storeHeight(int row, int width, int height) {
    m_laidOutWidth = width;
    if (row >= 0 && row < m_rows.size())
        m_rows[row].setHeight(width, height);
}

void QueueModel::forgetHeights() {
    for (QueueRow& row : m_rows)
        row.forgetHeights();
}

// Only stores the function. Cards already measured keep their heights until refreshActions is
// called, so call that when the buttons of shown cards change.
void QueueModel::setActionsFor(ActionsFor actionsFor) { m_actionsFor = std::move(actionsFor); }

void QueueModel::refreshActions() {
    ++m_revision;  // heights measured on a worker with the old buttons no longer fit
    forgetHeights();
    if (m_rows.isEmpty())
        return;
    // A layout change makes the view measure every row again (the buttons change a card's height).
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// A flat list: a valid parent is a card, and cards have no children.
int QueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& e = m_rows[index.row()].entry;
    switch (role) {
    case EntryRole:
        return e;
    case IdRole:
        return idAt(index.row());
    case Qt::DisplayRole:
        // Going through a variant gives text whether the token is a JSON number or a string, so 12
        // and "12" both read as 12.
        return e.value(QLatin1String("token")).toVariant().toString() + QLatin1Char(' ') +
               e.value(QLatin1String("customerName")).toString();
    case Qt::AccessibleTextRole: {
        const QString card = e.value(QLatin1String("token")).toVariant().toString() + QLatin1Char(' ') +
                             e.value(QLatin1String("customerName")).toString();
        // The label is added only on the focused card, and it is found by entry id rather than
        // row, so it stays with its customer when rows move.
        return idAt(index.row()) == m_focusedId && !m_focusedLabel.isEmpty() ? m_focusedLabel + QStringLiteral(": ") + card
                                                                               : card;
    }
    default:
        return {};
    }
}

qint64 QueueModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : -1;
}

// A plain search from the top, giving -1 when the id has gone. QueueDiff::rows keeps ids unique,
// so the first match is the only one.
int QueueModel::rowOf(qint64 id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

QString QueueModel::employeeName(const QJsonObject& entry) const {
    const std::optional<qint64> id = QueueCard::employeeId(entry);
    // An entry with no employee and an employee whose name is not known yet show the same
    // placeholder.
    if (!id || !m_names.contains(*id))
        return Fmt::missing;
    return m_names.value(*id);
}

// No function set means no buttons. The delegate asks again for each layout, paint and click, and
// pairs the list with the layout's button rectangles by index, so the function must give the same
// list for the same entry between two refreshes.
QList<QueueAction> QueueModel::actions(const QJsonObject& entry) const {
    return m_actionsFor ? m_actionsFor(entry) : QList<QueueAction>();
}

void QueueModel::setFocusedAction(qint64 entryId, const QString& label) {
    if (entryId == m_focusedId && label == m_focusedLabel)
        return;
    // The old row is looked up before the id is replaced, because both the card losing the focus
    // and the one gaining it change their accessible text. When the focus moves within one card, a
    // single signal covers it.
    const int before = rowOf(m_focusedId);
    m_focusedId = entryId;
    m_focusedLabel = label;
    const QList<int> roles{Qt::AccessibleTextRole};
    if (before >= 0)
        emit dataChanged(index(before), index(before), roles);
    if (const int now = rowOf(entryId); now >= 0 && now != before)
        emit dataChanged(index(now), index(now), roles);
}

QueueCardDelegate::QueueCardDelegate(QueueModel* model, QListView* view)
    : QStyledItemDelegate(view), m_model(model), m_view(view), m_viewport(view->viewport()) {
    // The viewport is watched rather than the view, as its width also changes when only the scroll
    // bar comes or goes.
    m_viewport->installEventFilter(this);
}

bool QueueCardDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Cards are measured at the viewport's width: when it changes (the scroll bar came or went) every
    // card is measured again before the next paint, so none is drawn over its neighbour.
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A change of height alone leaves the measured sizes valid and is passed over. One index
        // is enough to make the view lay out all its rows again.
        if (resize->size().width() != resize->oldSize().width() && m_model->rowCount() > 0)
            emit sizeHintChanged(m_model->index(0));
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// QueueColumn::cardWidth applies the same lower limit. The two must agree, or heights measured on
// a worker would be filed under a width sizeHint never asks for.
int QueueCardDelegate::width() const { return qMax(leastWidth, m_view->viewport()->width()); }

QueueCard::Layout QueueCardDelegate::layoutOf(int row) const {
    const QJsonObject e = m_model->entry(row);
    return QueueCard::layout(e, m_model->actions(e),
                             QueueCard::details(e, m_model->employeeName(e), Clock::now()), width(),
                             m_measures);
}

// Gives the button's place in viewport coordinates, or an empty rectangle when the card has no
// button with that label.
QRect QueueCardDelegate::buttonRect(int row, const QString& label) const {
    const QJsonObject e = m_model->entry(row);
    const QList<QueueAction> actions = m_model->actions(e);
    const QueueCard::Layout layout = layoutOf(row);
    const QRect item = m_view->visualRect(m_model->index(row));
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i].label == label)
            return layout.buttons[i].translated(item.topLeft());
    return {};
}

// Like buttonRect, but by index and in screen coordinates. An index out of range, such as the -1
// of no focus, gives an empty rectangle.
QRect QueueCardDelegate::globalButtonRect(int row, int action) const {
    const QueueCard::Layout layout = layoutOf(row);
    if (action < 0 || action >= layout.buttons.size())
        return {};
    const QRect item = m_view->visualRect(m_model->index(row));
    const QRect local = layout.buttons[action].translated(item.topLeft());
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// Only remembers which button gets the ring; asking for the repaint is left to the caller.
void QueueCardDelegate::setFocusedButton(qint64 entryId, int action) {
    m_focusId = entryId;
    m_focusAction = action;
}

QSize QueueCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // A layout of the view asks every row: a poll's new and changed cards come measured from the worker
    // that read the answer, so a long queue is not measured card by card on this thread at each change.
    const int w = width();
    // The height is looked up under the exact width, so a card measured with the scroll bar
    // present is not reused for the wider column without it. The row keeps both once each has been
    // measured.
    if (const std::optional<int> known = m_model->height(index.row(), w))
        return {w, *known};
    const int measured = layoutOf(index.row()).height;
    m_model->storeHeight(index.row(), w, measured);
    return {w, measured};
}

void QueueCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(m_view);
    const QJsonObject e = m_model->entry(index.row());
    const QList<QueueAction> actions = m_model->actions(e);
    // Only heights are kept between paints; the details are made again with the current time.
    const QList<QueueCardDetail> details = QueueCard::details(e, m_model->employeeName(e), Clock::now());
    const QueueCard::Layout l = QueueCard::layout(e, actions, details, option.rect.width(), m_measures);
    const bool serving = QueueCard::inService(e);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(option.rect.topLeft());
    // Clipping to the laid-out height keeps a card from painting over the one below when its row
    // is still at an older size.
    p->setClipRect(QRect(0, 0, option.rect.width(), l.height));

    // The card and its token box: the same few sizes on every card, drawn from pictures made once.
    paint::drawBox(*p, QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5),
                   {.radius = theme.radii.box, .fill = theme.colors.surfaceContainerLowest, .border = theme.colors.outlineVariant});
    const QColor accent = serving ? QColor::fromRgba(tokens::gradientMid) : QColor::fromRgba(tokens::pink);
    paint::drawBox(*p, QRectF(l.token), {.radius = theme.radii.button, .fill = tokens::withOpacity(accent, 0.10)});
    QFont tokenFont = ThemeData::font(TextRole::TitleLarge);
    tokenFont.setWeight(QFont::ExtraBold);
    p->setFont(tokenFont);
    p->setPen(serving ? accent : theme.colors.primary);
    const QFontMetrics tokenMetrics(tokenFont);
    QFont kindFont = ThemeData::font(TextRole::LabelSmall);
    const QString kind = Fmt::label(e.value(QLatin1String("kind")).toString());
    {
        // The kind's label is scaled down until it fits the box.
        const int room = l.token.width() - 8;
        // At most four cuts of 15 percent, never below 8 pixels: a font of 11 goes to 9, then 8,
        // and stays there. What still does not fit is shortened with "…" when drawn.
        for (int i = 0; i < 4 && QFontMetrics(kindFont).horizontalAdvance(kind) > room; ++i)
            kindFont.setPixelSize(qMax(8, int(QFontInfo(kindFont).pixelSize() * 0.85)));
    }
    const QFontMetrics kindMetrics(kindFont);
    // The token and its kind are centred as one block. In a box 56 high with lines of 28 and 16,
    // the block is 44 and starts 6 below the box's top.
    const int block = tokenMetrics.height() + kindMetrics.height();
    const int top = l.token.top() + (l.token.height() - block) / 2;
    const QString token = e.value(QLatin1String("token")).toVariant().toString();
    p->drawText(QRect(l.token.left(), top, l.token.width(), tokenMetrics.height()), Qt::AlignCenter,
                tokenMetrics.elidedText(token, Qt::ElideRight, l.token.width() - 4));
    p->setFont(kindFont);
    p->setPen(theme.colors.onSurfaceVariant);
    p->drawText(QRect(l.token.left() + 4, top + tokenMetrics.height(), l.token.width() - 8, kindMetrics.height()),
                Qt::AlignCenter, kindMetrics.elidedText(kind, Qt::ElideRight, l.token.width() - 8));

    // The name with its marks.
    const bool vip = e.value(QLatin1String("isVip")).toBool();
    const bool priority = e.value(QLatin1String("isPriority")).toBool();
    // Each mark takes 20: a 16 pixel icon and a 4 pixel gap. In a room of 150 with both marks the
    // name is cut at 110, so the second icon ends exactly at the edge. The lower limit of 20 keeps
    // the room for the name positive.
    const int marks = (vip ? 20 : 0) + (priority ? 20 : 0);
    const QFont nameFont = ThemeData::font(TextRole::TitleSmall);
    const QFontMetrics nameMetrics(nameFont);
    const QString name =
        nameMetrics.elidedText(e.value(QLatin1String("customerName")).toString(), Qt::ElideRight,
                               qMax(20, l.name.width() - marks));
    p->setFont(nameFont);
    p->setPen(theme.colors.onSurface);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = l.name.left() + nameMetrics.horizontalAdvance(name) + 4;
    const int iconTop = l.name.center().y() - 8;
    if (vip) {
        Icons::paint(*p, QRectF(x, iconTop, 16, 16), QStringLiteral("workspace_premium"),
                     QColor::fromRgba(tokens::orange), true);
        x += 20;
    }
    if (priority)
        Icons::paint(*p, QRectF(x, iconTop, 16, 16), QStringLiteral("bolt"), QColor::fromRgba(tokens::gradientMid),
                     true);

    // Services, then the details.
    const QFont small = ThemeData::font(TextRole::BodySmall);
    p->setFont(small);
    p->setPen(theme.colors.onSurfaceVariant);
    // A text narrower than its room by a whole pixel is shown whole (what eliding it would give) without
    // being shaped again to find that out.
    const auto shown = [this](const QString& text, const QFont& font, bool bold, int room) {
        // In a room of 100, a measured width of 99 is drawn as it is, while 100 goes to the slower
        // check, which may still leave it whole.
        return m_measures.smallWidth(text, bold) + 1 <= room
                   ? text
                   : QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
    };
    p->drawText(l.services, Qt::AlignLeft | Qt::AlignVCenter,
                shown(QueueCard::servicesLine(e), small, false, l.services.width()));
    for (int i = 0; i < details.size(); ++i) {
        const QueueCardDetail& d = details[i];
        const QRect r = l.detailRects[i];
        if (d.kind == QueueCardDetail::Kind::Pill) {
            // A pill wider than the card (a long pause reason) is cut with "…" inside its own shape.
            QString label = d.text;
            const bool icon = !d.icon.isEmpty();
            if (StatusPill::sizeFor(label, icon).width() > r.width()) {
                // The width of a pill without text is what its padding and icon take. If that is
                // 32 in a room of 120, the label gets 88; the limit at 0 covers a card narrower
                // than the pill's own shape.
                const int chrome = StatusPill::sizeFor(QString(), icon).width();
                label = QFontMetrics(StatusPill::font()).elidedText(label, Qt::ElideRight, std::max(0, r.width() - chrome));
            }
            StatusPill::paint(*p, QPointF(r.topLeft()), label, d.colour, d.icon);
            continue;
        }
        QFont f = small;
        f.setBold(d.bold);
        p->setFont(f);
        p->setPen(d.primary ? theme.colors.primary : d.colour.isValid() ? d.colour : theme.colors.onSurfaceVariant);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown(d.text, f, d.bold, r.width()));
    }

    // The buttons.
    const QFont buttonFont = ThemeData::font(TextRole::LabelLarge);
    // The test for a negative id matters because QueueDiff::rows gives -1 to an entry without a
    // readable id, and that card would otherwise match the state where nothing is focused.
    const bool focused = m_view->hasFocus() && m_focusId >= 0 && m_model->idAt(index.row()) == m_focusId;
    for (int i = 0; i < actions.size(); ++i) {
        const QueueAction& a = actions[i];
        // Moving the edges in by half a pixel centres a 1 pixel border on whole pixels. A button
        // from 10 to 110 is outlined at 10.5 and 109.5, so its line fills the outermost pixels
        // without blurring or growing past the layout's rectangle.
        const QRectF r = QRectF(l.buttons[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Qt::transparent, text = theme.colors.primary, border = Qt::transparent;
        switch (a.kind) {
        case QueueAction::Kind::Filled:
            fill = theme.colors.primary;
            text = theme.colors.onPrimary;
            break;
        case QueueAction::Kind::Tonal:
            fill = theme.colors.secondaryContainer;
            text = theme.colors.onSecondaryContainer;
            break;
        case QueueAction::Kind::Outlined:
            border = theme.colors.outline;
            break;
        case QueueAction::Kind::Menu:
            border = theme.colors.outlineVariant;
            text = theme.colors.onSurfaceVariant;
            break;
        }
        p->setBrush(fill);
        p->setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
        const qreal radius = a.kind == QueueAction::Kind::Menu ? r.height() / 2 : theme.radii.button;
        p->drawRoundedRect(r, radius, radius);
        if (focused && i == m_focusAction) {
            // The keyboard's ring, just outside the button.
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(theme.colors.primary, 2));
            // The 2 pixel pen centred 2.5 outside covers 1.5 to 3.5, and the button's own border
            // reaches 0.5, which leaves a 1 pixel gap between them. The larger radius keeps the
            // corners parallel.
            p->drawRoundedRect(r.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2, radius + 2);
        }
        if (a.kind == QueueAction::Kind::Menu) {
            Icons::paint(*p, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), a.icon, text);
            continue;
        }
        // 16 pixels of padding on either side; an icon takes 18 and a gap of 6, hence the 24 added
        // below.
        int left = int(r.left()) + 16;
        if (!a.icon.isEmpty()) {
            Icons::paint(*p, QRectF(left, r.center().y() - 9, 18, 18), a.icon, text);
            left += 24;
        }
        p->setFont(buttonFont);
        p->setPen(text);
        p->drawText(QRectF(left, r.top(), r.right() - left - 16, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    a.label);
    }
    p->restore();
}

// Finds the painted button under a click and reports its entry id, key and screen rectangle. The
// card is laid out again because no button rectangles are stored. A click elsewhere on the card
// returns false and is left to the view.
bool QueueCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const QMouseEvent* mouse = rowClick(event);
    if (!mouse)
        return false;
    const QJsonObject e = m_model->entry(index.row());
    const QList<QueueAction> actions = m_model->actions(e);
    const QueueCard::Layout l = layoutOf(index.row());
    // The mouse position is in the viewport and the layout's rectangles start at the card's
    // corner, so the card's origin is taken off first.
    const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
    for (int i = 0; i < actions.size(); ++i) {
        if (!l.buttons[i].contains(at))
            continue;
        const QRect onScreen(m_view->viewport()->mapToGlobal(l.buttons[i].translated(option.rect.topLeft()).topLeft()),
                             l.buttons[i].size());
        // Nothing is read from the index after this: a slot may change the model, and the row
        // could then be another card or gone.
        emit triggered(m_model->idAt(index.row()), actions[i].key, onScreen);
        return true;
    }
    return false;
}

bool QueueCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    const QJsonObject e = m_model->entry(index.row());
    const QList<QueueAction> actions = m_model->actions(e);
    const QueueCard::Layout l = layoutOf(index.row());
    const QPoint at = event->pos() - option.rect.topLeft();
    for (int i = 0; i < actions.size(); ++i) {
        // Menu buttons are painted as an icon alone, so the tip is where their label can be read;
        // the other kinds already show theirs.
        if (actions[i].kind == QueueAction::Kind::Menu && l.buttons[i].contains(at)) {
            QToolTip::showText(event->globalPos(), actions[i].label, view);
            return true;
        }
    }
    // Hides a tip left from a button the pointer has moved off. Returning true even without a tip
    // keeps the request from being handled further.
    QToolTip::hideText();
    return true;
}

}  // namespace tavimo
