#pragma once
// Reads the key order of one object inside a JSON text, which QJsonObject cannot keep.

#include <QByteArray>
#include <QStringList>

namespace tavimo {

// The keys of the object found by following `path` (object keys from the top) in document order; an empty
// list when the text is not JSON, the path is missing or does not lead to an object.
QStringList jsonKeyOrder(const QByteArray& json, const QStringList& path);

}  // namespace tavimo
