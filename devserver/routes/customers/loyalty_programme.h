#pragma once
// The customers' side of the loyalty family: the programme's settings, points adjusted by hand, the
// membership plans and their sale (which raises a bill to collect).

#include "devserver/router.h"
#include "devserver/server_context.h"

#include <optional>
#include <string>

namespace tavimo::devserver::loyalty {

// GET/PUT …/loyalty and POST …/customers/{id}/loyalty/adjust.
void addProgrammeRoutes(Router& router);
// GET/POST …/membership-plans, PATCH …/membership-plans/{id}, POST …/customers/{id}/memberships.
void addMembershipRoutes(Router& router);

// A decimal as people type it ("1", "0.25", " 50 "), or a JSON number; none for anything else.
std::optional<double> readDecimal(const Json& value);

} // namespace tavimo::devserver::loyalty
