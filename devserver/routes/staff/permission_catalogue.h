#pragma once
// The permission catalogue as the roles page shows it: every permission once, in groups, each with a line
// for people.

#include "api_error.h"

namespace tavimo::devserver {

// [{name, permissions: [{code, description}]}] covering every name of allPermissions() exactly once.
Json permissionGroupsJson();

} // namespace tavimo::devserver
