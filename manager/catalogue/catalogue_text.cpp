#include "manager/catalogue/catalogue_text.h"

#include "api/json_fields.h"

namespace tavimo {

QString _qty(const QString& input) {
    QString text = input;
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("-"))
        return QStringLiteral("0");
    return text;
}

QString _qty(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("0");
    return _qty(catalogue::textOf(value));
}

namespace catalogue {

qint64 idOf(const QJsonValue& value) {
    return optId(value).value_or(-1);
}

std::optional<qint64> optId(const QJsonValue& value) {
    return json::id(value);
}

QString textOf(const QJsonValue& value) {
    // Booleans read as nothing here: no catalogue field is one, and "true" in a price column would mislead.
    return value.isBool() ? QString() : json::text(value);
}

std::optional<QString> optText(const QJsonValue& value) {
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

QList<QJsonObject> objects(const QJsonValue& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& item : list.toArray())
        if (item.isObject())
            out << item.toObject();
    return out;
}

QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" \u00b7 "));
}

}  // namespace catalogue
}  // namespace tavimo
