/*
 * Serves a branch's bookings over HTTP: the list for a range of days, the free start times of one
 * day, and the making of a new appointment. Each handler first checks the path's branch against
 * the caller's business, then its input, and reports problems by throwing ApiError. The free times
 * and the new booking both go through a DayPlan, and booking builds a new one instead of relying
 * on times listed earlier. Table definitions and demo bookings are passed on to the bookings
 * helpers.
 */
#include "booking_routes.h"

#include "formats.h"
#include "routes/bookings/booking_seed.h"
#include "routes/bookings/bookings_store.h"
#include "routes/customers/customer_routes.h"
#include "routes/bookings/free_times.h"
#include "seed.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;

// Call this before any query by branch: the list query below filters by branch id alone and relies
// on requireBranch having tied it to the caller's business.
std::int64_t branchOfPath(Call& call) {
    const std::int64_t branchId = call.id("branchId");
    requireBranch(call.db, call.business(), branchId);
    return branchId;
}

// A required "yyyy-MM-dd" query of the business's days; 400 when missing or no date.
std::int64_t dateQuery(Call& call, const char* key) {
    const auto text = call.queryValue(key);
    // A missing value and one that is no date both end up as an empty start, so a single check
    // covers them.
    const auto start = text ? bookings::businessDateStart(call.db, call.business().businessId, *text) : std::nullopt;
    if (!start)
        throw ApiError::badRequest(std::string("Give \"") + key + "\" as a date (yyyy-MM-dd).");
    return *start;
}

// The business's services of the ids, in that order; a field error for an unknown id.
std::vector<free_times::Service> servicesOf(Call& call, const std::vector<std::int64_t>& ids) {
    // Keeps order and repeats, so result i belongs to id i; the booking handler counts on that. An
    // empty list skips the loop and throws at throwIfAny. Whether a service is active is not
    // checked here.
    std::vector<free_times::Service> services;
    FieldErrors errors;
    if (ids.empty())
        errors.add("serviceIds", "Choose at least one service.");
    else if (ids.size() > 20)
        errors.add("serviceIds", "Choose at most 20 services.");
    for (std::int64_t id : ids) {
        auto minutes = call.db.integer("SELECT duration_minutes FROM services WHERE id = ? AND business_id = ?", id,
                                       call.business().businessId);
        if (!minutes) {
            errors.add("serviceIds", "One of these services was not found.");
            break;
        }
        services.push_back({id, static_cast<int>(*minutes)});
    }
    errors.throwIfAny();
    return services;
}

// "3,7" → {3, 7}; 400 for anything that is not ids joined by commas.
std::vector<std::int64_t> idList(const std::string& text) {
    std::vector<std::int64_t> ids;
    size_t start = 0;
    // For "3,7" the first pass reads "3" and moves start to 2, the second reads "7" and moves it
    // to 4, past the end. "3," gets a second pass with an empty part and is refused. Empty text
    // gives an empty list, which servicesOf turns down.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = trim(std::string_view(text).substr(start, end - start));
        // Up to 18 digits always fit a 64-bit integer, so stoll below cannot go out of range.
        if (part.empty() || part.size() > 18 || !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            throw ApiError::badRequest("Give \"serviceIds\" as ids joined by commas.");
        ids.push_back(std::stoll(part));
        start = end + 1;
    }
    return ids;
}

// Covers from up to but not including to. A booking without a scheduled start is placed by its
// creation time. The status is bound twice: when it is null the first test holds for each row and
// nothing is filtered out.
Json bookingsOfDays(Call& call, std::int64_t branchId, std::int64_t from, std::int64_t to,
                    const std::optional<std::string>& status) {
    Json list = Json::array();
    auto rows = call.db.query("SELECT id FROM bookings WHERE branch_id = ? AND "
                              "COALESCE(scheduled_start_at, created_at) >= ? AND "
                              "COALESCE(scheduled_start_at, created_at) < ? AND (? IS NULL OR status = ?) "
                              "ORDER BY COALESCE(scheduled_start_at, created_at), id LIMIT 20000",
                              branchId, from, to, status, status);
    while (rows.step())
        list.push_back(bookings::bookingJson(call.db, rows.integer(0)));
    return list;
}

} // namespace

std::string BookingRoutes::schema() const {
    return std::string(bookings::schema());
}

void BookingRoutes::addRoutes(Router& router) {
    // The day's bookings; the new-bill dialog reads today's completed ones with billing.create alone.
    router.get(
        "/businesses/{businessId}/branches/{branchId}/bookings",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOfPath(call);
            const auto status = call.queryValue("status");
            if (status && status->empty())
                throw ApiError::badRequest("Give \"status\" as a booking status.");
            const Member& member = call.business();
            // A missing status does not equal "completed", so a member with billing.create alone
            // must send that status to get the list.
            if (!member.can("bookings.view") && !(status == std::string("completed") && member.can("billing.create")))
                throw ApiError::forbidden();
            const std::int64_t from = dateQuery(call, "from");
            const std::int64_t to = dateQuery(call, "to");
            if (to < from || to - from > 370 * kDayMs)
                throw ApiError::badRequest("\"to\" must be on or after \"from\", at most a year later.");
            // Here to is the start of the last day, and adding a day includes that day's bookings.
            // With from and to equal, the list covers one day.
            return Reply{200, Json{{"bookings", bookingsOfDays(call, branchId, from, to + kDayMs, status)}}};
        },
        {Access::Signed, {"bookings.view", "billing.create"}, std::nullopt});

    router.get(
        "/businesses/{businessId}/branches/{branchId}/availability",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOfPath(call);
            const std::int64_t day = dateQuery(call, "date");
            const auto services = servicesOf(call, idList(call.queryValue("serviceIds").value_or("")));
            const free_times::DayPlan plan(call.db, branchId, day, call.now());
            Json slots = Json::array();
            // The local clock comes from the minutes since the day's start: a start 37,800,000 ms
            // into the day gives 630, which is 10:30.
            for (std::int64_t start : plan.starts(services))
                slots.push_back(Json{{"start", formatInstant(start)},
                                     {"local", free_times::localClock(static_cast<int>((start - day) / kMinuteMs))}});
            return Reply{200, Json{{"slots", std::move(slots)}}};
        },
        {Access::Signed, {"bookings.manage"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/branches/{branchId}/bookings",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOfPath(call);
            const std::int64_t businessId = call.business().businessId;
            const Body& body = call.body;
            // The dialog shows the message only, so the message is the first thing to mend.
            FieldErrors errors;
            std::string firstProblem;
            auto problem = [&](const char* key, const char* text) {
                if (firstProblem.empty())
                    firstProblem = text;
                errors.add(key, text);
            };
            // An absent customer becomes an empty object, so the name and phone checks still run
            // and report by field.
            const Body customer = body.object("customer").value_or(Body(Json::object(), "customer."));
            const std::string name = customer.trimmed("name");
            const std::string phone = customer.trimmed("phone");
            if (name.empty())
                problem("customer.name", "Enter the customer's name.");
            else if (characterCount(name) > 80)
                problem("customer.name", "Keep the name to 80 characters.");
            else if (hasControlCharacters(name))
                problem("customer.name", "Remove the line breaks and other control characters.");
            if (customers::phoneKey(phone).size() < 10 || !validPhone(phone))
                problem("customer.phone", "Enter a 10-digit mobile number.");
            const Json& json = body.json();
            std::vector<std::int64_t> ids;
            // Null counts as absent and becomes a field error below, while a wrong shape is a 400
            // at once. Up to 100 ids pass here, but servicesOf refuses more than 20.
            if (json.contains("serviceIds") && !json["serviceIds"].is_null()) {
                if (!json["serviceIds"].is_array() || json["serviceIds"].size() > 100)
                    throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
                for (const Json& id : json["serviceIds"]) {
                    if (!id.is_number_integer())
                        throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
                    ids.push_back(id.get<std::int64_t>());
                }
            }
            if (ids.empty())
                problem("serviceIds", "Choose at least one service.");
            const auto startAt = parseInstant(body.trimmed("startAt"));
            if (!startAt)
                problem("startAt", "Choose a time.");
            if (body.text("type").value_or("scheduled") != "scheduled")
                problem("type", "Only scheduled appointments are booked here.");
            // Has to come before the lines below, which read *startAt without testing it again.
            errors.throwIfAny(firstProblem);
            const auto services = servicesOf(call, ids);
            // This query goes by id alone, which is enough because servicesOf has already refused
            // ids outside the business.
            for (std::int64_t id : ids) {
                auto row = call.db.query("SELECT name, status FROM services WHERE id = ?", id);
                if (row.step() && row.text(1) != "active")
                    throw ApiError(422, "validation_failed", row.text(0) + " is not offered at the moment.")
                        .field("serviceIds", row.text(0) + " is not offered at the moment.");
            }
            const std::int64_t now = call.now();
            const std::int64_t day = bookings::businessDayStart(call.db, businessId, *startAt);
            // Staff are assigned against a plan built now, for the business day that holds
            // startAt. An empty result means that nobody can take the services at that time, and
            // the request ends as a conflict.
            const auto who = free_times::DayPlan(call.db, branchId, day, now).assign(services, *startAt);
            if (!who)
                throw ApiError::conflict("slot_taken", "That time was just taken. Choose another.");

            bookings::NewBooking booking;
            booking.businessId = businessId;
            booking.branchId = branchId;
            // Done only after the time has been accepted, so a request refused above leaves no new
            // customer behind.
            booking.customerId = customers::findOrCreate(call.db, businessId, name, phone, now);
            booking.type = "scheduled";
            booking.status = "confirmed";
            booking.scheduledStartAt = *startAt;
            booking.createdAt = now;
            booking.createdBy = call.signedIn().userId;
            // Pairs each service with the staff assigned to it by position, so ids, services and
            // who must keep the same order.
            for (size_t i = 0; i < ids.size(); ++i)
                booking.lines.push_back({ids[i], (*who)[i]});
            const std::int64_t id = bookings::create(call.db, booking);
            return Reply{201, Json{{"booking", bookings::bookingJson(call.db, id)}}};
        },
        {Access::Signed, {"bookings.manage"}, std::nullopt});
}

void BookingRoutes::seedDemo(Db& db, DemoSeed& seed) {
    seedDemoBookings(db, m_server, seed);
}

} // namespace tavimo::devserver
