#pragma once
// The expenses page's calls: the categories, a branch's expenses of a month with their total, and
// expenses added (once per Idempotency-Key, from the drawer when asked), corrected and deleted; expenses
// other families booked stay locked with their reason. And the demo salon's months of expenses.

#include "devserver/router.h"
#include "devserver/server_context.h"
#include "devserver/store.h"

namespace tavimo::devserver {

struct DemoSeed;

void addExpenseCalls(Router& router, ServerContext& server);
void seedDemoExpenses(Db& db, const DemoSeed& seed, std::int64_t now);

} // namespace tavimo::devserver
