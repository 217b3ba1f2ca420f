#pragma once
// The offline map, outside /api/v1 and without a token: the tiles drawn by tools/tiles at build time and a
// place search over a small list of the demo salon's part of Bengaluru, in the shape of the public place
// search the location picker reads (a JSON array of display_name, lat and lon).

#include "router.h"

#include <string>
#include <vector>

namespace tavimo::devserver {

void addMapRoutes(Router& router, const ServerContext& server);

struct Place {
    std::string displayName;
    std::string lat, lon;  // as text, seven decimals
};
// The places whose names hold every word of `text` (a word of the text may be the start of one of the
// name's words; case does not count), the most specific first, at most `limit`.
std::vector<Place> searchPlaces(const std::string& text, size_t limit);

} // namespace tavimo::devserver
