#pragma once
// What the service forgets as it runs: spent and expired codes, closed and expired sessions with their
// tokens, old request keys and throttle counts. Run at start and then every Options::pruneEveryMs, so a
// service that runs for months keeps its sign-in tables as small as a fresh one's.

#include "server_context.h"

namespace tavimo::devserver::housekeeping {

// One pass, inside the caller's write transaction. Returns the rows removed.
int prune(Db& db, const ServerContext& server);

} // namespace tavimo::devserver::housekeeping
