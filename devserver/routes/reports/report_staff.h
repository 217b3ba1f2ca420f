#pragma once
// The two staff reports worked out in code: staff performance (bills, commission, time taken, time at work,
// days worked, late arrivals, leave) and commission, with payroll's own figures.

#include "report_sources.h"

namespace tavimo::devserver::reports {

Json staffPerformanceRows(Db& db, const Range& range);
Json commissionRows(Db& db, const Range& range);

} // namespace tavimo::devserver::reports
