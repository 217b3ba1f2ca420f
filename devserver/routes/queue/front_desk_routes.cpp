/*
 * Books a walk-in at a branch's front desk, places it in the queue, and answers the public
 * tracking link with the customer's token and expected wait. A request body becomes a checked
 * draft, the draft is tied to a customer record, and a repeat of a booking still waiting is
 * refused. Only then are the booking, its tracking code and its queue entry written, in that
 * order, because the later two need the booking id. The signed and the public routes share one
 * forecast object, which the walk-in route must tell about each entry it adds.
 */
#include "front_desk_routes.h"

#include "crypto.h"
#include "formats.h"
#include "records.h"
#include "routes/bookings/bookings_store.h"
#include "routes/customers/customer_routes.h"
#include "routes/queue/queue_snapshot.h"
#include "routes/queue/work_status.h"
#include "seed.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tavimo::devserver {
namespace {

// Either customerId is set and the name and phone stay empty, or it is empty and they describe the
// customer to find or create. The preference matters only together with employeeId; without an
// employee it keeps its default and is not read from the body.
struct WalkInDraft {
    std::optional<std::int64_t> customerId;
    std::string name;
    std::string phone;
    bool marketingOptIn = false;
    std::vector<std::int64_t> serviceIds;
    std::optional<std::int64_t> packageId;
    std::optional<std::int64_t> employeeId;
    std::string preference = "preferred";
    bool priority = false;
};

// Reads and checks the body; every problem the front desk can mend is a field error.
WalkInDraft readWalkIn(Db& db, const Body& body, std::int64_t businessId, std::int64_t branchId) {
    WalkInDraft draft;
    FieldErrors errors;
    draft.customerId = body.integer("customerId");
    // The lookup includes the business, so an id that belongs to another business gets the same
    // answer as one that does not exist.
    if (draft.customerId) {
        if (!db.integer("SELECT id FROM customers WHERE id = ? AND business_id = ?", *draft.customerId,
                        businessId))
            errors.add("customerId", "This customer was not found.");
        draft.marketingOptIn = body.flag("marketingOptIn").value_or(false);
    } else {
        // A missing customer object is read as an empty one, so the desk gets the field error for
        // the name instead of a failure on the whole request.
        const Body customer = body.object("customer").value_or(Body(Json::object(), "customer."));
        draft.name = customer.trimmed("name");
        draft.phone = customer.trimmed("phone");
        draft.marketingOptIn = customer.flag("marketingOptIn").value_or(false);
        // The phone is optional: an empty one passes, and only a filled one is checked for its
        // form.
        if (!draft.phone.empty() && !validPhone(draft.phone))
            errors.add("customer.phone", "Enter a valid mobile number.");
        if (draft.name.empty())
            errors.add("customer.name", "Enter the customer's name.");
        else if (auto problem = nameProblem(draft.name, 80))
            errors.add("customer.name", *problem);
    }

    const Json& json = body.json();
    auto ids = json.find("serviceIds");
    // A value of the wrong type ends the request at once, while problems the desk can correct are
    // gathered in errors. An absent or null list is neither: it leaves serviceIds empty and gets
    // the "at least one" message below.
    if (ids != json.end() && !ids->is_null() && !ids->is_array())
        throw ApiError::badRequest("The value of \"serviceIds\" must be a list.");
    if (ids != json.end() && ids->is_array()) {
        for (const Json& id : *ids) {
            if (!id.is_number_integer())
                throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
            // Order and repeats are kept as sent; the booking lines are made from this list, and
            // alreadyWaiting compares against it.
            draft.serviceIds.push_back(id.get<std::int64_t>());
        }
    }
    if (draft.serviceIds.empty())
        errors.add("serviceIds", "Choose at least one service.");
    else if (draft.serviceIds.size() > 20)
        errors.add("serviceIds", "Choose at most 20 services.");
    // Every id must be an active service of this business. The loop stops at the first one that is
    // not, so three withdrawn services still give a single message.
    for (std::int64_t id : draft.serviceIds)
        if (!db.integer("SELECT id FROM services WHERE id = ? AND business_id = ? AND status = 'active'", id,
                        businessId)) {
            errors.add("serviceIds", "One of these services is no longer offered.");
            break;
        }

    draft.packageId = body.integer("packageId");
    if (draft.packageId && !db.integer("SELECT id FROM packages WHERE id = ? AND business_id = ? AND "
                                       "status = 'active'",
                                       *draft.packageId, businessId))
        errors.add("packageId", "This package is no longer offered.");

    draft.employeeId = body.integer("employeeId");
    // The employee must be active at this very branch, and must be linked to each chosen service.
    // With no services chosen the inner loop has nothing to test, and only the services error is
    // reported.
    if (draft.employeeId) {
        if (!db.integer("SELECT id FROM employees WHERE id = ? AND business_id = ? AND branch_id = ? AND "
                        "status = 'active'",
                        *draft.employeeId, businessId, branchId))
            errors.add("employeeId", "This employee does not work at this branch.");
        else
            for (std::int64_t id : draft.serviceIds)
                if (!db.integer("SELECT service_id FROM service_employees WHERE service_id = ? AND "
                                "employee_id = ?",
                                id, *draft.employeeId)) {
                    errors.add("employeeId", "This employee does not do all of these services.");
                    break;
                }
        // An empty preference keeps the draft's default of "preferred"; a different word is a
        // field error, not silently replaced.
        const std::string preference = body.trimmed("preference");
        if (preference == "only" || preference == "preferred")
            draft.preference = preference;
        else if (!preference.empty())
            errors.add("preference", "Choose \"only\" or \"preferred\".");
    }
    draft.priority = body.flag("priority").value_or(false);
    // Everything gathered above is reported together, so the desk can correct all fields in one
    // go. The code that uses the draft relies on this having run.
    errors.throwIfAny();
    return draft;
}

// The customer record a new walk-in is booked for: the one with this phone number, else a new one.
std::int64_t customerFor(Db& db, std::int64_t businessId, const WalkInDraft& draft, std::int64_t now) {
    // Consent is only ever switched on here. A draft without the flag leaves the stored value
    // alone, so booking a known customer does not withdraw the consent they gave earlier.
    if (draft.customerId) {
        if (draft.marketingOptIn)
            db.run("UPDATE customers SET marketing_opt_in = 1 WHERE id = ?", *draft.customerId);
        return *draft.customerId;
    }
    const std::int64_t id = customers::findOrCreate(db, businessId, draft.name, draft.phone, now);
    if (draft.marketingOptIn)
        db.run("UPDATE customers SET marketing_opt_in = 1 WHERE id = ?", id);
    return id;
}

// The customer's token and expected wait, from the queue's own forecast.
Json queueJson(Db& db, queue::Forecasts& forecasts, std::int64_t bookingId, std::int64_t now) {
    // A null answer means the booking has no entry that is waiting or in service. An entry in
    // service keeps the zero minutes set below, and a waiting one has them replaced by its
    // forecast.
    auto row = db.query("SELECT id, token, state, branch_id FROM queue_entries WHERE booking_id = ?", bookingId);
    if (!row.step() || (row.text(2) != "waiting" && row.text(2) != "in_service"))
        return Json();
    Json queue{{"token", row.text(1)}, {"waitMinutes", 0}, {"rangeLowMinutes", 0}, {"rangeHighMinutes", 0}};
    if (row.text(2) == "waiting") {
        // When no forecast exists the empty estimate turns all three values into null. Readers can
        // therefore tell "no wait" (0) from "not known" (null).
        const queue::Estimate estimate =
            forecasts.estimateOf(db, row.integer(3), row.integer(0), now).value_or(queue::Estimate{});
        queue["waitMinutes"] = nullable(estimate.waitMinutes ? std::optional<std::int64_t>(*estimate.waitMinutes)
                                                             : std::nullopt);
        queue["rangeLowMinutes"] = nullable(
            estimate.rangeLowMinutes ? std::optional<std::int64_t>(*estimate.rangeLowMinutes) : std::nullopt);
        queue["rangeHighMinutes"] = nullable(
            estimate.rangeHighMinutes ? std::optional<std::int64_t>(*estimate.rangeHighMinutes) : std::nullopt);
    }
    return queue;
}

// The name of the customer when they already wait in the branch's queue for these same services.
std::optional<std::string> alreadyWaiting(Db& db, std::int64_t branchId, std::int64_t customerId,
                                          const std::vector<std::int64_t>& serviceIds) {
    // From the customer's own bookings (CROSS JOIN keeps that order), not through everyone waiting.
    auto rows = db.query("SELECT b.id, c.name FROM bookings b CROSS JOIN queue_entries q ON q.booking_id = b.id "
                         "JOIN customers c ON c.id = b.customer_id WHERE q.branch_id = ? AND b.customer_id = ? "
                         "AND q.state = 'waiting'",
                         branchId, customerId);
    // A customer may have several bookings waiting at once, for instance one for a haircut and
    // another for a colour, so each is compared in turn.
    while (rows.step()) {
        std::vector<std::int64_t> booked;
        for (const bookings::LineRow& line : bookings::lines(db, rows.integer(0)))
            booked.push_back(line.serviceId);
        // The two lists must agree in order and in number, not just in content: services read back
        // as 3, 5 match a draft of 3, 5 but not one of 5, 3 or of 3 alone.
        if (booked == serviceIds)
            return rows.text(1);
    }
    return std::nullopt;
}

// The walk-in as its dialog reads it back: the booking, its customer and its place in the queue.
Json walkInJson(Db& db, queue::Forecasts& forecasts, std::int64_t bookingId, std::int64_t now) {
    Json booking = bookings::bookingJson(db, bookingId);
    // A booking that could not be built is passed on as null before any field is added to it.
    if (booking.is_null())
        return booking;
    // The queue entry is joined from the left so that a booking without one still gives a row,
    // with the employee columns null.
    auto row = db.query("SELECT c.phone, q.pinned_employee_id, q.preferred_employee_id, q.is_priority, "
                        "b.package_id FROM bookings b JOIN customers c ON c.id = b.customer_id "
                        "LEFT JOIN queue_entries q ON q.booking_id = b.id WHERE b.id = ?",
                        bookingId);
    row.step();
    booking["customer"]["phone"] = nullable(row.optText(0));
    const auto pinned = row.optInteger(1);
    const auto preferred = row.optInteger(2);
    // A pinned employee takes precedence over a preferred one, and the preference is worked out
    // from which column is filled. With neither, both values are null.
    booking["employeeId"] = nullable(pinned ? pinned : preferred);
    booking["preference"] = pinned ? Json("only") : preferred ? Json("preferred") : Json();
    booking["priority"] = row.flag(3);
    booking["packageId"] = nullable(row.optInteger(4));
    booking["queue"] = queueJson(db, forecasts, bookingId, now);
    return booking;
}

// The public answer behind a tracking link; 404 for a code that is not (or no longer) one.
Json trackingJson(Db& db, queue::Forecasts& forecasts, const std::string& code, std::int64_t now) {
    auto row = db.query("SELECT b.id, bu.name, br.name FROM bookings b "
                        "JOIN businesses bu ON bu.id = b.business_id "
                        "JOIN branches br ON br.id = b.branch_id WHERE b.track_code = ?",
                        code);
    // The length test comes first, so a code of any other length is refused without stepping the
    // query. Twenty is the length the walk-in route generates; the two must change together.
    if (code.size() != 20 || !row.step())
        throw ApiError::notFound("This link is not valid any more.");
    const std::int64_t bookingId = row.integer(0);
    // A known code still gets an answer after the visit has ended; only its queue part becomes
    // null.
    return Json{{"salon", row.text(1)}, {"branch", row.text(2)}, {"queue", queueJson(db, forecasts, bookingId, now)}};
}

// The place of a waiting entry among those waiting at its branch (1 = next), or none when it is not waiting.
std::optional<std::int64_t> placeInQueue(Db& db, const std::string& code) {
    // Counts the waiting entries ahead on the same branch and business day, plus one. Equal
    // positions are settled by id, the same order the forecast uses: with positions 1, 2, 2 and
    // ids 4, 7, 9, entry 9 has two ahead and gets place 3.
    return db.integer("SELECT 1 + (SELECT COUNT(*) FROM queue_entries o WHERE o.branch_id = q.branch_id AND "
                      "o.business_day_start = q.business_day_start AND "
                      "o.state = 'waiting' AND (o.position < q.position OR (o.position = q.position AND o.id < q.id))) "
                      "FROM bookings b JOIN queue_entries q ON q.booking_id = b.id WHERE b.track_code = ? AND "
                      "q.state = 'waiting'",
                      code);
}

}  // namespace

// The handlers capture the server and forecast objects themselves, not this family. A shared owner
// must therefore keep the forecasts alive for as long as the routes can be called.
void FrontDeskRoutes::addRoutes(Router& router) {
    ServerContext& server = m_server;
    queue::Forecasts& forecasts = *m_forecasts;

    router.post(
        "/businesses/{businessId}/branches/{branchId}/walk-ins",
        [&server, &forecasts](Call& call) -> Reply {
            const Member& member = call.business();
            const std::int64_t branchId = call.id("branchId");
            requireBranch(call.db, member, branchId);
            const WalkInDraft draft = readWalkIn(call.db, call.body, member.businessId, branchId);
            // One reading of the clock serves the customer, the booking, the entry and the reply,
            // so their times agree and the business day is worked out from the same moment.
            const std::int64_t now = server.now();
            // The customer has to be settled before the duplicate check, which searches by
            // customer id. With a phone number that is already known, a replayed draft can then
            // meet its earlier booking.
            const std::int64_t customerId = customerFor(call.db, member.businessId, draft, now);

            // A replayed offline draft must not queue the same customer twice.
            if (auto waiting = alreadyWaiting(call.db, branchId, customerId, draft.serviceIds))
                throw ApiError::conflict("already_queued", *waiting + " is already in the queue.");

            // The queue as it stands before this walk-in joins it: the kept forecast then takes the new
            // entry in without reading the others again.
            const std::int64_t versionBefore = bookings::version(call.db, branchId);
            bookings::NewBooking booking;
            booking.businessId = member.businessId;
            booking.branchId = branchId;
            booking.customerId = customerId;
            booking.type = "walk_in";
            booking.status = "waiting";
            booking.createdAt = now;
            booking.createdBy = call.signedIn().userId;
            booking.packageId = draft.packageId;
            // Only an "only" choice binds the lines; a preferred one steers the estimate, and whoever
            // starts the service goes on the lines.
            const std::optional<std::int64_t> bound =
                draft.preference == "only" ? draft.employeeId : std::optional<std::int64_t>();
            // Each service becomes one line in the order chosen, and all lines share the same
            // bound employee or none.
            for (std::int64_t serviceId : draft.serviceIds)
                booking.lines.push_back({serviceId, bound});
            const std::int64_t bookingId = bookings::create(call.db, booking);
            // The alphabet has 32 characters and leaves out l, o, 0 and 1, which are easily
            // misread. Twenty of them allow 32^20, or 2^100, different codes.
            const std::string trackCode = crypto::randomText("abcdefghijkmnpqrstuvwxyz23456789", 20);
            call.db.run("UPDATE bookings SET track_code = ? WHERE id = ?", trackCode, bookingId);

            bookings::NewEntry entry;
            entry.bookingId = bookingId;
            entry.kind = "walk_in";
            entry.priority = draft.priority;
            // An entry has a pinned or a preferred employee, never both. Without a chosen employee
            // the second branch assigns an empty value, so neither is set.
            if (draft.employeeId && draft.preference == "only")
                entry.pinnedEmployeeId = draft.employeeId;
            else
                entry.preferredEmployeeId = draft.employeeId;
            // The forecast and the place count both select entries by business day, so the entry
            // must carry the start of the day it joins.
            entry.businessDayStart = bookings::businessDayStart(call.db, member.businessId, now);
            entry.now = now;
            // The entry is written first, as the inner call, and its id is then handed to the
            // forecast. The forecast compares versionBefore with the version it kept, so that
            // value must have been read before the booking was created.
            forecasts.enqueued(call.db, branchId, versionBefore, bookings::enqueue(call.db, entry));
            // Without a configured origin no full link can be formed, and the reply carries null
            // for it.
            const std::string trackUrl =
                server.origin.empty() ? std::string() : server.publicUrl("/t/" + trackCode);
            // Built after the forecast has taken the entry in, so the wait in the reply already
            // counts everyone ahead of this customer.
            return Reply{201, Json{{"booking", walkInJson(call.db, forecasts, bookingId, now)},
                                   {"trackUrl", trackUrl.empty() ? Json() : Json(trackUrl)}}};
        },
        {Access::Signed, {"queue.manage"}, std::nullopt});

    // What the customer's tracking link shows: their token, wait and salon, nothing about anyone else; as
    // JSON for programs and as the page the link opens.
    router.get(
        "/track/{code}",
        [&forecasts](Call& call) -> Reply {
            return Reply{200, trackingJson(call.db, forecasts, call.param("code"), call.now())};
        },
        {Access::Public, {}, std::nullopt});
    router.root("GET", "/t/{code}", [&forecasts](Call& call) -> Reply {
        // Uses the same lookup as the JSON route, so a code that is not valid raises the same 404
        // before any page is built.
        const Json tracked = trackingJson(call.db, forecasts, call.param("code"), call.now());
        const Json& queue = tracked["queue"];
        // The salon, branch and token are stored text, so each is escaped before it goes into the
        // markup.
        std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                           htmlEscape(tracked["salon"].get<std::string>()) + "</title></head><body><h1>" +
                           htmlEscape(tracked["salon"].get<std::string>()) + " · " +
                           htmlEscape(tracked["branch"].get<std::string>()) + "</h1>";
        if (queue.is_object()) {
            page += "<p>Your token: <strong>" + htmlEscape(queue["token"].get<std::string>()) + "</strong></p>";
            // A customer already being served has a token but no place among those waiting, and
            // this line is then left out.
            if (const auto place = placeInQueue(call.db, call.param("code")))
                page += "<p>Your place in the queue: " + std::to_string(*place) + "</p>";
            // A wait no one can forecast yet (nobody on shift does the service) is left out, not guessed.
            if (queue["waitMinutes"].is_number_integer())
                page += "<p>Expected wait: about " + std::to_string(queue["waitMinutes"].get<int>()) + " minutes</p>";
        } else
            page += "<p>You are no longer waiting in the queue.</p>";
        page += "</body></html>";
        Reply reply = rawReply("text/html; charset=utf-8", std::move(page));
        // The place and wait change from minute to minute, so a stored copy of the page would show
        // the customer old figures.
        reply.headers.emplace_back("Cache-Control", "no-store");
        return reply;
    });
}

}  // namespace tavimo::devserver
