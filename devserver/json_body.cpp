/*
 * Turns request text into a Body whose getters check the kind of a value when it is asked for, and
 * holds the text rules used along the way. parse() first measures depth on the raw text, then
 * counts entries while the parser reads, then checks the root's kind and the texts in the finished
 * tree. The getters look values up through find() and report a wrong kind through wrongKind(),
 * which throws. The text helpers keep no state and work on any string.
 */
#include "json_body.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <vector>

namespace tavimo::devserver {

Body::Body(Json object, std::string prefix) : m_json(std::move(object)), m_prefix(std::move(prefix)) {}

namespace {

// Deeper than this is no request of ours, and nesting is what a parser and a copy pay for on the stack.
constexpr int kMaxDepth = 64;
// Longer lists are no request of ours either; refusing them here keeps a route from looking up each one.
constexpr size_t kMaxArrayLength = 1000;

// The deepest nesting of [ and { outside strings, counted before parsing.
bool withinDepth(std::string_view text) {
    // The root counts as a level, so 64 nested lists pass and the 65th opener fails. Brackets are
    // not matched: a stray closer can take the count below zero, but the parser then refuses the
    // text at that closer.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string
            // and brackets after it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Counts the items of every list and the keys of every object while the parser reads them, and stops it at
// the first one past the limit: a long list costs nothing beyond that point.
class EntryCounter {
  public:
    bool operator()(int, Json::parse_event_t event, Json&) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // Must come before the push, while the enclosing list is still the innermost level;
            // afterwards the new list would count itself as its own first item.
            countItem();
            m_open.push_back({event == Json::parse_event_t::array_start, 0});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!m_open.empty())
                m_open.pop_back();
            break;
        case Json::parse_event_t::key:
            // A key repeated in the text counts each time, though the parsed object keeps one
            // entry for it.
            if (!m_open.empty() && ++m_open.back().entries > kMaxArrayLength)
                throw ApiError::badRequest("An object in the request body has too many keys (at most 1,000).");
            break;
        case Json::parse_event_t::value:
            countItem();
            break;
        }
        return true;
    }

  private:
    struct Open {
        bool list;
        size_t entries;
    };
    // Values directly inside an object are passed over because their keys are counted already; the
    // root has no enclosing level and is not counted.
    void countItem() {
        if (!m_open.empty() && m_open.back().list && ++m_open.back().entries > kMaxArrayLength)
            throw ApiError::badRequest("A list in the request body is too long (at most 1,000 items).");
    }
    std::vector<Open> m_open;
};

constexpr const char* kUnsafeText = "Remove the control characters and text-direction marks.";

// The key ("branch.city"; a list's texts by the list's key) of the first text that breaks isSafeText.
std::optional<std::string> unsafeTextKey(const Json& json, const std::string& key) {
    if (json.is_string())
        return isSafeText(json.get_ref<const std::string&>()) ? std::nullopt : std::optional(key);
    if (json.is_array())
        for (const Json& item : json)
            if (auto found = unsafeTextKey(item, key))
                return found;
    if (json.is_object())
        for (const auto& [name, item] : json.items())
            if (auto found = unsafeTextKey(item, key.empty() ? name : key + "." + name))
                return found;
    return std::nullopt;
}

} // namespace

bool isSafeText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes past the end read as 0, which lies in none of the ranges below, so a sequence cut
        // off at the end matches nothing.
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const unsigned char third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F)
            return false; // U+0080–U+009F
        // U+202E is E2 80 AE and U+2066 is E2 81 A6: the second byte decides which range the third
        // is tested against.
        if (c == 0xE2 && ((next == 0x80 && third >= 0xAA && third <= 0xAE) || (next == 0x81 && third >= 0xA6 && third <= 0xA9)))
            return false; // U+202A–U+202E, U+2066–U+2069
    }
    return true;
}

Body Body::parse(std::string_view text) {
    if (trim(text).empty())
        return Body();
    if (!withinDepth(text))
        throw ApiError::badRequest("The request body is nested too deeply.");
    EntryCounter counter;
    // The final false makes bad syntax come back as a discarded value instead of a parser
    // exception; an ApiError thrown by the counter still passes through to the caller.
    Json parsed = Json::parse(text.begin(), text.end(), std::ref(counter), false);
    if (parsed.is_discarded())
        throw ApiError::badRequest("The request body is not valid JSON.");
    if (!parsed.is_object())
        throw ApiError::badRequest("The request body must be a JSON object.");
    if (auto key = unsafeTextKey(parsed, {}))
        throw ApiError(422, "validation_failed", kUnsafeText).field(*key, kUnsafeText);
    return Body(std::move(parsed));
}

// The pointer leads into m_json, so it is good only while this Body lives and is not changed.
const Json* Body::find(std::string_view key) const {
    auto it = m_json.find(key);
    if (it == m_json.end() || it->is_null())
        return nullptr;
    return &*it;
}

void Body::wrongKind(std::string_view key, const char* kind) const {
    throw ApiError::badRequest("The value of \"" + m_prefix + std::string(key) + "\" must be " + kind + ".");
}

bool Body::has(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::string> Body::text(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "text");
    return value->get<std::string>();
}

std::string Body::trimmed(std::string_view key) const {
    return trim(text(key).value_or(std::string()));
}

std::optional<bool> Body::flag(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(key, "true or false");
    return value->get<bool>();
}

std::optional<double> Body::number(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, "a number");
    return value->get<double>();
}

std::optional<std::int64_t> Body::integer(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    // 5.0 and 1e3 arrive as floats and are taken as 5 and 1000; 5.5 is refused. Below 9.0e15, just
    // under 2^53 (about 9.007e15), a double holds every whole number exactly and the cast fits.
    if (value->is_number_float()) {
        double d = value->get<double>();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    wrongKind(key, "a whole number");
}

std::optional<Body> Body::object(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        wrongKind(key, "an object");
    // The nested object is copied, so the result does not depend on this Body's lifetime; prefixes
    // add up, one level at a time.
    return Body(*value, m_prefix + std::string(key) + ".");
}

std::string trim(std::string_view text) {
    auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

size_t characterCount(std::string_view text) {
    size_t count = 0;
    // A continuation byte has the form 10xxxxxx. For "é" (C3 A9), C3 & C0 is C0 and counts, A9 &
    // C0 is 80 and does not: 1 character.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80; // every byte that does not continue a character
    return count;
}

bool hasControlCharacters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true; // U+0080–U+009F
    }
    return !isSafeText(text); // and the direction overrides
}

std::optional<std::string> nameProblem(std::string_view name, size_t max) {
    // Length is tested first, so a name that breaks both rules gets the length message. An empty
    // name passes; a caller that requires a name must test for that itself.
    if (characterCount(name) > max)
        return "At most " + std::to_string(max) + " characters.";
    if (hasControlCharacters(name))
        return std::string("Remove the line breaks and other control characters.");
    return std::nullopt;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Works byte by byte: in the C locale only A–Z change, and the bytes of other UTF-8 letters
    // stay as they are.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace tavimo::devserver
