#pragma once
// When a branch can take an appointment: the chosen services one after another, each by an employee of
// the branch who does it and has nothing else booked then, inside the branch's opening hours, on a
// 15-minute grid, never in the past.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::free_times {

struct Service {
    std::int64_t id = 0;
    int minutes = 0;
};

class DayPlan {
  public:
    // The branch's day that starts at local midnight `dayStart` (ms).
    DayPlan(Db& db, std::int64_t branchId, std::int64_t dayStart, std::int64_t now);

    // Who does each service when the first starts at `start`; none when that start does not fit.
    std::optional<std::vector<std::int64_t>> assign(const std::vector<Service>& services, std::int64_t start) const;
    // Every start that fits.
    std::vector<std::int64_t> starts(const std::vector<Service>& services) const;

    static constexpr int stepMinutes = 15;

  private:
    struct Busy {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    struct Person {
        std::int64_t id = 0;
        std::vector<std::int64_t> services;
        std::vector<Busy> busy;
    };
    bool freeAt(const Person& person, std::int64_t from, std::int64_t to, const std::vector<Busy>& extra) const;

    std::optional<std::int64_t> m_opens; // ms; none when closed that day
    std::int64_t m_closes = 0;
    std::int64_t m_now = 0;
    std::vector<Person> m_staff;
};

// "10:30 AM" of an instant `minutesOfDay` minutes after local midnight.
std::string localClock(int minutesOfDay);

} // namespace tavimo::devserver::free_times
