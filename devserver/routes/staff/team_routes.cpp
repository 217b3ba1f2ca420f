/*
 * Serves the salon's team and its roles: who has a sign-in, which role and branches they hold, and
 * which permissions a custom role carries. The rule running through it is that callers cannot hand
 * out or take away more than they have themselves. The handlers first load and check the target of
 * the path, then read the body through the helpers that throw or collect field errors, and write
 * only after that. Roles and memberships share the role_permissions and membership_branches
 * tables, which are replaced as a whole on each change. Accounts and temporary passwords come from
 * sign_ins.
 */
#include "team_routes.h"

#include "formats.h"
#include "permissions.h"
#include "records.h"
#include "routes/staff/permission_catalogue.h"
#include "routes/auth/sign_ins.h"

#include <algorithm>
#include <set>

namespace tavimo::devserver {
namespace {

// Shared by the two checks in readRole, one for permissions added and one for permissions removed.
const char* const kOwnPermissionsOnly = "You can only give or take away permissions you have yourself.";

// Ordered by rowid, so the permissions come back in the order in which setPermissions stored them.
// A role without permissions gives an empty list.
std::vector<std::string> rolePermissions(Db& db, std::int64_t roleId) {
    std::vector<std::string> list;
    auto rows = db.query("SELECT permission FROM role_permissions WHERE role_id = ? ORDER BY rowid", roleId);
    while (rows.step())
        list.push_back(rows.text(0));
    return list;
}

// True for an empty list, so a role without permissions is within the reach of any caller who gets
// this far.
bool holdsAll(const Member& caller, const std::vector<std::string>& permissions) {
    return std::all_of(permissions.begin(), permissions.end(),
                       [&](const std::string& name) { return caller.can(name); });
}

// No value means every branch, also ones added later, while an empty list means no branch at all;
// callers must keep the two apart. The join is there for the order, so that the ids follow the
// branches' positions.
std::optional<std::vector<std::int64_t>> memberBranches(Db& db, std::int64_t membershipId, bool all) {
    if (all)
        return std::nullopt;
    std::vector<std::int64_t> ids;
    auto rows = db.query("SELECT mb.branch_id FROM membership_branches mb JOIN branches b ON b.id = mb.branch_id "
                         "WHERE mb.membership_id = ? ORDER BY b.position, b.id",
                         membershipId);
    while (rows.step())
        ids.push_back(rows.integer(0));
    return ids;
}

// The owner comes first, then the members by id, disabled ones included. The inner select links a
// member to the active employee with the same user in this business; if there are several, the
// lowest id wins, so the member still appears once.
Json teamJson(Db& db, std::int64_t businessId) {
    Json list = Json::array();
    auto rows = db.query(
        "SELECT m.id, u.id, u.name, u.username, u.email, r.id, r.name, m.all_branches, m.status, m.is_owner, "
        "u.must_change_password, u.last_login_at, "
        "(SELECT e.id FROM employees e WHERE e.business_id = m.business_id AND e.user_id = u.id "
        " AND e.status = 'active' ORDER BY e.id LIMIT 1) "
        "FROM memberships m JOIN users u ON u.id = m.user_id JOIN roles r ON r.id = m.role_id "
        "WHERE m.business_id = ? ORDER BY m.is_owner DESC, m.id",
        businessId);
    while (rows.step()) {
        Json member = Json::object();
        member["id"] = rows.integer(0);
        member["userId"] = rows.integer(1);
        member["name"] = rows.text(2);
        member["username"] = nullable(rows.optText(3));
        member["email"] = nullable(rows.optText(4));
        member["role"] = Json{{"id", rows.integer(5)}, {"name", rows.text(6)}};
        // Null in the answer stands for all branches, in line with what givenBranches accepts on
        // the way in.
        const auto branches = memberBranches(db, rows.integer(0), rows.flag(7));
        member["branchIds"] = branches ? Json(*branches) : Json();
        member["status"] = rows.text(8);
        member["isOwner"] = rows.flag(9);
        member["mustChangePassword"] = rows.flag(10);
        member["employeeId"] = nullable(rows.optInteger(12));
        // Column 11 is null for someone who has not signed in yet, and is then sent as null and
        // not as a date.
        const auto lastLogin = rows.optInteger(11);
        member["lastLoginAt"] = lastLogin ? Json(formatInstant(*lastLogin)) : Json();
        list.push_back(std::move(member));
    }
    return list;
}

// The role a caller gives: one of the business's (else fields.roleId), never the owner's, and holding
// nothing the caller does not hold (403).
std::int64_t givenRole(Db& db, const Member& caller, const Body& body, FieldErrors& errors) {
    // A missing role and an unknown one both add a field error and return 0, which is no real
    // role. The caller must therefore run errors.throwIfAny() before using the result.
    const auto roleId = body.integer("roleId");
    if (!roleId) {
        errors.add("roleId", "Choose a role.");
        return 0;
    }
    // Looking within the caller's business makes a role of another salon look the same as one that
    // does not exist.
    auto row = db.query("SELECT code FROM roles WHERE id = ? AND business_id = ?", *roleId, caller.businessId);
    if (!row.step()) {
        errors.add("roleId", "Choose a role.");
        return 0;
    }
    // Thrown at once and not collected, so this refusal comes before any field errors gathered so
    // far.
    if (row.text(0) == "owner")
        throw ApiError::forbidden("The owner's role cannot be given to anyone else.");
    sign_ins::requireGrantable(db, caller, *roleId);
    return *roleId;
}

// The branches a caller gives: none = all (only for a caller who has all), else a non-empty list of the
// business's branches that the caller may use.
std::optional<std::vector<std::int64_t>> givenBranches(Db& db, const Member& caller, const Body& body) {
    // A missing key and an explicit null both ask for all branches. A caller who has a branch list
    // of their own is refused, because they would be giving away more than they have.
    const Json& json = body.json();
    const auto it = json.find("branchIds");
    if (it == json.end() || it->is_null()) {
        if (caller.branchIds)
            throw ApiError::forbidden("You can only give access to the branches you work in.");
        return std::nullopt;
    }
    if (!it->is_array())
        throw ApiError::badRequest("The value of \"branchIds\" must be a list.");
    std::vector<std::int64_t> ids;
    for (const Json& id : *it) {
        if (!id.is_number_integer())
            throw ApiError::badRequest("The branches of \"branchIds\" must be whole numbers.");
        const std::int64_t branchId = id.get<std::int64_t>();
        // Each branch must first belong to the business (404) and then be one the caller may use
        // (403). The first bad id ends the request, before anything has been written.
        if (!db.integer("SELECT id FROM branches WHERE id = ? AND business_id = ?", branchId, caller.businessId))
            throw ApiError::notFound("This branch was not found.");
        if (!caller.mayUseBranch(branchId))
            throw ApiError::forbidden("You can only give access to the branches you work in.");
        // A branch named twice is kept once: [3, 3, 5] becomes [3, 5], so setBranches does not
        // insert the same pair twice.
        if (std::find(ids.begin(), ids.end(), branchId) == ids.end())
            ids.push_back(branchId);
    }
    // An empty list would make a member who can work nowhere, so it is refused; all branches has
    // to be asked for by null or by leaving the key out.
    if (ids.empty())
        throw ApiError(422, "validation_failed", "Choose at least one branch, or all branches.");
    return ids;
}

// Replaces the member's branch access as a whole. The old rows go in either case, so none are left
// behind when someone moves to all branches. With [2, 5] the flag becomes 0 and two rows are
// written; with no value the flag becomes 1 and no rows remain.
void setBranches(Db& db, std::int64_t membershipId, const std::optional<std::vector<std::int64_t>>& ids) {
    db.run("UPDATE memberships SET all_branches = ? WHERE id = ?", !ids.has_value(), membershipId);
    db.run("DELETE FROM membership_branches WHERE membership_id = ?", membershipId);
    if (ids)
        for (std::int64_t branchId : *ids)
            db.run("INSERT INTO membership_branches (membership_id, branch_id) VALUES (?, ?)", membershipId,
                   branchId);
}

// What the handlers need to know of a member that memberOf has let through: id is the membership,
// userId the account behind it. The two are different numbers and must not be swapped.
struct Target {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::optional<std::string> email;
};

// The member of the path, if the caller may act on them: not the owner, not themself, nobody holding a
// permission the caller lacks, nobody of a branch the caller does not work in.
Target memberOf(Call& call) {
    // Every handler that changes a member starts here, so the refusals below hold for role,
    // branches, status and password alike. A check added here reaches all of them.
    const Member& caller = call.business();
    auto row = call.db.query("SELECT m.id, m.user_id, m.is_owner, m.role_id, m.all_branches, u.email "
                             "FROM memberships m JOIN users u ON u.id = m.user_id "
                             "WHERE m.id = ? AND m.business_id = ?",
                             call.id("memberId"), caller.businessId);
    if (!row.step())
        throw ApiError::notFound("This person was not found.");
    const Target target{row.integer(0), row.integer(1), row.optText(5)};
    if (row.flag(2))
        throw ApiError::forbidden("The owner's access cannot be changed.");
    // Compares memberships, not users, so it stops callers from disabling themselves or changing
    // their own role in this business.
    if (target.id == caller.membershipId)
        throw ApiError::forbidden("You cannot change your own access.");
    if (!holdsAll(caller, rolePermissions(call.db, row.integer(3))))
        throw ApiError::forbidden("This person has permissions you don't have.");
    // Runs only for a caller limited to some branches. A member with all branches is out of reach
    // for them, and so is one with a single branch outside: a caller of branches 1 and 2 may not
    // act on a member of 2 and 3.
    if (caller.branchIds) {
        const auto branches = memberBranches(call.db, target.id, row.flag(4));
        if (!branches || !std::all_of(branches->begin(), branches->end(),
                                      [&](std::int64_t id) { return caller.mayUseBranch(id); }))
            throw ApiError::forbidden("This person works in branches you don't have access to.");
    }
    return target;
}

// System roles come first, then custom ones by id. The member count takes in disabled memberships
// too, the same count that the delete route checks, so a role shown with 0 members is one that
// route will not refuse as in use.
Json rolesJson(Db& db, std::int64_t businessId) {
    Json list = Json::array();
    auto rows = db.query("SELECT r.id, r.code, r.name, r.system, "
                         "(SELECT COUNT(*) FROM memberships m WHERE m.role_id = r.id) FROM roles r "
                         "WHERE r.business_id = ? ORDER BY r.system DESC, r.id",
                         businessId);
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        list.push_back(Json{{"id", id},
                            {"code", rows.text(1)},
                            {"name", rows.text(2)},
                            {"system", rows.flag(3)},
                            {"permissions", rolePermissions(db, id)},
                            {"members", rows.integer(4)}});
    }
    return list;
}

// The checked outcome of readRole: a trimmed name that is free in the business, and a list of
// permissions without repeats.
struct RoleForm {
    std::string name;
    std::vector<std::string> permissions;
};

// The role's name and permissions, checked against the catalogue (codes the role already holds stay, known
// or not) and against the caller's own permissions.
RoleForm readRole(Call& call, std::optional<std::int64_t> roleId) {
    const Member& caller = call.business();
    RoleForm form;
    FieldErrors errors;
    form.name = call.body.trimmed("name");
    // The name is compared without regard to upper and lower case for plain Latin letters, so
    // "Cashier" and "cashier" clash. The role being edited is left out by its id, otherwise saving
    // it under its own name would fail; for a new role that id is 0, which matches no row.
    if (form.name.empty())
        errors.add("name", "Give the role a name.");
    else if (auto problem = nameProblem(form.name, 60))
        errors.add("name", *problem);
    else if (call.db.integer("SELECT id FROM roles WHERE business_id = ? AND name = ? COLLATE NOCASE AND id != ?",
                             caller.businessId, form.name, roleId.value_or(0)))
        errors.add("name", "A role with this name exists.");

    const std::vector<std::string> held = roleId ? rolePermissions(call.db, *roleId) : std::vector<std::string>();
    // A missing key counts as an empty list, so a patch that sends just a name asks to take away
    // every permission the role holds. An explicit null is not a list and is refused.
    const Json list = call.body.json().value("permissions", Json::array());
    if (!list.is_array())
        throw ApiError::badRequest("The value of \"permissions\" must be a list.");
    for (const Json& code : list) {
        if (!code.is_string())
            throw ApiError::badRequest("The permissions must be texts.");
        const std::string name = code.get<std::string>();
        // A code the role already holds is let through even if the catalogue no longer knows it,
        // so an old role can still be renamed without losing it.
        const bool kept = std::find(held.begin(), held.end(), name) != held.end();
        if (!kept && !isPermission(name)) {
            errors.add("permissions", "Unknown permission: " + name + ".");
            continue;
        }
        if (std::find(form.permissions.begin(), form.permissions.end(), name) == form.permissions.end())
            form.permissions.push_back(name);
    }
    // Field errors are reported first; the two loops after this look at permissions only once the
    // form itself is sound.
    errors.throwIfAny();

    // Every change must be one the caller could make for themself.
    for (const std::string& name : form.permissions)
        if (std::find(held.begin(), held.end(), name) == held.end() && !caller.can(name))
            throw ApiError::forbidden(kOwnPermissionsOnly);
    // Taking away needs the permission just as giving does. If a role holds A and B and the form
    // says A and C, the caller must have C to add it and B to remove it; A stays as it was and is
    // not checked.
    for (const std::string& name : held)
        if (std::find(form.permissions.begin(), form.permissions.end(), name) == form.permissions.end() &&
            !caller.can(name))
            throw ApiError::forbidden(kOwnPermissionsOnly);
    return form;
}

// Replaces the whole set, so the list passed must be the full one and not just the changes. The
// order of the list becomes the order rolePermissions returns.
void setPermissions(Db& db, std::int64_t roleId, const std::vector<std::string>& permissions) {
    db.run("DELETE FROM role_permissions WHERE role_id = ?", roleId);
    for (const std::string& name : permissions)
        db.run("INSERT INTO role_permissions (role_id, permission) VALUES (?, ?)", roleId, name);
}

// A custom role of the path: 404 for one of another business, 403 for a system role.
std::int64_t customRoleOf(Call& call) {
    // The business is part of the search, so an id from another salon gives 404 and not a hint
    // that the role exists.
    auto row = call.db.query("SELECT id, system FROM roles WHERE id = ? AND business_id = ?", call.id("roleId"),
                             call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This role was not found.");
    if (row.flag(1))
        throw ApiError::forbidden("System roles cannot be changed.");
    return row.integer(0);
}

// The list of roles below is also served under members.manage, because whoever gives people
// sign-ins has to choose a role. Making, changing and deleting roles needs roles.manage.
const RouteOptions kMembers{Access::Signed, {"members.manage"}, std::nullopt};
const RouteOptions kRoles{Access::Signed, {"roles.manage"}, std::nullopt};

} // namespace

void TeamRoutes::addRoutes(Router& router) {
    ServerContext& server = m_server;

    router.get(
        "/businesses/{businessId}/team",
        [](Call& call) -> Reply { return Reply{200, Json{{"members", teamJson(call.db, call.business().businessId)}}}; },
        kMembers);

    router.post(
        "/businesses/{businessId}/team",
        [&server](Call& call) -> Reply {
            const Member& caller = call.business();
            FieldErrors errors;
            const std::string name = call.body.trimmed("name");
            const std::string username = call.body.trimmed("username");
            const std::string email = call.body.trimmed("email");
            const bool sendEmail = call.body.flag("sendEmail").value_or(false);
            if (name.empty())
                errors.add("name", "Enter the name.");
            else if (auto problem = nameProblem(name, 80))
                errors.add("name", *problem);
            // Set while the email is checked, when an account with that email is found. Such a
            // person can join this salon too, as long as they are not in its team yet.
            std::optional<std::int64_t> existing;
            if (!username.empty()) {
                if (!sign_ins::validUsername(username))
                    errors.add("username", "Use 3 to 30 letters, digits, dots or underscores.");
                else if (call.db.integer("SELECT id FROM users WHERE username = ?", username))
                    errors.add("username", "That username is taken.");
            }
            // The order of the conditions matters: the account is looked up inside the second one,
            // and the third relies on it. A new username is refused for an existing account, which
            // already has its own way to sign in.
            if (!email.empty()) {
                if (!sign_ins::validEmail(email))
                    errors.add("email", "Enter a valid email address.");
                else if ((existing = sign_ins::userByEmail(call.db, email)) &&
                         sign_ins::isMember(call.db, caller.businessId, *existing))
                    errors.add("email", "This person is already in the team.");
                else if (existing && !username.empty())
                    errors.add("username", "This email already has an account: leave the username empty.");
            }
            // Either one is enough, but without both there would be nothing to sign in with.
            if (username.empty() && email.empty())
                errors.add("email", "Give an email or a username.");
            // Called before the errors are thrown, so a missing role is reported together with a
            // bad name or email. The branches are read after that, because givenBranches throws at
            // its first problem and would hide the field errors.
            const std::int64_t roleId = givenRole(call.db, caller, call.body, errors);
            errors.throwIfAny();
            const auto branches = givenBranches(call.db, caller, call.body);

            // Comes after all the checks above, so a refused request leaves no account behind.
            // Empty texts are passed as no value, so that a blank email or username is not taken
            // for a real one.
            sign_ins::Issued issued = sign_ins::accountFor(
                call.db, server, caller.businessId, name, email.empty() ? std::optional<std::string>() : email,
                username.empty() ? std::optional<std::string>() : username, sendEmail);
            // The 1 for all branches only fills the column; setBranches sets the real value
            // straight after. The new id must be read before any other insert runs.
            call.db.run("INSERT INTO memberships (business_id, user_id, role_id, all_branches, created_at) "
                        "VALUES (?, ?, ?, 1, ?)",
                        caller.businessId, issued.userId, roleId, server.now());
            setBranches(call.db, call.db.lastInsertId(), branches);
            return Reply{201, Json{{"credentials", issued.credentials}}};
        },
        withPrepare(kMembers, [&server](const Call& call, crypto::PasswordWork& work) {
            // Reads the email and username trimmed in the same way as the handler, so both work
            // from the same values.
            sign_ins::prepareTemporaryPassword(call.db, server, call.body.trimmed("email"),
                                               call.body.trimmed("username"), work);
        }));

    router.patch(
        "/businesses/{businessId}/team/{memberId}",
        [](Call& call) -> Reply {
            const Member& caller = call.business();
            // Checked before the body is looked at, so a member the caller may not touch gives the
            // same refusal whatever was sent.
            const Target target = memberOf(call);
            // A body with a status changes the status alone; a role or branches sent along with it
            // are ignored.
            if (call.body.has("status")) {
                const std::string status = call.body.text("status").value_or("");
                if (status != "active" && status != "disabled") {
                    FieldErrors errors;
                    errors.add("status", "Choose active or disabled.");
                    errors.throwIfAny();
                }
                // A disabled member's calls to this salon are refused from the next one on (the membership
                // is checked on every call).
                call.db.run("UPDATE memberships SET status = ? WHERE id = ?", status, target.id);
                return Reply{200, Json::object()};
            }
            // Without a status, role and branches are set together. The role must be sent each
            // time, and leaving out branchIds does not keep the old branches: it asks for all of
            // them.
            FieldErrors errors;
            const std::int64_t roleId = givenRole(call.db, caller, call.body, errors);
            errors.throwIfAny();
            const auto branches = givenBranches(call.db, caller, call.body);
            // The first write comes after both readers have passed, so a refused branch does not
            // leave a changed role behind.
            call.db.run("UPDATE memberships SET role_id = ? WHERE id = ?", roleId, target.id);
            setBranches(call.db, target.id, branches);
            return Reply{200, Json::object()};
        },
        kMembers);

    router.post(
        "/businesses/{businessId}/team/{memberId}/password",
        [&server](Call& call) -> Reply {
            // The same limits as for a change of access apply: the owner's password and the
            // caller's own cannot be reset by this route.
            const Target target = memberOf(call);
            const bool sendEmail = call.body.flag("sendEmail").value_or(false);
            sign_ins::Issued issued =
                sign_ins::resetPassword(call.db, server, call.business().businessId, target.userId, sendEmail);
            return Reply{200, Json{{"credentials", issued.credentials}}};
        },
        withPrepare(kMembers,
                    [&server](const Call&, crypto::PasswordWork& work) { sign_ins::prepareReset(server, work); }));

    router.get(
        "/businesses/{businessId}/roles",
        [](Call& call) -> Reply {
            // The roles carry bare permission codes; the groups give the headings and the texts to
            // show them with.
            return Reply{200, Json{{"roles", rolesJson(call.db, call.business().businessId)},
                                   {"groups", permissionGroupsJson()}}};
        },
        kMembers);

    router.post(
        "/businesses/{businessId}/roles",
        [&server](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const RoleForm form = readRole(call, std::nullopt);
            // A code no system role can have, made unique by the id.
            call.db.run("INSERT INTO roles (business_id, code, name, system, created_at) VALUES (?, ?, ?, 0, ?)",
                        businessId, "custom_new", form.name, server.now());
            // The code is built from the id, which exists only after the insert, hence the second
            // step: id 12 becomes "custom_12". The id must be taken before setPermissions inserts
            // its own rows.
            const std::int64_t id = call.db.lastInsertId();
            call.db.run("UPDATE roles SET code = ? WHERE id = ?", "custom_" + std::to_string(id), id);
            setPermissions(call.db, id, form.permissions);
            return Reply{201, Json{{"role", {{"id", id}}}}};
        },
        kRoles);

    router.patch(
        "/businesses/{businessId}/roles/{roleId}",
        [](Call& call) -> Reply {
            // The role is checked before the form, so a system role is refused even when the form
            // has errors. Its id then tells readRole which permissions are held already and which
            // name is its own.
            const std::int64_t id = customRoleOf(call);
            const RoleForm form = readRole(call, id);
            // Only the name changes; the code made at creation stays, so it does not follow a
            // rename.
            call.db.run("UPDATE roles SET name = ? WHERE id = ?", form.name, id);
            setPermissions(call.db, id, form.permissions);
            return Reply{200, Json::object()};
        },
        kRoles);

    router.del(
        "/businesses/{businessId}/roles/{roleId}",
        [](Call& call) -> Reply {
            const std::int64_t id = customRoleOf(call);
            // Disabled members count as well, since their membership still points at the role. One
            // such person is enough to refuse the delete until they are given another role.
            if (call.db.integer("SELECT COUNT(*) FROM memberships WHERE role_id = ?", id).value_or(0) > 0)
                throw ApiError::conflict("in_use", "Give these people another role first.");
            // The permissions go first, so that no rows are left pointing at a role that is gone.
            call.db.run("DELETE FROM role_permissions WHERE role_id = ?", id);
            call.db.run("DELETE FROM roles WHERE id = ?", id);
            return Reply{200, Json::object()};
        },
        kRoles);
}

} // namespace tavimo::devserver
