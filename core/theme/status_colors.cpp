/*
 * Turns status strings into fixed colours from the token table. Each function starts at neutral
 * and replaces it on an exact, case-sensitive match, so an empty or unknown status stays neutral:
 * payment("paid") gives the good colour, payment("Paid") the neutral one. The functions share no
 * state and can be called in any order.
 */
#include "theme/status_colors.h"

#include "theme/tokens.h"

namespace tavimo {

QColor StatusColors::booking(const QString& status) {
    QRgb c = tokens::neutral;
    if (status == QLatin1String("pending") || status == QLatin1String("paused"))
        c = tokens::warning;
    else if (status == QLatin1String("confirmed"))
        c = tokens::info;
    else if (status == QLatin1String("waiting") || status == QLatin1String("checked_in"))
        c = tokens::violet;
    else if (status == QLatin1String("assigned"))
        c = tokens::brown;
    else if (status == QLatin1String("in_progress"))
        c = tokens::pink;
    else if (status == QLatin1String("completed"))
        c = tokens::good;
    // fromRgba keeps the alpha stored in the token; building a QColor directly from a QRgb would
    // ignore it and give an opaque colour.
    return QColor::fromRgba(c);
}

QColor StatusColors::payment(const QString& status) {
    QRgb c = tokens::neutral;
    if (status == QLatin1String("paid"))
        c = tokens::good;
    else if (status == QLatin1String("partially_paid"))
        c = tokens::warning;
    else if (status == QLatin1String("unpaid") || status == QLatin1String("issued"))
        c = tokens::error;
    return QColor::fromRgba(c);
}

QColor StatusColors::employee(const QString& status) {
    QRgb c = tokens::neutral;
    if (status == QLatin1String("available"))
        c = tokens::good;
    else if (status == QLatin1String("busy"))
        c = tokens::pink;
    else if (status == QLatin1String("on_break"))
        c = tokens::warning;
    else if (status == QLatin1String("unavailable"))
        c = tokens::error;
    return QColor::fromRgba(c);
}

}  // namespace tavimo
