#pragma once
// How one run of the service is set up (command-line options of tavimo_devserver, or a test's choices).

#include <functional>
#include <string>

namespace tavimo::devserver {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0; // 0 = any free port
    std::string db = ":memory:";
    std::string seed; // "" or "demo"
    int demoCustomers = 320; // customers of the demo salon, its eight named ones among them
    int accessTtl = 900;
    int refreshTtl = 30 * 24 * 3600;
    int refreshGrace = 300; // how long a rotated refresh token is still taken
    int pruneEveryMs = 10 * 60 * 1000; // how often spent codes, closed sessions and old keys are forgotten
    bool dev = false;       // development mode: replies carry the e-mailed codes as devCode
    bool autoApprove = false;
    std::string demoPassword; // password of every demo account; generated when empty
    std::string tlsCertFile;  // PEM files: serve HTTPS
    std::string tlsKeyFile;
    bool tlsSelfSigned = false; // serve HTTPS with a throw-away certificate made at start
    int passwordIterations = 210000;
    std::string tilesDir;     // the offline map tiles ({z}/{x}/{y}.png and land.png); none: no tiles
    bool logRequests = false; // one line per request: method, path, status (never bodies or queries)
    std::function<void(const std::string&)> log; // where log lines go; stderr when unset
};

} // namespace tavimo::devserver
