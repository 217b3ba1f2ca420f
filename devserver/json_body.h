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
    // nesting deeper than 64 or a list longer than 1,000 items (400).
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

} // namespace tavimo::devserver
