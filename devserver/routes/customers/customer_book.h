#pragma once
// The customer book as the Customers page and the walk-in search read it: every customer of the business
// with their figures, narrowed by a search text and a segment, most recent visit first.

#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver::customers {

// The segments the book offers; anything else is refused by the route.
bool knownSegment(const std::string& segment);

// The LIKE pattern for a search text: a text of only digits and phone separators looks for those digits,
// anything else for itself in lower case; LIKE's own characters match only themselves (ESCAPE '\').
std::string searchPattern(const std::string& trimmedText);

// The list as the reply's JSON text ({"customers": [...]}), written straight from the rows: a book of
// 100,000 customers never becomes one big JSON tree in memory.
std::string bookJson(Db& db, std::int64_t businessId, const std::string& trimmedQuery,
                     const std::string& segment, std::int64_t now);

} // namespace tavimo::devserver::customers
