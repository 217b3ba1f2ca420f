/*
 * Serves a business's discount codes over HTTP and brings the customer reviews in under the same
 * route family. Each handler takes the business from the call, lets the functions of offer_form.h
 * load, check and store the offer, and answers with little more than its id. An offer moves
 * between active and paused through PATCH; DELETE marks it ended, after which PATCH refuses it.
 * Schema, routes and demo data each do the offer part here and pass on to the reviews namespace
 * for the rest.
 */
#include "offer_routes.h"

#include "offer_form.h"
#include "review_routes.h"

namespace tavimo::devserver {

// The first literal is wrapped in std::string because two C strings cannot be joined with +. The
// index on (business_id, code) is not unique, so the table itself lets an ended offer and a newer
// one share a code. UNIQUE on invoice_id limits a bill to one redemption.
std::string OfferRoutes::schema() const {
    return std::string(R"sql(
-- A discount code of the business. value_minor holds hundredths: basis points for a percentage, paise for a
-- fixed amount. weekdays and target_ids are JSON lists of integers. status is the user's ('active',
-- 'paused', 'ended'); the state shown (live, upcoming, expired) follows from the dates on read.
CREATE TABLE IF NOT EXISTS offers (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  code TEXT NOT NULL,
  type TEXT NOT NULL,
  value_minor INTEGER NOT NULL,
  max_discount_minor INTEGER,
  min_amount_minor INTEGER NOT NULL DEFAULT 0,
  starts_on TEXT NOT NULL,
  ends_on TEXT NOT NULL,
  weekdays TEXT NOT NULL DEFAULT '[]',
  audience TEXT NOT NULL DEFAULT 'all',
  applies_to TEXT NOT NULL DEFAULT 'all',
  target_ids TEXT NOT NULL DEFAULT '[]',
  per_customer_limit INTEGER,
  usage_limit INTEGER,
  show_in_marketplace INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'active',
  ended_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS offers_by_code ON offers (business_id, code);

-- A bill that used a code; the offer's use count and discount given are read from these (bills that were
-- cancelled do not count).
CREATE TABLE IF NOT EXISTS offer_redemptions (
  id INTEGER PRIMARY KEY,
  offer_id INTEGER NOT NULL REFERENCES offers(id) ON DELETE CASCADE,
  invoice_id INTEGER NOT NULL UNIQUE REFERENCES invoices(id) ON DELETE CASCADE,
  customer_id INTEGER,
  discount_minor INTEGER NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS offer_redemptions_by_offer ON offer_redemptions (offer_id, customer_id);
)sql") + reviews::schema();
}

// The list handler keeps a reference to the server context after this method returns, so the
// context must outlive the router.
void OfferRoutes::addRoutes(Router& router) {
    ServerContext& server = m_server;
    // One permission covers all four offer routes, so even reading the list needs offers.manage.
    const RouteOptions manage{Access::Signed, {"offers.manage"}, std::nullopt};

    router.get(
        "/businesses/{businessId}/offers",
        [&server](Call& call) -> Reply {
            return Reply{200, Json{{"offers", offers::listJson(call.db, server, call.business().businessId,
                                                                call.today().date)}}};
        },
        manage);

    router.post(
        "/businesses/{businessId}/offers",
        [](Call& call) -> Reply {
            // Starts from the struct's defaults, so keys left out of the body keep them. Passing
            // true lets read take the type, which later edits cannot change.
            offers::Offer offer;
            offer.businessId = call.business().businessId;
            offer = offers::read(call.db, call.body, offer, true);
            offers::insert(call.db, offer, call.now());
            // The id is read after insert, which takes the offer by reference; before that it is
            // still 0.
            return Reply{201, Json{{"offer", Json{{"id", offer.id}}}}};
        },
        manage);

    router.patch(
        "/businesses/{businessId}/offers/{offerId}",
        [](Call& call) -> Reply {
            offers::Offer offer = offers::load(call.db, call.business().businessId, call.id("offerId"));
            if (offer.status == "ended")
                throw ApiError::conflict("invalid_state", "This offer has ended and can no longer be changed.");
            // A body of exactly {"status": ...} is the pause switch and skips the full check. With
            // a second key, such as name, the whole body goes through read instead.
            const bool statusOnly = call.body.json().size() == 1 && call.body.json().contains("status");
            if (statusOnly) {
                // "ended" is refused here with 422, so ending an offer goes through DELETE, which
                // also records ended_at.
                const std::string status = call.body.trimmed("status");
                if (status != "active" && status != "paused") {
                    const std::string message = "An offer can be paused or made active again.";
                    throw ApiError(422, "validation_failed", message).field("status", message);
                }
                offer.status = status;
            } else {
                offer = offers::read(call.db, call.body, offer, false);
            }
            offers::update(call.db, offer);
            return Reply{200, Json{{"offer", Json{{"id", offer.id}}}}};
        },
        manage);

    router.del(
        "/businesses/{businessId}/offers/{offerId}",
        [](Call& call) -> Reply {
            // Loading first gives 404 for an offer of another business. A repeated DELETE also
            // answers 200, but the status test keeps the first ended_at.
            const offers::Offer offer = offers::load(call.db, call.business().businessId, call.id("offerId"));
            // Ending keeps the offer listed; its code stops working at once, bills that used it keep theirs.
            if (offer.status != "ended")
                call.db.run("UPDATE offers SET status = 'ended', ended_at = ? WHERE id = ?", call.now(), offer.id);
            return Reply{200};
        },
        manage);

    reviews::addRoutes(router, server);
}

// Offers must be seeded after the bills, because their uses are copied from invoices that already
// exist.
void OfferRoutes::seedDemo(Db& db, DemoSeed& seed) {
    offers::seedDemo(db, m_server, seed);
    reviews::seedDemo(db, m_server, seed);
}

} // namespace tavimo::devserver
