// Glow & Grace's WhatsApp: on, on the shared number in test mode, win-back after 45 days, the five automatic
// messages on with a month of messages behind them (the latest 25 in every status, one a test), and four
// campaigns: two sent, one scheduled, one going out as the service starts.

#include "messaging_audience.h"
#include "messaging_internal.h"
#include "messaging_routes.h"

#include "devserver/business_day.h"
#include "devserver/seed.h"

#include <random>
#include <vector>

namespace tavimo::devserver {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;

enum class Kind { Delivered, Sent, Failed, Skipped, Queued, Test };

// One hand-placed message: its age in minutes when the data is seeded, and the state that insert()
// turns into times, outcome and error.
struct Recent {
    std::int64_t minutesAgo;
    const char* event;
    Kind kind;
};

// Newest first; each status at least once.
constexpr Recent kRecent[] = {
    {4, "queue_turn_near", Kind::Sent},      {9, "bill_receipt", Kind::Delivered},
    {15, "booking_confirmed", Kind::Delivered}, {22, "test", Kind::Test},
    {31, "review_request", Kind::Queued},    {40, "bill_receipt", Kind::Failed},
    {55, "queue_turn_near", Kind::Delivered}, {70, "booking_confirmed", Kind::Skipped},
    {90, "bill_receipt", Kind::Delivered},   {120, "winback", Kind::Delivered},
    {150, "booking_confirmed", Kind::Delivered}, {185, "queue_turn_near", Kind::Delivered},
    {230, "bill_receipt", Kind::Sent},       {300, "review_request", Kind::Delivered},
    {380, "booking_confirmed", Kind::Delivered}, {460, "bill_receipt", Kind::Delivered},
    {540, "queue_turn_near", Kind::Failed},  {700, "winback", Kind::Delivered},
    {900, "booking_confirmed", Kind::Delivered}, {1100, "bill_receipt", Kind::Delivered},
    {1300, "review_request", Kind::Skipped}, {1500, "queue_turn_near", Kind::Delivered},
    {1750, "booking_confirmed", Kind::Delivered}, {2000, "bill_receipt", Kind::Delivered},
    {2300, "winback", Kind::Delivered},
};

// An event with no automatic message, such as "test", falls to "hello_world", the template that
// sendTest() records too.
const char* templateOf(const std::string& event) {
    for (const auto& a : messaging::automationDefaults())
        if (event == a.event)
            return a.templateName;
    return "hello_world";
}

} // namespace

// Fills the settings, then the messages, then the campaigns. The business and its customers must
// be there already, since messages and recipients point at them.
void MessagingRoutes::seedDemo(Db& db, DemoSeed& seed) {
    const std::int64_t business = seed.salonId;
    const std::int64_t now = m_server.now();
    // Comes first, because the two updates below change existing rows and would do nothing without
    // them.
    messaging::ensureSettings(db, box(), business);
    db.run("UPDATE whatsapp_settings SET enabled = 1, mode = 'tavimo', test_mode = 1, winback_days = 45, updated_at = ? "
           "WHERE business_id = ?",
           now, business);
    db.run("UPDATE whatsapp_automations SET is_on = 1 WHERE business_id = ?", business);

    // Only customers who opted in to marketing are taken, at most 400 by id, and those who later
    // refused WhatsApp are kept apart for the skipped messages.
    std::vector<std::int64_t> reachable, optedOut;
    {
        auto rows = db.query("SELECT id, whatsapp_opt_out FROM customers WHERE business_id = ? AND marketing_opt_in = 1 "
                             "ORDER BY id LIMIT 400",
                             business);
        while (rows.step())
            (rows.flag(1) ? optedOut : reachable).push_back(rows.integer(0));
    }
    // With nobody to write to, the settings stay but no messages or campaigns are made. It also
    // keeps customer() from dividing by zero.
    if (reachable.empty())
        return;
    size_t next = 0;
    // Goes round the list in order, so the messages spread evenly over the customers and each run
    // picks the same ones.
    const auto customer = [&]() { return reachable[next++ % reachable.size()]; };
    const auto insert = [&](std::optional<std::int64_t> who, const std::string& event, std::int64_t at, Kind kind) {
        // Starts from a delivered message, sent after 1 s and delivered after 4 s; the cases below
        // take away what does not apply.
        std::optional<std::int64_t> sentAt = at + 1000, deliveredAt = at + 4000;
        std::optional<std::string> outcome, error;
        switch (kind) {
        case Kind::Sent:
            // With no delivery time the message reads as "sent" however much time passes.
            deliveredAt.reset();
            break;
        case Kind::Queued:
            // A review request waits for the morning.
            sentAt = now + 14 * 60 * kMinuteMs;
            deliveredAt.reset();
            break;
        case Kind::Failed:
            // A set outcome is shown as the status whatever the times say, so both times are
            // cleared to match it.
            outcome = "failed";
            error = "This number is not on WhatsApp.";
            sentAt.reset();
            deliveredAt.reset();
            break;
        case Kind::Skipped:
            outcome = "skipped";
            error = "The customer asked for no WhatsApp messages.";
            sentAt.reset();
            deliveredAt.reset();
            break;
        default:
            break;
        }
        db.run("INSERT INTO whatsapp_messages (business_id, customer_id, event, template, created_at, sent_at, "
               "delivered_at, outcome, error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               business, who, event, std::string(templateOf(event)), at, sentAt, deliveredAt, outcome, error);
    };

    // The month before the latest 25: a few messages a day per event, about one in thirty failed.
    std::mt19937 random(20261217);
    const char* events[] = {"booking_confirmed", "queue_turn_near", "bill_receipt", "review_request", "winback"};
    // These are upper limits, not fixed numbers: the random test is part of the loop condition, so
    // one draw in four ends that event's messages for the day. All three receipts appear in 27 of
    // 64 cases.
    const int perDay[] = {2, 2, 3, 1, 1};
    for (int day = 29; day >= 2; --day)
        for (int e = 0; e < 5; ++e)
            for (int n = 0; n < perDay[e] && random() % 4 != 0; ++n) {
                // The draws come from a fixed seed and in a fixed order; one more or one less
                // shifts each later message. The time falls up to 599 minutes after the same
                // moment `day` days ago, so it stays in the past.
                const std::int64_t at = now - day * kDayMs + static_cast<std::int64_t>(random() % (10 * 60)) * kMinuteMs;
                // 0 to 2 fail, 3 to 5 stay sent, and the other 94 of 100 are delivered.
                const unsigned roll = random() % 100;
                insert(customer(), events[e], at, roll < 3 ? Kind::Failed : roll < 6 ? Kind::Sent : Kind::Delivered);
            }
    for (const Recent& r : kRecent) {
        const std::int64_t at = now - r.minutesAgo * kMinuteMs;
        // A test message belongs to no customer. A skipped one goes to somebody who opted out, so
        // that its error fits; if there is nobody, the last branch takes an ordinary customer.
        if (r.kind == Kind::Test)
            insert(std::nullopt, "test", at, Kind::Delivered);
        else if (r.kind == Kind::Skipped && !optedOut.empty())
            insert(optedOut.front(), r.event, at, Kind::Skipped);
        else
            insert(customer(), r.event, at, r.kind);
    }

    // `logged` tells whether the campaign's messages count as written to the log already.
    struct Campaign {
        const char* name;
        const char* templateName;
        const char* params;
        messaging::Audience audience;
        std::int64_t startsAt;
        bool scheduled;
        bool logged;
    };
    const LocalDay today = businessDay(db, business, now);
    // Three days from now at 10:00 in the salon's zone.
    const LocalDay inThree = businessDay(db, business, today.startMs + 3 * kDayMs + 12 * 60 * kMinuteMs);
    messaging::Audience all, lapsed, bridal;
    lapsed.segment = "inactive";
    lapsed.days = 60;
    bridal.segment = "tag";
    bridal.tag = "bridal";
    // The two old campaigns are marked as logged, so logHanded() stays silent about them. The last
    // one started 2 s ago: 2000 / 50 + 1 = 41 messages are due at the seeded moment, and the rest
    // follow with the clock.
    const Campaign campaigns[] = {
        {"Diwali glow-up", "festival_offer", R"(["20% off hair spa","till Sunday"])", all, now - 40 * kDayMs, false, true},
        {"We miss you: 15% off", "winback_offer", R"(["15% off any service"])", lapsed, now - 12 * kDayMs, false, true},
        {"Bridal season preview", "festival_offer", R"(["a free bridal trial","this month"])", bridal,
         inThree.startMs + 10 * 60 * kMinuteMs, true, false},
        {"Weekend spa offer", "festival_offer", R"(["1+1 on head massage","this weekend"])", all, now - 2000, false, false},
    };
    for (const Campaign& c : campaigns) {
        // The row goes in with 0 recipients, because its id is needed to write them; the update
        // below then sets the count that delivery() works from.
        db.run("INSERT INTO campaigns (business_id, name, template, lang, params, audience, scheduled, starts_at, "
               "recipients, created_at, created_by) VALUES (?, ?, ?, 'en', ?, ?, ?, ?, 0, ?, ?)",
               business, c.name, c.templateName, c.params, c.audience.json().dump(), c.scheduled, c.startsAt,
               c.scheduled ? now - kDayMs : c.startsAt, seed.ownerUserId);
        const std::int64_t id = db.lastInsertId();
        const std::int64_t recipients = messaging::writeRecipients(db, business, id, c.audience, c.startsAt, today);
        // Marking all recipients as logged leaves no position for logHanded() to write; 0 leaves
        // them all.
        db.run("UPDATE campaigns SET recipients = ?, logged = ? WHERE id = ?", recipients, c.logged ? recipients : 0, id);
    }
}

} // namespace tavimo::devserver
