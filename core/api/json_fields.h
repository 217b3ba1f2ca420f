#pragma once
// Reading the fields of a record from the service the same way in every view: ids that may come as numbers
// or as digit texts, texts that may come as numbers, and lists of objects that skip anything else.
//
//     const qint64 id = json::id(booking.value("id")).value_or(0);
//     for (const QJsonObject& line : json::objects(invoice.value("items"))) ...

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace tavimo::json {

// A whole number given as a JSON number or as a text of digits (with an optional "-"); none otherwise.
std::optional<qint64> id(const QJsonValue& value);
// The same within the range of an int (counts, minutes, seconds); none otherwise.
std::optional<int> integer(const QJsonValue& value);
// A text as it is; a number in its shortest decimal form; "" for anything else (null, missing, objects).
QString text(const QJsonValue& value);
// A text, or none when the value is null, missing or empty after trimming.
std::optional<QString> optionalText(const QJsonValue& value);
// The objects of a list, in order; anything that is not an object is skipped; no list gives none.
QList<QJsonObject> objects(const QJsonValue& list);

}  // namespace tavimo::json
