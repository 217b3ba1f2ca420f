// tavimo_devserver: the local stand-in for the REST service, for development and manual testing.

#include "devserver/crash_line.h"
#include "devserver/dev_server.h"
#include "devserver/start_banner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using tavimo::devserver::DevServer;
using tavimo::devserver::Options;

namespace {

const char* kUsage =
    "Usage: tavimo_devserver [options]\n"
    "  --port <n>             port to listen on (default 8787; 0 = any free port)\n"
    "  --host <address>       address to listen on (default 127.0.0.1)\n"
    "  --db <file>            SQLite file (default $XDG_DATA_HOME/tavimo-devserver/devserver.sqlite;\n"
    "                         :memory: keeps nothing)\n"
    "  --seed demo            add the demo salon to an empty database\n"
    "  --customers N          customers of the demo salon (default 320, at least the 8 named ones)\n"
    "  --access-ttl <s>       access token lifetime in seconds (default 900)\n"
    "  --refresh-ttl <s>      refresh token lifetime in seconds (default 2592000)\n"
    "  --refresh-grace <s>    how long a rotated refresh token still works (default 300)\n"
    "  --dev                  development mode: replies carry the e-mailed codes as devCode\n"
    "  --auto-approve         new salons are active at once\n"
    "  --owner-password <p>   password of the demo accounts (else $TAVIMO_DEMO_PASSWORD, else generated)\n"
    "  --tls-cert <file>      serve HTTPS with this PEM certificate …\n"
    "  --tls-key <file>       … and this PEM key\n"
    "  --tiles <dir>          offline map tiles (default data/tiles beside this program)\n"
    "  --quiet                no line per request\n";

// Ends the process wherever it is called, so code after a check may rely on the tested condition.
// An unknown option returns the same status 2; 0 is for --help and a normal stop.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tavimo_devserver: %s\n", message.c_str());
    std::exit(2);
}

int number(const char* option, const char* text) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // look like a failure.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // The number must reach the terminator, so "8787x" is refused; the upper limit keeps the value
    // within int for the cast below.
    if (errno != 0 || !end || *end != '\0' || value < 0 || value > 100000000)
        fail(std::string(option) + " needs a whole number of 0 or more, not \"" + text + "\"");
    return static_cast<int>(value);
}

void makeFolders(const std::string& folder) {
    // Starts at 1 so that a leading slash gives no empty path: "/home/a/.local" makes "/home",
    // "/home/a" and then the whole. Folders that exist already are passed over.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/')
            continue;
        std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            fail("cannot make the folder " + part);
    }
}

std::string defaultDatabase() {
    std::string base;
    // A relative XDG_DATA_HOME is passed over for HOME, so the database's place does not depend on
    // the folder the program is started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        fail("neither XDG_DATA_HOME nor HOME is set; choose a database file with --db");
    }
    const std::string folder = base + "/tavimo-devserver";
    makeFolders(folder);
    return folder + "/devserver.sqlite";
}

// data/tiles in the folder of this program (the build lays the tiles out there).
std::string defaultTiles() {
    char path[4096];
    // readlink adds no terminator, so the string below is built from the length n.
    // "/opt/dev/tavimo_devserver" gives "/opt/dev/data/tiles".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/')) + "/data/tiles";
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    options.port = 8787;
    options.logRequests = true;
    // Names where the demo password came from, for the banner; it never holds the password itself.
    std::string passwordSource;
    bool dbGiven = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop does not read it as an option; call it once per
        // option. A value that starts with dashes is taken as it stands.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--port")
            options.port = number("--port", value());
        else if (arg == "--host")
            options.host = value();
        else if (arg == "--db")
            options.db = value(), dbGiven = true;
        else if (arg == "--seed")
            options.seed = value();
        else if (arg == "--customers")
            options.demoCustomers = number("--customers", value());
        else if (arg == "--access-ttl")
            options.accessTtl = number("--access-ttl", value());
        else if (arg == "--refresh-ttl")
            options.refreshTtl = number("--refresh-ttl", value());
        else if (arg == "--refresh-grace")
            options.refreshGrace = number("--refresh-grace", value());
        else if (arg == "--dev")
            options.dev = true;
        else if (arg == "--auto-approve")
            options.autoApprove = true;
        else if (arg == "--owner-password")
            options.demoPassword = value(), passwordSource = "--owner-password";
        else if (arg == "--tls-cert")
            options.tlsCertFile = value();
        else if (arg == "--tls-key")
            options.tlsKeyFile = value();
        else if (arg == "--tiles")
            options.tilesDir = value();
        else if (arg == "--quiet")
            options.logRequests = false;
        else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "tavimo_devserver: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Tested after the loop, so the last value given for an option is the one that counts.
    if (options.port > 65535)
        fail("--port must be at most 65535");
    if (options.accessTtl < 1)
        fail("--access-ttl must be at least 1 second");
    if (options.refreshTtl < 1)
        fail("--refresh-ttl must be at least 1 second");
    // defaultDatabase() makes folders and can end the program, so it runs only without --db; a
    // given database needs neither variable.
    if (!dbGiven)
        options.db = defaultDatabase();
    if (options.tilesDir.empty())
        options.tilesDir = defaultTiles();
    // The option wins over the environment, and an empty variable counts as unset.
    if (options.demoPassword.empty()) {
        if (const char* env = std::getenv("TAVIMO_DEMO_PASSWORD"); env && *env) {
            options.demoPassword = env;
            passwordSource = "TAVIMO_DEMO_PASSWORD";
        }
    }

    tavimo::devserver::crash_line::install();

    // Wait for Ctrl+C or a stop request on this thread; the serving threads must not take these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this must come before the
    // server starts any. A signal sent during start-up stays pending until sigwait takes it,
    // instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevServer server(options);
    try {
        // A start that throws ends in its message and status 2, before any banner is printed.
        server.start();
    } catch (const std::exception& error) {
        fail(error.what());
    }

    std::fputs(tavimo::devserver::startBanner(server, passwordSource).c_str(), stdout);
    // Output to a pipe or file is buffered in blocks; without the flush its reader might not see
    // the banner while this thread sleeps in sigwait.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
