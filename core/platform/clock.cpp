/*
 * Gives the system time until a moment is set; then both readings convert that same moment to
 * local time or UTC.
 */
#include "clock.h"

#include <optional>

namespace tavimo {
namespace {
std::optional<QDateTime> g_fixed;
}

QDateTime Clock::now() { return g_fixed ? g_fixed->toLocalTime() : QDateTime::currentDateTime(); }
QDateTime Clock::nowUtc() { return g_fixed ? g_fixed->toUTC() : QDateTime::currentDateTimeUtc(); }
void Clock::setNow(const QDateTime& fixed) { g_fixed = fixed; }
void Clock::advance(qint64 msecs) {
    // Does nothing while the system clock runs.
    if (g_fixed)
        g_fixed = g_fixed->addMSecs(msecs);
}
void Clock::reset() { g_fixed.reset(); }

}  // namespace tavimo
