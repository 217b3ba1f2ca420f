/*
 * Holds the fixed list of permission names and builds the system roles out of it. Both lists are
 * function-local statics, made on the first call and then handed out by reference, so the roles
 * can draw on the names whatever order the program's static data is set up in.
 */
#include "permissions.h"

#include <algorithm>

namespace tavimo::devserver {

const std::vector<std::string>& allPermissions() {
    static const std::vector<std::string> names = {
        "attendance.manage",
        "billing.create",
        "billing.void",
        "bookings.manage",
        "bookings.view",
        "branches.manage",
        "business.manage",
        "campaigns.send",
        "cash.manage",
        "customers.manage",
        "customers.view",
        "employees.manage",
        "employees.status_override",
        "employees.view",
        "expenses.manage",
        "inventory.manage",
        "loyalty.manage",
        "members.manage",
        "notifications.manage",
        "offers.manage",
        "payroll.manage",
        "queue.manage",
        "reports.financial",
        "reports.view",
        "reviews.respond",
        "roles.manage",
        "services.manage",
        "staff.self",
    };
    return names;
}

bool isPermission(std::string_view name) {
    // Binary search depends on the list staying in ascending byte order; a name inserted out of
    // place could be reported as unknown although it is in the list.
    const auto& names = allPermissions();
    return std::binary_search(names.begin(), names.end(), name);
}

const std::vector<SystemRole>& systemRoles() {
    static const std::vector<SystemRole> roles = [] {
        std::vector<SystemRole> list;
        list.push_back({"owner", "Owner", allPermissions()});
        std::vector<std::string> manager;
        // Managers are defined by what they lack: 25 of the 28 names. A name added to
        // allPermissions() reaches managers and owners by itself, while the two roles below get it
        // only when it is listed there.
        for (const auto& name : allPermissions())
            if (name != "roles.manage" && name != "payroll.manage" && name != "business.manage")
                manager.push_back(name);
        list.push_back({"manager", "Manager", manager});
        // The front desk's whole day: the queue, bookings, bills, the cash drawer and the customer book; refunds
        // and voids, reports, staff and settings stay with managers.
        list.push_back({"receptionist",
                        "Receptionist",
                        {"billing.create", "bookings.manage", "bookings.view", "cash.manage", "customers.manage",
                         "customers.view", "queue.manage"}});
        list.push_back({"stylist", "Stylist", {"bookings.view", "staff.self"}});
        return list;
    }();
    return roles;
}

} // namespace tavimo::devserver
