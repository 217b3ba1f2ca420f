#pragma once
// What tavimo_devserver prints when it has started: where it listens, its database and the demo's sign-ins.

#include "dev_server.h"

#include <string>

namespace tavimo::devserver {

// The lines the service prints once it serves. `passwordSource` names where the demo password came from
// ("--owner-password", "TAVIMO_DEMO_PASSWORD"; empty = generated for this run, so the banner shows it). The
// support code opens the salon as its owner: it is shown only in development mode (--dev).
std::string startBanner(const DevServer& server, const std::string& passwordSource);

} // namespace tavimo::devserver
