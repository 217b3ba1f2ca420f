/*
 * Serves map tiles from a folder and answers place searches from a fixed list held in memory. A
 * tile request is reduced to three checked numbers, from which the file path is built; a tile
 * missing from the folder falls back to one shared land picture. A search splits both the query
 * and the place names into lower-case words and matches them by their beginnings. Both are root
 * routes, and neither touches the database.
 */
#include "map_routes.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tavimo::devserver {
namespace {

// The demo salon's branches and the places around them that an owner might type, written by hand for the
// demo (the same places the drawn tiles show).
const Place kPlaces[] = {
    {"42, 100 Feet Road, HAL 2nd Stage, Indiranagar, Bengaluru, Karnataka, 560038, India", "12.9719000", "77.6412000"},
    {"17, 80 Feet Road, 4th Block, Koramangala, Bengaluru, Karnataka, 560034, India", "12.9352000", "77.6245000"},
    {"Indiranagar, Bengaluru, Karnataka, 560038, India", "12.9784000", "77.6408000"},
    {"Koramangala, Bengaluru, Karnataka, 560034, India", "12.9300000", "77.6270000"},
    {"HAL 2nd Stage, Indiranagar, Bengaluru, Karnataka, India", "12.9690000", "77.6465000"},
    {"100 Feet Road, Indiranagar, Bengaluru, Karnataka, India", "12.9700000", "77.6414000"},
    {"CMH Road, Indiranagar, Bengaluru, Karnataka, India", "12.9785000", "77.6380000"},
    {"80 Feet Road, Koramangala, Bengaluru, Karnataka, India", "12.9350000", "77.6260000"},
    {"MG Road, Shivajinagar, Bengaluru, Karnataka, India", "12.9748000", "77.6080000"},
    {"Domlur, Bengaluru, Karnataka, India", "12.9615000", "77.6370000"},
    {"Ejipura, Bengaluru, Karnataka, India", "12.9445000", "77.6270000"},
    {"HSR Layout, Bengaluru, Karnataka, India", "12.9125000", "77.6420000"},
    {"Bellandur, Bengaluru, Karnataka, India", "12.9200000", "77.6780000"},
    {"Ulsoor Lake, Halasuru, Bengaluru, Karnataka, India", "12.9830000", "77.6212000"},
    {"Cubbon Park, Bengaluru, Karnataka, India", "12.9750000", "77.5945000"},
    {"Lalbagh, Bengaluru, Karnataka, India", "12.9490000", "77.5855000"},
    {"Old Airport Road, Bengaluru, Karnataka, India", "12.9590000", "77.6500000"},
    {"Richmond Town, Bengaluru, Karnataka, India", "12.9600000", "77.6045000"},
    {"Jayanagar, Bengaluru, Karnataka, India", "12.9250000", "77.5860000"},
    {"Bengaluru, Karnataka, India", "12.9716000", "77.5946000"},
};

// Lower-case words of letters and digits; other bytes of a UTF-8 text stay inside the words they are in.
std::vector<std::string> wordsOf(const std::string& text) {
    // "MG Road, 560038" becomes "mg", "road" and "560038". Queries and place names both pass
    // through here, so they are compared in the same form.
    std::vector<std::string> words;
    std::string word;
    // The byte is taken as unsigned because isalnum and tolower are undefined for negative values,
    // which a plain char may hold in UTF-8 text.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80) {
            word += static_cast<char>(std::tolower(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word
            // starts.
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A tile number: decimal digits only, below `limit`.
std::optional<long> tileNumber(const std::string& text, long limit) {
    // Seven digits always fit a long, so stol below cannot overflow. Refusing a leading zero
    // leaves one spelling for each tile: "7" passes and "07" does not.
    if (text.empty() || text.size() > 7 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return std::nullopt;
    const long n = std::stol(text);
    return n < limit ? std::optional<long>(n) : std::nullopt;
}

// None when the file cannot be opened, which the tile route takes as the sign to try its fallback.
// Binary mode keeps the picture's bytes from being altered as line ends on platforms that do so.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Reply png(std::string bytes) {
    Reply reply = rawReply("image/png", std::move(bytes));
    // A browser may reuse the picture for a day (86400 seconds), so a redrawn tile can take that
    // long to appear. The land fallback is kept just as long.
    reply.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return reply;
}

} // namespace

std::vector<Place> searchPlaces(const std::string& text, size_t limit) {
    const std::vector<std::string> wanted = wordsOf(text);
    std::vector<std::pair<size_t, const Place*>> found;  // the name's word count: fewer is more specific
    // all_of over no words is true, so without this test a search without words would match the
    // whole list.
    if (wanted.empty())
        return {};
    for (const Place& place : kPlaces) {
        const std::vector<std::string> words = wordsOf(place.displayName);
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
            // rfind from position 0 can only match at the start, so this asks whether the name's
            // word begins with the wanted one. "koram" finds "koramangala", while "ind" finds the
            // whole list through "india".
            return std::any_of(words.begin(), words.end(), [&](const std::string& n) { return n.rfind(w, 0) == 0; });
        });
        if (all)
            found.emplace_back(words.size(), &place);
    }
    // For "koramangala" the name of 5 words comes before the one of 7 ("80 Feet Road, ...") and
    // the full address of 11. Equal counts keep the order of the table.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Place> places;
    for (const auto& [count, place] : found)
        if (places.size() < limit)
            places.push_back(*place);
    return places;
}

// The tile handler keeps a reference to the server context, so the context must outlive the
// router.
void addMapRoutes(Router& router, const ServerContext& server) {
    // Web Mercator tiles of 256 pixels. A tile of the world that was not drawn is plain land.
    router.root("GET", "/tiles/{z}/{x}/{file}", [&server](Call& call) -> Reply {
        const std::string file = call.param("file");
        // Zoom levels 0 to 22. This has to be settled first, because the shift below and the
        // limits of x and y depend on it.
        const std::optional<long> z = tileNumber(call.param("z"), 23);
        // The shortest possible name is "0.png", five characters.
        if (!z || file.size() < 5 || file.substr(file.size() - 4) != ".png")
            throw ApiError::notFound();
        // The world is 2^z tiles wide and high: at zoom 3 x and y run from 0 to 7. At zoom 22 the
        // count is 4194304, still within the seven digits tileNumber takes.
        const long count = 1L << *z;
        const std::optional<long> x = tileNumber(call.param("x"), count);
        const std::optional<long> y = tileNumber(file.substr(0, file.size() - 4), count);
        const std::string& folder = server.options.tilesDir;
        if (!x || !y || folder.empty())
            throw ApiError::notFound();
        // The path is made of the three numbers alone.
        if (auto bytes = readFile(folder + "/" + std::to_string(*z) + "/" + std::to_string(*x) + "/" +
                                  std::to_string(*y) + ".png"))
            return png(std::move(*bytes));
        // Reached for a valid tile number without a readable file. Without a land picture either,
        // the answer is a 404.
        if (auto land = readFile(folder + "/land.png"))
            return png(std::move(*land));
        throw ApiError::notFound();
    });

    // q, format=json, limit (1–50, else 10); any other parameter is ignored.
    router.root("GET", "/places/search", [](Call& call) -> Reply {
        // A limit that cannot be used is ignored, not refused: "0", "75" and "abc" all leave 10.
        // Two digits at most keep stoi within range.
        size_t limit = 10;
        if (const auto text = call.queryValue("limit"); text && !text->empty() && text->size() <= 2 &&
                                                        std::all_of(text->begin(), text->end(), ::isdigit)) {
            const int n = std::stoi(*text);
            if (n >= 1 && n <= 50)
                limit = static_cast<size_t>(n);
        }
        Json list = Json::array();
        // A q without a single word in it gives an empty list with status 200, not an error.
        for (const Place& place : searchPlaces(call.queryValue("q").value_or(""), limit))
            list.push_back(Json{{"display_name", place.displayName}, {"lat", place.lat}, {"lon", place.lon}});
        return Reply{200, std::move(list)};
    });
}

} // namespace tavimo::devserver
