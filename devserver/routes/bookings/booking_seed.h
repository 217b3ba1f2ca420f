#pragma once
// The demo salon's bookings: 120 days of history at both branches, yesterday, today (with the live queue
// of each branch and the work statuses behind it) and tomorrow.

#include "seed.h"
#include "server_context.h"
#include "store.h"

namespace tavimo::devserver {

void seedDemoBookings(Db& db, const ServerContext& server, const DemoSeed& seed);

} // namespace tavimo::devserver
