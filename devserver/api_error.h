#pragma once
// Failures a handler reports to the caller: a status, a machine code, one plain sentence for the user, field
// texts in the order the form shows its inputs, and extra members that sit flat inside "error".

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo::devserver {

// Key order matters in replies (field errors are shown in the order they arrive), so every reply is built
// with the insertion-ordered JSON type.
using Json = nlohmann::ordered_json;

class ApiError : public std::exception {
  public:
    ApiError(int status, std::string code, std::string message);

    ApiError& field(std::string key, std::string text);
    ApiError& extra(std::string key, Json value);

    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // {"error": {"code", "message", "fields"?, extras…}}
    Json envelope() const;

    static ApiError badRequest(std::string message = "The request could not be read.");
    static ApiError unauthorized();
    static ApiError forbidden(std::string message = "You don't have permission to do that.");
    static ApiError notFound(std::string message = "That was not found.");
    static ApiError conflict(std::string code, std::string message);
    static ApiError suspended();

  private:
    int m_status;
    std::string m_code;
    std::string m_message;
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::vector<std::pair<std::string, Json>> m_extras;
};

// Collects field errors while a form body is checked; the first text per key wins.
class FieldErrors {
  public:
    void add(std::string key, std::string text);
    bool has(std::string_view key) const;
    bool empty() const { return m_fields.empty(); }
    // Throws 422 validation_failed with the collected fields, when there are any. The message is the first
    // field's text unless one is given: a form that shows only the message still says what to change.
    void throwIfAny(std::string message = {}) const;

  private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace tavimo::devserver
