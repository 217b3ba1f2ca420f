#pragma once
// What every route family shares: the options, the database, the clock and the service's own address.

#include "options.h"
#include "service_clock.h"
#include "store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::devserver {

class RouteFamily;

struct ServerContext {
    Options options;
    Store* store = nullptr;
    ServiceClock clock;
    std::string origin; // "http://127.0.0.1:<port>", known once the port is bound
    std::vector<RouteFamily*> families;
    // This database's own secret for hashing short codes (see crypto::hmacSha256Hex); made with it.
    std::string codeSecret;

    std::int64_t now() const { return clock.nowMs(); }
    // An address on this service outside /api/v1 (public pages, uploads).
    std::string publicUrl(std::string_view path) const { return origin + std::string(path); }
    // One line to the log; control characters in it are escaped (see logSafe).
    void log(const std::string& line) const;
};

// The text with backslashes, line breaks and other control characters written as escapes (\n, \x1b,
// \u009b), so it stays on one line and cannot steer a terminal.
std::string logSafe(std::string_view text);

} // namespace tavimo::devserver
