/*
 * Works out which start times a branch can offer for a chain of services, and who would do each
 * one. Building a DayPlan reads what it needs from the database: opening hours, active staff with
 * the services they do, and the stretches in which they are busy. After that, assign and starts
 * work from this snapshot alone, so a booking made later shows only in a new plan. starts walks
 * the day's grid and asks assign about each step, which keeps the two in agreement. A day without
 * usable hours leaves m_opens empty and offers nothing.
 */
#include "free_times.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tavimo::devserver::free_times {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;

// Minutes after midnight, "09:30" giving 570; -1 when the length or the colon is wrong.
int minutesOf(const std::string& hhmm) {
    if (hhmm.size() != 5 || hhmm[2] != ':')
        return -1;
    return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2));
}

// 1 = Monday … 7 = Sunday of the local day that starts at `dayStart`: twelve hours after a local midnight
// is, in UTC, still on that local date for every zone within twelve hours of UTC.
int weekdayOf(std::int64_t dayStart) {
    const std::time_t noon = static_cast<std::time_t>((dayStart + 12 * 60 * kMinuteMs) / 1000);
    std::tm parts{};
    gmtime_r(&noon, &parts);
    // tm_wday counts from Sunday = 0, so only Sunday has to move, to 7.
    return parts.tm_wday == 0 ? 7 : parts.tm_wday;
}

} // namespace

DayPlan::DayPlan(Db& db, std::int64_t branchId, std::int64_t dayStart, std::int64_t now) : m_now(now) {
    const int weekday = weekdayOf(dayStart);
    auto hours = db.query("SELECT opens, closes FROM branch_hours WHERE branch_id = ? AND weekday = ?", branchId,
                          weekday);
    if (hours.step()) {
        const int opens = minutesOf(hours.text(0));
        const int closes = minutesOf(hours.text(1));
        // Hours that minutesOf could not read, or that do not end after they start, leave m_opens
        // empty, which counts as closed.
        if (opens >= 0 && closes > opens) {
            m_opens = dayStart + opens * kMinuteMs;
            m_closes = dayStart + closes * kMinuteMs;
        }
    }
    const std::int64_t dayEnd = dayStart + 24 * 60 * kMinuteMs;
    auto staff = db.query("SELECT id FROM employees WHERE branch_id = ? AND status = 'active' ORDER BY position, id",
                          branchId);
    while (staff.step()) {
        Person person;
        person.id = staff.integer(0);
        auto done = db.query("SELECT service_id FROM service_employees WHERE employee_id = ?", person.id);
        while (done.step())
            person.services.push_back(done.integer(0));
        m_staff.push_back(std::move(person));
    }
    // Gives null for an employee who is not among the branch's active staff; their busy time is
    // dropped, as assign could not choose them anyway.
    auto employeeIndex = [&](std::int64_t id) -> Person* {
        for (Person& person : m_staff)
            if (person.id == id)
                return &person;
        return nullptr;
    };
    // Appointments of the day: each line takes its employee from where the previous line ended.
    auto booked = db.query("SELECT id, scheduled_start_at FROM bookings WHERE branch_id = ? AND "
                           "scheduled_start_at >= ? AND scheduled_start_at < ? AND "
                           "status NOT IN ('cancelled', 'no_show', 'completed')",
                           branchId, dayStart - 12 * 60 * kMinuteMs, dayEnd);
    // The query reaches back twelve hours before the day so that a late appointment running past
    // midnight still blocks its employee. An appointment at 10:00 with lines of 30 and 45 minutes
    // gives 10:00-10:30 and 10:30-11:15.
    while (booked.step()) {
        std::int64_t cursor = booked.integer(1);
        auto lines = db.query("SELECT employee_id, duration_minutes FROM booking_services WHERE booking_id = ? "
                              "ORDER BY position",
                              booked.integer(0));
        while (lines.step()) {
            const std::int64_t end = cursor + lines.integer(1) * kMinuteMs;
            if (auto employee = lines.optInteger(0))
                if (Person* person = employeeIndex(*employee))
                    person->busy.push_back({cursor, end});
            // Moves on even when the line names no employee, because the lines after it still wait
            // for it to end.
            cursor = end;
        }
    }
    // Services under way now keep their employee until they should end.
    auto serving = db.query("SELECT q.serving_employee_id, q.started_at, q.paused_seconds, "
                            "(SELECT COALESCE(SUM(duration_minutes), 0) FROM booking_services WHERE booking_id = q.booking_id) "
                            "FROM queue_entries q WHERE q.branch_id = ? AND q.state = 'in_service'",
                            branchId);
    while (serving.step())
        if (Person* person = employeeIndex(serving.integer(0))) {
            // Paused time pushes the end back: started at 10:00 with 45 minutes of services and
            // 300 seconds paused, it ends at 10:50.
            const std::int64_t end =
                serving.optInteger(1).value_or(now) + serving.integer(3) * kMinuteMs + serving.integer(2) * 1000;
            // A service already past its expected end gives an empty stretch, which blocks no
            // start from now on.
            person->busy.push_back({now, std::max(now, end)});
        }
}

bool DayPlan::freeAt(const Person& person, std::int64_t from, std::int64_t to, const std::vector<Busy>& extra) const {
    // Ends are exclusive, so work ending at 10:30 leaves the employee free for a service starting
    // at 10:30.
    auto overlaps = [&](const Busy& busy) { return busy.from < to && from < busy.to; };
    return std::none_of(person.busy.begin(), person.busy.end(), overlaps) &&
           std::none_of(extra.begin(), extra.end(), overlaps);
}

std::optional<std::vector<std::int64_t>> DayPlan::assign(const std::vector<Service>& services,
                                                         std::int64_t start) const {
    // The grid counts from opening, not from midnight: a branch opening at 09:10 takes 09:10 and
    // 09:25, but not 09:15.
    if (!m_opens || services.empty() || start < *m_opens || start < m_now ||
        (start - *m_opens) % (stepMinutes * kMinuteMs) != 0)
        return std::nullopt;
    std::vector<std::int64_t> who;
    // What this plan has given each employee so far.
    std::vector<std::vector<Busy>> taken(m_staff.size());
    std::int64_t cursor = start;
    for (const Service& service : services) {
        const std::int64_t end = cursor + service.minutes * kMinuteMs;
        if (end > m_closes)
            return std::nullopt;
        bool found = false;
        // Takes the first free employee in staff order who does the service. No choice has to be
        // undone later, since the services follow one another and never compete for the same
        // minutes.
        for (size_t i = 0; i < m_staff.size() && !found; ++i) {
            const Person& person = m_staff[i];
            if (std::find(person.services.begin(), person.services.end(), service.id) == person.services.end() ||
                !freeAt(person, cursor, end, taken[i]))
                continue;
            taken[i].push_back({cursor, end});
            who.push_back(person.id);
            found = true;
        }
        if (!found)
            return std::nullopt;
        cursor = end;
    }
    return who;
}

std::vector<std::int64_t> DayPlan::starts(const std::vector<Service>& services) const {
    std::vector<std::int64_t> out;
    if (!m_opens)
        return out;
    // Starts too close to closing are dropped by assign: open 09:00-10:00, a 30-minute service can
    // start at 09:00, 09:15 or 09:30, but 09:45 would end too late.
    for (std::int64_t start = *m_opens; start < m_closes; start += stepMinutes * kMinuteMs)
        if (assign(services, start))
            out.push_back(start);
    return out;
}

// Hour 0 and hour 12 both show as 12: 0 gives "12:00 AM" and 750 gives "12:30 PM". Minutes past
// the day's end wrap round, so 1470 gives "12:30 AM".
std::string localClock(int minutesOfDay) {
    const int hour = (minutesOfDay / 60) % 24;
    const int minute = minutesOfDay % 60;
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", twelve, minute, hour < 12 ? "AM" : "PM");
    return text;
}

} // namespace tavimo::devserver::free_times
