#pragma once
// Fixed colours of the product: the brand gradient and the colours that carry a meaning. They read the same
// in every theme, so they live here rather than in ThemeData.

#include <QColor>
#include <QLinearGradient>
#include <QPointF>

namespace tavimo::tokens {

// The brand gradient, left to right.
inline constexpr QRgb gradientStart = 0xFFFF2E6E;
inline constexpr QRgb gradientMid = 0xFFFF5A4E;
inline constexpr QRgb gradientEnd = 0xFFFFA62B;

inline constexpr QRgb defaultBrandLight = 0xFFE8205E;
inline constexpr QRgb defaultBrandDark = 0xFFFF6B95;

// Meaningful colours: good or paid, warning or partial, error or unpaid, anything else.
inline constexpr QRgb good = 0xFF16A34A;
inline constexpr QRgb warning = 0xFFD97706;
inline constexpr QRgb error = 0xFFDC2626;
inline constexpr QRgb neutral = 0xFF6B7085;
inline constexpr QRgb info = 0xFF2563EB;
inline constexpr QRgb violet = 0xFF6A4DFF;
inline constexpr QRgb brown = 0xFFB5520A;
inline constexpr QRgb pink = 0xFFE8205E;

inline constexpr QRgb orange = 0xFFFF8A1F;  // the warm accent the gradients mix towards
inline constexpr QRgb ink = 0xFF0B0C1A;      // dark text on light colours
inline constexpr QRgb plum = 0xFF140A12;     // the window's own background
inline constexpr QRgb white = 0xFFFFFFFF;

// The brand gradient stretched from `from` to `to`.
inline QLinearGradient brandGradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0.0, QColor::fromRgba(gradientStart));
    g.setColorAt(0.5, QColor::fromRgba(gradientMid));
    g.setColorAt(1.0, QColor::fromRgba(gradientEnd));
    return g;
}

// `c` at `opacity` (0..1) of its own alpha.
inline QColor withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// `a` moved towards `b` by the fraction t, every component (alpha too) linearly.
inline QColor mix(const QColor& a, const QColor& b, qreal t) {
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    QColor out;
    out.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                lerp(a.alphaF(), b.alphaF()));
    return out;
}

// `top` at `opacity` laid over the opaque `bottom`.
inline QColor over(const QColor& top, qreal opacity, const QColor& bottom) {
    QColor t = top;
    t.setAlphaF(1.0f);
    QColor out = mix(bottom, t, opacity);
    out.setAlphaF(1.0f);
    return out;
}

}  // namespace tavimo::tokens
