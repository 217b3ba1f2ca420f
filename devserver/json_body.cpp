#include "json_body.h"

#include <cctype>
#include <cmath>

namespace tavimo::devserver {

Body::Body(Json object, std::string prefix) : m_json(std::move(object)), m_prefix(std::move(prefix)) {}

Body Body::parse(std::string_view text) {
    if (trim(text).empty())
        return Body();
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        throw ApiError::badRequest("The request body is not valid JSON.");
    if (!parsed.is_object())
        throw ApiError::badRequest("The request body must be a JSON object.");
    return Body(std::move(parsed));
}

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

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace tavimo::devserver
