/*
 * Fills a demo database with bookings and two live queues, writing through bookings::create and
 * bookings::enqueue and then setting by direct SQL what those leave out, such as completion times
 * and who is serving. seedDemoBookings loads a World with the clock, the customers and the ids of
 * services and employees by name, and the helpers share it. Random days come from seedDay and
 * today's queues from seedQueue; both fill a Visit and hand it to book. Services and employees
 * must already be in the database, since they are looked up by name. The random days share one
 * generator with a fixed seed, so the order of the draws is part of the result.
 */
#include "booking_seed.h"

#include <algorithm>

#include "routes/bookings/bookings_store.h"

#include <map>
#include <random>
#include <string>
#include <vector>

// The demo's tables name only the fields each row needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavimo::devserver {
namespace {

// Being 64-bit, this constant makes every product of minutes with it 64-bit as well, which values
// in milliseconds since 1970 need.
constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;

// What the helpers share during one seeding run. It holds only a reference to the database, so it
// must not outlive it, and seedDemoBookings has to fill the fields before the first booking is
// made.
struct World {
    explicit World(Db& database) : db(database) {}
    Db& db;
    std::int64_t businessId = 0;
    std::int64_t now = 0;
    std::int64_t today = 0; // local midnight
    std::map<std::string, std::int64_t> service;
    std::map<std::string, std::int64_t> employee;
    std::vector<std::int64_t> customers;

    // An unknown service name gives nullopt, which book takes as the sign to leave out the whole
    // visit.
    std::optional<std::int64_t> serviceId(const std::string& name) const {
        auto it = service.find(name);
        return it == service.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    // An unknown employee gives nullopt too, but here the visit survives: its line is stored with
    // nobody assigned.
    std::optional<std::int64_t> employeeId(const std::string& name) const {
        auto it = employee.find(name);
        return it == employee.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    // Wraps round, so an index past the end still finds somebody: with 8 customers, index 17 gives
    // customer 1. The list must not be empty, which the size check in seedDemoBookings and its
    // fallback list ensure.
    std::int64_t customer(size_t index) const { return customers[index % customers.size()]; }
};

// A booking described by names instead of ids. The defaults make a completed appointment with
// nothing paid, so callers set only what differs; scheduledAt stays empty for a walk-in.
struct Visit {
    std::int64_t branchId = 0;
    std::int64_t customerId = 0;
    std::string type = "scheduled";
    std::string status = "completed";
    std::optional<std::int64_t> scheduledAt;
    std::int64_t createdAt = 0;
    std::vector<std::pair<std::string, std::string>> lines; // service, employee ("" = none yet)
    std::string paymentStatus = "unpaid";
    // In the currency's hundredths: 50000 is ₹500.
    std::int64_t paidOnlineMinor = 0;
};

// Turns the names of a visit into ids and creates the booking. All services are resolved before
// create runs, so a visit with an unknown service returns nullopt without having written anything.
std::optional<std::int64_t> book(World& w, const Visit& visit) {
    bookings::NewBooking booking;
    booking.businessId = w.businessId;
    booking.branchId = visit.branchId;
    booking.customerId = visit.customerId;
    booking.type = visit.type;
    booking.status = visit.status;
    booking.scheduledStartAt = visit.scheduledAt;
    booking.createdAt = visit.createdAt;
    booking.paymentStatus = visit.paymentStatus;
    booking.paidOnlineMinor = visit.paidOnlineMinor;
    for (const auto& [service, employee] : visit.lines) {
        const auto serviceId = w.serviceId(service);
        if (!serviceId)
            return std::nullopt; // the catalogue changed: leave this visit out
        // An empty name and a name not found both end as a line without an employee; enqueue may
        // fill that in later.
        booking.lines.push_back({*serviceId, employee.empty() ? std::nullopt : w.employeeId(employee)});
    }
    const std::int64_t id = bookings::create(w.db, booking);
    // NewBooking is given no completion time, so it is written afterwards: 45 minutes past the
    // appointment, or past creation for a walk-in, whatever the services' own durations. A visit
    // at 10:00 ends at 10:45.
    if (visit.status == "completed")
        w.db.run("UPDATE bookings SET completed_at = ? WHERE id = ?",
                 visit.scheduledAt.value_or(visit.createdAt) + 45 * kMinuteMs, id);
    return id;
}

// A queue entry of today for a booking; `serving` starts it `startedAgo` minutes ago.
struct Place {
    std::string kind = "walk_in";
    bool priority = false;
    // Pinned, serving and helper are employee names, with an empty string for nobody. An empty
    // serving name leaves the entry waiting, and then the helper and the pause fields are not read
    // either.
    std::string pinned;
    std::string serving;
    int startedAgo = 0;
    int pausedAgo = -1; // minutes since the pause began; -1 = not paused
    const char* pauseReason = nullptr;
    std::string helper;
};

// Adds the entry through the store, which gives it its token, and then overwrites the place and
// time the store chose. With a serving employee it also moves the entry from waiting into service.
void enqueue(World& w, std::int64_t bookingId, const Place& place, double position) {
    bookings::NewEntry entry;
    entry.bookingId = bookingId;
    entry.kind = place.kind;
    entry.priority = place.priority;
    entry.pinnedEmployeeId = place.pinned.empty() ? std::nullopt : w.employeeId(place.pinned);
    entry.businessDayStart = w.today;
    entry.now = w.now;
    const std::int64_t id = bookings::enqueue(w.db, entry);
    // The caller's position replaces the store's, so rows keep the order they are listed in; a
    // priority row is not moved ahead of the earlier ones. The creation time follows from it:
    // position 1 was added 59 minutes ago, position 10 was added 50 minutes ago.
    w.db.run("UPDATE queue_entries SET position = ?, created_at = ? WHERE id = ?", position,
             w.now - static_cast<std::int64_t>(60 - position) * kMinuteMs, id);
    if (place.serving.empty())
        return;
    // If the name is not among the employees, the entry stays waiting.
    const auto server = w.employeeId(place.serving);
    if (!server)
        return;
    // A paused entry is still 'in_service'; only paused_at marks the pause. paused_seconds is 0
    // because the pause is still running and it counts finished ones alone.
    w.db.run("UPDATE queue_entries SET state = 'in_service', serving_employee_id = ?, started_at = ?, "
             "paused_at = ?, pause_reason = ?, paused_seconds = 0 WHERE id = ?",
             *server, w.now - place.startedAgo * kMinuteMs,
             place.pausedAgo >= 0 ? std::optional<std::int64_t>(w.now - place.pausedAgo * kMinuteMs) : std::nullopt,
             place.pauseReason ? std::optional<std::string>(place.pauseReason) : std::nullopt, id);
    // Only lines still without an employee go to the one serving. The queue rows leave the name
    // empty and rely on this; a line that names somebody keeps that person.
    w.db.run("UPDATE booking_services SET employee_id = ? WHERE booking_id = ? AND employee_id IS NULL", *server,
             bookingId);
    if (!place.helper.empty())
        if (auto helper = w.employeeId(place.helper))
            w.db.run("INSERT INTO queue_assistants (entry_id, employee_id, added_at) VALUES (?, ?, ?)", id, *helper,
                     w.now - 5 * kMinuteMs);
}

// Today's live queue of a branch: who is in the chair, then who waits, in order.
struct QueueRow {
    // An index into World's customers, not a customer id; it wraps round when the list is shorter.
    size_t customer;
    std::string type;
    std::string status;
    std::vector<std::pair<std::string, std::string>> lines;
    Place place;
    int scheduledAgo = 0; // appointments: their start, minutes before now
    std::string paymentStatus = "unpaid";
    std::int64_t paidOnlineMinor = 0;
};

// Books each row and puts it in the queue at positions 1, 2, 3 and so on. The count goes up only
// when a booking was made, so a row left out for an unknown service leaves no gap.
void seedQueue(World& w, std::int64_t branchId, const std::vector<QueueRow>& rows) {
    double position = 1;
    for (const QueueRow& row : rows) {
        Visit visit;
        visit.branchId = branchId;
        visit.customerId = w.customer(row.customer);
        visit.type = row.type;
        visit.status = row.status;
        // Never before the business day began: shortly after midnight the live queue is still today's.
        visit.createdAt = std::max(w.today, w.now - static_cast<std::int64_t>(90 - position * 6) * kMinuteMs);
        // Walk-ins get no start time, and their scheduledAgo is ignored. For the others 30 means
        // half an hour before now, but not earlier than local midnight; 0 means now.
        if (row.type != "walk_in")
            visit.scheduledAt = std::max(w.today, w.now - row.scheduledAgo * kMinuteMs);
        visit.lines = row.lines;
        visit.paymentStatus = row.paymentStatus;
        visit.paidOnlineMinor = row.paidOnlineMinor;
        if (auto id = book(w, visit))
            enqueue(w, *id, row.place, position++);
    }
}

// A day of the past (or the future) at a branch: `count` visits between 10:00 and 19:30, busier 10–13 and
// 17–20.
void seedDay(World& w, std::mt19937& random, std::int64_t branchId, std::int64_t dayStart, int count, bool past,
             const std::vector<std::pair<std::string, std::string>>& menu) {
    // Minutes after local midnight: 600 is 10:00 and 1170 is 19:30. Each slot is equally likely,
    // so the rush hours come from how many slots they hold: seven from 10:00 to 13:00, one at
    // 15:00 and six from 17:00.
    static const int busyMinutes[] = {600, 630, 660, 690, 720, 750, 780, 900, 1020, 1050, 1080, 1110, 1140, 1170};
    for (int i = 0; i < count; ++i) {
        Visit visit;
        visit.branchId = branchId;
        // Every draw in this loop takes the next number of the shared generator. Adding, removing
        // or reordering one changes all visits generated after it.
        visit.customerId = w.customer(random());
        const int kind = static_cast<int>(random() % 10);
        // Of ten outcomes, four are walk-ins, four appointments and two online bookings.
        visit.type = kind < 4 ? "walk_in" : kind < 8 ? "scheduled" : "online";
        const std::int64_t at = dayStart + busyMinutes[random() % std::size(busyMinutes)] * kMinuteMs;
        // A walk-in is created the moment it arrives. The others were booked 1 to 72 hours before
        // their start.
        if (visit.type == "walk_in")
            visit.createdAt = at;
        else {
            visit.scheduledAt = at;
            visit.createdAt = at - static_cast<std::int64_t>(1 + random() % 72) * 60 * kMinuteMs;
        }
        // Drawn for future days too, where it is not used. In the past one visit in twenty is
        // cancelled, one is a no-show and the rest are completed, on average.
        const int fate = static_cast<int>(random() % 20);
        if (past)
            visit.status = fate == 0 ? "cancelled" : fate == 1 ? "no_show" : "completed";
        else
            visit.status = visit.type == "online" ? "pending" : "confirmed";
        // The second draw happens only for online visits, about half of which have paid ₹500
        // ahead.
        if (visit.type == "online" && random() % 2 == 0) {
            visit.paidOnlineMinor = 50000;
            visit.paymentStatus = "partially_paid";
        }
        const auto& first = menu[random() % menu.size()];
        visit.lines.push_back(first);
        // One visit in four draws a second service. It is dropped when it equals the first, so
        // slightly fewer than a quarter really have two.
        if (random() % 4 == 0) {
            const auto& second = menu[random() % menu.size()];
            if (second.first != first.first)
                visit.lines.push_back(second);
        }
        // The result is ignored on purpose of the loop: a visit whose service is unknown is simply
        // missing from that day.
        book(w, visit);
    }
}

} // namespace

// Needs a seed with two branches and eight customers, and does nothing otherwise. The first two
// branch ids are taken as the two branches below, so their order matters.
void seedDemoBookings(Db& db, const ServerContext& server, const DemoSeed& seed) {
    if (seed.branchIds.size() < 2 || seed.customerIds.size() < 8)
        return;
    World w(db);
    w.businessId = seed.salonId;
    w.now = server.now();
    // Local midnight of the business, on which all the days and clock times below are built. Whole
    // days can be added as kDayMs because the store uses a fixed zone offset.
    w.today = bookings::businessDayStart(db, seed.salonId, w.now);
    w.customers = seed.bookCustomerIds.empty() ? seed.customerIds : seed.bookCustomerIds;
    // With two services of the same name, emplace keeps the one read first; the same holds for the
    // employees below.
    auto services = db.query("SELECT id, name FROM services WHERE business_id = ?", seed.salonId);
    while (services.step())
        w.service.emplace(services.text(1), services.integer(0));
    auto staff = db.query("SELECT id, name FROM employees WHERE business_id = ?", seed.salonId);
    while (staff.step())
        w.employee.emplace(staff.text(1), staff.integer(0));
    const std::int64_t indiranagar = seed.branchIds[0];
    const std::int64_t koramangala = seed.branchIds[1];

    // The customers named in the demo come first in the seed's list: 0 Ananya Reddy (VIP), 4 Kavya
    // Srinivas (VIP).
    std::mt19937 random(20240611);
    // Pairs of a service and the employee who does it. The names must match the database exactly:
    // an unmatched service drops the visit, an unmatched employee leaves it unassigned.
    const std::vector<std::pair<std::string, std::string>> indiranagarMenu = {
        {"Haircut (women)", "Neha Kapoor"}, {"Haircut (men)", "Meera Iyer"},  {"Blow-dry", "Meera Iyer"},
        {"Classic facial", "Sana Khan"},    {"Manicure", "Lakshmi Pillai"},   {"Pedicure", "Lakshmi Pillai"},
        {"Beard trim", "Farhan Ali"},       {"Global hair colour", "Neha Kapoor"}};
    const std::vector<std::pair<std::string, std::string>> koramangalaMenu = {
        {"Haircut (men)", "Vikram Rao"},  {"Beard trim", "Vikram Rao"},        {"Manicure", "Anjali Nair"},
        {"Pedicure", "Anjali Nair"},      {"Haircut (women)", "Tanvi Desai"},  {"Classic facial", "Manoj Kumar"}};
    // Runs from the oldest day to yesterday, so the history is inserted day by day in order of
    // time.
    for (int daysAgo = 120; daysAgo >= 1; --daysAgo) {
        const std::int64_t day = w.today - daysAgo * kDayMs;
        // Yesterday always has 12 visits here, without a draw for the count; earlier days have 8
        // to 13. The other branch has 5 to 9 on every day.
        seedDay(w, random, indiranagar, day, daysAgo == 1 ? 12 : 8 + static_cast<int>(random() % 6), true,
                indiranagarMenu);
        seedDay(w, random, koramangala, day, 5 + static_cast<int>(random() % 5), true, koramangalaMenu);
    }
    seedDay(w, random, indiranagar, w.today + kDayMs, 8, false, indiranagarMenu);
    seedDay(w, random, koramangala, w.today + kDayMs, 4, false, koramangalaMenu);

    // Today at Indiranagar, besides the queue: the day's first visits, done (four still to bill, one of
    // them paid ₹500 online and one Ananya Reddy's; one more the bills seed bills), a no-show, and an
    // evening appointment cancelled ahead.
    struct Done {
        size_t customer;
        // Minutes after local midnight: 510 is 8:30 and 1170 is 19:30.
        int minute;
        std::vector<std::pair<std::string, std::string>> lines;
        std::string type;
        std::string status;
        std::int64_t paidOnline = 0;
    };
    const Done done[] = {
        {0, 510, {{"Haircut (women)", "Neha Kapoor"}, {"Blow-dry", "Neha Kapoor"}}, "scheduled", "completed", 0},
        {1, 540, {{"Haircut (men)", "Meera Iyer"}}, "walk_in", "completed", 0},
        {2, 570, {{"Classic facial", "Sana Khan"}}, "online", "completed", 50000},
        {3, 600, {{"Manicure", "Lakshmi Pillai"}}, "walk_in", "completed", 0},
        {5, 615, {{"Beard trim", "Farhan Ali"}, {"Haircut (men)", "Farhan Ali"}}, "walk_in", "completed", 0},
        {6, 660, {{"Pedicure", "Lakshmi Pillai"}}, "scheduled", "no_show", 0},
        {7, 1170, {{"Party makeup", "Sana Khan"}}, "scheduled", "cancelled", 0},
    };
    for (const Done& row : done) {
        Visit visit;
        visit.branchId = indiranagar;
        visit.customerId = w.customer(row.customer);
        visit.type = row.type;
        visit.status = row.status;
        const std::int64_t at = w.today + row.minute * kMinuteMs;
        // Appointments and online bookings were made two days ahead, walk-ins on the spot.
        visit.createdAt = row.type == "walk_in" ? at : at - 2 * kDayMs;
        if (row.type != "walk_in")
            visit.scheduledAt = at;
        visit.lines = row.lines;
        visit.paidOnlineMinor = row.paidOnline;
        visit.paymentStatus = row.paidOnline ? "partially_paid" : "unpaid";
        book(w, visit);
    }

    // Indiranagar's live queue: three in the chair (one over time, one with a helper, one paused), then
    // seven waiting (a VIP, a priority, one who asked for Neha, an appointment, one paid ahead online, one
    // nobody here can serve as asked, one more).
    seedQueue(w, indiranagar,
              {
                  {8, "walk_in", "in_progress", {{"Haircut (women)", ""}}, {.serving = "Neha Kapoor", .startedAgo = 58}, 0, "unpaid", 0},
                  {9, "walk_in", "in_progress", {{"Global hair colour", ""}},
                   {.serving = "Meera Iyer", .startedAgo = 20, .helper = "Lakshmi Pillai"},
                   0,
                   "unpaid",
                   0},
                  {10, "scheduled", "paused", {{"Classic facial", ""}},
                   {.kind = "appointment", .serving = "Sana Khan", .startedAgo = 25, .pausedAgo = 4,
                    .pauseReason = "Customer on a call"},
                   30,
                   "unpaid",
                   0},
                  {4, "walk_in", "waiting", {{"Haircut (men)", ""}}, {}, 0, "unpaid", 0},
                  {11, "walk_in", "waiting", {{"Manicure", ""}}, {.priority = true}, 0, "unpaid", 0},
                  {12, "walk_in", "assigned", {{"Blow-dry", ""}}, {.pinned = "Neha Kapoor"}, 0, "unpaid", 0},
                  {13, "scheduled", "checked_in", {{"Threading (eyebrows)", ""}}, {.kind = "appointment"}, 5, "unpaid", 0},
                  {14, "online", "confirmed", {{"Head massage", ""}}, {.kind = "online"}, 0, "paid", 50000},
                  {15, "walk_in", "assigned", {{"Party makeup", ""}}, {.pinned = "Lakshmi Pillai"}, 0, "unpaid", 0},
                  {16, "walk_in", "waiting", {{"Pedicure", ""}}, {}, 0, "unpaid", 0},
              });

    // Koramangala: two done, two in the chair, three waiting, one appointment tonight.
    for (int i = 0; i < 2; ++i) {
        Visit visit;
        visit.branchId = koramangala;
        visit.customerId = w.customer(17 + static_cast<size_t>(i));
        visit.type = "walk_in";
        visit.createdAt = w.today + (600 + i * 40) * kMinuteMs;
        // Takes menu entries 0 and 2, so the two visits, at 10:00 and 10:40, go to different
        // employees. The status stays at its default, so book marks them completed at 10:45 and
        // 11:25.
        visit.lines = {koramangalaMenu[static_cast<size_t>(i * 2)]};
        book(w, visit);
    }
    // Positions start again at 1, since each call counts for its own branch.
    seedQueue(w, koramangala,
              {
                  {19, "walk_in", "in_progress", {{"Haircut (men)", ""}}, {.serving = "Vikram Rao", .startedAgo = 12}, 0, "unpaid", 0},
                  {20, "walk_in", "in_progress", {{"Pedicure", ""}}, {.serving = "Anjali Nair", .startedAgo = 30}, 0, "unpaid", 0},
                  {21, "walk_in", "waiting", {{"Beard trim", ""}}, {}, 0, "unpaid", 0},
                  {22, "walk_in", "waiting", {{"Manicure", ""}}, {}, 0, "unpaid", 0},
                  {23, "walk_in", "waiting", {{"Haircut (women)", ""}}, {}, 0, "unpaid", 0},
              });
    {
        // The type stays "scheduled" by default, and 1140 minutes is 19:00. It is only booked, not
        // enqueued, so it has no token or place in the queue.
        Visit visit;
        visit.branchId = koramangala;
        visit.customerId = w.customer(24);
        visit.status = "confirmed";
        visit.scheduledAt = w.today + 1140 * kMinuteMs;
        visit.createdAt = w.now - kDayMs;
        visit.lines = {{"Classic facial", "Manoj Kumar"}};
        book(w, visit);
    }
}

} // namespace tavimo::devserver
