/*
 * Shows attendance records as painted cards in a list view and turns presses on a card's buttons
 * into signals. The model hands out the whole JSON record under RecordRole; the delegate reads it
 * back both to paint the card and to send it with its signals. historyRect and correctRect are the
 * one source of button geometry for painting, presses and tooltips, so a change there moves what
 * is seen and what is hit together. They expect the card's own rectangle, rowHeight high, not the
 * taller cell the view passes in.
 */
#include "manager/staff/attendance_records.h"

#include "format/format.h"
#include "manager/staff/member_colors.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/row_buttons.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/salon_avatar.h"
#include "widgets/status_pill.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tavimo {
namespace {

const QColor kOnShift = member_colors::onShift();
const QColor kAmber = member_colors::amber();
const QColor kViolet = member_colors::corrected();

// A key that is missing, or holds no whole number, counts as 0, so callers need no check of their
// own.
int minutesOf(const QJsonObject& record, const char* key) {
    return int(record.value(QLatin1String(key)).toInteger());
}

}  // namespace

AttendanceRecordModel::AttendanceRecordModel(QList<QJsonObject> records, QObject* parent)
    : QAbstractListModel(parent), m_records(std::move(records)) {}

int AttendanceRecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

// The card is painted from RecordRole alone. The display text serves what cannot see the painting,
// such as a screen reader or the view's search by typed letters.
QVariant AttendanceRecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QJsonObject& r = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.value(QStringLiteral("employeeName")).toString() + QStringLiteral(", ") + Fmt::date(r.value(QStringLiteral("date")));
    case RecordRole:
        return r;
    default:
        return {};
    }
}

// 125 minutes give 125 / 60 = 2 and 125 % 60 = 5, so "2h 5m". A negative count is raised to 0
// first and reads "0h 0m". An open record skips the sum.
QString AttendanceRecordModel::workedText(const QJsonObject& record) {
    if (record.value(QStringLiteral("open")).toBool())
        return QStringLiteral("On shift");
    const int minutes = std::max(0, minutesOf(record, "workedMinutes"));
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QStringLiteral("m");
}

QString AttendanceRecordModel::line(const QJsonObject& record) {
    QString text = QStringLiteral("In ") + Fmt::time(record.value(QStringLiteral("clockInAt")));
    // A check-out still to come is a value that is not text, which shows as a dash.
    const QJsonValue out = record.value(QStringLiteral("clockOutAt"));
    text += QStringLiteral(" · Out ") + (out.isString() ? Fmt::time(out) : QStringLiteral("—"));
    // The planned start decides for both ends: with none the day counts as a day off, and
    // plannedEnd is not read.
    const QJsonValue start = record.value(QStringLiteral("plannedStart"));
    if (start.isString())
        text += QStringLiteral(" · shift ") + Fmt::time(start) + QStringLiteral("–") + Fmt::time(record.value(QStringLiteral("plannedEnd")));
    else
        text += QStringLiteral(" · day off");
    const int breaks = minutesOf(record, "breakMinutes");
    if (breaks >= 1)
        text += QStringLiteral(" · breaks ") + QString::number(breaks) + QStringLiteral(" min");
    return text;
}

// The callback gives RowButtons the rectangles in a fixed order, and the place in that list is the
// number that comes back with a press: 0 is History, 1 is Correct. Without the right to correct,
// the second rectangle is empty but keeps its place.
AttendanceRecordDelegate::AttendanceRecordDelegate(bool canCorrect, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_canCorrect(canCorrect),
      m_buttons(new RowButtons(view, [this](const QModelIndex&, const QRect& option) {
          const QRect row(option.left(), option.top(), option.width(), rowHeight);
          return QList<QRect>{historyRect(row), correctRect(row)};
      })) {
    connect(m_buttons, &RowButtons::pressed, this, [this](const QModelIndex& index, int button) {
        const QJsonObject record = index.data(AttendanceRecordModel::RecordRole).toJsonObject();
        if (button == 0)
            emit historyRequested(record);
        else if (button == 1)
            emit correctRequested(record);
    });
}

// The cell is 76 for the card plus 8 of bare ground under it, which the other methods cut off
// again.
QSize AttendanceRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight + gap);
}

// On a card from x = 0 and 800 wide, right() is 799, so the button starts at 799 - 16 - 32 = 751,
// and 22 below the top. The empty rectangle for users who may not correct is what paint skips.
QRect AttendanceRecordDelegate::correctRect(const QRect& row) const {
    if (!m_canCorrect)
        return {};
    return QRect(row.right() - 16 - 32, row.top() + (rowHeight - 32) / 2, 32, 32);
}

// With Correct beside it, the same card gives right = 747 and a start of 715, which leaves four
// pixels before Correct. Without it the start is 751, so History takes Correct's place at the
// edge.
QRect AttendanceRecordDelegate::historyRect(const QRect& row) const {
    const int right = m_canCorrect ? row.right() - 16 - 32 - 4 : row.right() - 16;
    return QRect(right - 32, row.top() + (rowHeight - 32) / 2, 32, 32);
}

void AttendanceRecordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QJsonObject record = index.data(AttendanceRecordModel::RecordRole).toJsonObject();
    const ThemeData& theme = ThemeScope::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    QPainterPath card;
    // Inset by half a pixel so the one-pixel outline falls on whole pixels and stays sharp.
    card.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), theme.radii.card, theme.radii.card);
    painter->fillPath(card, theme.colors.surface);
    painter->setPen(QPen(theme.colors.outline, 1));
    painter->drawPath(card);

    // The date block.
    const QRect block(row.left() + 16, row.top(), 112, rowHeight);
    painter->setFont(ThemeData::font(TextRole::LabelLarge));
    painter->setPen(theme.colors.onSurface);
    painter->drawText(block.adjusted(0, 14, 0, -rowHeight / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      Fmt::date(record.value(QStringLiteral("date"))));
    QFont bold = ThemeData::font(TextRole::LabelLarge);
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    const bool open = record.value(QStringLiteral("open")).toBool();
    painter->setPen(open ? kOnShift : theme.colors.onSurfaceVariant);
    painter->drawText(block.adjusted(0, rowHeight / 2, 0, -14), Qt::AlignLeft | Qt::AlignVCenter, AttendanceRecordModel::workedText(record));

    // The avatar: the initial on the default avatar gradient.
    const QString name = record.value(QStringLiteral("employeeName")).toString();
    const QRectF avatar(block.right() + 8, row.top() + (rowHeight - 36) / 2.0, 36, 36);
    QLinearGradient fill(avatar.topLeft(), avatar.bottomRight());
    fill.setColorAt(0, theme.colors.primary.lighter(115));
    fill.setColorAt(1, theme.colors.primary);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(avatar);
    painter->setPen(theme.colors.onPrimary);
    painter->setFont(ThemeData::font(TextRole::TitleSmall));
    painter->drawText(avatar, Qt::AlignCenter, SalonAvatar::initial(name));

    // Name, the line and the pills.
    const int textLeft = int(avatar.right()) + 12;
    // History is the leftmost button with or without Correct, so the text and the pills end before
    // it.
    const int textRight = historyRect(row).left() - 12;
    QRect nameRect(textLeft, row.top() + 14, textRight - textLeft, 22);
    painter->setFont(ThemeData::font(TextRole::TitleSmall));
    painter->setPen(theme.colors.onSurface);
    // The name may take half the width at most, which leaves room for the pills: 400 pixels give
    // it 200.
    const QString shownName = painter->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width() / 2);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    // Measured while the name's font is still set.
    qreal pillX = textLeft + painter->fontMetrics().horizontalAdvance(shownName) + 10;
    // A pill that does not fit is left out and pillX stays, so a narrower one after it may still
    // find room.
    auto pill = [&](const QString& text, const QColor& colour, const QString& icon = {}) {
        const QSize size = StatusPill::sizeFor(text, !icon.isEmpty());
        if (pillX + size.width() > textRight)
            return;
        StatusPill::paint(*painter, QPointF(pillX, nameRect.center().y() - size.height() / 2.0), text, colour, icon);
        pillX += size.width() + 6;
    };
    if (record.value(QStringLiteral("late")).toBool())
        pill(QStringLiteral("Late ") + QString::number(minutesOf(record, "lateMinutes")) + QStringLiteral(" min"), kAmber);
    if (record.value(QStringLiteral("leftEarly")).toBool())
        pill(QStringLiteral("Left ") + QString::number(minutesOf(record, "earlyMinutes")) + QStringLiteral(" min early"), kAmber);
    if (record.value(QStringLiteral("corrected")).toBool())
        pill(QStringLiteral("Corrected"), kViolet, QStringLiteral("history"));
    painter->setFont(ThemeData::font(TextRole::BodySmall));
    painter->setPen(theme.colors.onSurfaceVariant);
    const QRect lineRect(textLeft, nameRect.bottom() + 4, textRight - textLeft, 20);
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(AttendanceRecordModel::line(record), Qt::ElideRight, lineRect.width()));

    // Same order as in the constructor, since hovered and ringed are compared with a button's
    // number.
    const QRect buttons[2] = {historyRect(row), correctRect(row)};
    const QString icons[2] = {QStringLiteral("history"), QStringLiteral("edit_calendar")};
    for (int i = 0; i < 2; ++i) {
        if (buttons[i].isEmpty())
            continue;
        if (m_buttons->hovered(index) == i) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(tokens::withOpacity(theme.colors.onSurface, 0.06));
            painter->drawRoundedRect(QRectF(buttons[i]), theme.radii.button, theme.radii.button);
        }
        Icons::paint(*painter, QRectF(buttons[i]).adjusted(6, 6, -6, -6), icons[i], theme.colors.onSurfaceVariant);
        if (m_buttons->ringed(index) == i)
            RowButtons::paintRing(*painter, QRectF(buttons[i]), theme.colors.primary, theme.radii.button);
    }
    if (m_buttons->rowRinged(index))
        RowButtons::paintRing(*painter, QRectF(row).adjusted(4, 4, -4, -4), theme.colors.primary, theme.radii.card);
    // The view goes on to the next row with the same painter.
    painter->restore();
}

bool AttendanceRecordDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
    return m_buttons->editorEvent(event, option, index);
}

// The buttons are painted, not widgets, so their tooltips are found by position; elsewhere the
// base class answers.
bool AttendanceRecordDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    if (historyRect(row).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("History"), view);
        return true;
    }
    if (m_canCorrect && correctRect(row).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Correct"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace tavimo
