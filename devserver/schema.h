#pragma once
// The tables every family builds on: people and sign-in, businesses and branches, roles and memberships,
// employees, notices, idempotency keys, and the small catalogue and customer tables the demo salon needs.
// Families add their own tables through RouteFamily::schema(); they reference these by id.
//
// Conventions: ids are INTEGER PRIMARY KEY; instants are milliseconds since 1970 UTC (INTEGER, "_at");
// money is whole minor units (INTEGER, "_minor"); flags are 0/1; business days are 'YYYY-MM-DD' texts.

#include <string_view>

namespace tavimo::devserver {

std::string_view coreSchema();

} // namespace tavimo::devserver
