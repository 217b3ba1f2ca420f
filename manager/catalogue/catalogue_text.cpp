/*
 * Trims decimal text by cutting characters, with no conversion to a number, so nothing is rounded.
 */
#include "manager/catalogue/catalogue_text.h"

#include "api/json_fields.h"

namespace tavimo {

QString _qty(const QString& input) {
    QString text = input;
    // Without a point the zeros count: stripping them would turn "40" into "4".
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // ".0" is cut down to nothing and "-.0" to a lone minus; both read as zero.
    if (text.isEmpty() || text == QLatin1String("-"))
        return QStringLiteral("0");
    return text;
}

QString _qty(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("0");
    return _qty(json::text(value));
}

namespace catalogue {

QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" \u00b7 "));
}

}  // namespace catalogue
}  // namespace tavimo
