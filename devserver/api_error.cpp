/*
 * Builds the failures handlers throw and turns them into the JSON reply body. The named factories
 * pair a status with a code, while FieldErrors gathers form problems and throws them together as
 * one 422. Fields and extras sit in vectors, so the reply lists them in the order they were added.
 */
#include "api_error.h"

#include <algorithm>

namespace tavimo::devserver {

ApiError::ApiError(int status, std::string code, std::string message)
    : m_status(status), m_code(std::move(code)), m_message(std::move(message)) {}

// Returns the same object so calls can be chained. Unlike FieldErrors::add it keeps repeated keys,
// and envelope then shows the last text.
ApiError& ApiError::field(std::string key, std::string text) {
    m_fields.emplace_back(std::move(key), std::move(text));
    return *this;
}

ApiError& ApiError::extra(std::string key, Json value) {
    m_extras.emplace_back(std::move(key), std::move(value));
    return *this;
}

Json ApiError::envelope() const {
    Json error = Json::object();
    error["code"] = m_code;
    error["message"] = m_message;
    if (!m_fields.empty()) {
        Json fields = Json::object();
        for (const auto& [key, text] : m_fields)
            fields[key] = text;
        error["fields"] = std::move(fields);
    }
    // Written last, so an extra keyed "code", "message" or "fields" replaces that member.
    for (const auto& [key, value] : m_extras)
        error[key] = value;
    Json body = Json::object();
    body["error"] = std::move(error);
    return body;
}

ApiError ApiError::badRequest(std::string message) {
    return {400, "bad_request", std::move(message)};
}

ApiError ApiError::unauthorized() {
    return {401, "unauthorized", "Your session has ended. Sign in again."};
}

ApiError ApiError::forbidden(std::string message) {
    return {403, "forbidden", std::move(message)};
}

ApiError ApiError::notFound(std::string message) {
    return {404, "not_found", std::move(message)};
}

ApiError ApiError::conflict(std::string code, std::string message) {
    return {409, std::move(code), std::move(message)};
}

ApiError ApiError::suspended() {
    return {403, "business_suspended", "This salon is suspended. Contact Pendrix Labs."};
}

void FieldErrors::add(std::string key, std::string text) {
    if (!has(key))
        m_fields.emplace_back(std::move(key), std::move(text));
}

bool FieldErrors::has(std::string_view key) const {
    return std::any_of(m_fields.begin(), m_fields.end(), [&](const auto& f) { return f.first == key; });
}

void FieldErrors::throwIfAny(std::string message) const {
    if (m_fields.empty())
        return;
    // With "name" added before "phone" and no message given, the reply's message is the text for
    // "name".
    ApiError error(422, "validation_failed", message.empty() ? m_fields.front().second : std::move(message));
    for (const auto& [key, text] : m_fields)
        error.field(key, text);
    throw error;
}

} // namespace tavimo::devserver
