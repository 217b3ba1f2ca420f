// The WhatsApp settings of a business (read whole, changed per key), the test message, and the platform's
// webhook: the verify handshake answered only for the business's own verify token, and events accepted
// only when signed with the app secret of the salon's number.

#include "routes/customers/customer_routes.h"
#include "messaging_internal.h"

#include "devserver/crypto.h"
#include "devserver/formats.h"
#include "devserver/records.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tavimo::devserver::messaging {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Drops everything but digits. checkConnection() compares the result's length with the input's,
// and sendTest() counts the digits of a phone number written with blanks or signs.
std::string digitsOf(const std::string& text) {
    std::string out;
    // The loop variable is unsigned because isdigit is undefined for negative values, which bytes
    // above 127 can have as plain char. The same holds for isspace and toupper below.
    for (unsigned char c : text)
        if (std::isdigit(c))
            out.push_back(static_cast<char>(c));
    return out;
}

bool hasBlank(const std::string& text) {
    for (unsigned char c : text)
        if (std::isspace(c))
            return true;
    return false;
}

// The number the platform reports for a phone number ID (the stand-in makes one from its last digits).
std::string displayPhoneFor(const std::string& phoneNumberId) {
    // Needs at least 10 characters, or the subtraction wraps round and substr throws;
    // checkConnection() has made sure of 10 to 20 digits. "123456789012345" becomes "+91 67890
    // 12345".
    const std::string last = phoneNumberId.substr(phoneNumberId.size() - 10);
    return "+91 " + last.substr(0, 5) + " " + last.substr(5);
}

// The status is worked out at each read, so no job has to update the row. The tests go from the
// final state back: an outcome beats the times, and delivery beats sending. The test message of
// sendTest() reads "queued" at first, "sent" after 1 s and "delivered" after 3 s.
std::string statusOf(const std::optional<std::string>& outcome, std::optional<std::int64_t> sentAt,
                     std::optional<std::int64_t> deliveredAt, std::int64_t now) {
    if (outcome)
        return *outcome;
    if (deliveredAt && *deliveredAt <= now)
        return "delivered";
    if (sentAt && *sentAt <= now)
        return "sent";
    return "queued";
}

// Puts the whole page together from the settings row, the counts of the last 30 days, the
// automatic messages and the latest 25 messages. One `now` serves all of them, so the tiles and
// the list agree on each status.
Json settingsJson(Call& call, const SecretBox& box) {
    const std::int64_t business = call.business().businessId;
    const std::int64_t now = call.now();
    auto row = call.db.query("SELECT enabled, mode, test_mode, phone_number_id, waba_id, display_phone, verified_at, "
                             "access_token IS NOT NULL, verify_token, winback_days, last_error FROM whatsapp_settings "
                             "WHERE business_id = ?",
                             business);
    if (!row.step())
        throw ApiError::notFound();
    // Uses the same rule as sendTest(), so the page shows "ready" exactly when a test message
    // would be accepted.
    const Sending send = sending(call.db, business);
    // Opens only with the label it was sealed under; when it cannot be opened, the page gets an
    // empty string instead of an error.
    const std::optional<std::string> verify = box.open(row.text(8), kVerifyTokenLabel);
    Json out{{"enabled", row.flag(0)},
             {"mode", row.text(1)},
             {"tavimoNumberAvailable", true},
             {"tavimoNumber", kSharedNumber},
             {"own",
              Json{{"displayPhone", nullable(row.optText(5))},
                   {"verifiedAt", row.optInteger(6) ? Json(formatInstant(*row.optInteger(6))) : Json()},
                   {"phoneNumberId", nullable(row.optText(3))},
                   {"wabaId", nullable(row.optText(4))},
                   {"tokenSet", row.flag(7)}}},
             {"webhookUrl", call.server.publicUrl("/webhooks/whatsapp/" + std::to_string(business))},
             {"webhookVerifyToken", verify.value_or("")},
             {"ready", send.ready()},
             {"testMode", row.flag(2)},
             {"lastError", nullable(row.optText(10))}};
    const std::int64_t winback = row.integer(9);

    struct Counts {
        std::int64_t sent = 0, delivered = 0, failed = 0;
    };
    std::vector<std::pair<std::string, Counts>> counts;
    // Repeats the rules of statusOf() in SQL, so the two must change together. Queued and skipped
    // messages count nowhere. SUM gives NULL when a group has only NULLs, as for outcome =
    // 'failed' where no message has an outcome, and COALESCE turns that into 0. The numbered
    // parameters let `now` be bound once and used several times.
    auto grouped = call.db.query(
        "SELECT event, COALESCE(SUM(outcome IS NULL AND sent_at <= ?2 AND (delivered_at IS NULL OR delivered_at > ?2)), 0), "
        "COALESCE(SUM(outcome IS NULL AND delivered_at <= ?2), 0), COALESCE(SUM(outcome = 'failed'), 0) "
        "FROM whatsapp_messages WHERE business_id = ?1 AND created_at >= ?3 GROUP BY event",
        business, now, now - 30 * kDayMs);
    while (grouped.step())
        counts.emplace_back(grouped.text(0), Counts{grouped.integer(1), grouped.integer(2), grouped.integer(3)});
    Json automations = Json::array();
    auto tiles = call.db.query("SELECT event, label, is_on, template, default_template, lang, variables FROM "
                               "whatsapp_automations WHERE business_id = ? ORDER BY position",
                               business);
    while (tiles.step()) {
        // An event without messages in the last 30 days has no group in the query and keeps its
        // zeros.
        Counts c;
        for (const auto& [event, n] : counts)
            if (event == tiles.text(0))
                c = n;
        // Parses without exceptions: text that is not valid JSON gives a discarded value, which is
        // no array, so the tile shows an empty list instead of failing the whole page.
        Json variables = Json::parse(tiles.text(6), nullptr, false);
        automations.push_back(Json{{"event", tiles.text(0)},
                                   {"label", tiles.text(1)},
                                   {"on", tiles.flag(2)},
                                   {"template", tiles.text(3)},
                                   {"defaultTemplate", tiles.text(4)},
                                   {"lang", tiles.text(5)},
                                   {"variables", variables.is_array() ? variables : Json::array()},
                                   {"last30Days", Json{{"sent", c.sent}, {"delivered", c.delivered}, {"failed", c.failed}}}});
    }
    out["automations"] = automations;
    out["winbackDays"] = winback;

    Json recent = Json::array();
    // The left join keeps messages with no customer, such as tests and those whose customer was
    // deleted; their name is null. The id settles the order of messages made in the same
    // millisecond.
    auto messages = call.db.query("SELECT c.name, m.event, m.created_at, m.sent_at, m.delivered_at, m.outcome, m.error "
                                  "FROM whatsapp_messages m LEFT JOIN customers c ON c.id = m.customer_id WHERE "
                                  "m.business_id = ? ORDER BY m.created_at DESC, m.id DESC LIMIT 25",
                                  business);
    while (messages.step())
        recent.push_back(Json{{"customer", nullable(messages.optText(0))},
                              {"event", messages.text(1)},
                              {"status", statusOf(messages.optText(5), messages.optInteger(3), messages.optInteger(4), now)},
                              {"at", formatInstant(messages.integer(2))},
                              {"error", nullable(messages.optText(6))}});
    out["recent"] = recent;
    return out;
}

// Only gathers problems and writes nothing, so that putSettings() can report them along with those
// of the other keys.
void checkConnection(Call& call, Problems& problems, bool tokenStored) {
    const std::string phoneNumberId = call.body.trimmed("phoneNumberId");
    const std::string digits = digitsOf(phoneNumberId);
    // A length that differs from the number of digits means some other character was in it. An
    // empty ID fails here as well, so a change to any connection key has to bring the phone number
    // ID along.
    if (digits.size() != phoneNumberId.size() || digits.size() < 10 || digits.size() > 20)
        problems.add("phoneNumberId", "Enter the phone number ID: 10 to 20 digits.");
    if (call.body.trimmed("wabaId").size() > 100)
        problems.add("wabaId", "This account ID is too long.");
    const std::string token = call.body.trimmed("accessToken");
    // An empty token passes only when one is stored already, since the update then keeps that one.
    // This lets other connection details change without typing the token again.
    if (token.empty() && !tokenStored)
        problems.add("accessToken", "Enter the access token.");
    else if (!token.empty() && (token.size() < 20 || token.size() > 2000 || hasBlank(token)))
        problems.add("accessToken", "This access token is not valid: copy it whole, without blanks.");
    const std::string secret = call.body.trimmed("appSecret");
    // An empty app secret is accepted here, but as long as none is stored the webhook refuses
    // every event.
    if (secret.size() > 200 || hasBlank(secret))
        problems.add("appSecret", "This app secret is not valid: copy it whole, without blanks.");
}

// {"automations": {<event>: {"on"?, "template"?}}}: checked whole before anything changes.
struct AutomationChange {
    // One checked change. A value that is not set means that the stored one stays as it is.
    std::string event;
    std::optional<bool> on;
    std::optional<std::string> templateName;
};

// Templates are judged by the mode the request asks for, not the stored one, so a switch to the
// salon's own number and a template name of its own can come in one request.
std::vector<AutomationChange> readAutomations(Call& call, const Body& automations, const std::string& mode,
                                              Problems& problems) {
    std::vector<AutomationChange> changes;
    for (const auto& [event, value] : automations.json().items()) {
        const std::string key = "automations." + event;
        // An unknown event is noted and passed over, so the answer can name the problems of the
        // other events too.
        if (!call.db.integer("SELECT 1 FROM whatsapp_automations WHERE business_id = ? AND event = ?",
                             call.business().businessId, event)) {
            problems.add(key, "There is no such automatic message.");
            continue;
        }
        const std::optional<Body> body = automations.object(event);
        // A malformed entry ends the request at once as a bad request, while wrong values are
        // collected.
        if (!body)
            throw ApiError::badRequest("Each automatic message takes an object.");
        AutomationChange change{event, body->flag("on"), std::nullopt};
        if (body->has("template")) {
            std::string name = body->trimmed("template");
            // An empty template name means back to the default. The default goes through the same
            // check as a typed name.
            if (name.empty()) {
                auto fallback = call.db.query("SELECT default_template FROM whatsapp_automations WHERE business_id = "
                                              "? AND event = ?",
                                              call.business().businessId, event);
                if (fallback.step())
                    name = fallback.text(0);
            }
            if (!templateAllowed(mode, name))
                problems.add(key + ".template", mode == "own"
                                                    ? "Template names use only a to z, 0 to 9 and \"_\"."
                                                    : "This is not an approved template of the Tavimo number.");
            change.templateName = name;
        }
        // Added even when its template was refused; nothing comes of it, because putSettings()
        // throws on any problem before it writes.
        changes.push_back(std::move(change));
    }
    return changes;
}

// Works in two halves: first all keys are read and checked, then the changes are written. Keys
// that are not sent leave their columns alone.
Reply putSettings(Call& call, const SecretBox& box) {
    const std::int64_t business = call.business().businessId;
    ensureSettings(call.db, box, business);
    const Sending before = sending(call.db, business);
    const std::optional<bool> enabled = call.body.flag("enabled");
    const std::optional<std::string> modeText = call.body.text("mode");
    // Any one of the four keys makes this a connection change, and the connection is then checked
    // and written as a whole.
    const bool connecting = call.body.has("phoneNumberId") || call.body.has("wabaId") || call.body.has("accessToken") ||
                            call.body.has("appSecret");
    const std::optional<std::int64_t> winback = call.body.integer("winbackDays");
    const std::optional<Body> automations = call.body.object("automations");
    Problems problems;
    // Without a mode in the request, the stored one decides which template names are allowed.
    std::string mode = before.mode;
    if (modeText) {
        mode = trim(*modeText);
        if (mode != "tavimo" && mode != "own")
            problems.add("mode", "Choose the Tavimo number or your own.");
    }
    const bool tokenStored =
        call.db.integer("SELECT 1 FROM whatsapp_settings WHERE business_id = ? AND access_token IS NOT NULL", business)
            .has_value();
    if (connecting)
        checkConnection(call, problems, tokenStored);
    std::vector<AutomationChange> changes;
    if (automations)
        changes = readAutomations(call, *automations, mode, problems);
    // Tests for the key as well as the value, so a key that is there without a usable number is
    // refused instead of ignored. 13 and 366 are refused, 14 and 365 pass.
    if (call.body.has("winbackDays") && (!winback || *winback < 14 || *winback > 365))
        problems.add("winbackDays", "Enter a number of days between 14 and 365.");
    // Has to stay ahead of the first update: all checks are done by now, and a request with one
    // wrong field changes nothing.
    problems.throwIfAny();

    const std::int64_t now = call.now();
    if (enabled)
        call.db.run("UPDATE whatsapp_settings SET enabled = ?, updated_at = ? WHERE business_id = ?", *enabled, now, business);
    if (modeText)
        call.db.run("UPDATE whatsapp_settings SET mode = ?, updated_at = ? WHERE business_id = ?", mode, now, business);
    // Stores the display phone along with the token, new or kept. sending() looks for both, so
    // from here on the salon's own number counts as connected.
    if (connecting) {
        const std::string phoneNumberId = call.body.trimmed("phoneNumberId");
        const std::string token = call.body.trimmed("accessToken");
        const std::string secret = call.body.trimmed("appSecret");
        // Absent or empty secrets keep the stored ones. The platform checked the number: it is connected now.
        call.db.run("UPDATE whatsapp_settings SET phone_number_id = ?, waba_id = ?, display_phone = ?, verified_at = ?, "
                    "access_token = COALESCE(?, access_token), app_secret = COALESCE(?, app_secret), last_error = NULL, "
                    "updated_at = ? WHERE business_id = ?",
                    phoneNumberId, call.body.trimmed("wabaId"), displayPhoneFor(phoneNumberId), now,
                    token.empty() ? std::nullopt : std::optional(box.seal(token, kAccessTokenLabel)),
                    secret.empty() ? std::nullopt : std::optional(box.seal(secret, kAppSecretLabel)), now, business);
    }
    // The switch and the template are written separately, so a request that only turns a message
    // on or off does not touch its template.
    for (const AutomationChange& change : changes) {
        if (change.on)
            call.db.run("UPDATE whatsapp_automations SET is_on = ? WHERE business_id = ? AND event = ?", *change.on,
                        business, change.event);
        if (change.templateName)
            call.db.run("UPDATE whatsapp_automations SET template = ? WHERE business_id = ? AND event = ?",
                        *change.templateName, business, change.event);
    }
    if (winback)
        call.db.run("UPDATE whatsapp_settings SET winback_days = ?, updated_at = ? WHERE business_id = ?", *winback, now,
                    business);
    return Reply{200, Json::object()};
}

// Sends nothing: it stores a message whose sending and delivery lie a little ahead, and the page
// shows its progress as the clock passes them.
Reply sendTest(Call& call, const SecretBox& box) {
    const std::int64_t business = call.business().businessId;
    // Makes the settings row first, so a business that never opened the page gets the "turn on"
    // answer from the defaults.
    ensureSettings(call.db, box, business);
    if (!sending(call.db, business).ready())
        throw ApiError::conflict("invalid_state", "Turn on WhatsApp first.");
    const std::string phone = call.body.trimmed("phone");
    const std::string digits = digitsOf(phone);
    bool plain = true;
    // Only digits, blanks and the signs - + ( ) may appear. Letters have to be refused here,
    // because digitsOf() would drop them silently and the digits left could still pass the count.
    for (unsigned char c : phone)
        plain = plain && (std::isdigit(c) || c == ' ' || c == '-' || c == '+' || c == '(' || c == ')');
    // Counts digits only, so "+91 80000 00000" has 12 and passes, whatever its blanks.
    if (!plain || digits.size() < 8 || digits.size() > 15)
        throw ApiError(422, "validation_failed", "Enter the full mobile number.")
            .field("phone", "Enter the full mobile number.");
    const std::int64_t now = call.now();
    // The row keeps no phone number either, only the event, the template and the times.
    call.db.run("INSERT INTO whatsapp_messages (business_id, customer_id, event, template, created_at, sent_at, "
                "delivered_at) VALUES (?, NULL, 'test', 'hello_world', ?, ?, ?)",
                business, now, now + 1000, now + 3000);
    // The number is the person's own: it stays out of the log.
    call.server.log("WhatsApp (test mode): test message, template hello_world");
    return Reply{200, Json::object()};
}

// The platform's events: delivery reports (the stand-in's clock decides those) and customers' replies, of
// which a STOP opts that customer out for good (only they can opt in again).
void applyEvents(Call& call, std::int64_t business, const Json& event) {
    // Gives the array under a key, or null when the parent is no object or the key holds something
    // else. The pointer leads into the parsed event and is good only while that lives.
    const auto list = [](const Json& parent, const char* key) -> const Json* {
        if (!parent.is_object())
            return nullptr;
        auto it = parent.find(key);
        return it != parent.end() && it->is_array() ? &*it : nullptr;
    };
    const Json* entries = list(event, "entry");
    if (!entries)
        return;
    for (const Json& entry : *entries) {
        const Json* changes = list(entry, "changes");
        // Tests the pointer before the size, so a change list that is absent ends the loop at
        // once. The loop over the messages does the same.
        for (size_t i = 0; changes && i < changes->size(); ++i) {
            const Json& change = (*changes)[i];
            if (!change.is_object() || !change.contains("value"))
                continue;
            const Json* messages = list(change["value"], "messages");
            for (size_t j = 0; messages && j < messages->size(); ++j) {
                const Json& message = (*messages)[j];
                // Each key is tested before it is read: [] on a constant object needs the key to
                // be there, and get<std::string>() throws for another type.
                if (!message.is_object() || !message.contains("from") || !message["from"].is_string() ||
                    !message.contains("text") || !message["text"].is_object() || !message["text"].contains("body") ||
                    !message["text"]["body"].is_string())
                    continue;
                // The whole message has to be the word, in any case and with blanks around it: "
                // stop " counts, "please stop" does not.
                std::string text = trim(message["text"]["body"].get<std::string>());
                for (char& c : text)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (text != "STOP")
                    continue;
                // The number is looked up among this business's customers only, and an unknown
                // sender is passed over. An event that arrives twice sets the same values again.
                if (const auto customer = customers::withPhone(call.db, business, message["from"].get<std::string>()))
                    call.db.run("UPDATE customers SET whatsapp_opt_out = 1, whatsapp_opt_out_source = 'stop' WHERE id = ?",
                                *customer);
            }
        }
    }
}

} // namespace

void addSettingsRoutes(Router& router, ServerContext& server, const SecretBox& box) {
    (void)server;
    // Serves the three settings routes; the two webhook routes are public and do their own check
    // by token or signature.
    const RouteOptions manage{Access::Signed, {"notifications.manage"}, std::nullopt};
    const std::string path = "/businesses/{businessId}/whatsapp";

    router.get(
        path,
        [&box](Call& call) -> Reply {
            // Reading can write here: settingsJson() answers "not found" without a row, so one is
            // made first.
            ensureSettings(call.db, box, call.business().businessId);
            return Reply{200, settingsJson(call, box)};
        },
        manage);
    router.put(path, [&box](Call& call) { return putSettings(call, box); }, manage);
    router.post(path + "/test", [&box](Call& call) { return sendTest(call, box); }, manage);

    // The platform's handshake: the challenge comes back only for this business's verify token.
    router.root(
        "GET", "/webhooks/whatsapp/{businessId}",
        [&box](Call& call) -> Reply {
            // No user is signed in on this route, so the business comes from the path.
            const std::int64_t business = call.id("businessId");
            auto row = call.db.query("SELECT verify_token FROM whatsapp_settings WHERE business_id = ?", business);
            const std::optional<std::string> token = row.step() ? box.open(row.text(0), kVerifyTokenLabel) : std::nullopt;
            const std::string given = call.queryValue("hub.verify_token").value_or("");
            // An unknown business, a token that does not open, a wrong mode and a wrong token all
            // end in the same answer. The test of `token` must come before it is read.
            if (!token || call.queryValue("hub.mode").value_or("") != "subscribe" || given.empty() ||
                !crypto::equalConstantTime(*token, given))
                throw ApiError::forbidden("The verify token does not match.");
            const std::string challenge = call.queryValue("hub.challenge").value_or("");
            // A missing challenge and one over 200 bytes are refused alike. A good one goes back
            // unchanged as plain text, not wrapped in JSON.
            if (challenge.empty() || challenge.size() > 200)
                throw ApiError::badRequest("The challenge is missing.");
            return rawReply("text/plain; charset=utf-8", challenge);
        },
        RouteOptions{Access::Public, {}, std::nullopt});

    // Events, signed with the salon's app secret: X-Hub-Signature-256 is "sha256=" and the hex HMAC-SHA256 of
    // the body as sent.
    router.root(
        "POST", "/webhooks/whatsapp/{businessId}",
        [&box](Call& call) -> Reply {
            const std::int64_t business = call.id("businessId");
            auto row = call.db.query("SELECT app_secret FROM whatsapp_settings WHERE business_id = ?", business);
            // An unknown business and a salon without an app secret both leave this empty, and the
            // event is refused below.
            const std::optional<std::string> sealed = row.step() ? row.optText(0) : std::nullopt;
            const std::optional<std::string> secret = sealed ? box.open(*sealed, kAppSecretLabel) : std::nullopt;
            // Put in lower case before the prefix test, so "SHA256=" and hex digits in capitals
            // are accepted too.
            std::string signature = lower(trim(call.header("X-Hub-Signature-256")));
            const bool prefixed = signature.rfind("sha256=", 0) == 0;
            // Without the prefix the signature becomes empty, which is refused just like a wrong
            // one.
            signature = prefixed ? signature.substr(7) : std::string();
            // The digest is taken over the bytes as they came. Parsing and writing the JSON out
            // again could change blanks or the order of keys and break the match.
            if (!secret || signature.empty() ||
                !crypto::equalConstantTime(hmacSha256Hex(*secret, call.rawBody()), signature))
                throw ApiError::badRequest("The signature of this event does not match.");
            // The body is parsed only after the signature has matched, so an unsigned one never
            // reaches applyEvents(). The reply is "ok" even when the event held nothing to act on.
            applyEvents(call, business, Body::parse(call.rawBody()).json());
            return Reply{200, Json{{"status", "ok"}}};
        },
        RouteOptions{Access::Public, {}, true, true});
}

} // namespace tavimo::devserver::messaging
