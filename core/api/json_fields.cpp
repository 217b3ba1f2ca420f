/*
 * Turns loosely typed JSON values into ids, ints, texts and object lists, giving an empty result
 * instead of throwing when the type does not fit. integer() narrows what id() accepts and
 * optionalText() filters what text() returns, so a change to either base function reaches its
 * partner too.
 */
#include "api/json_fields.h"

#include "api/api_exception.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace tavimo::json {

std::optional<qint64> id(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound lies just under 2^53, where a double still holds each whole number exactly:
        // 12.0 passes, 12.5 does not, and the cast cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<int> integer(const QJsonValue& value) {
    const std::optional<qint64> n = id(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

QString text(const QJsonValue& value) {
    if (value.isString() || value.isDouble() || value.isBool())
        return jsonText(value);
    return {};
}

std::optional<QString> optionalText(const QJsonValue& value) {
    const QString t = text(value);
    if (t.trimmed().isEmpty())
        return std::nullopt;
    // Trimming serves the test alone; the blanks around a text are kept.
    return t;
}

QList<QJsonObject> objects(const QJsonValue& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject())
            out << v.toObject();
    return out;
}

}  // namespace tavimo::json
