#pragma once
// Typed reading of a request body. A key of the wrong JSON kind is the caller's fault (400 bad_request);
// absent and null read as "not given".

#include "api_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver {

class Body {
  public:
    Body() : m_json(Json::object()) {}
    // `prefix` names nested keys in messages ("branch.city").
    explicit Body(Json object, std::string prefix = {});

    // An empty text reads as {} (a POST without a body); anything but a JSON object is refused, and so is
    // nesting deeper than 64, a list longer than 1,000 items or an object of more than 1,000 keys (400);
    // the parser stops at the first entry past the limit. A text anywhere in it that breaks the rule of
    // isSafeText is refused with a field error of its key (422), so no route stores one.
    static Body parse(std::string_view text);

    bool has(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    // The text with blanks around it removed; absent reads as "".
    std::string trimmed(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<Body> object(std::string_view key) const;

    const Json& json() const { return m_json; }

  private:
    const Json* find(std::string_view key) const;
    [[noreturn]] void wrongKind(std::string_view key, const char* kind) const;

    Json m_json;
    std::string m_prefix;
};

std::string trim(std::string_view text);
std::string lower(std::string_view text);

// Letters as people count them: the characters of UTF-8 text, not its bytes ("प्रिया" is 6, not 18).
size_t characterCount(std::string_view text);
// A line break, tab, escape or other control character (C0, DEL, C1): never part of a name.
bool hasControlCharacters(std::string_view text);
// The rule every stored text keeps, multi-line ones too: no NUL or other C0 control but tab and line breaks,
// no DEL or C1 control, and no bidirectional override or isolate (U+202A–U+202E, U+2066–U+2069), which
// would make a name or a reply read differently on screen, in a PDF or a spreadsheet than it is stored.
bool isSafeText(std::string_view text);
// What is wrong with a name (a person's, a service's, a branch's …) given by a caller, or none: at most
// `max` characters ("At most 80 characters."), no control characters.
std::optional<std::string> nameProblem(std::string_view name, size_t max);

} // namespace tavimo::devserver
