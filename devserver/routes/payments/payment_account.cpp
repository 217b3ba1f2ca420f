// The gateway account of a business (keys by prefix in the stand-in, which never reaches the gateway) and
// the gateway's webhook, signed with the salon's own webhook secret.

#include "formats.h"
#include "payments_internal.h"
#include "records.h"

#include "devserver/crypto.h"

#include <map>

namespace tavimo::devserver::payments {
namespace {

// Sealing labels, also fed to the cipher: a secret opens only under the label it was sealed with.
// Changing either text leaves the rows already stored impossible to open, and seedDemo in
// payment_routes.cpp writes "gateway.keySecret" as a literal that has to stay equal to this one.
constexpr const char* kKeySecret = "gateway.keySecret";
constexpr const char* kWebhookSecret = "gateway.webhookSecret";

Json accountReply(Call& call) {
    const std::int64_t business = call.business().businessId;
    // The statement asks only whether a webhook secret exists and leaves key_secret out, so
    // neither secret, not even in sealed form, can slip into the reply.
    auto row = call.db.query("SELECT key_id, mode, verified_at, webhook_secret IS NOT NULL FROM payment_accounts "
                             "WHERE business_id = ?",
                             business);
    Json account;
    // A business without a row keeps the default Json here; the client tells "no account yet" by
    // that, as the status is 200 either way.
    if (row.step())
        account = Json{{"keyId", row.text(0)},
                       {"mode", row.text(1)},
                       {"verifiedAt", row.optInteger(2) ? Json(formatInstant(*row.optInteger(2))) : Json()},
                       {"webhookSecretSet", row.flag(3)},
                       {"webhookUrl", call.server.publicUrl("/webhooks/razorpay/" + std::to_string(business))}};
    return Json{{"simulated", true}, {"account", account}};
}

} // namespace

// The handlers capture `box` by reference, so it has to outlive the router's use of them;
// PaymentRoutes owns it and hands the same box to the card machines.
void addAccountRoutes(Router& router, ServerContext& server, const SecretBox& box) {
    (void)server;
    const RouteOptions manage{Access::Signed, {"business.manage"}, std::nullopt};
    const std::string path = "/businesses/{businessId}/payment-account";

    router.get(path, [](Call& call) -> Reply { return Reply{200, accountReply(call)}; }, manage);

    router.put(
        path,
        [&box](Call& call) -> Reply {
            const std::string keyId = call.body.trimmed("keyId");
            const std::string keySecret = call.body.trimmed("keySecret");
            // A missing webhookSecret and a blank one both end as an empty string, which further
            // down means "keep what is stored".
            const std::optional<std::string> webhook = call.body.text("webhookSecret");
            const std::string webhookSecret = webhook ? trim(*webhook) : std::string();
            std::map<std::string, std::string> problems;
            std::string mode;
            // rfind with position 0 is a starts-with test. Both prefixes are 9 characters long, so
            // the size test asks for at least one character after them: "rzp_test_" is refused,
            // "rzp_test_a" gives mode "test".
            if (keyId.rfind("rzp_test_", 0) == 0 && keyId.size() > 9)
                mode = "test";
            else if (keyId.rfind("rzp_live_", 0) == 0 && keyId.size() > 9)
                mode = "live";
            else
                problems["keyId"] = "This is not a Razorpay key id.";
            // Writes to the same map entry as the prefix check, so a key id that breaks both rules
            // is reported once.
            if (keyId.size() > 100)
                problems["keyId"] = "This is not a Razorpay key id.";
            if (keySecret.empty())
                problems["keySecret"] = "Enter the key secret.";
            else if (keySecret.size() > 200)
                problems["keySecret"] = "This key secret is too long.";
            if (webhookSecret.size() > 200)
                problems["webhookSecret"] = "This webhook secret is too long.";
            if (!problems.empty()) {
                // The texts follow the order of the body's own keys, which is the order of the form.
                FieldErrors errors;
                // The loop walks the body while it erases from `problems`, so the erasing does not
                // disturb the iteration. What is left afterwards are problems of fields the body
                // did not contain.
                for (const auto& [key, value] : call.body.json().items())
                    if (auto it = problems.find(key); it != problems.end()) {
                        errors.add(key, it->second);
                        problems.erase(it);
                    }
                // Fields missing from the body follow in the map's alphabetical order: an empty
                // body reports keyId, then keySecret.
                for (const auto& [key, text] : problems)
                    errors.add(key, text);
                errors.throwIfAny();
            }
            const std::int64_t business = call.business().businessId;
            // An empty webhook secret keeps the stored one.
            const std::optional<std::string> newWebhook =
                webhookSecret.empty() ? std::nullopt : std::optional(box.seal(webhookSecret, kWebhookSecret));
            // One row per business, replaced in place. A NULL webhook secret falls through
            // COALESCE to the stored one, and on a first save it simply stays NULL. Each save sets
            // verified_at back to NULL, because an earlier check says nothing about the keys just
            // typed.
            call.db.run("INSERT INTO payment_accounts (business_id, key_id, mode, key_secret, webhook_secret, "
                        "verified_at, updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?) ON CONFLICT (business_id) DO UPDATE "
                        "SET key_id = excluded.key_id, mode = excluded.mode, key_secret = excluded.key_secret, "
                        "webhook_secret = COALESCE(excluded.webhook_secret, payment_accounts.webhook_secret), "
                        "verified_at = NULL, updated_at = excluded.updated_at",
                        business, keyId, mode, box.seal(keySecret, kKeySecret), newWebhook, call.now());
            return Reply{200, Json::object()};
        },
        manage);

    router.del(
        path,
        [](Call& call) -> Reply {
            // Deleting where no account exists also answers 200. With the row goes the webhook
            // secret, so later events for this business fail the signature check.
            call.db.run("DELETE FROM payment_accounts WHERE business_id = ?", call.business().businessId);
            return Reply{200, Json::object()};
        },
        manage);

    // The gateway's events: the signature is the hex HMAC-SHA256 of the raw body under the salon's webhook
    // secret; an event delivered again is acknowledged and changes nothing.
    router.root(
        "POST", "/webhooks/razorpay/{businessId}",
        [&box](Call& call) -> Reply {
            // The route is public, so there is no signed-in business to ask; the id in the path
            // only selects which secret the signature is checked against.
            const std::int64_t business = call.id("businessId");
            auto row = call.db.query("SELECT webhook_secret FROM payment_accounts WHERE business_id = ?", business);
            // No account, no webhook secret and a secret that cannot be opened all end as an empty
            // `secret` and get the same answer as a wrong signature.
            const std::optional<std::string> sealed = row.step() ? row.optText(0) : std::nullopt;
            const std::optional<std::string> secret = sealed ? box.open(*sealed, kWebhookSecret) : std::nullopt;
            // hmacSha256Hex returns lower-case hex, so the header is brought to the same form
            // before the comparison.
            const std::string signature = lower(trim(call.header("X-Razorpay-Signature")));
            // `secret` is tested first because the HMAC dereferences it. The digest is taken over
            // the raw bytes: parsing and writing the JSON again could change spacing or key order
            // and with it the digest.
            if (!secret || signature.empty() ||
                !crypto::equalConstantTime(hmacSha256Hex(*secret, call.rawBody()), signature))
                throw ApiError::badRequest("The signature of this event does not match.");
            const std::string event = trim(call.header("X-Razorpay-Event-Id"));
            // Reached only with a matching signature, so an unsigned request cannot use up an
            // event id. An event without the header is acknowledged but not remembered.
            if (!event.empty()) {
                if (event.size() > 200)
                    throw ApiError::badRequest("The event id is too long.");
                // Ids are remembered per business, so the same id sent to two salons counts as two
                // events. A duplicate answers 200 like a new one, since a gateway takes an error
                // status as a reason to deliver again.
                if (call.db.integer("SELECT 1 FROM payment_webhook_events WHERE business_id = ? AND event_id = ?",
                                    business, event))
                    return Reply{200, Json{{"status", "duplicate"}}};
                call.db.run("INSERT INTO payment_webhook_events (business_id, event_id, received_at) VALUES (?, ?, ?)",
                            business, event, call.now());
            }
            return Reply{200, Json{{"status", "ok"}}};
        },
        RouteOptions{Access::Public, {}, true, true});
}

} // namespace tavimo::devserver::payments
