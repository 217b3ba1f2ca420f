#pragma once
// A request as the HTTP layer hands it to the dispatcher, and the reply it sends back: plain values, so the
// dispatcher and the routes know nothing of the library that speaks HTTP.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo::devserver {

struct HttpRequest {
    std::string method;
    std::string path;                              // decoded, without the query
    std::string query;                             // raw, without "?"
    std::multimap<std::string, std::string> params; // the query, decoded
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    std::string remoteAddress;

    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // beyond Content-Type and Content-Length
};

// Decodes %XX (and "+" as a blank in queries); a malformed escape stays as it is.
std::string percentDecode(std::string_view text, bool plusIsBlank);
// "a=1&b=x+y" → {a: "1", b: "x y"}
std::multimap<std::string, std::string> parseQuery(std::string_view query);
// Text for an HTML page: & < > " ' escaped.
std::string htmlEscape(const std::string& text);

} // namespace tavimo::devserver
