/*
 * Lays out the desktop window, with the side bar at the left and the page in a rounded card, and
 * paints the side bar's own pieces: headings, rows and small cards. On each resize the shell
 * places the side bar, the page card and an overlay on top of the card. The shell paints the
 * backdrop and the card's shadow; the overlay paints the same again over the page's square corners
 * through paintBackdrop(), so colours, shadow and m_shadowDue must agree in both. In a row, hover
 * and selection changes go through animateTo(), whose animation feeds two blend values to
 * paintEvent().
 */
#include "desktop/shell_layout.h"

#include "platform/reduce_motion.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/paint_util.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavimo {
namespace {

constexpr int kCardTop = 8;     // space between the title bar and the page card
constexpr int kCardRight = 8;
constexpr int kCardBottom = 8;
constexpr int kIconSize = 20;
constexpr int kItemPaddingH = 12;
constexpr int kItemRadius = 12;

QColor white(qreal opacity) { return tokens::withOpacity(QColor::fromRgba(tokens::white), opacity); }

QFont groupFont() {
    QFont f = ThemeData::font(TextRole::LabelSmall);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return f;
}

QFont hintFont() { return ThemeData::font(TextRole::LabelSmall); }

QFont labelFont(bool bold) {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(bold ? QFont::Bold : QFont::Medium);
    return f;
}

}  // namespace

// ---- SideNavGroup

SideNavGroup::SideNavGroup(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SideNavGroup::sizeHint() const {
    const QFontMetrics fm(groupFont());
    return {fm.horizontalAdvance(m_title.toUpper()) + 2 * kItemPaddingH, fm.height() + 16};
}

void SideNavGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(groupFont());
    p.setPen(white(0.38));
    // Takes 10 above and 4 below out of the 16 that sizeHint() adds, so the text keeps 2 pixels
    // more than its own height.
    const QRect area = rect().adjusted(kItemPaddingH, 10, -kItemPaddingH, -4);
    p.drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               p.fontMetrics().elidedText(m_title.toUpper(), Qt::ElideRight, area.width()));
}

// ---- SideNavItem

SideNavItem::SideNavItem(QString icon, QString selectedIcon, QString label, bool selected,
                         std::optional<QString> hint, QWidget* parent)
    : QAbstractButton(parent),
      m_icon(std::move(icon)),
      m_selectedIcon(std::move(selectedIcon)),
      m_label(std::move(label)),
      m_hint(std::move(hint)),
      m_selected(selected),
      m_selectedLook(selected ? 1 : 0),
      m_animation(new QVariantAnimation(this)) {
    setText(m_label);
    setAccessibleName(m_label);
    if (m_hint)
        setToolTip(m_label + QStringLiteral(" (") + *m_hint + QLatin1Char(')'));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);  // the shell keeps the keyboard for its shortcuts
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The animation runs only from 0 to 1; both looks are blended from where they stood at the
    // start to where the flags point now. With m_fromHover at 0.4 and the pointer inside, a t of
    // 0.5 gives 0.7. The flags have to be set before animateTo() is called.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        const qreal hover = m_hovered ? 1 : 0;
        const qreal sel = m_selected ? 1 : 0;
        m_hoverLook = m_fromHover + (hover - m_fromHover) * t;
        m_selectedLook = m_fromSelected + (sel - m_fromSelected) * t;
        update();
    });
}

QSize SideNavItem::sizeHint() const { return {200, rowHeight}; }
QSize SideNavItem::minimumSizeHint() const { return {80, rowHeight}; }

void SideNavItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    animateTo(m_hovered ? 1 : 0, selected ? 1 : 0);
}

void SideNavItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    animateTo(1, m_selected ? 1 : 0);
}

void SideNavItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    animateTo(0, m_selected ? 1 : 0);
}

// Starting from the looks as drawn now lets a fade turn round midway without a jump. The arguments
// count only when the change is immediate, with reduced motion or a hidden row; the animation
// reads m_hovered and m_selected instead. The from values must be in place before start(), which
// can already report the first value.
void SideNavItem::animateTo(qreal hover, qreal selected) {
    m_animation->stop();
    if (ReduceMotion::enabled() || !isVisible()) {
        m_hoverLook = hover;
        m_selectedLook = selected;
        update();
        return;
    }
    m_fromHover = m_hoverLook;
    m_fromSelected = m_selectedLook;
    m_animation->start();
}

void SideNavItem::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    const QColor primary = theme.colors.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Half a pixel inwards, so the outline, one pixel wide, falls on whole pixels and is not cut
    // off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal sel = m_selectedLook;

    // Hover wash, fading out as the selected look comes in.
    if (m_hoverLook > 0 && sel < 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.06 * m_hoverLook * (1 - sel)));
        p.drawRoundedRect(box, kItemRadius, kItemRadius);
    }
    if (sel > 0) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, tokens::withOpacity(primary, 0.30 * sel));
        g.setColorAt(1, tokens::withOpacity(primary, 0.08 * sel));
        p.setBrush(g);
        p.setPen(QPen(tokens::withOpacity(primary, sel), 1));
        p.drawRoundedRect(box, kItemRadius, kItemRadius);
    }

    const qreal restOpacity = 0.68 + 0.24 * m_hoverLook;
    const QColor plain = white(restOpacity);
    const QColor iconColour = tokens::mix(plain, primary, sel);
    const QRectF iconRect(kItemPaddingH, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    Icons::paint(p, iconRect, m_selected ? m_selectedIcon : m_icon, iconColour, m_selected);

    qreal right = width() - kItemPaddingH;
    // *m_hint is read without a check of its own, so hintShown() has to imply that there is a
    // hint. In a row 200 wide with a hint of 40, right goes from 188 to 140; the label starts at
    // 44 and gets 96 pixels.
    if (hintShown()) {
        p.setFont(hintFont());
        const int w = p.fontMetrics().horizontalAdvance(*m_hint);
        const QRectF hintRect(right - w, 0, w, height());
        p.setPen(white(0.35));
        p.drawText(hintRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, *m_hint);
        right -= w + 8;
    }
    const QFont font = labelFont(m_selected);
    p.setFont(font);
    p.setPen(tokens::mix(plain, white(1.0), sel));
    const qreal left = iconRect.right() + 12;
    const QRectF labelRect(left, 0, qMax<qreal>(0, right - left), height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(labelRect.width())));
}

// ---- ChromeCard

ChromeCard::ChromeCard(int padding, QWidget* parent) : QFrame(parent), m_body(new QVBoxLayout(this)) {
    m_body->setContentsMargins(padding, padding, padding, padding);
    m_body->setSpacing(0);
}

void ChromeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(white(0.05));
    p.setPen(QPen(white(0.08), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- DesktopShell

namespace {

// The page card: the page theme's background behind the page.
class PageCard : public QWidget {
public:
    explicit PageCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pageCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), ThemeScope::of(this).colors.background);
    }
};

const QColor& shadowColour() {
    static const QColor c = tokens::withOpacity(QColor(0, 0, 0), 0.45);
    return c;
}
constexpr qreal kShadowBlur = 28;
constexpr QPointF kShadowOffset{0, 10};

}  // namespace

// Lies over the page card and repaints what is under the card outside its rounded corners, so the page
// (whatever it draws) is clipped to the card's shape with anti-aliased edges.
class PageCardCorners : public QWidget {
public:
    explicit PageCardCorners(DesktopShell* shell) : QWidget(shell), m_shell(shell) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the overlay leaves the page visible wherever
        // paintEvent() does not paint.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const qreal r = DesktopShell::cardRadius;
        const QRectF box(rect());
        QPainterPath outside;
        outside.addRect(box);
        QPainterPath card;
        card.addRoundedRect(box, r, r);
        outside = outside.subtracted(card);
        // Only the four corner squares can need paint.
        QRegion corners;
        // Rounding up gives squares that cover the rounded part even when the radius is no whole
        // number. A repaint of the page's middle touches none of them and returns before any
        // painting is set up.
        const int c = int(r) + 1;
        corners += QRect(0, 0, c, c);
        corners += QRect(width() - c, 0, c, c);
        corners += QRect(0, height() - c, c, c);
        corners += QRect(width() - c, height() - c, c, c);
        if (!event->region().intersects(corners))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(outside);
        m_shell->paintBackdrop(p, pos());
    }

private:
    DesktopShell* m_shell;
};

// sideBar must not be null, as it is used at once; page may be. Both become descendants of the
// shell and are deleted with it.
DesktopShell::DesktopShell(QWidget* sideBar, QWidget* page, int sideBarWidth, std::optional<QColor> brand,
                           QWidget* parent)
    : QWidget(parent), m_sideBar(sideBar), m_sideBarWidth(sideBarWidth), m_brand(brand) {
    m_sideBar->setParent(this);
    m_sideBar->setObjectName(QStringLiteral("sideBar"));
    m_card = new PageCard(this);
    if (page)
        static_cast<QVBoxLayout*>(m_card->layout())->addWidget(page);
    m_corners = new PageCardCorners(this);
    m_corners->raise();
    applySideBarTheme();
}

void DesktopShell::setBrand(std::optional<QColor> brand) {
    if (m_themed && brand == m_brand)
        return;
    m_brand = brand;
    applySideBarTheme();
}

void DesktopShell::applySideBarTheme() {
    m_themed = true;
    ThemeScope::apply(m_sideBar, TavimoTheme::dark(m_brand));
    // White is the side bar's own text colour, whatever the dark scheme's text colour is.
    QPalette palette = m_sideBar->palette();
    // Changed after ThemeScope::apply(), starting from the palette as it then stands, so that
    // nothing the theme sets replaces the white and the other roles keep their colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor::fromRgba(tokens::white));
    m_sideBar->setPalette(palette);
}

// For a shell of 1200 by 800 and a side bar of 240 this is x 240, y 8, 952 wide and 784 high. A
// window smaller than the margins gives an empty card, not a negative size.
QRect DesktopShell::cardRect() const {
    return QRect(m_sideBarWidth, kCardTop, qMax(0, width() - m_sideBarWidth - kCardRight),
                 qMax(0, height() - kCardTop - kCardBottom));
}

void DesktopShell::place() {
    m_sideBar->setGeometry(0, 0, m_sideBarWidth, height());
    m_card->setGeometry(cardRect());
    // The overlay has to cover the card exactly, since it derives the rounded shape from its own
    // size, and stay above it to hide the corners.
    m_corners->setGeometry(cardRect());
    m_corners->raise();
}

void DesktopShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Paints in the shell's coordinates on a widget lying at origin. With origin (240, 8) the shift by
// (-240, -8) brings the shell's point (240, 8) to the widget's (0, 0), so the shadow continues
// without a seam. The caller sets the clip; the fill alone would cover the whole card.
void DesktopShell::paintBackdrop(QPainter& painter, const QPoint& origin) const {
    painter.save();
    painter.translate(-origin);
    painter.fillRect(QRect(origin, m_corners->size()), QColor::fromRgba(tokens::plum));
    const QRect card = cardRect();
    paint::drawBoxShadow(painter, card, cardRadius, shadowColour(), kShadowBlur, kShadowOffset, !m_shadowDue);
    painter.restore();
}

void DesktopShell::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One rectangle of the region at a time: clipped to a region of several (a side-bar entry and the page
    // area changing in one frame) the fill and the shadow cost several times what they do clipped to each.
    bool shadowDrawn = true;
    for (const QRect& part : event->region()) {
        // The draw call stands to the left of && below, so each part gets its attempt even after
        // an earlier one returned false; one false is enough to ask for another frame.
        p.setClipRect(part);
        p.fillRect(part, QColor::fromRgba(tokens::plum));
        // The shell's first frame does not wait for the card's blurred shadow to be made: it comes in the
        // next frame, here and in the corners over the card alike.
        shadowDrawn = paint::drawBoxShadow(p, cardRect(), cardRadius, shadowColour(), kShadowBlur, kShadowOffset,
                                           !m_shadowDue) && shadowDrawn;
    }
    if (!shadowDrawn) {
        // Bound to this object, the timer does nothing if the shell is gone by then.
        QTimer::singleShot(0, this, [this] {
            // Set before both updates, so the shell and the corners make their next paint with the
            // same flag and the shadow matches in both.
            m_shadowDue = true;
            update();
            m_corners->update();
        });
    }
}

}  // namespace tavimo
