/*
 * Forecasts each waiting customer's start by playing the queue forward: entries are taken in queue
 * order, each goes to a suitable employee, and that employee's free time moves on by the length of
 * the work. The staff are read anew for every forecast, because the play-through changes them. The
 * waiting list is kept per branch behind a mutex and reused while its version, business day and
 * rollback count still match. A new entry can be inserted into the kept list, which spares reading
 * the whole queue again.
 */
#include "queue_forecast.h"

#include "routes/bookings/bookings_store.h"
#include "routes/queue/work_status.h"
#include "server_context.h"

#include <algorithm>

namespace tavimo::devserver::queue {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
// A preferred employee keeps the customer when they are free at most this much later than the first.
constexpr std::int64_t kPreferenceSlackMs = 15 * kMinuteMs;

// Queue order: by position, then by id (as the rows are read).
bool ahead(const Waiting& a, const Waiting& b) {
    // Must agree with the ORDER BY in waitingOf: enqueued does a binary search with this on a list
    // that was read in that order.
    return a.position < b.position || (a.position == b.position && a.id < b.id);
}

} // namespace

std::vector<Staff> staffOf(Db& db, std::int64_t branchId, std::int64_t now) {
    // The branch's employees with their status and the service each is doing, and everyone's services:
    // two queries, however many employees.
    std::map<std::int64_t, std::set<std::int64_t>> servicesOf;
    auto done = db.query("SELECT se.employee_id, se.service_id FROM service_employees se "
                         "JOIN employees e ON e.id = se.employee_id WHERE e.branch_id = ? AND e.status = 'active'",
                         branchId);
    while (done.step())
        servicesOf[done.integer(0)].insert(done.integer(1));
    std::vector<Staff> staff;
    // An employee with several entries in service is joined only to the one started first, so each
    // employee gives one row. The row order also matters, as assign settles equal free times by
    // it.
    auto rows = db.query(
        "SELECT e.id, e.work_status, e.status_until, q.id, q.started_at, q.paused_seconds, q.paused_at, "
        "(SELECT COALESCE(SUM(duration_minutes), 0) FROM booking_services WHERE booking_id = q.booking_id) "
        "FROM employees e LEFT JOIN queue_entries q ON q.id = (SELECT s.id FROM queue_entries s "
        "WHERE s.serving_employee_id = e.id AND s.state = 'in_service' ORDER BY s.started_at LIMIT 1) "
        "WHERE e.branch_id = ? AND e.status = 'active' ORDER BY e.position, e.id",
        branchId);
    while (rows.step()) {
        Staff person;
        person.id = rows.integer(0);
        // The set can be moved out because each employee id comes up once. Someone without linked
        // services keeps an empty set.
        if (auto found = servicesOf.find(person.id); found != servicesOf.end())
            person.services = std::move(found->second);
        const bool serving = !rows.isNull(3);
        const work_status::Status status = work_status::of(serving, rows.text(1), rows.optInteger(2), now);
        if (status.code == "off_shift") {
            // No free time means the employee cannot be given work, which differs from being free
            // now.
            person.freeAt = std::nullopt;
        } else if (serving) {
            // Free when the service under way should end (pauses push the end back).
            const std::int64_t started = rows.optInteger(4).value_or(now);
            // Finished pauses are stored in seconds, and a pause still running is added from its
            // start. A 30-minute service begun at 10:00 with 120 seconds paused earlier and a
            // current pause of 3 minutes should end at 10:35.
            std::int64_t paused = rows.integer(5) * 1000;
            if (auto pausedAt = rows.optInteger(6))
                paused += now - *pausedAt;
            // A service that has run past its planned length counts as ending now, so a free time
            // never lies in the past.
            person.freeAt = std::max(now, started + rows.integer(7) * kMinuteMs + paused);
        } else {
            person.freeAt = status.untilMs ? std::max(now, *status.untilMs) : now;
        }
        staff.push_back(std::move(person));
    }
    return staff;
}

// Only entries of the given business day are read; one left waiting from another day takes no
// place in the forecast.
std::vector<Waiting> waitingOf(Db& db, std::int64_t branchId, std::int64_t dayStart) {
    // Every waiting booking's services in one query, not one query per booking ahead.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> linesOf;
    auto lineRows = db.query("SELECT s.booking_id, s.service_id, s.duration_minutes FROM queue_entries q "
                             "JOIN booking_services s ON s.booking_id = q.booking_id "
                             "WHERE q.branch_id = ? AND q.state = 'waiting' AND q.business_day_start = ? "
                             "ORDER BY s.booking_id, s.position",
                             branchId, dayStart);
    while (lineRows.step())
        linesOf[lineRows.integer(0)].emplace_back(lineRows.integer(1), lineRows.integer(2));
    std::vector<Waiting> queue;
    auto rows = db.query("SELECT id, booking_id, position, pinned_employee_id, preferred_employee_id "
                         "FROM queue_entries WHERE branch_id = ? AND state = 'waiting' AND business_day_start = ? "
                         "ORDER BY position, id",
                         branchId, dayStart);
    while (rows.step()) {
        Waiting entry;
        entry.id = rows.integer(0);
        entry.position = rows.real(2);
        entry.pinned = rows.optInteger(3);
        entry.preferred = rows.optInteger(4);
        // A booking without lines gets an empty list here, which leaves the entry with no services
        // and zero minutes.
        for (const auto& [serviceId, minutes] : linesOf[rows.integer(1)]) {
            entry.services.push_back(serviceId);
            entry.minutes += minutes;
        }
        queue.push_back(std::move(entry));
    }
    return queue;
}

// Picks the employee for one entry and books their time in staff. Calls must follow queue order on
// the same vector, since each result depends on the time taken by those before it.
Estimate assign(std::vector<Staff>& staff, const Waiting& entry, std::int64_t now) {
    Staff* first = nullptr;
    Staff* wished = nullptr;
    bool anyDoes = false;
    for (Staff& person : staff) {
        // A pinned entry looks at that one employee alone, however soon the others are free.
        if (entry.pinned && person.id != *entry.pinned)
            continue;
        // One person must do all the services; they are not split between employees. An entry with
        // no services fits everyone.
        const bool does = std::all_of(entry.services.begin(), entry.services.end(),
                                      [&](std::int64_t service) { return person.services.count(service) > 0; });
        if (!does)
            continue;
        // Set before the free time is tested, so that staff who could do the work but are off
        // shift give a different reason from nobody being able to do it.
        anyDoes = true;
        if (!person.freeAt)
            continue;
        // The strict comparison leaves a tie with the employee who comes first in staff order.
        if (!first || *person.freeAt < *first->freeAt)
            first = &person;
        if (entry.preferred && person.id == *entry.preferred)
            wished = &person;
    }
    // Whoever is wished for has also passed through the choice of first, so first is set whenever
    // wished is. If the first is free at 10:00, a preferred employee free at 10:15 keeps the
    // customer, but one free at 10:16 does not.
    if (wished && *wished->freeAt <= *first->freeAt + kPreferenceSlackMs)
        first = wished;

    Estimate estimate;
    // Nobody's time is taken in this case, so the entries behind are forecast as if this one were
    // not there.
    if (!first) {
        estimate.reason = anyDoes ? "no_one_available" : "no_one_does_these_services";
        return estimate;
    }
    const std::int64_t start = *first->freeAt;
    // Part minutes are dropped: 7 minutes 50 seconds becomes 7.
    const int wait = static_cast<int>((start - now) / kMinuteMs);
    estimate.employeeId = first->id;
    estimate.startAt = start;
    estimate.waitMinutes = wait;
    // The margins grow with the wait but have a minimum, and the low end stops at zero. A wait of
    // 40 gives 32 to 53, while a wait of 3 gives 0 to 13.
    estimate.rangeLowMinutes = std::max(0, wait - std::max(5, wait / 5));
    estimate.rangeHighMinutes = wait + std::max(10, wait / 3);
    // The next entry that suits this employee can start only after this one's work is done.
    first->freeAt = start + entry.minutes * kMinuteMs;
    return estimate;
}

std::int64_t dayStartOf(Db& db, std::int64_t branchId, std::int64_t now) {
    // A branch that is not found is looked up as business 0.
    return bookings::businessDayStart(
        db, db.integer("SELECT business_id FROM branches WHERE id = ?", branchId).value_or(0), now);
}

std::map<std::int64_t, Estimate> estimates(Db& db, std::int64_t branchId, std::int64_t now) {
    std::vector<Staff> staff = staffOf(db, branchId, now);
    std::map<std::int64_t, Estimate> out;
    for (const Waiting& entry : waitingOf(db, branchId, dayStartOf(db, branchId, now)))
        out.emplace(entry.id, assign(staff, entry, now));
    return out;
}

// ---- kept between writes --------------------------------------------------------------------------------

bool Forecasts::current(const Kept& kept, std::int64_t version, std::int64_t dayStart) const {
    // The version alone is not enough: the kept list may hold an entry whose write was later
    // rolled back, so a change in the rollback count also rules it out.
    return kept.version == version && kept.dayStart == dayStart && kept.rollbacks == m_server.store->rollbacks();
}

// Runs use on the branch's waiting list with the mutex held, on both paths. The callback must
// therefore not call a method that takes the mutex again; its callers read the staff beforehand,
// which also keeps that query outside the lock.
template <typename Use> auto Forecasts::withQueue(Db& db, std::int64_t branchId, std::int64_t now, Use use) {
    const std::int64_t dayStart = dayStartOf(db, branchId, now);
    // Read before the rows. Should a write fall between the two, the list is kept under the older
    // version and read again next time; the other order could label old rows as current.
    const std::int64_t version = bookings::version(db, branchId);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_kept.find(branchId);
        if (it != m_kept.end() && current(it->second, version, dayStart))
            return use(it->second.queue);
    }
    // The rows are read without the lock, so other branches are not held up. Two callers may both
    // read the same queue, and each read is counted.
    std::vector<Waiting> queue = waitingOf(db, branchId, dayStart);
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_reads;
    // A reader on an older snapshot than the kept entries leaves them (the write connection may hold newer
    // ones, not yet committed).
    const std::uint64_t rollbacks = m_server.store->rollbacks();
    auto it = m_kept.find(branchId);
    if (it == m_kept.end() || it->second.rollbacks != rollbacks || it->second.dayStart != dayStart ||
        it->second.version < version)
        m_kept[branchId] = Kept{version, dayStart, rollbacks, queue};
    // The caller gets the rows it has just read, even when newer kept entries were left in place.
    return use(queue);
}

std::map<std::int64_t, Estimate> Forecasts::estimates(Db& db, std::int64_t branchId, std::int64_t now) {
    std::vector<Staff> staff = staffOf(db, branchId, now);
    return withQueue(db, branchId, now, [&](const std::vector<Waiting>& queue) {
        std::map<std::int64_t, Estimate> out;
        for (const Waiting& entry : queue)
            out.emplace(entry.id, assign(staff, entry, now));
        return out;
    });
}

std::optional<Estimate> Forecasts::estimateOf(Db& db, std::int64_t branchId, std::int64_t entryId,
                                              std::int64_t now) {
    // Those ahead must be assigned first because they use up staff time, but those behind cannot
    // change the result, so the walk stops at the wanted entry. An id that is not in the list
    // gives no estimate.
    std::vector<Staff> staff = staffOf(db, branchId, now);
    return withQueue(db, branchId, now, [&](const std::vector<Waiting>& queue) -> std::optional<Estimate> {
        for (const Waiting& entry : queue) {
            Estimate estimate = assign(staff, entry, now);
            if (entry.id == entryId)
                return estimate;
        }
        return std::nullopt;
    });
}

// Call this once the entry and its booking lines are written, with the version read before those
// writes.
void Forecasts::enqueued(Db& db, std::int64_t branchId, std::int64_t versionBefore, std::int64_t entryId) {
    auto row = db.query("SELECT booking_id, position, pinned_employee_id, preferred_employee_id, "
                        "business_day_start FROM queue_entries WHERE id = ? AND branch_id = ? AND state = 'waiting'",
                        entryId, branchId);
    // An entry that is not waiting at this branch leaves the kept list as it was.
    if (!row.step())
        return;
    Waiting entry;
    entry.id = entryId;
    entry.position = row.real(1);
    entry.pinned = row.optInteger(2);
    entry.preferred = row.optInteger(3);
    const std::int64_t dayStart = row.integer(4);
    auto lines = db.query("SELECT service_id, duration_minutes FROM booking_services WHERE booking_id = ? "
                          "ORDER BY position",
                          row.integer(0));
    while (lines.step()) {
        entry.services.push_back(lines.integer(0));
        entry.minutes += lines.integer(1);
    }
    const std::int64_t version = bookings::version(db, branchId);

    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_kept.find(branchId);
    // A match with versionBefore shows that the list was up to date just before this walk-in, so
    // adding the one entry brings it level with the new version. That holds only if the caller
    // changed nothing else in the queue in between.
    if (it == m_kept.end() || !current(it->second, versionBefore, dayStart))
        return; // not kept, or kept for another day or version: the next estimate reads the rows
    std::vector<Waiting>& queue = it->second.queue;
    // The entry goes behind those equal to or ahead of it: with positions 1, 2 and 4 kept, a new 3
    // lands before 4. The move is only a cast until insert runs, so the search still sees the full
    // entry.
    queue.insert(std::upper_bound(queue.begin(), queue.end(), entry, ahead), std::move(entry));
    it->second.version = version;
}

std::uint64_t Forecasts::reads() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Counts the times withQueue read the rows, not the times it used a kept list.
    return m_reads;
}

} // namespace tavimo::devserver::queue
