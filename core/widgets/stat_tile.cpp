/*
 * Paints a card with a label, a value and optional icon, caption and corner button. layoutFor
 * turns a width into lines, fonts and positions, and both the size methods and paintEvent use it,
 * so measuring and drawing agree. Two progress values drive the motion: m_hover raises the card
 * and m_valueIn brings in the value on first show. The button is a real child widget, so
 * applyHover has to move it along with the painted card.
 */
#include "widgets/stat_tile.h"

#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/motion_clock.h"
#include "widgets/paint_util.h"

#include <QEasingCurve>
#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>
#include <QtMath>

namespace tavimo {

namespace {
constexpr qreal kPadding = 16;
constexpr qreal kChip = 34;  // 18 icon + 2 × 8 padding
// How far the card travels on hover. layoutFor adds it to the height, so the resting card, drawn
// this much lower, still fits.
constexpr qreal kRise = 3;
constexpr int kAction = 28;  // the corner action's button
}  // namespace

// The measurements for one width. The tops are those of the raised card; paintEvent shifts the
// painter for the rest.
struct StatTile::Layout {
    QStringList label;
    QString value;
    QFont valueFont;
    QStringList caption;
    qreal labelTop = 0;
    qreal rowHeight = 0;
    qreal valueTop = 0;
    qreal captionTop = 0;
    qreal height = 0;
};

StatTile::StatTile(const QString& label, const QString& value, const QString& caption, const QString& icon,
                   std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_caption(caption), m_icon(icon), m_accent(accent),
      m_hoverAnimation(new QVariantAnimation(this)), m_valueClock(new MotionClock(this, 520, false, this)) {
    setAccessibleName(label);
    setAccessibleDescription(value);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_hoverAnimation->setDuration(260);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toReal();
        applyHover();
    });
    connect(m_valueClock, &MotionClock::ticked, this, [this](qreal t) {
        // The clock's value is eased here, so m_valueIn is the eased progress and paintEvent can
        // use it directly as opacity and offset.
        m_valueIn = paint::cubicBezier(0.2, 0.8, 0.2, 1.0, t);
        update();
    });
}

// Looked up at each call, so a tile without an accent of its own follows the theme.
QColor StatTile::accent() const { return m_accent ? *m_accent : ThemeScope::of(this).colors.primary; }

// Swaps the value in place: m_valueIn is left alone, so the entrance does not play again.
void StatTile::setValue(const QString& value) {
    m_value = value;
    setAccessibleDescription(value);
    updateGeometry();
    update();
}

StatTile::Layout StatTile::layoutFor(qreal width) const {
    Layout l;
    const qreal inner = qMax<qreal>(0, width - 2 * kPadding);
    const QFont labelFont = ThemeData::font(TextRole::LabelLarge);
    const QFont valueFont = ThemeData::font(TextRole::HeadlineSmall);
    const QFont captionFont = ThemeData::font(TextRole::BodySmall);
    // At width 240 the inner width is 208; an icon leaves the label 162 of it, and an action
    // button as well leaves 130. paintEvent and oneLineLabelWidth repeat these deductions, so the
    // three must change together.
    qreal labelWidth = m_icon.isEmpty() ? inner : inner - kChip - 12;
    if (m_action)
        labelWidth -= kAction + 4;
    l.label = paint::wrapLines(m_label, labelFont, labelWidth, 2);
    // At least one line is counted, so the row keeps its height when the label wraps to nothing.
    const qreal labelHeight = QFontMetricsF(labelFont).lineSpacing() * qMax<qsizetype>(1, l.label.size());
    l.rowHeight = m_icon.isEmpty() ? labelHeight : qMax(kChip, labelHeight);
    if (m_action)
        l.rowHeight = qMax<qreal>(l.rowHeight, kAction);
    l.labelTop = kPadding + (l.rowHeight - labelHeight) / 2;
    // A value is a number: it is never cut. Too wide for the tile, it is set smaller until it fits.
    l.valueFont = valueFont;
    l.value = m_value;
    const qreal wide = QFontMetricsF(valueFont).horizontalAdvance(m_value);
    if (wide > inner && inner > 0) {
        // A font set in points has no pixel size of its own (-1), so the resolved one is asked
        // for. Size 24 with an advance of 312 in 208 gives 16; rounding down keeps the result from
        // coming out too wide, and 9 is the smallest size used.
        const qreal size = valueFont.pixelSize() > 0 ? valueFont.pixelSize() : QFontInfo(valueFont).pixelSize();
        l.valueFont.setPixelSize(std::max(9, int(std::floor(size * inner / wide))));
    }
    // Measured with the unshrunk font, so a long value does not make its tile shorter than its
    // neighbours.
    const QFontMetricsF vfm(valueFont);
    l.valueTop = kPadding + l.rowHeight + 12;
    qreal bottom = l.valueTop + vfm.height();
    if (!m_caption.isEmpty()) {
        l.caption = paint::wrapLines(m_caption, captionFont, inner, 2);
        l.captionTop = bottom + 2;
        bottom = l.captionTop + QFontMetricsF(captionFont).lineSpacing() * l.caption.size();
    }
    l.height = bottom + kPadding + kRise;
    return l;
}

int StatTile::oneLineLabelWidth() const {
    const qreal label = QFontMetricsF(ThemeData::font(TextRole::LabelLarge)).horizontalAdvance(m_label);
    // The extra pixel leaves slack for fractional text widths in the wrapping.
    return qCeil(label + 2 * kPadding + (m_icon.isEmpty() ? 0 : kChip + 12) + (m_action ? kAction + 4 : 0)) + 1;
}

int StatTile::wholeWidth() const {
    // The lines are joined with single spaces, so the label's own runs of white space are reduced
    // the same way before comparing.
    const QString label = m_label.simplified();
    const auto whole = [&](int width) { return layoutFor(width).label.join(QLatin1Char(' ')) == label; };
    // The label's lines only get fewer and longer as the tile widens: the narrowest whole width is found
    // by halving between what surely breaks and one line.
    int low = 0, high = oneLineLabelWidth();
    // `high` stays a width that shows the whole label and `low` one that does not, until they are
    // neighbours. From 200 the first try is 100, then 50 or 150, so some eight layouts are enough.
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (whole(mid) ? high : low) = mid;
    }
    const qreal value = QFontMetricsF(ThemeData::font(TextRole::HeadlineSmall)).horizontalAdvance(m_value);
    // The value has to fit at its full size as well, not only after shrinking.
    return qMax(high, qCeil(value + 2 * kPadding) + 1);
}

QSize StatTile::sizeHint() const { return QSize(240, heightForWidth(240)); }
QSize StatTile::minimumSizeHint() const { return QSize(140, heightForWidth(140)); }
int StatTile::heightForWidth(int width) const { return qCeil(layoutFor(width).height); }

void StatTile::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first show plays the entrance; a tile that is hidden and shown again keeps its
    // value in place.
    if (m_valueShown)
        return;
    m_valueShown = true;
    if (ReduceMotion::enabled()) {
        m_valueIn = 1;
        update();
    } else {
        m_valueClock->start();
    }
}

void StatTile::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    m_hovered = true;
    animateHover(true);
}

void StatTile::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    m_hovered = false;
    animateHover(false);
}

void StatTile::animateHover(bool on) {
    m_hoverAnimation->stop();
    if (ReduceMotion::enabled()) {
        m_hover = on ? 1 : 0;
        applyHover();
        return;
    }
    // Starts from where the card is now, so a pointer that leaves at 0.6 lowers it from 0.6
    // without a jump.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(on ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void StatTile::applyHover() {
    // The shadow is a graphics effect (it may paint outside the card) that exists only while raised.
    if (m_hover > 0.001) {
        if (!m_shadow) {
            m_shadow = new QGraphicsDropShadowEffect(this);
            setGraphicsEffect(m_shadow);
        }
        m_shadow->setBlurRadius(24);
        m_shadow->setOffset(0, 10);
        m_shadow->setColor(tokens::withOpacity(accent(), 0.14 * m_hover));
    } else if (m_shadow) {
        // Removing the effect deletes it, so the pointer must be cleared with it; the next hover
        // then makes a new one.
        setGraphicsEffect(nullptr);
        m_shadow = nullptr;
    }
    placeAction();
    update();
}

QToolButton* StatTile::setAction(const QString& icon, const QString& name, std::function<void()> onClick) {
    // The old button goes at once, so a pointer returned earlier is no longer valid. An empty icon
    // only removes it, and the result is then null.
    delete m_action;
    m_action = nullptr;
    m_actionIcon = icon;
    if (!icon.isEmpty()) {
        m_action = new QToolButton(this);
        m_action->setObjectName(QStringLiteral("tileAction"));
        m_action->setAccessibleName(name);
        m_action->setToolTip(name);
        m_action->setAutoRaise(true);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setFixedSize(kAction, kAction);
        m_action->setIconSize(QSize(18, 18));
        // An empty function is not connected, because calling one would throw at the click.
        if (onClick)
            connect(m_action, &QToolButton::clicked, this, std::move(onClick));
        refreshActionIcon();
        placeAction();
        // A child made after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_action->show();
    }
    updateGeometry();
    update();
    return m_action;
}

void StatTile::refreshActionIcon() {
    if (m_action)
        m_action->setIcon(Icons::icon(m_actionIcon, ThemeScope::of(this).colors.onSurfaceVariant, 18));
}

void StatTile::placeAction() {
    // It rises with the card.
    if (m_action)
        m_action->move(width() - int(kPadding) - kAction + 6, int(kPadding - 6 + kRise * (1 - m_hover)));
}

void StatTile::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeAction();
}

bool StatTile::event(QEvent* e) {
    if (e->type() == ThemeScope::changeEvent()) {
        // The shadow's colour and the button's icon were made from the old theme, so they are
        // renewed here; the rest is read afresh at the next paint.
        applyHover();
        refreshActionIcon();
    }
    return QWidget::event(e);
}

void StatTile::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    const QColor acc = accent();
    const Layout l = layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, kRise * (1 - m_hover));

    // The half-pixel inset puts the one-pixel outline on whole pixels, and the height leaves out
    // the travel added by layoutFor.
    const QRectF card(0.5, 0.5, width() - 1, height() - kRise - 1);
    QPainterPath shape;
    shape.addRoundedRect(card, theme.radii.card, theme.radii.card);
    p.fillPath(shape, theme.colors.surface);
    p.setPen(QPen(tokens::mix(theme.colors.outline, tokens::withOpacity(acc, 0.45), m_hover), 1));
    p.drawPath(shape);

    qreal x = kPadding;
    if (!m_icon.isEmpty()) {
        // Centred in the row, for a two-line label may be taller than the chip.
        const QRectF chip(kPadding, kPadding + (l.rowHeight - kChip) / 2, kChip, kChip);
        paint::drawBoxShadow(p, chip, 12, tokens::withOpacity(acc, 0.30), 10, QPointF(0, 4));
        QLinearGradient g(chip.topLeft(), chip.bottomRight());
        g.setColorAt(0, acc);
        g.setColorAt(1, tokens::mix(acc, QColor::fromRgba(tokens::orange), 0.45));
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, 12, 12);
        p.fillPath(chipShape, g);
        // White on the accent; ink when a pale salon brand would swallow a white glyph.
        const QColor glyph = acc.lightnessF() < 0.8f ? QColor(Qt::white) : QColor::fromRgba(tokens::ink);
        Icons::paint(p, chip.adjusted(8, 8, -8, -8), m_icon, glyph);
        x += kChip + 12;
    }
    paint::drawLines(p, l.label, ThemeData::font(TextRole::LabelLarge), QPointF(x, l.labelTop), width() - x - kPadding - (m_action ? kAction + 4 : 0),
                     Qt::AlignLeft, theme.colors.onSurfaceVariant);

    p.save();
    // The value fades in while it slides up from 8 below its place; the restore keeps the opacity
    // away from the caption.
    p.setOpacity(m_valueIn);
    paint::drawLines(p, {l.value}, l.valueFont,
                     QPointF(kPadding, l.valueTop + 8 * (1 - m_valueIn)), width() - 2 * kPadding, Qt::AlignLeft,
                     theme.colors.onSurface);
    p.restore();
    if (!l.caption.isEmpty())
        paint::drawLines(p, l.caption, ThemeData::font(TextRole::BodySmall), QPointF(kPadding, l.captionTop),
                         width() - 2 * kPadding, Qt::AlignLeft, theme.colors.onSurfaceVariant);
}

}  // namespace tavimo
