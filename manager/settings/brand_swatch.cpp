/*
 * Draws a round colour swatch that can be marked, and a small sample card showing a salon in a
 * chosen colour. For the swatch, setMarked moves m_ring between 0 and 1, directly or through the
 * animation, and paintEvent uses it as the opacity of ring and tick. The sample card takes its
 * name, logo and colour at construction and builds its own theme from that colour.
 */
#include "manager/settings/brand_swatch.h"

#include "platform/reduce_motion.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"
#include "widgets/salon_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavimo {

BrandSwatch::BrandSwatch(const QString& hex, QWidget* parent)
    : QAbstractButton(parent), m_hex(hex), m_colour(SalonAvatar::parseColor(hex).value_or(QColor())),
      m_animation(new QVariantAnimation(this)) {
    setAccessibleName(hex);
    setToolTip(hex);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    m_animation->setDuration(160);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_ring = v.toReal();
        update();
    });
}

void BrandSwatch::setMarked(bool marked) {
    // Repeating the current mark must not restart a fade that is already running.
    if (marked == m_marked)
        return;
    m_marked = marked;
    m_animation->stop();
    const qreal target = marked ? 1 : 0;
    // With reduced motion, or while the swatch is hidden, the ring jumps to its end value, so a
    // swatch marked before it is shown appears with the full ring at once.
    if (ReduceMotion::enabled() || !isVisible()) {
        m_ring = target;
        update();
        return;
    }
    // Starting from the present opacity avoids a jump when the mark flips mid-fade: unmarked at
    // 0.4, the ring goes from 0.4 down to 0.
    m_animation->setStartValue(m_ring);
    m_animation->setEndValue(target);
    m_animation->start();
}

void BrandSwatch::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (m_ring > 0) {
        // The 3 px ring in the main text colour, fading in with the mark.
        QColor ring = theme.colors.onSurface;
        ring.setAlphaF(m_ring);
        p.setPen(QPen(ring, 3));
        p.setBrush(Qt::NoBrush);
        // A 3 px pen reaches 1.5 px to either side of its path, so this inset puts the ring's
        // outer edge exactly on the 40 px box without clipping.
        p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
        // Derived from the swatch's own colour, not the surrounding theme, because the tick lies
        // on that fill.
        QColor tick = TavimoTheme::onColor(m_colour);
        tick.setAlphaF(m_ring);
        // 11 + 18 + 11 = 40, so the tick is centred; a change to the fixed size needs new numbers
        // here.
        Icons::paint(p, QRectF(11, 11, 18, 18), QStringLiteral("check"), tick);
    }
}

BrandPreview::BrandPreview(const QString& name, const QString& logoUrl, const QString& colour, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("brandPreview"));
    // The light theme is used whatever theme surrounds the card.
    const ThemeData preview = TavimoTheme::light(SalonAvatar::parseColor(colour));
    // Set on the card itself, so the preview colours stay within it and the rest of the page keeps
    // its own.
    ThemeScope::apply(this, preview);
    m_fill = preview.colors.surfaceContainerLowest;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* avatar = new SalonAvatar(name, logoUrl, colour, 56, true, this);
    avatar->setObjectName(QStringLiteral("previewAvatar"));
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(name, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeData::font(TextRole::TitleMedium));
    texts->addWidget(title);
    // Fixed sample text, not data of the salon.
    auto* wait = new QLabel(QStringLiteral("~10 min wait · 2.1 km"), this);
    QFont bold = ThemeData::font(TextRole::BodyMedium);
    bold.setBold(true);
    wait->setFont(bold);
    wait->setProperty("tone", QStringLiteral("primary"));
    texts->addWidget(wait);
    row->addLayout(texts, 1);
    auto* join = new QPushButton(QStringLiteral("Join queue"), this);
    join->setObjectName(QStringLiteral("previewJoin"));
    join->setFocusPolicy(Qt::NoFocus);  // a picture of a button: it does nothing
    row->addWidget(join);
}

}  // namespace tavimo

namespace tavimo {

// Paints the background from the colour saved at construction. QFrame's own painting is not
// called, so a frame style set on the card would not show.
void BrandPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), 18, 18);
}

}  // namespace tavimo
