/*
 * Serves the front desk: the services and packages on offer, booking a walk-in, and the tracking
 * link the customer gets. A booking runs from readWalkIn, which checks the body, through
 * customerFor, which finds or creates the customer, to the handler, which gives the token and
 * stores the booking with its services. bookingJson then reads the result back from the tables.
 * Waiting times are not stored: queueJson works them out from the current queue on each request,
 * both for the desk and for the tracking link. The demo seed adds a few packages.
 */
#include "front_desk_routes.h"

#include "crypto.h"
#include "formats.h"
#include "records.h"
#include "seed.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tavimo::devserver {
namespace {

// Lists the business's services whatever their status, which is sent along. The scope does not
// hide services; it only narrows the employees named under each one.
Json servicesJson(Db& db, std::int64_t businessId, const BranchScope& scope) {
    Json list = Json::array();
    auto rows =
        db.query("SELECT id, name, category_id, price_minor, discounted_price_minor, duration_minutes, "
                 "tax_rate_id, description, home_service, status FROM services WHERE business_id = ? "
                 "ORDER BY position, id",
                 businessId);
    while (rows.step()) {
        Json service = Json::object();
        const std::int64_t id = rows.integer(0);
        service["id"] = id;
        service["name"] = rows.text(1);
        service["categoryId"] = rows.integer(2);
        service["price"] = formatAmount(rows.integer(3));
        // Stays null without an offer, so a missing discount cannot be mistaken for a price of 0.
        const auto offer = rows.optInteger(4);
        service["discountedPrice"] = offer ? Json(formatAmount(*offer)) : Json();
        service["durationMinutes"] = rows.integer(5);
        service["taxRateId"] = nullable(rows.optInteger(6));
        service["description"] = rows.text(7);
        service["homeService"] = rows.flag(8);
        service["status"] = rows.text(9);
        Json employeeIds = Json::array();
        // Runs once per service. A NULL scope lets employees of all branches through; otherwise
        // only those of the listed branches are named.
        auto staff =
            db.query("SELECT e.id FROM service_employees se JOIN employees e ON e.id = se.employee_id "
                     "WHERE se.service_id = ? AND "
                     "(? IS NULL OR e.branch_id IN (SELECT value FROM json_each(?))) "
                     "ORDER BY e.position, e.id",
                     id, scope.sql(), scope.sql());
        while (staff.step())
            employeeIds.push_back(staff.integer(0));
        service["employeeIds"] = std::move(employeeIds);
        list.push_back(std::move(service));
    }
    return list;
}

// Packages belong to the business and not to a branch, so there is no scope here. Inactive ones
// are included with their status, although readWalkIn refuses them for a booking.
Json packagesJson(Db& db, std::int64_t businessId) {
    Json list = Json::array();
    auto rows =
        db.query("SELECT id, name, price_minor, description, status FROM packages WHERE business_id = ? "
                 "ORDER BY position, id",
                 businessId);
    while (rows.step()) {
        Json package = Json::object();
        const std::int64_t id = rows.integer(0);
        package["id"] = id;
        package["name"] = rows.text(1);
        package["price"] = formatAmount(rows.integer(2));
        package["description"] = rows.text(3);
        package["status"] = rows.text(4);
        Json items = Json::array();
        // Items come in the package's own order and carry only the service id; names and prices
        // are in the services list.
        auto item =
            db.query("SELECT service_id FROM package_items WHERE package_id = ? ORDER BY position", id);
        while (item.step())
            items.push_back(Json{{"serviceId", item.integer(0)}});
        package["items"] = std::move(items);
        list.push_back(std::move(package));
    }
    return list;
}

// A checked request for a walk-in. Either customerId is set, and name and phone stay empty, or the
// name is filled and the phone may be empty. The ids have been looked up in the business by the
// time readWalkIn returns it.
struct WalkInDraft {
    std::optional<std::int64_t> customerId;
    std::string name;
    std::string phone;
    // True switches the customer's consent on. False changes nothing for a customer who already
    // has a record.
    bool marketingOptIn = false;
    std::vector<std::int64_t> serviceIds;
    std::optional<std::int64_t> packageId;
    std::optional<std::int64_t> employeeId;
    // Has a meaning only together with employeeId; without one the default is stored and
    // bookingJson sends null.
    std::string preference = "preferred";
    bool priority = false;
};

// Reads and checks the body; every problem the front desk can mend is a field error.
WalkInDraft readWalkIn(Db& db, const Body& body, std::int64_t businessId, std::int64_t branchId) {
    // Two kinds of failure are kept apart: a wrong shape in the list of services throws a 400 at
    // once, while wrong choices are collected and thrown together at the end.
    WalkInDraft draft;
    FieldErrors errors;
    draft.customerId = body.integer("customerId");
    if (draft.customerId) {
        // Looking the id up together with the business keeps customers of other businesses from
        // being booked here.
        if (!db.integer("SELECT id FROM customers WHERE id = ? AND business_id = ?", *draft.customerId,
                        businessId))
            errors.add("customerId", "This customer was not found.");
        // With a known customer the consent flag stands at the top of the body; for a new one it
        // is read inside the customer object.
        draft.marketingOptIn = body.flag("marketingOptIn").value_or(false);
    } else {
        // A body with neither customerId nor customer is read as an empty customer, so it ends in
        // the name error below.
        const Body customer = body.object("customer").value_or(Body(Json::object(), "customer."));
        draft.name = customer.trimmed("name");
        draft.phone = customer.trimmed("phone");
        draft.marketingOptIn = customer.flag("marketingOptIn").value_or(false);
        // The phone is optional: an empty one passes and is later stored as NULL.
        if (!draft.phone.empty() && !validPhone(draft.phone))
            errors.add("customer.phone", "Enter a valid mobile number.");
        if (draft.name.empty())
            errors.add("customer.name", "Enter the customer's name.");
        else if (draft.name.size() > 80)
            errors.add("customer.name", "At most 80 characters.");
    }

    const Json& json = body.json();
    // A missing or null list is treated as an empty one and becomes a field error further down;
    // any other type is refused here.
    auto ids = json.find("serviceIds");
    if (ids != json.end() && !ids->is_null() && !ids->is_array())
        throw ApiError::badRequest("The value of \"serviceIds\" must be a list.");
    if (ids != json.end() && ids->is_array()) {
        for (const Json& id : *ids) {
            // One wrong entry refuses the whole body: "3" as a text or 3.5 is not taken as an id.
            if (!id.is_number_integer())
                throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
            draft.serviceIds.push_back(id.get<std::int64_t>());
        }
    }
    if (draft.serviceIds.empty())
        errors.add("serviceIds", "Choose at least one service.");
    else if (draft.serviceIds.size() > 20)
        errors.add("serviceIds", "Choose at most 20 services.");
    // Only active services of this business can be booked. An id listed twice is not refused.
    for (std::int64_t id : draft.serviceIds)
        if (!db.integer("SELECT id FROM services WHERE id = ? AND business_id = ? AND status = 'active'", id,
                        businessId)) {
            errors.add("serviceIds", "One of these services is no longer offered.");
            // One message is enough however many of the services are gone.
            break;
        }

    // The package is only checked to exist and be active. Its items are not compared with the
    // chosen services, and serviceIds must be filled even when a package is given.
    draft.packageId = body.integer("packageId");
    if (draft.packageId && !db.integer("SELECT id FROM packages WHERE id = ? AND business_id = ? AND "
                                       "status = 'active'",
                                       *draft.packageId, businessId))
        errors.add("packageId", "This package is no longer offered.");

    draft.employeeId = body.integer("employeeId");
    if (draft.employeeId) {
        // The branch is part of the lookup, so an employee of another branch is refused. Only when
        // the employee is found are the services compared with what they do, so the two messages
        // never come together.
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
        // Read only when an employee was chosen. Leaving it out keeps "preferred"; any other text
        // is an error.
        const std::string preference = body.trimmed("preference");
        if (preference == "only" || preference == "preferred")
            draft.preference = preference;
        else if (!preference.empty())
            errors.add("preference", "Choose \"only\" or \"preferred\".");
    }
    draft.priority = body.flag("priority").value_or(false);
    // Past this line the draft has no field errors, and nothing has been written to the database
    // yet.
    errors.throwIfAny();
    return draft;
}

// The customer record a new walk-in is booked for: the one with this phone number, else a new one.
std::int64_t customerFor(Db& db, std::int64_t businessId, const WalkInDraft& draft, std::int64_t now) {
    // A given customerId wins over everything else; readWalkIn has already checked that it belongs
    // to the business.
    if (draft.customerId) {
        // Consent is only ever switched on here. An unticked box does not take back what the
        // customer agreed to earlier.
        if (draft.marketingOptIn)
            db.run("UPDATE customers SET marketing_opt_in = 1 WHERE id = ?", *draft.customerId);
        return *draft.customerId;
    }
    // The number must match as text within the same business. If several records share it, the one
    // with the lowest id is taken. An empty phone skips the search, so customers without a number
    // are not merged.
    if (!draft.phone.empty())
        if (auto existing = db.integer("SELECT id FROM customers WHERE business_id = ? AND phone = ? "
                                       "ORDER BY id LIMIT 1",
                                       businessId, draft.phone)) {
            // Only the consent is updated: the name typed at the desk does not replace the one on
            // record.
            if (draft.marketingOptIn)
                db.run("UPDATE customers SET marketing_opt_in = 1 WHERE id = ?", *existing);
            return *existing;
        }
    // The first customer of a business gets 1001, and with 41 on record the next one gets 1042.
    const std::int64_t next =
        db.integer("SELECT COUNT(*) FROM customers WHERE business_id = ?", businessId).value_or(0) + 1001;
    std::string ref = "TAV-" + std::to_string(next);
    // A count can lead to a reference that is already in use. Then a letter is added until it is
    // free: TAV-1042, TAV-1042A, TAV-1042AA.
    while (db.integer("SELECT id FROM customers WHERE business_id = ? AND ref = ?", businessId, ref))
        ref += "A";
    // An empty phone is written as NULL, which bookingJson sends on as null.
    db.run("INSERT INTO customers (business_id, ref, name, phone, is_vip, marketing_opt_in, created_at) "
           "VALUES (?, ?, ?, ?, 0, ?, ?)",
           businessId, ref, draft.name,
           draft.phone.empty() ? std::optional<std::string>() : std::optional<std::string>(draft.phone),
           draft.marketingOptIn, now);
    return db.lastInsertId();
}

int minutesOf(Db& db, std::int64_t bookingId) {
    // Adds up the services' current durations, so a later change of a service also changes the
    // waits already being shown. SUM over no rows is NULL, which COALESCE turns into 0. Services
    // of 30 and 45 minutes give 75.
    return static_cast<int>(db.integer("SELECT COALESCE(SUM(s.duration_minutes), 0) FROM "
                                       "walk_in_booking_services b JOIN services s ON s.id = b.service_id "
                                       "WHERE b.booking_id = ?",
                                       bookingId)
                                .value_or(0));
}

// The expected wait: the work of everyone waiting ahead, shared among the branch's active employees
// (priority customers go ahead of the others).
int waitMinutes(Db& db, std::int64_t branchId, std::int64_t bookingId, bool priority, std::int64_t dayStart) {
    std::int64_t ahead = 0;
    // A priority customer waits only for priority bookings made earlier. Anyone else waits for all
    // priority bookings, also those made later, and for every booking with a lower id. Bookings
    // already being served are not counted, nor are those from before dayStart.
    auto rows = db.query("SELECT id FROM walk_in_bookings WHERE branch_id = ? AND state = 'waiting' AND "
                         "created_at >= ? AND id <> ? AND ((? = 1 AND priority = 1 AND id < ?) OR "
                         "(? = 0 AND (priority = 1 OR id < ?)))",
                         branchId, dayStart, bookingId, priority, bookingId, priority, bookingId);
    while (rows.step())
        ahead += minutesOf(db, rows.integer(0));
    // At least 1, so a branch without active employees does not lead to a division by zero.
    const std::int64_t staff = std::max<std::int64_t>(
        1, db.integer("SELECT COUNT(*) FROM employees WHERE branch_id = ? AND status = 'active'", branchId)
               .value_or(1));
    // Rounds up to whole minutes: 75 minutes ahead with 2 employees give (75 + 1) / 2 = 38, and
    // nothing ahead gives 0.
    return static_cast<int>((ahead + staff - 1) / staff);
}

// Answers null for an unknown booking. It is used for the desk's answer and the tracking link
// alike, so a key added here also becomes visible to the public.
Json queueJson(Db& db, std::int64_t bookingId) {
    auto row = db.query(
        "SELECT branch_id, token, priority, created_at, state, business_id FROM walk_in_bookings WHERE id = ?",
        bookingId);
    if (!row.step())
        return Json();
    const std::int64_t createdAt = row.integer(3);
    // The day is taken from the booking's own creation and not from the clock, so the wait is
    // counted within the queue the booking joined. In any state but waiting it is 0.
    const int wait = row.text(4) == "waiting"
                         ? waitMinutes(db, row.integer(0), bookingId, row.flag(2),
                                       businessDay(db, row.integer(5), createdAt).startMs)
                         : 0;
    // The range is a fifth below and a third above the wait, but at least 5 and 10 minutes: a wait
    // of 38 gives 31 to 50. A wait of 0 gives 0 to 10, since the lower end is held at 0.
    return Json{{"token", row.text(1)},
                {"waitMinutes", wait},
                {"rangeLowMinutes", std::max(0, wait - std::max(5, wait / 5))},
                {"rangeHighMinutes", wait + std::max(10, wait / 3)}};
}

Json bookingJson(Db& db, std::int64_t bookingId) {
    // The numbers used below follow this column order, so a new column belongs at the end.
    auto row =
        db.query("SELECT b.id, b.customer_id, c.name, c.phone, b.employee_id, b.preference, b.priority, "
                 "b.package_id, b.state, b.created_at FROM walk_in_bookings b "
                 "JOIN customers c ON c.id = b.customer_id WHERE b.id = ?",
                 bookingId);
    if (!row.step())
        return Json();
    Json booking = Json::object();
    booking["id"] = row.integer(0);
    booking["type"] = "walk_in";
    // The stored "waiting" is called "pending" in the answer; other states go out under their
    // stored name.
    booking["status"] = row.text(8) == "waiting" ? "pending" : row.text(8);
    booking["customer"] =
        Json{{"id", row.integer(1)}, {"name", row.text(2)}, {"phone", nullable(row.optText(3))}};
    booking["employeeId"] = nullable(row.optInteger(4));
    // The column is filled even without an employee, so it is sent only when there is one for it
    // to refer to.
    booking["preference"] = row.isNull(4) ? Json() : Json(row.text(5));
    booking["priority"] = row.flag(6);
    booking["packageId"] = nullable(row.optInteger(7));
    Json services = Json::array();
    // A booking has a single employee, so each line below repeats the same one. Names and
    // durations are the services' current ones, not a copy from the time of booking.
    auto lines = db.query("SELECT s.id, s.name, s.duration_minutes FROM walk_in_booking_services b "
                          "JOIN services s ON s.id = b.service_id WHERE b.booking_id = ? ORDER BY b.position",
                          bookingId);
    while (lines.step())
        services.push_back(Json{{"serviceId", lines.integer(0)},
                                {"name", lines.text(1)},
                                {"durationMinutes", lines.integer(2)},
                                {"employeeId", nullable(row.optInteger(4))}});
    booking["services"] = std::move(services);
    booking["durationMinutes"] = minutesOf(db, bookingId);
    booking["createdAt"] = formatInstant(row.integer(9));
    // Only waiting and serving bookings have a place in the queue; for one being served, queueJson
    // gives a wait of 0.
    booking["queue"] =
        row.text(8) == "waiting" || row.text(8) == "serving" ? queueJson(db, bookingId) : Json();
    return booking;
}

// The public answer behind a tracking link; 404 for a code that is not (or no longer) one.
Json trackingJson(Db& db, const std::string& code) {
    // Picks only the names of the salon and the branch, so the customer's name and phone stay out
    // of the public answer.
    auto row = db.query("SELECT b.id, bu.name, br.name FROM walk_in_bookings b "
                        "JOIN businesses bu ON bu.id = b.business_id "
                        "JOIN branches br ON br.id = b.branch_id WHERE b.track_code = ?",
                        code);
    // Codes are made 20 characters long in the walk-in handler, and the two lengths must change
    // together. A wrong length and an unknown code give the same 404.
    if (code.size() != 20 || !row.step())
        throw ApiError::notFound("This link is not valid any more.");
    const std::int64_t bookingId = row.integer(0);
    return Json{{"salon", row.text(1)}, {"branch", row.text(2)}, {"queue", queueJson(db, bookingId)}};
}

}  // namespace

// The state defaults to 'waiting', which the insert for a walk-in relies on by leaving it out.
// UNIQUE on track_code also gives the tracking lookup its index. A package holds a service once,
// through its primary key, whereas walk_in_booking_services has no such key, so one booking can
// hold the same service twice.
std::string FrontDeskRoutes::schema() const {
    return R"sql(
CREATE TABLE IF NOT EXISTS packages (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_minor INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active',
  position INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS package_items (
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  service_id INTEGER NOT NULL REFERENCES services(id) ON DELETE CASCADE,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (package_id, service_id)
);

-- A customer who walked in: one place in the branch's queue, with the token called out at the desk.
-- track_code is the unguessable part of the customer's tracking link.
CREATE TABLE IF NOT EXISTS walk_in_bookings (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  token TEXT NOT NULL,
  employee_id INTEGER REFERENCES employees(id),
  preference TEXT NOT NULL DEFAULT 'preferred',
  priority INTEGER NOT NULL DEFAULT 0,
  package_id INTEGER REFERENCES packages(id),
  state TEXT NOT NULL DEFAULT 'waiting',
  track_code TEXT NOT NULL UNIQUE,
  created_by INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS walk_in_bookings_by_branch ON walk_in_bookings (branch_id, created_at);

CREATE TABLE IF NOT EXISTS walk_in_booking_services (
  booking_id INTEGER NOT NULL REFERENCES walk_in_bookings(id) ON DELETE CASCADE,
  service_id INTEGER NOT NULL REFERENCES services(id),
  position INTEGER NOT NULL
);
)sql";
}

void FrontDeskRoutes::addRoutes(Router& router) {
    // The handler below captures the context this name refers to, so it stays usable after
    // addRoutes returns, for as long as the context itself lives.
    ServerContext& server = m_server;

    router.get("/businesses/{businessId}/services", [](Call& call) -> Reply {
        const BranchScope scope = call.branchScope();
        return Reply{200, Json{{"services", servicesJson(call.db, call.business().businessId, scope)}}};
    });

    router.get("/businesses/{businessId}/packages", [](Call& call) -> Reply {
        return Reply{200, Json{{"packages", packagesJson(call.db, call.business().businessId)}}};
    });

    router.post(
        "/businesses/{businessId}/branches/{branchId}/walk-ins",
        [&server](Call& call) -> Reply {
            const Member& member = call.business();
            const std::int64_t branchId = call.id("branchId");
            // Access to the branch is settled before the body is read, so someone without it
            // learns nothing from the field errors.
            requireBranch(call.db, member, branchId);
            // All checks on the body are done here, before customerFor writes the first row.
            const WalkInDraft draft = readWalkIn(call.db, call.body, member.businessId, branchId);
            // One instant serves the customer, the day's start and the booking. Reading the clock
            // again near midnight could number a booking in one day and store it in the next.
            const std::int64_t now = server.now();
            const std::int64_t customerId = customerFor(call.db, member.businessId, draft, now);

            // Tokens count up per branch and business day, from 1 each local morning.
            const std::int64_t dayStart = businessDay(call.db, member.businessId, now).startMs;
            // Bookings in every state count, so the token of a customer who has been served is not
            // given out again that day.
            const std::int64_t number =
                call.db
                    .integer("SELECT COUNT(*) FROM walk_in_bookings WHERE branch_id = ? AND created_at >= ?",
                             branchId, dayStart)
                    .value_or(0) +
                1;
            std::string token = std::to_string(number);
            // Pads to three digits: 7 becomes W007, 12 becomes W012 and 1000 stays W1000. The size
            // test is needed because 3 minus a larger unsigned size would wrap to a huge count.
            token = "W" + std::string(token.size() < 3 ? 3 - token.size() : 0, '0') + token;
            // The alphabet leaves out l, o, 0 and 1, which are easily confused when a code is
            // copied by hand. Its 32 characters over 20 places give 2 to the power of 100 codes.
            const std::string trackCode = crypto::randomText("abcdefghijkmnpqrstuvwxyz23456789", 20);
            call.db.run(
                "INSERT INTO walk_in_bookings (business_id, branch_id, customer_id, token, employee_id, "
                "preference, priority, package_id, track_code, created_by, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                member.businessId, branchId, customerId, token, draft.employeeId, draft.preference,
                draft.priority, draft.packageId, trackCode, call.signedIn().userId, now);
            // Taken before the services are inserted, since each of those inserts changes the last
            // id.
            const std::int64_t bookingId = call.db.lastInsertId();
            // Keeps the services in the order they were chosen. A service chosen twice gets two
            // rows, and its minutes count twice in the booking's duration.
            int position = 0;
            for (std::int64_t serviceId : draft.serviceIds)
                call.db.run("INSERT INTO walk_in_booking_services (booking_id, service_id, position) "
                            "VALUES (?, ?, ?)",
                            bookingId, serviceId, position++);
            // Without a configured origin no full link can be built, and the answer carries null
            // in its place. The path must match the page route below.
            const std::string trackUrl =
                server.origin.empty() ? std::string() : server.publicUrl("/t/" + trackCode);
            // Built only after the services are stored, because the duration and the list of
            // services are read back from the tables.
            return Reply{201, Json{{"booking", bookingJson(call.db, bookingId)},
                                   {"trackUrl", trackUrl.empty() ? Json() : Json(trackUrl)}}};
        },
        {Access::Signed, {"queue.manage"}, std::nullopt});

    // What the customer's tracking link shows: their token, wait and salon, nothing about anyone else; as
    // JSON for programs and as the page the link opens.
    router.get("/track/{code}",
               [](Call& call) -> Reply { return Reply{200, trackingJson(call.db, call.param("code"))}; },
               {Access::Public, {}, std::nullopt});
    // Uses the same lookup as the JSON route, so an unknown code ends in the same 404 here.
    router.root("GET", "/t/{code}", [](Call& call) -> Reply {
        const Json tracked = trackingJson(call.db, call.param("code"));
        // Refers into tracked and must not outlive it. The key is always there, which matters
        // because reading a missing key of a constant Json is not allowed.
        const Json& queue = tracked["queue"];
        // The names are free text, so they are escaped before they go into the page; otherwise a <
        // or & in a salon's name would be read as markup.
        std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                           htmlEscape(tracked["salon"].get<std::string>()) + "</title></head><body><h1>" +
                           htmlEscape(tracked["salon"].get<std::string>()) + " · " +
                           htmlEscape(tracked["branch"].get<std::string>()) + "</h1>";
        if (queue.is_object())
            page += "<p>Your token: <strong>" + htmlEscape(queue["token"].get<std::string>()) +
                    "</strong></p><p>Expected wait: about " + std::to_string(queue["waitMinutes"].get<int>()) +
                    " minutes</p>";
        else
            page += "<p>You are no longer waiting in the queue.</p>";
        page += "</body></html>";
        Reply reply = rawReply("text/html; charset=utf-8", std::move(page));
        // The wait changes with the queue, so the page must not be kept and shown again from a
        // cache.
        reply.headers.emplace_back("Cache-Control", "no-store");
        return reply;
    });
}

void FrontDeskRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // The packages below pick demo services by index, up to 9; with fewer than 11 services none of
    // them is created.
    if (seed.serviceIds.size() < 11)
        return;
    struct PackageRow {
        const char* name;
        std::int64_t priceMinor;
        const char* status;
        std::vector<int> services;  // indexes into the demo services
    };
    // The inactive one shows up in the packages list but cannot be booked, which lets the demo
    // show both cases.
    const PackageRow packages[] = {
        {"Groom ready", 50000, "active", {1, 2}},
        {"Hands & feet", 140000, "active", {7, 8}},
        {"Bridal glow (old)", 600000, "inactive", {5, 9}},
    };
    int position = 0;
    for (const PackageRow& row : packages) {
        db.run("INSERT INTO packages (business_id, name, price_minor, status, position, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               seed.salonId, row.name, row.priceMinor, row.status, position++, m_server.now());
        // Read before the items are inserted, so that it is still the id of the package.
        const std::int64_t packageId = db.lastInsertId();
        int item = 0;
        for (int index : row.services)
            db.run("INSERT INTO package_items (package_id, service_id, position) VALUES (?, ?, ?)", packageId,
                   seed.serviceIds[static_cast<size_t>(index)], item++);
    }
}

}  // namespace tavimo::devserver
