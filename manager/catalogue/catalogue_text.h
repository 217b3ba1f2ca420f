#pragma once
// Reading the catalogue's records: quantities as the screens write them, ids and texts that may come as
// numbers or strings, and the " · " lines that skip what is missing.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavimo {

// A quantity for display: "12.500" → "12.5", "3.000" → "3", "0.000" → "0", "40" → "40", "-2.000" → "-2";
// null reads as "0". Every view of products, stock and purchases writes quantities with it.
QString _qty(const QJsonValue& value);
QString _qty(const QString& text);

namespace catalogue {

qint64 idOf(const QJsonValue& value);  // -1 when there is none
std::optional<qint64> optId(const QJsonValue& value);
// A text, or a number written as text; "" for null and anything else.
QString textOf(const QJsonValue& value);
// The text when it is a non-empty string; none for null, "" and anything else.
std::optional<QString> optText(const QJsonValue& value);
QList<QJsonObject> objects(const QJsonValue& list);
// The parts that are not empty, joined by " · ".
QString joined(const QStringList& parts);

}  // namespace catalogue
}  // namespace tavimo
