#pragma once
// The writes of the Staff page and the employee dialog: new and edited employees, their services, their
// own weekly schedule, a Staff mode sign-in, and checking them in and out through the attendance book.

#include "router.h"
#include "server_context.h"

namespace tavimo::devserver {

void addEmployeeWrites(Router& router, ServerContext& server);

} // namespace tavimo::devserver
