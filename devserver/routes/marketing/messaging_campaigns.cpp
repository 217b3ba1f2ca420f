// Campaigns: the list with delivery counts from the clock, the live count of an audience, sending now or at
// a time, and cancelling what has not gone out yet.

#include "messaging_audience.h"
#include "messaging_internal.h"

#include "devserver/formats.h"
#include "devserver/json_body.h"

namespace tavimo::devserver::messaging {

namespace {


// Reads the row the statement stands on, by position, so the queries in create and in the list
// route must both select these seven columns in this order. The delivery figures are worked out
// for `now`, so one row can give other numbers on a later call.
Json campaignJson(Statement& row, std::int64_t now) {
    // columns: id, name, template, scheduled, starts_at, recipients, cancelled_at
    const std::int64_t recipients = row.integer(5), startsAt = row.integer(4);
    const std::optional<std::int64_t> cancelledAt = row.optInteger(6);
    const Delivery d = delivery(recipients, startsAt, cancelledAt, now);
    // starts_at is also filled for a campaign sent at once, with its creation time; the scheduled
    // flag decides whether the caller sees a time or null.
    return Json{{"id", row.integer(0)},
                {"name", row.text(1)},
                {"status", campaignStatus(d, recipients, startsAt, cancelledAt.has_value(), now)},
                {"scheduledAt", row.flag(3) ? Json(formatInstant(startsAt)) : Json()},
                {"recipients", recipients},
                {"template", row.text(2)},
                {"delivery", Json{{"sent", d.sent}, {"delivered", d.delivered}, {"queued", d.queued}, {"failed", d.failed}}}};
}

// Missing or null "params" give an empty list. Errors go into `problems` instead of being thrown,
// so create can report them together with those of the other fields.
std::vector<std::string> readParams(const Call& call, Problems& problems) {
    std::vector<std::string> params;
    const Json& body = call.body.json();
    auto it = body.find("params");
    if (it == body.end() || it->is_null())
        return params;
    if (!it->is_array() || it->size() > 10) {
        problems.add("params", "Fill at most ten variables, each as a text.");
        return params;
    }
    for (const Json& value : *it) {
        if (!value.is_string() || value.get<std::string>().size() > 1000) {
            problems.add("params", "Fill at most ten variables, each as a text.");
            // Stopping at the first bad entry adds the message once, however many entries are
            // wrong.
            return {};
        }
        // An entry that is empty after trimming is kept, so the ones after it do not move up a
        // place.
        params.push_back(trim(value.get<std::string>()));
    }
    return params;
}

// Checks everything it can before the first insert into campaigns, then stores the campaign, its
// recipients and their number. One `now` serves the time check, the start, the audience and the
// answer, so they cannot disagree.
Reply create(Call& call, const SecretBox& box) {
    const std::int64_t business = call.business().businessId;
    const std::int64_t now = call.now();
    ensureSettings(call.db, box, business);
    const Sending send = sending(call.db, business);
    if (!send.ready())
        throw ApiError::conflict("invalid_state", "Turn on WhatsApp first.");
    // Collects the errors of name, template, language and params for one answer. The audience and
    // sendAt are checked after throwIfAny and throw by themselves, so their errors appear once
    // these fields are right.
    Problems problems;
    const std::string name = call.body.trimmed("name");
    if (name.empty())
        problems.add("name", "Give the campaign a name.");
    else if (name.size() > 120)
        problems.add("name", "This name is too long.");
    const std::string templateName = call.body.trimmed("template");
    if (templateName.empty())
        problems.add("template", "Enter the approved template name.");
    else if (!templateAllowed(send.mode, templateName))
        problems.add("template", send.mode == "own" ? "Template names use only a to z, 0 to 9 and \"_\"."
                                                    : "This is not an approved template of the Tavimo number.");
    std::string lang = call.body.trimmed("lang");
    if (lang.empty())
        lang = "en";
    if (lang.size() > 10)
        problems.add("lang", "This language code is not valid.");
    const std::vector<std::string> params = readParams(call, problems);
    problems.throwIfAny();
    const Audience audience = readAudience(call, call.body.object("audience"));
    std::optional<std::int64_t> sendAt;
    if (const std::optional<std::string> text = call.body.text("sendAt")) {
        sendAt = parseInstant(trim(*text));
        if (!sendAt)
            throw ApiError(422, "validation_failed", "Choose when to send it.").field("sendAt", "Choose when to send it.");
        // A time equal to `now` is refused too; sending at once is asked for by leaving sendAt
        // out.
        if (*sendAt <= now)
            throw ApiError(422, "validation_failed", "Choose a time that has not passed.")
                .field("sendAt", "Choose a time that has not passed.");
    }
    // The row goes in with 0 recipients because writeRecipients needs its id first; the true
    // number follows below.
    call.db.run("INSERT INTO campaigns (business_id, name, template, lang, params, audience, scheduled, starts_at, "
                "recipients, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
                business, name, templateName, lang, Json(params).dump(), audience.json().dump(), sendAt.has_value(),
                sendAt.value_or(now), now, call.signedIn().userId);
    const std::int64_t id = call.db.lastInsertId();
    // The list is drawn now even for a campaign that starts later. With "recent" and 60 days, a
    // campaign scheduled for next week still takes those who came in the 60 days before this call.
    const std::int64_t recipients = writeRecipients(call.db, business, id, audience, now, call.today());
    if (recipients == 0)
        throw ApiError(422, "validation_failed", "No customer who agreed to offers is in this audience.")
            .field("audience", "No customer who agreed to offers is in this audience.");
    // campaignJson and cancel pass this stored number to delivery, so it must equal the rows just
    // written.
    call.db.run("UPDATE campaigns SET recipients = ? WHERE id = ?", recipients, id);
    auto row = call.db.query("SELECT id, name, template, scheduled, starts_at, recipients, cancelled_at FROM campaigns "
                             "WHERE id = ?",
                             id);
    row.step();
    return Reply{201, Json{{"campaign", campaignJson(row, now)}}};
}

// Stops a campaign that still has queued messages; one with 40 of 100 queued can be cancelled, one
// with none left is refused with 409.
Reply cancel(Call& call) {
    const std::int64_t business = call.business().businessId;
    const std::int64_t id = call.id("campaignId");
    const std::int64_t now = call.now();
    // Runs before cancelled_at is set and with the same `now` as the count below.
    logHanded(call.db, call.server, business, now);
    // The business is part of the condition, so another business's campaign is answered as not
    // found.
    auto row = call.db.query("SELECT recipients, starts_at, cancelled_at FROM campaigns WHERE id = ? AND business_id = ?",
                             id, business);
    if (!row.step())
        throw ApiError::notFound("This campaign was not found.");
    if (row.optInteger(2))
        throw ApiError::conflict("invalid_state", "This campaign was cancelled already.");
    // The check above has ruled out an earlier cancellation, so the count is taken as for a
    // running campaign.
    const Delivery d = delivery(row.integer(0), row.integer(1), std::nullopt, now);
    if (d.queued == 0)
        throw ApiError::conflict("invalid_state", "Every message of this campaign has gone out already.");
    call.db.run("UPDATE campaigns SET cancelled_at = ? WHERE id = ?", now, id);
    return Reply{200, Json::object()};
}

} // namespace

void addCampaignRoutes(Router& router, ServerContext& server, const SecretBox& box) {
    (void)server;
    // The four routes share these options, so the list and the preview also need the right to
    // send.
    const RouteOptions send{Access::Signed, {"campaigns.send"}, std::nullopt};
    const std::string path = "/businesses/{businessId}/campaigns";

    router.get(
        path,
        [](Call& call) -> Reply {
            const std::int64_t business = call.business().businessId;
            const std::int64_t now = call.now();
            logHanded(call.db, call.server, business, now);
            Json list = Json::array();
            // The id settles the order of campaigns created in the same millisecond, newest first.
            auto rows = call.db.query("SELECT id, name, template, scheduled, starts_at, recipients, cancelled_at FROM "
                                      "campaigns WHERE business_id = ? ORDER BY created_at DESC, id DESC",
                                      business);
            while (rows.step())
                list.push_back(campaignJson(rows, now));
            // "ready" is the same test that create makes, so the caller can learn beforehand that
            // sending would be refused.
            return Reply{200, Json{{"ready", sending(call.db, business).ready()}, {"campaigns", list}}};
        },
        send);

    // A POST because the audience comes in the body; the same readAudience as in create means both
    // accept the same input.
    router.post(
        path + "/preview",
        [](Call& call) -> Reply {
            const Audience audience = readAudience(call, call.body.object("audience"));
            const AudienceCount count =
                countAudience(call.db, call.business().businessId, audience, call.now(), call.today());
            return Reply{200, Json{{"recipients", count.recipients},
                                   {"sample", count.sample},
                                   {"withoutMarketingConsent", count.withoutConsent}}};
        },
        send);

    // The handler keeps a reference to `box`, which must therefore outlive the router.
    router.post(path, [&box](Call& call) { return create(call, box); }, send);
    router.post(path + "/{campaignId}/cancel", [](Call& call) { return cancel(call); }, send);
}

} // namespace tavimo::devserver::messaging
