#pragma once
// The fixed colours of the dashboard: the same in both modes, like the status colours. Everything else
// comes from the theme.

#include "theme/tokens.h"

#include <QColor>
#include <QList>

namespace tavimo::report_colors {

inline QColor collected() { return QColor::fromRgba(tokens::good); }
inline QColor outstanding() { return QColor::fromRgba(tokens::warning); }
inline QColor expenses() { return QColor::fromRgba(tokens::gradientMid); }
inline QColor cancellations() { return QColor::fromRgba(tokens::neutral); }
// The peak-hours bars run from the quiet end to the busiest.
inline QColor peakLow() { return QColor::fromRgba(tokens::defaultBrandDark); }
inline QColor peakHigh() { return QColor::fromRgba(tokens::gradientMid); }
// The payment methods, in turn (the seventh takes the first again).
inline QColor method(int index) {
    static const QList<QRgb> palette{tokens::pink, tokens::gradientMid, tokens::orange,
                                     tokens::good, tokens::info,        tokens::violet};
    const int i = int(((index % palette.size()) + palette.size()) % palette.size());
    return QColor::fromRgba(palette.at(i));
}

}  // namespace tavimo::report_colors
