#pragma once
// What customers wrote after their visits: the business's reviews with their summary, the salon's public
// reply (written, changed, removed) and reports of a review to the maker's moderation. Part of the offers
// family (marketing), which creates the tables and seeds the demo salon's reviews.

#include "router.h"

namespace tavimo::devserver {
struct DemoSeed;
}

namespace tavimo::devserver::reviews {

// CREATE TABLE … for reviews and their reports.
const char* schema();
void addRoutes(Router& router, ServerContext& server);
// 24 reviews over the last 90 days: average 4.3, four replied, one hidden, one reported.
void seedDemo(Db& db, const ServerContext& server, const DemoSeed& seed);

} // namespace tavimo::devserver::reviews
