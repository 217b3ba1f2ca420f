/*
 * Paints the whole row by hand from fields that the setters store. A setter records its value and
 * calls update(); paintEvent later places the icon, badge, trailing mark and texts, and also works
 * out the tooltip, because only there is it known what had to be cut. The leading mark is either
 * an icon name, painted here, or a child widget, which Qt paints and which is placed by hand in
 * setLeadingView and resizeEvent. Setting one clears the other, so m_icon is empty while a view is
 * shown.
 */
#include "manager/shell/side_bar_tile.h"

#include "theme/tavimo_theme.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QStringList>

namespace tavimo {
namespace {

constexpr int kPadding = 8;
constexpr int kHeight = 50;
constexpr int kGap = 10;

QColor white(qreal opacity) { return tokens::withOpacity(QColor::fromRgba(tokens::white), opacity); }

QFont titleFont() {
    QFont f = ThemeData::font(TextRole::LabelLarge);
    f.setWeight(QFont::Bold);
    return f;
}

QFont subtitleFont() { return ThemeData::font(TextRole::BodySmall); }

}  // namespace

SideBarTile::SideBarTile(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SideBarTile::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    setAccessibleName(title);
    update();
}

// Sets the bare hint at once; the next paint puts a cut title or subtitle above it again.
void SideBarTile::setHint(const QString& hint) {
    m_hint = hint;
    setToolTip(hint);
    update();
}

void SideBarTile::setSubtitle(const QString& subtitle) {
    if (m_subtitle == subtitle)
        return;
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    update();
}

void SideBarTile::setLeadingIcon(const QString& name, const QColor& colour, bool filled) {
    // Polling tiles set their look again with every answer: the same icon again paints nothing.
    if (!m_leadingView && m_icon == name && m_iconColour == colour && m_filled == filled)
        return;
    // Removes a view that would otherwise cover the icon. Passing null leaves m_icon alone, so the
    // icon fields can be stored afterwards.
    setLeadingView(nullptr);
    m_icon = name;
    m_iconColour = colour;
    m_filled = filled;
    update();
}

void SideBarTile::setLeadingView(QWidget* view) {
    if (m_leadingView == view)
        return;
    // Deleted later rather than at once, so a view that is still handling an event stays valid
    // until control is back in the event loop.
    if (m_leadingView)
        m_leadingView->deleteLater();
    m_leadingView = view;
    if (view) {
        m_icon.clear();
        // setParent() hides a widget, hence the show() below. The view lets mouse events through,
        // so hover and clicks still reach the tile.
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize hint = view->sizeHint();
        const QRect box = leadingRect();
        view->setGeometry(QRect(box.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
        view->show();
    }
    update();
}

void SideBarTile::setBadge(std::optional<int> count) {
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

void SideBarTile::setTrailingIcon(const QString& name) {
    m_trailing = name;
    update();
}

// Changes the look alone: the button still emits clicked, so a handler has to check for itself
// whether there is something to do.
void SideBarTile::setClickable(bool clickable) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize SideBarTile::sizeHint() const { return {220, kHeight}; }
QSize SideBarTile::minimumSizeHint() const { return {120, kHeight}; }

// At height 50 the box starts at x 8 and y (50 - 32) / 2 = 9. QRect counts pixels, so right() is
// 39, not 40; paintEvent adds 1 for that when it computes where the text starts.
QRect SideBarTile::leadingRect() const {
    return QRect(kPadding, (height() - leadingSize) / 2, leadingSize, leadingSize);
}

void SideBarTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The view is in no layout, and setLeadingView placed it by the height of that moment, so it
    // has to be placed anew after a resize.
    if (m_leadingView) {
        const QSize hint = m_leadingView->sizeHint();
        const QRect box = leadingRect();
        m_leadingView->setGeometry(QRect(box.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
    }
}

void SideBarTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Tracked even while the tile is not clickable, so the highlight is right as soon as
    // setClickable(true) is called under the pointer.
    m_hovered = true;
    update();
}

void SideBarTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void SideBarTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_clickable && (m_hovered || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(isDown() ? 0.09 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

    const QRect lead = leadingRect();
    if (!m_icon.isEmpty()) {
        const QRectF iconRect(lead.center().x() - 11.0 + 0.5, lead.center().y() - 11.0 + 0.5, 22, 22);
        Icons::paint(p, iconRect, m_icon, m_iconColour, m_filled);
    }
    // A count of 0 is still drawn, as "0"; only an empty optional hides the badge. 99 shows as it
    // is, 100 as "99+".
    if (m_badge) {
        const QString text = *m_badge > 99 ? QStringLiteral("99+") : QString::number(*m_badge);
        QFont f = ThemeData::font(TextRole::LabelSmall);
        f.setWeight(QFont::Bold);
        f.setPixelSize(10);
        p.setFont(f);
        const int w = qMax(16, p.fontMetrics().horizontalAdvance(text) + 8);
        // The right end stays put and longer text grows to the left: with right() 39 and w 16 the
        // pill runs from 29 to 45, clear of the text at 50. The minimum width equals the height,
        // so a short count gives a circle.
        const QRectF pill(lead.right() - w + 6, lead.top() - 2, w, 16);
        p.setPen(QPen(QColor::fromRgba(tokens::plum), 1.5));
        p.setBrush(QColor::fromRgba(tokens::gradientMid));
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    }

    int right = width() - kPadding;
    if (!m_trailing.isEmpty()) {
        Icons::paint(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), m_trailing, white(0.6));
        right -= 18 + 6;
    }
    const int left = lead.right() + 1 + kGap;
    // At width 220 the text runs from 50 to 212, or to 188 beside a trailing icon. A very narrow
    // tile would give a negative width, which is raised to 0.
    const int textWidth = qMax(0, right - left);
    p.setFont(titleFont());
    const QFontMetrics titleMetrics = p.fontMetrics();
    const QFontMetrics subMetrics(subtitleFont());
    // Title and subtitle are centred as one block. With line heights of 20 and 16, say, the block
    // is 37 px, the title starts at (50 - 37) / 2 = 6 and the subtitle at 27.
    const int block = titleMetrics.height() + (m_subtitle.isEmpty() ? 0 : 1 + subMetrics.height());
    int y = (height() - block) / 2;
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth);
    const QString subtitle = subMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth);
    // Whatever had to be cut shows whole in the tooltip.
    QStringList tip;
    if (title != m_title)
        tip << m_title;
    if (subtitle != m_subtitle)
        tip << m_subtitle;
    if (!m_hint.isEmpty())
        tip << m_hint;
    // Compared first, so that a repaint with unchanged texts does not send the widget another
    // tooltip change event.
    if (toolTip() != tip.join(QLatin1Char('\n')))
        setToolTip(tip.join(QLatin1Char('\n')));
    p.setPen(white(0.95));
    p.drawText(QRect(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title);
    if (!m_subtitle.isEmpty()) {
        y += titleMetrics.height() + 1;
        p.setFont(subtitleFont());
        p.setPen(white(0.55));
        p.drawText(QRect(left, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   subtitle);
    }
}

}  // namespace tavimo
