/*
 * Turns a failed request into one exception object that holds a status, a code, a message, ordered
 * field texts and leftover details. When a reply came, fromBody takes the values from the decoded
 * object and the key order from the raw text, flattens each field value to a string and gathers
 * them in FieldErrors. displayText later reads that collection back, or falls back on the message.
 * When no reply came, network sets status 0, which is what isNetwork tests.
 */
#include "api_exception.h"

#include "json_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <cmath>

namespace tavimo {

void FieldErrors::insert(const QString& key, const QString& text) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = text;
            return;
        }
    }
    m_entries.append({key, text});
}

// An empty result can also mean a field that is present with an empty text, such as a JSON null;
// contains tells the two apart.
QString FieldErrors::value(const QString& key) const {
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return {};
}

bool FieldErrors::contains(const QString& key) const {
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return true;
    return false;
}

QStringList FieldErrors::keys() const {
    QStringList out;
    for (const auto& entry : m_entries)
        out.append(entry.first);
    return out;
}

QStringList FieldErrors::texts() const {
    QStringList out;
    for (const auto& entry : m_entries)
        out.append(entry.second);
    return out;
}

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole doubles below 9.0e15 lie under 2^53, so the cast to qint64 is exact: 3.0 gives
        // "3". A value such as 2.5, or a larger one, takes the shortest form that reads back as
        // the same double.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    // Containers give an empty string here, just as null does, so fromBody serialises them itself
    // before it would call this function.
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    return {};
}

// m_what is built from the member m_message because the parameter has been moved from by then.
// This relies on m_message being declared before m_what. Keeping the UTF-8 bytes as a member lets
// what() return a pointer that lasts as long as the exception.
ApiException::ApiException(int statusCode, QString code, QString message, FieldErrors fields, QJsonObject details)
    : m_statusCode(statusCode), m_code(std::move(code)), m_message(std::move(message)), m_fields(std::move(fields)),
      m_details(std::move(details)), m_what(m_message.toUtf8()) {}

ApiException ApiException::network() {
    return ApiException(0, QStringLiteral("network"),
                        QStringLiteral("Could not reach Tavimo. Check your internet connection."));
}

ApiException ApiException::fromBody(int status, const std::optional<QJsonObject>& data, const QByteArray& raw) {
    // A value of the wrong kind ("error" not an object, a non-text code) counts as absent.
    QJsonObject error;
    if (data && data->value(QLatin1String("error")).isObject())
        error = data->value(QLatin1String("error")).toObject();

    FieldErrors fields;
    const QJsonValue fieldsValue = error.value(QLatin1String("fields"));
    if (fieldsValue.isObject()) {
        const QJsonObject object = fieldsValue.toObject();
        QStringList order = jsonKeyOrder(raw, {QStringLiteral("error"), QStringLiteral("fields")});
        for (auto it = object.begin(); it != object.end(); ++it)  // keys the raw text did not show, sorted
            if (!order.contains(it.key()))
                order.append(it.key());
        for (const QString& key : order) {
            // A key seen in the raw text but not in the decoded object is skipped; inserting it
            // would add an empty text and a stray blank to displayText.
            if (!object.contains(key))
                continue;
            // A list of messages (or any other structure) keeps its JSON text rather than becoming empty.
            const QJsonValue value = object.value(key);
            QString text;
            if (value.isArray())
                text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
            else if (value.isObject())
                text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
            else
                text = jsonText(value);
            fields.insert(key, text);
        }
    }

    const QJsonValue codeValue = error.value(QLatin1String("code"));
    // Without a usable error object, status 502 gives the code "http_502" and the message
    // "Something went wrong (HTTP 502).".
    const QString code = codeValue.isString() ? codeValue.toString() : QStringLiteral("http_%1").arg(status);
    const QJsonValue messageValue = error.value(QLatin1String("message"));
    const QString message = messageValue.isString()
                                ? messageValue.toString()
                                : QStringLiteral("Something went wrong (HTTP %1).").arg(status);

    // What remains are the members with no accessor of their own. The three names are removed even
    // when their values were of the wrong kind and were ignored above.
    QJsonObject details = error;
    details.remove(QLatin1String("code"));
    details.remove(QLatin1String("message"));
    details.remove(QLatin1String("fields"));
    return ApiException(status, code, message, std::move(fields), std::move(details));
}

QString ApiException::displayText() const {
    if (!m_fields.isEmpty())
        return m_fields.texts().join(QLatin1Char(' '));
    return m_message;
}

}  // namespace tavimo
