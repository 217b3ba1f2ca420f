#pragma once
// The permission names a role can hold, and the permissions of the system roles every salon starts with.

#include <string>
#include <string_view>
#include <vector>

namespace tavimo::devserver {

// All 28 names, sorted.
const std::vector<std::string>& allPermissions();
bool isPermission(std::string_view name);

struct SystemRole {
    std::string code;
    std::string name;
    std::vector<std::string> permissions;
};
// owner (everything), manager, receptionist, stylist.
const std::vector<SystemRole>& systemRoles();

} // namespace tavimo::devserver
