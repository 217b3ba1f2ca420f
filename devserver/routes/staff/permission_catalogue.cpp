/*
 * Turns a fixed table of permission codes, each with a line for people, into the JSON list that
 * the roles route sends next to the roles. The table is plain data: sections hold entries, and
 * both are copied out in the order they are written, so moving a line here moves it on the page.
 * No database is read and no caller is checked; who may grant a code is decided in the team
 * routes.
 */
#include "permission_catalogue.h"

namespace tavimo::devserver {

Json permissionGroupsJson() {
    struct Entry {
        const char* code;
        const char* description;
    };
    struct Group {
        const char* name;
        std::vector<Entry> permissions;
    };
    // Built once, on the first call, and only read afterwards. A code added here is offered to
    // callers, but readRole still refuses it as unknown unless isPermission() knows it or the role
    // already holds it.
    static const std::vector<Group> groups = {
        {"Front desk",
         {{"queue.manage", "Run the live queue and add walk-ins"},
          {"bookings.view", "See bookings and the live queue"},
          {"bookings.manage", "Make, move and cancel appointments"}}},
        {"Money",
         {{"billing.create", "Make bills and take payments"},
          {"billing.void", "Refund, void and cancel bills"},
          {"cash.manage", "Open, count and close the cash register"},
          {"expenses.manage", "Keep the salon's expenses"}}},
        {"Customers and marketing",
         {{"customers.view", "See customers and their history"},
          {"customers.manage", "Add and edit customers"},
          {"loyalty.manage", "Run loyalty points and memberships"},
          {"offers.manage", "Make offers and coupons"},
          {"campaigns.send", "Send WhatsApp campaigns"},
          {"notifications.manage", "Set up WhatsApp and automatic messages"},
          {"reviews.respond", "Answer customer reviews"}}},
        {"Salon",
         {{"services.manage", "Keep services and packages"},
          {"inventory.manage", "Keep products, stock, purchases and suppliers"}}},
        {"People",
         {{"employees.view", "See the staff and their attendance"},
          {"employees.manage", "Add and edit employees"},
          {"employees.status_override", "Change anyone's work status"},
          {"attendance.manage", "Check staff in and out and correct attendance"},
          {"payroll.manage", "Work out and pay salaries"},
          {"members.manage", "Give people sign-ins and roles"},
          {"roles.manage", "Make and change roles"},
          {"staff.self", "Use Staff mode for their own work"}}},
        {"Reports",
         {{"reports.view", "See the dashboard and reports"},
          {"reports.financial", "See money figures in reports"}}},
        {"Settings",
         {{"business.manage", "Change the salon's profile, branding and payment settings"},
          {"branches.manage", "Add and edit branches"}}},
    };
    // A new list is built on each call, so the caller may move or change the result without
    // touching the table.
    Json list = Json::array();
    for (const Group& group : groups) {
        Json permissions = Json::array();
        for (const Entry& entry : group.permissions)
            permissions.push_back(Json{{"code", entry.code}, {"description", entry.description}});
        list.push_back(Json{{"name", group.name}, {"permissions", std::move(permissions)}});
    }
    return list;
}

} // namespace tavimo::devserver
