// The messaging platform as the stand-in plays it: which templates a number takes, how a campaign's
// messages go out and arrive on the clock, and the log line each message leaves instead of being sent.

#include "messaging_internal.h"

#include "devserver/crypto.h"

#include <algorithm>

namespace tavimo::devserver::messaging {

namespace {

// Both delays count from the moment a message is handed over, not from the campaign's start;
// delivery() applies them by looking at what had been handed that long before now.
constexpr std::int64_t kFastDeliveryMs = 3000;
constexpr std::int64_t kSlowDeliveryMs = 10 * 60 * 1000;

// Messages of the first `m` positions given to the platform by `at`.
std::int64_t handedBy(std::int64_t recipients, std::int64_t startsAt, std::int64_t at) {
    // Integer division rounds toward zero, so without this test a time 10 ms before the start
    // would give -10 / 50 + 1 = 1 and count a message too early.
    if (at < startsAt)
        return 0;
    // The first message goes at the start itself, hence the + 1: 0 to 49 ms after it give 1, 50 ms
    // gives 2, 120 ms gives 3, until the recipients run out.
    return std::min(recipients, (at - startsAt) / kPaceMs + 1);
}

// Of positions below m: position i fails when i % 33 == 32; it is slow when i % 5 == 4 (both at once
// when i % 165 == 164).
std::int64_t failedBelow(std::int64_t m) { return m / 33; }
// Takes the positions that are not slow and removes the failures among them; a failure that is
// also slow was never in that group, so m / 165 is given back. For m = 165: 132 - (5 - 1) = 128.
std::int64_t fastDeliveredBelow(std::int64_t m) { return (m - m / 5) - (m / 33 - m / 165); }
// The slow positions less those that fail as well. For m = 165 that is 33 - 1 = 32, and 128 fast +
// 32 slow + 5 failed make up all 165.
std::int64_t slowDeliveredBelow(std::int64_t m) { return m / 5 - m / 165; }

} // namespace

// ensureSettings() copies this list into a business's own rows, so a change here reaches only
// businesses whose settings are not made yet. Each template name must also be in
// approvedTemplates(), or going back to the default would be refused on the shared number.
const std::vector<AutomationDefault>& automationDefaults() {
    static const std::vector<AutomationDefault> list = {
        {"booking_confirmed", "Booking confirmed", "booking_confirmed", true,
         {"customer's first name", "services", "date and time", "branch"}},
        {"queue_turn_near", "Your turn is near", "queue_turn_near", true, {"customer's first name", "token", "branch"}},
        {"bill_receipt", "Bill receipt", "bill_receipt", true, {"customer's first name", "bill number", "amount", "bill link"}},
        {"review_request", "Review request", "review_request", false, {"customer's first name", "salon name", "review link"}},
        {"winback", "We miss you", "winback_offer", false, {"customer's first name", "salon name", "booking link"}},
    };
    return list;
}

const std::vector<std::string>& approvedTemplates() {
    static const std::vector<std::string> names = {"festival_offer", "winback_offer",  "booking_confirmed",
                                                   "queue_turn_near", "bill_receipt", "review_request"};
    return names;
}

bool templateAllowed(const std::string& mode, const std::string& name) {
    // Any mode but "own" gets the stricter check against the fixed list.
    if (mode != "own") {
        const auto& names = approvedTemplates();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The empty name needs its own test, because all_of is true for an empty range.
    if (name.empty() || name.size() > 512)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// With 1000 recipients, 10 s after the start and no cancelling: 201 handed, 6 of them failed; 141
// were handed at least 3 s ago, which gives 109 delivered; 86 are sent and 799 queued.
Delivery delivery(std::int64_t recipients, std::int64_t startsAt, std::optional<std::int64_t> cancelledAt,
                  std::int64_t now) {
    Delivery out;
    // Cancelling stops the handing over, but what was handed before it still arrives as `now`
    // moves on.
    const std::int64_t until = cancelledAt ? std::min(now, *cancelledAt) : now;
    out.handed = handedBy(recipients, startsAt, until);
    out.failed = failedBelow(out.handed);
    // A message has arrived when it was handed at least its delay ago. The cap at `handed` matters
    // after a cancel: handedBy() keeps growing with the clock, while the messages that really went
    // do not.
    out.delivered = fastDeliveredBelow(std::min(out.handed, handedBy(recipients, startsAt, now - kFastDeliveryMs))) +
                    slowDeliveredBelow(std::min(out.handed, handedBy(recipients, startsAt, now - kSlowDeliveryMs)));
    out.sent = out.handed - out.failed - out.delivered;
    out.queued = cancelledAt ? 0 : recipients - out.handed;
    return out;
}

std::string campaignStatus(const Delivery& counts, std::int64_t recipients, std::int64_t startsAt, bool cancelled,
                           std::int64_t now) {
    // The order decides: a cancelled campaign stays "cancelled" even when its start is still ahead
    // or all its messages went. "sent" means that all were handed over, not that they arrived.
    if (cancelled)
        return "cancelled";
    if (now < startsAt)
        return "scheduled";
    return counts.handed < recipients ? "sending" : "sent";
}

void logHanded(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t now) {
    struct Due {
        std::int64_t id;
        std::string templateName;
        std::int64_t from;
        std::int64_t to;
    };
    // The due campaigns are gathered first, and the block ends that query before the loop updates
    // the same table.
    std::vector<Due> due;
    {
        auto rows = db.query("SELECT id, template, recipients, starts_at, cancelled_at, logged FROM campaigns WHERE "
                             "business_id = ? AND logged < recipients AND starts_at <= ?",
                             businessId, now);
        while (rows.step()) {
            const Delivery d = delivery(rows.integer(2), rows.integer(3), rows.optInteger(4), now);
            if (d.handed > rows.integer(5))
                due.push_back({rows.integer(0), rows.text(1), rows.integer(5), d.handed});
        }
    }
    for (const Due& campaign : due) {
        // The mark first: on a connection that only reads this throws before anything is logged, and the
        // request runs again where it may write.
        db.run("UPDATE campaigns SET logged = ? WHERE id = ?", campaign.to, campaign.id);
        // Positions run from the old mark up to, but not including, the new one. With 21 logged
        // and 41 handed, positions 21 to 40 are written and the next call starts at 41.
        auto recipients = db.query("SELECT customer_id FROM campaign_recipients WHERE campaign_id = ? AND position >= ? "
                                   "AND position < ? ORDER BY position",
                                   campaign.id, campaign.from, campaign.to);
        while (recipients.step())
            server.log("WhatsApp (test mode): campaign " + std::to_string(campaign.id) + ", template " +
                       campaign.templateName + ", customer " + std::to_string(recipients.integer(0)));
    }
}

void ensureSettings(Db& db, const SecretBox& box, std::int64_t businessId) {
    // An existing row ends the call, so it can run before every read or change without touching
    // what the business has set.
    if (db.integer("SELECT 1 FROM whatsapp_settings WHERE business_id = ?", businessId))
        return;
    db.run("INSERT INTO whatsapp_settings (business_id, verify_token, updated_at) VALUES (?, ?, 0)", businessId,
           box.seal(crypto::randomText("abcdefghijklmnopqrstuvwxyz0123456789", 32), kVerifyTokenLabel));
    int position = 0;
    for (const AutomationDefault& a : automationDefaults()) {
        Json variables = Json::array();
        for (const char* v : a.variables)
            variables.push_back(v);
        db.run("INSERT INTO whatsapp_automations (business_id, event, position, label, is_on, template, "
               "default_template, lang, variables) VALUES (?, ?, ?, ?, ?, ?, ?, 'en', ?)",
               businessId, a.event, position++, a.label, a.onByDefault, a.templateName, a.templateName,
               variables.dump());
    }
}

Sending sending(Db& db, std::int64_t businessId) {
    Sending out;
    auto row = db.query("SELECT enabled, mode, display_phone IS NOT NULL AND access_token IS NOT NULL FROM "
                        "whatsapp_settings WHERE business_id = ?",
                        businessId);
    // Without a settings row the defaults of Sending stand: sending is off and ready() is false.
    if (row.step()) {
        out.enabled = row.flag(0);
        out.mode = row.text(1);
        out.ownConnected = row.flag(2);
    }
    return out;
}

} // namespace tavimo::devserver::messaging
