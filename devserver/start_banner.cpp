/*
 * Builds the start-up text as one string and leaves the printing to the caller. The address, port
 * and database come first, then a line for each option that is on, then the demo's sign-ins if the
 * server has a demo, and last how to stop.
 */
#include "start_banner.h"

#include "seed.h"

#include <cstdio>

namespace tavimo::devserver {
namespace {

// The arguments go through C varargs, so strings must be passed as c_str(). A result over 511
// characters is cut, which would also lose its line break.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

} // namespace

std::string startBanner(const DevServer& server, const std::string& passwordSource) {
    const Options& options = server.options();
    std::string text = "Tavimo stand-in service: " + server.baseUrl() + "\n";
    text += "Port: " + std::to_string(server.port()) + "\n";
    text += "Database: " + options.db + "\n";
    if (options.dev)
        text += "Development mode: replies carry the e-mailed codes (devCode).\n";
    if (options.autoApprove)
        text += "New salons are approved at once.\n";
    // Null when there is no demo, and then the whole sign-in block is left out.
    if (const auto* demo = server.demo()) {
        text += "\nDemo salon \"" + demo->salonName + "\" with two branches. Sign in with:\n";
        // `email` refers to the string inside the demo data, so a Line must not outlive it.
        struct Line {
            const char* who;
            const std::string& email;
            const char* note;
        };
        const Line lines[] = {
            {"owner", demo->ownerEmail, "(or the username priya)"},
            {"manager", demo->managerEmail, "(every branch; cannot edit the salon itself)"},
            {"receptionist", demo->receptionistEmail, "(Indiranagar only)"},
            {"front desk lead", demo->frontDeskLeadEmail, "(custom role, Indiranagar only)"},
            {"accountant", demo->accountantEmail, "(custom role \"Branch accountant\", Koramangala only)"},
            {"stylist", demo->staffEmail, "(Staff mode, Indiranagar)"},
            {"temporary", demo->temporaryEmail, "(stylist in Staff mode; must choose a new password)"},
            {"disabled", demo->disabledEmail, "(receptionist of Koramangala; sign-in disabled)"},
            {"not verified", demo->unverifiedEmail, ""},
        };
        // Labels are padded to 15 characters to line up the addresses; "front desk lead" fills
        // that exactly, so a longer label would push its address to the right.
        for (const Line& line : lines)
            text += format("  %-15s %s  %s\n", line.who, line.email.c_str(), line.note);
        // The code opens the salon as its owner, so it is for a developer's own machine only.
        if (options.dev)
            text += format("  support code    %s  (opens %s as its owner)\n", demo->supportCode.c_str(),
                           demo->salonName.c_str());
        // Only a generated password is printed, as it could not be known otherwise; for a chosen
        // one the banner names just its source.
        if (passwordSource.empty())
            text += format("  password        %s  (generated for this run; set --owner-password or "
                           "TAVIMO_DEMO_PASSWORD to choose one)\n",
                           demo->password.c_str());
        else
            text += "  password        the one given with " + passwordSource + "\n";
    }
    text += "\nStop with Ctrl+C.\n";
    return text;
}

} // namespace tavimo::devserver
