#include "widgets/backdrop.h"

#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/motion_clock.h"
#include "widgets/paint_util.h"

#include <QMatrix4x4>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <random>

namespace tavimo {
namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(float(qBound<qreal>(0, a, 1)));
    return c;
}

constexpr qreal kStillFrame = 0.3;
constexpr int kMargin = 8;  // room around a floating piece's drawing for its soft shadow
// The soft layers (gradient, glows, ribbon bands) are drawn at a quarter of the size and scaled up: they
// have no sharp detail, and this keeps a full-window frame cheap.
constexpr qreal kSoftScale = 0.25;

struct Ribbon {
    QPolygonF top;
    QPolygonF bottom;
};

Ribbon ribbon(int i, qreal W, qreal H, qreal t) {
    const qreal h = t * 2 * M_PI * (i % 2 == 0 ? 1 : 2) + 2.2 * i;
    const qreal A = 30 + 10 * i;
    Ribbon r;
    for (qreal x = -10; x <= W + 10; x += 10) {
        const qreal y = A * qSin(x / 140 + h) + (0.28 + 0.2 * i) * H + 0.45 * A * qSin(x / 53 - 1.4 * h + i);
        r.top << QPointF(x, y);
        r.bottom << QPointF(x, y + 46 + 20 * i + 14 * qSin(x / 95 + 0.5 * h));
    }
    return r;
}

void paintSoft(QPainter& p, qreal W, qreal H, qreal t, bool light) {
    // 1. Background.
    QLinearGradient bg(0, 0, W, H);
    const QRgb stops[2][3] = {{0xFF1A0B16, 0xFF2B0F22, 0xFF3A1020}, {0xFFFF2E6E, 0xFFFF5A4E, 0xFFFFA62B}};
    for (int i = 0; i < 3; ++i)
        bg.setColorAt(i / 2.0, rgb(stops[light ? 1 : 0][i]));
    p.fillRect(QRectF(0, 0, W, H), bg);

    // 2. Glows.
    struct Glow {
        QRgb colour;
        qreal opacity;
    };
    static const QList<Glow> bright = {{0xFFFFFFFF, 0.22}, {0xFFFFD08A, 0.30}, {0xFFFF2E6E, 0.35}};
    static const QList<Glow> dark = {{0xFFFF2E6E, 0.42}, {0xFFFF5A4E, 0.34}, {0xFFFFA62B, 0.28}, {0xFF6A4DFF, 0.18}};
    const QList<Glow>& glows = light ? bright : dark;
    const int n = int(glows.size());
    for (int i = 0; i < n; ++i) {
        const qreal a = (qreal(i) / n + t) * 2 * M_PI;
        const qreal k = i % 2 == 0 ? 1 : -0.8;
        const qreal m = i % 2 == 0 ? 1 : 2;
        const QPointF c((0.5 + 0.38 * qCos(1.7 * i + a) * k) * W, (0.45 + 0.32 * qSin(m * a + i)) * H);
        const qreal r = (0.42 + 0.08 * qSin(2 * a + i)) * qMax(W, H);
        QRadialGradient g(c, r);
        const QColor colour = rgb(glows[i].colour);
        g.setColorAt(0, alpha(colour, glows[i].opacity));
        g.setColorAt(1, alpha(colour, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }

    // 3a. Ribbon bands.
    for (int i = 0; i < 3; ++i) {
        const Ribbon r = ribbon(i, W, H, t);
        QPolygonF band = r.top;
        for (auto it = r.bottom.crbegin(); it != r.bottom.crend(); ++it)
            band << *it;
        QLinearGradient g(0, 0, W, 0);
        g.setColorAt(0, QColor(255, 255, 255, qRound(255 * (light ? 0.14 : 0.08))));
        g.setColorAt(1, QColor(255, 255, 255, qRound(255 * 0.01)));
        p.setBrush(g);
        p.drawPolygon(band);
    }
}

// The vignette's darkening (0..1 of black) at a point: transparent at its centre, full at its radius.
qreal vignetteAt(QPointF pt, qreal W, qreal H, bool light) {
    const QPointF c(W / 2, 0.4 * H);
    const qreal radius = 1.2 * qMin(W, H);
    if (radius <= 0)
        return 0;
    const qreal d = qMin<qreal>(1, QLineF(c, pt).length() / radius);
    return d * (light ? 0.08 : 0.28);
}

// `vignetteBelow`: the vignette was already drawn (in the soft layer), so the dots take its darkening
// themselves, as if it lay over them.
void paintSharp(QPainter& p, qreal W, qreal H, qreal t, bool light, bool vignetteBelow) {
    // 3b. Ribbon edges.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const Ribbon r = ribbon(i, W, H, t);
        if (i == 0)
            p.setPen(QPen(alpha(rgb(tokens::gradientEnd), 0.5), 1.6));
        else
            p.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.18)), 1));
        p.drawPolyline(r.top);
    }
    // 4. Twinkles: the same generator from the same seed on every frame, so the dots keep their places.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        const qreal px = uniform(rng);
        const qreal py = uniform(rng);
        const qreal ph = uniform(rng);
        const qreal pr = uniform(rng);
        qreal opacity = 0.12 + 0.35 * (0.5 + 0.5 * qSin((ph + 3 * t) * 2 * M_PI));
        if (vignetteBelow)
            opacity *= 1 - vignetteAt(QPointF(px * W, py * H), W, H, light);
        p.setBrush(QColor(255, 255, 255, qRound(255 * opacity)));
        const qreal radius = 0.8 + 1.4 * pr;
        p.drawEllipse(QPointF(px * W, py * H), radius, radius);
    }
}

void paintVignette(QPainter& p, qreal W, qreal H, bool light) {
    const QPointF c(W / 2, 0.4 * H);
    QRadialGradient g(c, 1.2 * qMin(W, H));
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, qRound(255 * (light ? 0.08 : 0.28))));
    p.fillRect(QRectF(0, 0, W, H), g);
}

}  // namespace

// ---- TavimoBackdrop ----

TavimoBackdrop::TavimoBackdrop(bool light, QWidget* child, QWidget* parent, int periodMs)
    : QWidget(parent), m_light(light), m_clock(new MotionClock(this, periodMs, true, this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The motion is slow (a 26 s loop: a ribbon edge moves under a pixel per frame even at 15 frames a
    // second, the glows are soft), so a full-window frame is drawn 15 times a second, not 60.
    m_clock->setFrameInterval(66);
    m_clock->setValue(ReduceMotion::enabled() ? kStillFrame : 0);
    // Frames follow the clock's ticks only: repaints in between (views over the backdrop moving) copy the
    // last frame instead of drawing a new one.
    connect(m_clock, &MotionClock::ticked, this, [this](qreal t) {
        m_t = t;
        update();
    });
    m_t = m_clock->value();
    setChild(child);
}

void TavimoBackdrop::setLight(bool light) {
    if (light == m_light)
        return;
    m_light = light;
    m_frameT = -1;
    update();
}

void TavimoBackdrop::setCornerRadius(qreal radius) {
    m_radius = qMax<qreal>(0, radius);
    setAttribute(Qt::WA_OpaquePaintEvent, m_radius == 0);
    setAttribute(Qt::WA_TranslucentBackground, m_radius > 0);
    update();
}

void TavimoBackdrop::setChild(QWidget* child) {
    if (child == m_child)
        return;
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
        m_child->show();
    }
}

void TavimoBackdrop::refreshMotion() {
    if (ReduceMotion::enabled()) {
        m_clock->stop();
        m_clock->setValue(kStillFrame);
    } else if (!m_clock->isRunning()) {
        m_clock->start();
    }
}

void TavimoBackdrop::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refreshMotion();
}

bool TavimoBackdrop::event(QEvent* e) {
    if (e->type() == ThemeScope::changeEvent())
        refreshMotion();
    return QWidget::event(e);
}

void TavimoBackdrop::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_child)
        m_child->setGeometry(rect());
    m_frameT = -1;
}

void TavimoBackdrop::paintFrame(QPainter& p, QSizeF size, qreal t, bool light) {
    const qreal W = size.width();
    const qreal H = size.height();
    if (W <= 0 || H <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintSoft(p, W, H, t, light);
    paintSharp(p, W, H, t, light, false);
    paintVignette(p, W, H, light);
    p.restore();
}

void TavimoBackdrop::renderFrame() {
    const qreal W = width();
    const qreal H = height();
    const qreal dpr = devicePixelRatioF();
    const QSize px = (QSizeF(W, H) * dpr).toSize();
    if (m_frame.size() != px)
        m_frame = QImage(px, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(dpr);
    const qreal t = m_t;

    const QSize lowSize(qMax(1, qCeil(W * kSoftScale)), qMax(1, qCeil(H * kSoftScale)));
    QImage low(lowSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter lp(&low);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(lowSize.width() / W, lowSize.height() / H);
        paintSoft(lp, W, H, t, m_light);
        // The vignette is as soft as the rest of this layer; the sharp dots above take its darkening.
        paintVignette(lp, W, H, m_light);
    }
    QPainter p(&m_frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, W, H), low);
    p.setRenderHint(QPainter::Antialiasing);
    paintSharp(p, W, H, t, m_light, true);
    m_frameT = t;
    ++m_frames;
}

void TavimoBackdrop::paintEvent(QPaintEvent* e) {
    if (width() <= 0 || height() <= 0)
        return;
    if (m_frameT != m_t || m_frame.isNull() || m_frame.devicePixelRatio() != devicePixelRatioF())
        renderFrame();
    QPainter p(this);
    const qreal dpr = m_frame.devicePixelRatio();
    if (m_radius > 0) {
        // The frame as a brush over a rounded box, so the corners are smooth.
        QBrush brush(m_frame);
        brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(e->rect());
        p.fillPath(box, brush);
        return;
    }
    const QRect r = e->rect();
    p.drawImage(QRectF(r), m_frame, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}

// ---- SalonFloaters ----

SalonFloaters::SalonFloaters(QList<FloatPiece> pieces, bool outline, qreal opacity, QWidget* parent)
    : QWidget(parent), m_pieces(std::move(pieces)), m_outline(outline), m_opacity(qBound<qreal>(0, opacity, 1)),
      m_enter(new MotionClock(this, 1600, false, this)), m_loop(new MotionClock(this, 9000, true, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_enter->setFrameInterval(33);
    m_loop->setFrameInterval(33);
    // Both clocks drive one repaint per frame: when the entry is running the loop's ticks suffice.
    connect(m_loop, &MotionClock::ticked, this, [this] { repaintPieces(); });
    connect(m_enter, &MotionClock::ticked, this, [this] {
        if (!m_loop->isTicking())
            repaintPieces();
    });
    if (ReduceMotion::enabled())
        m_enter->setValue(1);
}

QList<FloatPiece> SalonFloaters::signInSet() {
    using O = SalonObject;
    return {
        {O::Scissors, 0.10, 0.12, 92, -0.35, 0.0, 1.0, rgb(0xFFE8205E)},
        {O::Dryer, 0.70, 0.08, 110, 0.18, 0.3, 1.15, rgb(0xFFFF5A4E)},
        {O::Polish, 0.80, 0.55, 74, 0.22, 0.62, 0.9, rgb(0xFFFF2E6E)},
        {O::Comb, 0.06, 0.62, 96, -0.2, 0.15, 0.85, rgb(0xFFFF8A1F)},
        {O::Lipstick, 0.44, 0.78, 66, 0.3, 0.45, 1.2, rgb(0xFFE8205E)},
        {O::Mirror, 0.40, 0.04, 62, -0.1, 0.8, 0.8, rgb(0xFFFFA62B)},
        {O::Brush, 0.88, 0.28, 64, 0.4, 0.5, 1.05, rgb(0xFFFF5A4E)},
        {O::Sparkle, 0.58, 0.40, 26, 0.0, 0.2, 1.4, rgb(0xFFE8205E)},
        {O::Sparkle, 0.24, 0.40, 18, 0.0, 0.7, 1.3, rgb(0xFFE8205E)},
        {O::Spray, 0.22, 0.86, 58, -0.25, 0.9, 0.95, rgb(0xFFFF8A1F)},
    };
}

QList<FloatPiece> SalonFloaters::headerSet() {
    using O = SalonObject;
    const QColor c = rgb(0xFFE8205E);
    return {
        {O::Scissors, 0.04, 0.18, 46, -0.4, 0.0, 0.8, c}, {O::Comb, 0.80, 0.10, 52, 0.25, 0.4, 0.9, c},
        {O::Dryer, 0.90, 0.55, 54, -0.15, 0.7, 1.0, c},   {O::Sparkle, 0.62, 0.30, 16, 0.0, 0.2, 1.2, c},
        {O::Polish, 0.30, 0.65, 34, 0.2, 0.55, 0.85, c},  {O::Sparkle, 0.18, 0.08, 12, 0.0, 0.85, 1.1, c},
    };
}

void SalonFloaters::refreshMotion() {
    if (ReduceMotion::enabled()) {
        m_loop->stop();
        m_enter->stop();
        m_enter->setValue(1);
    } else {
        if (!m_loop->isRunning())
            m_loop->start();
        if (m_enter->value() == 0 && !m_enter->isRunning())
            m_enter->start();
    }
    update();
}

QRegion SalonFloaters::pieceRegion() const {
    QRegion region;
    const int n = int(m_pieces.size());
    const QSizeF area = size();
    const qreal enter = m_enter->value();
    const qreal loop = m_loop->value();
    for (int k = 0; k < n; ++k) {
        const FloatPiece& piece = m_pieces[k];
        const qreal e = entry(k, n, enter);
        if (e <= 0)
            continue;
        const QRectF box(piece.x * area.width() - kMargin, piece.y * area.height() - kMargin, piece.size + 2 * kMargin,
                         piece.size + 2 * kMargin);
        region += pieceTransform(piece, area, e, loop).mapRect(box).toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    return region;
}

void SalonFloaters::repaintPieces() {
    // Over a running backdrop, its next frame repaints this whole area anyway: after the fly-in (which
    // wants every frame) the pieces move in step with it, so nothing below them is repainted twice.
    auto* backdrop = dynamic_cast<TavimoBackdrop*>(parentWidget());
    if (backdrop && backdrop->clock()->isTicking() && !m_enter->isTicking()) {
        m_lastRegion = QRegion();
        return;
    }
    // Only where the pieces were and where they are now: the views below repaint just those parts.
    const QRegion now = pieceRegion();
    update(now + m_lastRegion);
    m_lastRegion = now;
}

void SalonFloaters::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refreshMotion();
}

bool SalonFloaters::event(QEvent* e) {
    // A re-applied theme is how a changed reduce-motion setting reaches the views, as for the backdrop.
    if (e->type() == ThemeScope::changeEvent())
        refreshMotion();
    return QWidget::event(e);
}

qreal SalonFloaters::entry(int k, int n, qreal v) {
    if (n <= 0)
        return 1;
    const qreal a = qreal(k) / n * 0.5;
    const qreal b = qMin<qreal>(a + 0.5, 1);
    if (v <= a)
        return 0;
    if (v >= b)
        return 1;
    return paint::cubicBezier(0.215, 0.61, 0.355, 1, (v - a) / (b - a));
}

QTransform SalonFloaters::pieceTransform(const FloatPiece& piece, QSizeF area, qreal e, qreal loop) {
    const qreal theta = (loop + piece.phase) * 2 * M_PI;
    const qreal s = qSin(theta);
    const qreal c = qCos(theta);
    const QPointF offset = QPointF(6 * s, 9 * c) * piece.amp +
                           QPointF((piece.x - 0.5) * 120, (piece.y - 0.5) * 90) * (1 - e);
    const QPointF topLeft(piece.x * area.width(), piece.y * area.height());
    const QPointF centre = topLeft + QPointF(piece.size / 2, piece.size / 2);

    // A gentle rocking in depth: a 4 × 4 perspective (row 3, column 2), a turn in the picture plane and a
    // turn about the horizontal axis, about the piece's centre, then moved by the offset.
    QMatrix4x4 m;
    m.translate(float(offset.x() + centre.x()), float(offset.y() + centre.y()));
    QMatrix4x4 perspective;
    perspective(3, 2) = 0.001f;
    m *= perspective;
    m.rotate(float(qRadiansToDegrees(piece.tilt + 0.05 * s * piece.amp + 0.5 * (1 - e))), 0, 0, 1);
    m.rotate(float(qRadiansToDegrees(0.08 * c * piece.amp)), 1, 0, 0);
    m.translate(float(-centre.x()), float(-centre.y()));
    return m.toTransform();
}

void SalonFloaters::paintEvent(QPaintEvent*) {
    const int n = int(m_pieces.size());
    if (n == 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // The pieces' drawings are made once (per pixel ratio), each when it first shows: they come in one
    // after another, so the first frame, before any has, draws none. Each frame only moves and fades them.
    constexpr int margin = kMargin;
    if (m_pictures.size() != n || m_pictureDpr != dpr) {
        m_pictures = QList<QPixmap>(n);
        m_pictureDpr = dpr;
    }
    QPainter p(this);
    // Smooth sampling; no edge antialiasing: the pictures have transparent margins, and it would double
    // the cost of every frame.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(box);
    }
    const QSizeF area = size();
    const qreal enter = m_enter->value();
    const qreal loop = m_loop->value();
    for (int k = 0; k < n; ++k) {
        const FloatPiece& piece = m_pieces[k];
        const qreal e = entry(k, n, enter);
        const qreal opacity = qBound<qreal>(0, e, 1) * m_opacity;
        if (opacity <= 0)
            continue;
        if (m_pictures[k].isNull())
            m_pictures[k] = renderSalonObject(piece.object, piece.size, piece.color, m_outline, dpr, margin);
        p.setTransform(pieceTransform(piece, area, e, loop));
        p.setOpacity(opacity);
        const QPointF topLeft(piece.x * area.width() - margin, piece.y * area.height() - margin);
        p.drawPixmap(topLeft, m_pictures[k]);
    }
}

}  // namespace tavimo
