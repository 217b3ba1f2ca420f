#pragma once
// The dashboard's figures for a range of business days and the branches a caller covers.

#include "report_sources.h"

namespace tavimo::devserver::reports {

// `money`: with the money block (and the services' and employees' revenue), for reports.financial.
Json dashboardOf(Db& db, const Range& range, bool money);

} // namespace tavimo::devserver::reports
