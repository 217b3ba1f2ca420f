#pragma once
// Writing the catalogue's records: quantities as the screens show them, and the " · " lines that skip what is
// missing. Fields are read with the shared reader (api/json_fields.h).

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace tavimo {

// A quantity for display: "12.500" → "12.5", "3.000" → "3", "0.000" → "0", "40" → "40", "-2.000" → "-2";
// null reads as "0". Every view of products, stock and purchases writes quantities with it.
QString _qty(const QJsonValue& value);
QString _qty(const QString& text);

namespace catalogue {

// The parts that are not empty, joined by " · ".
QString joined(const QStringList& parts);

}  // namespace catalogue
}  // namespace tavimo
