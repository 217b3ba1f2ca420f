/*
 * Adds the routes that create and change a salon's employees: their details, services, weekly
 * shifts, sign-in, and clocking in or out. The routes with an employee in the path first resolve
 * it through employeeOf, which settles business and branch access; the create route checks its
 * branch itself. Helpers then read the body and gather problems in a shared FieldErrors. They
 * return normally even after recording a problem, so throwIfAny has to run before the first write.
 * Service and shift lists replace the stored ones whole, and clocking updates the attendance
 * record and the work status with one timestamp.
 */
#include "employee_writes.h"

#include "formats.h"
#include "routes/staff/attendance_book.h"
#include "routes/auth/sign_ins.h"
#include "routes/queue/work_status.h"
#include "salon_setup.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace tavimo::devserver {
namespace {

// Indexed by weekday - 1, as the shifts route numbers Monday 1 and Sunday 7; the range must be
// checked before the lookup.
const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// "0" to "100" with at most two decimals.
bool validPercent(const std::string& text) {
    size_t i = 0, digits = 0, decimals = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++decimals;
        // A point needs a digit after it, so "12." is refused while "12" and "12.5" pass.
        if (decimals == 0)
            return false;
    }
    // Leftover characters fail here, which covers signs, spaces and a second point. The limit of
    // three leading digits also keeps the number small enough for std::stod to convert without
    // throwing.
    if (i != text.size() || digits == 0 || digits > 3 || decimals > 2)
        return false;
    // The digit counts alone would let "100.01" or "999" through, so the value itself is compared
    // last.
    return std::stod(text) <= 100.0;
}

// "HH:MM" → minutes since midnight.
std::optional<int> clockMinutes(const std::string& text) {
    // The fixed length makes leading zeros compulsory: "09:30" gives 9 * 60 + 30 = 570, while
    // "9:30" is refused. It also makes the fixed positions read below valid.
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (int i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(i)])))
            return std::nullopt;
    const int hours = std::stoi(text.substr(0, 2)), minutes = std::stoi(text.substr(3, 2));
    // "24:00" is refused, so the latest time a shift can end is "23:59", minute 1439.
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

// At most one of the two is set by readLogin. Both stay empty when the body asks for no sign-in
// and also when the value sent was refused, so given() alone can't tell these cases apart; the
// FieldErrors can.
struct Login {
    std::optional<std::string> email;
    std::optional<std::string> username;
    bool given() const { return email || username; }
};

// The sign-in keys of a body, checked: the username free, the e-mail not yet in this team.
Login readLogin(Db& db, const Body& body, std::int64_t businessId, FieldErrors& errors) {
    Login login;
    const std::string username = body.trimmed("loginUsername");
    const std::string email = body.trimmed("loginEmail");
    // A username takes precedence: when both keys are filled in, the e-mail is neither checked nor
    // used.
    if (!username.empty()) {
        if (!sign_ins::validUsername(username))
            errors.add("loginUsername", "Use 3 to 30 letters, digits, dots or underscores.");
        else if (db.integer("SELECT id FROM users WHERE username = ?", username))
            errors.add("loginUsername", "That username is taken.");
        else
            login.username = username;
    } else if (!email.empty()) {
        if (!sign_ins::validEmail(email))
            errors.add("loginEmail", "Enter a valid email address.");
        else if (auto user = sign_ins::userByEmail(db, email); user && sign_ins::isMember(db, businessId, *user))
            errors.add("loginEmail", "This person is already in the team.");
        else
            login.email = email;
    }
    return login;
}

// The checked body of an employee, shared by the create and edit routes. Unset optionals carry
// meaning: the edit route keeps the stored phone or salary period when the form has none, while
// the create route stores no phone and falls back to "monthly".
struct EmployeeForm {
    std::string name;
    std::string designation;
    std::optional<std::string> phone;
    // Kept as the text that was sent, once validPercent accepts it. A blank or missing percentage
    // becomes "0", on an edit as well.
    std::string commission = "0";
    bool homeService = false;
    bool salaryGiven = false; // salaryAmount or salaryPeriod in the body
    std::optional<std::int64_t> salaryMinor;
    std::optional<std::string> salaryPeriod;
};

// The common body of a new and an edited employee. Field errors go to `errors` in the form's order; the
// caller adds its own and throws.
EmployeeForm readForm(const Call& call, FieldErrors& errors) {
    const Body& body = call.body;
    EmployeeForm form;
    form.name = body.trimmed("name");
    form.designation = body.trimmed("designation");
    const std::string phone = body.trimmed("phone");
    const std::string commission = body.trimmed("commissionPercent");
    form.homeService = body.flag("homeService").value_or(false);
    const Json& json = body.json();
    // Presence alone counts, whatever the value, so even a null salaryAmount needs payroll.manage.
    // The edit route uses the same flag to decide whether it touches the salary columns at all.
    form.salaryGiven = json.contains("salaryAmount") || json.contains("salaryPeriod");
    // What people earn is set only by those who run the payroll.
    if (form.salaryGiven && !call.business().can("payroll.manage"))
        throw ApiError::forbidden("Only people who run the payroll can set a salary.");
    const std::optional<std::string> salary = body.text("salaryAmount");
    form.salaryPeriod = body.text("salaryPeriod");

    if (form.name.empty())
        errors.add("name", "Enter the name.");
    else if (auto problem = nameProblem(form.name, 80))
        errors.add("name", *problem);
    if (!phone.empty()) {
        if (!validPhone(phone))
            errors.add("phone", "Enter a valid mobile number.");
        // Set even when the number was just refused, which is harmless only because the callers
        // throw on recorded errors before they use the form.
        form.phone = phone;
    }
    if (!commission.empty()) {
        if (!validPercent(commission))
            errors.add("commissionPercent", "Enter a percentage from 0 to 100.");
        form.commission = commission;
    }
    // A blank amount is no error: salaryMinor stays unset, and an edit then stores null as the
    // salary.
    if (salary && !trim(*salary).empty()) {
        form.salaryMinor = parseAmount(*salary);
        // A month's pay stays within the bound of every kept total: at most 31 days of a daily salary, or
        // 31/7 weeks of a weekly one (a salary sent without its period is taken as daily, the strictest).
        const std::string period = form.salaryPeriod.value_or("daily");
        // Bounds are in minor units, a hundred to the rupee, hence the factor. Over 31 days the
        // daily bound comes to 93,00,00,000 rupees, and the weekly one to about 88,57,14,286. The
        // int64 cast comes before the multiplication because 3,000,000,000 doesn't fit a 32-bit
        // int.
        std::int64_t most = std::int64_t(3'00'00'000) * 100;
        std::string mostText = "\u20b93,00,00,000 a day";
        if (period == "monthly") {
            most = kMaxTotalMinor;
            mostText = maxTotalText() + " a month";
        } else if (period == "weekly") {
            most = std::int64_t(20'00'00'000) * 100;
            mostText = "\u20b920,00,00,000 a week";
        }
        // An amount that could not be parsed shares the message with a negative one. The empty
        // check has to come first, since the comparisons read the value.
        if (!form.salaryMinor || *form.salaryMinor < 0)
            errors.add("salaryAmount", "Enter an amount of 0 or more.");
        else if (*form.salaryMinor > most)
            errors.add("salaryAmount", "Enter at most " + mostText + ".");
    }
    // An unknown period was measured against the daily bound above, so a body can get errors for
    // both salary fields at once.
    if (form.salaryPeriod && *form.salaryPeriod != "monthly" && *form.salaryPeriod != "weekly" &&
        *form.salaryPeriod != "daily")
        errors.add("salaryPeriod", "Choose per month, per week or per day.");
    if (auto problem = nameProblem(form.designation, 80))
        errors.add("designation", *problem);
    return form;
}

// What the routes need of an employee once access is settled. The create route builds one by hand
// for the row it has just inserted, so that giveSignIn works for new and existing employees alike.
struct Target {
    std::int64_t id = 0;
    std::int64_t branchId = 0;
    std::string name;
    bool hasLogin = false;
};

// The employee of the path: 404 for one of another business, 403 for one of a branch the caller may not use.
Target employeeOf(Call& call) {
    const Member& member = call.business();
    // The business is part of the condition, so another business's employee looks the same as one
    // that doesn't exist. An employee whose status is not 'active' is also answered with 404,
    // which closes all the routes that use this helper to them.
    auto row = call.db.query("SELECT id, branch_id, name, user_id FROM employees WHERE id = ? AND business_id = ? "
                             "AND status = 'active'",
                             call.id("employeeId"), member.businessId);
    if (!row.step())
        throw ApiError::notFound("This employee was not found.");
    Target target{row.integer(0), row.integer(1), row.text(2), !row.isNull(3)};
    if (!member.mayUseBranch(target.branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
    return target;
}

// The ids of a list of service ids, or of a list of {serviceId}; each one of the business's services.
std::vector<std::int64_t> readServiceIds(Db& db, const Json& list, const char* key, bool wrapped,
                                         std::int64_t businessId, FieldErrors& errors) {
    std::vector<std::int64_t> ids;
    // Null means no services. The create route passes it for a body without the key.
    if (list.is_null())
        return ids;
    // A wrong shape ends the request at once with a bad request, whereas an unknown service is
    // recorded as a field error and the loop goes on to the next entry.
    if (!list.is_array())
        throw ApiError::badRequest(std::string("The value of \"") + key + "\" must be a list.");
    for (const Json& entry : list) {
        const Json* id = &entry;
        if (wrapped) {
            if (!entry.is_object() || !entry.contains("serviceId"))
                throw ApiError::badRequest(std::string("Each entry of \"") + key + "\" needs a serviceId.");
            id = &entry["serviceId"];
        }
        if (!id->is_number_integer())
            throw ApiError::badRequest(std::string("The services of \"") + key + "\" must be whole numbers.");
        const std::int64_t value = id->get<std::int64_t>();
        if (!db.integer("SELECT id FROM services WHERE id = ? AND business_id = ?", value, businessId)) {
            errors.add(key, "A chosen service was not found.");
            continue;
        }
        // Repeats are dropped and the first occurrence keeps its place: 4, 7, 4 becomes 4, 7.
        if (std::find(ids.begin(), ids.end(), value) == ids.end())
            ids.push_back(value);
    }
    return ids;
}

// Makes the employee's services exactly the given ids, deleting the old links first. An empty list
// therefore leaves the employee with none.
void setServices(Db& db, std::int64_t employeeId, const std::vector<std::int64_t>& serviceIds) {
    db.run("DELETE FROM service_employees WHERE employee_id = ?", employeeId);
    for (std::int64_t serviceId : serviceIds)
        db.run("INSERT OR IGNORE INTO service_employees (service_id, employee_id) VALUES (?, ?)", serviceId,
               employeeId);
}

// A Staff mode sign-in for the employee: the account, the staff profile (employees.user_id) and a stylist
// membership of the employee's branch, which the caller may hand out only when they hold all it can do.
Json giveSignIn(Call& call, const Target& employee, const Login& login) {
    // The right to grant the role is checked before an account is made or linked. Callers pass a
    // login for which given() is true.
    sign_ins::requireGrantable(call.db, call.business(), roleId(call.db, call.business().businessId, "stylist"));
    sign_ins::Issued issued = sign_ins::accountFor(call.db, call.server, call.business().businessId, employee.name,
                                                   login.email, login.username, login.email.has_value(),
                                                   "loginEmail");
    call.db.run("UPDATE employees SET user_id = ? WHERE id = ?", issued.userId, employee.id);
    addMember(call.db, call.server, call.business().businessId, issued.userId, "stylist",
              std::vector<std::int64_t>{employee.branchId});
    return issued.credentials;
}

const RouteOptions kManage{Access::Signed, {"employees.manage"}, std::nullopt};
// kManage, with the temporary password of a sign-in the body asks for made before the database lock.
RouteOptions withLoginPassword(const ServerContext& server) {
    // The keys are read and trimmed just as readLogin does later. The two must stay in step, or
    // the password would be prepared for a different sign-in than the one the handler creates.
    return withPrepare(kManage, [&server](const Call& call, crypto::PasswordWork& work) {
        sign_ins::prepareTemporaryPassword(call.db, server, call.body.trimmed("loginEmail"),
                                           call.body.trimmed("loginUsername"), work);
    });
}
const RouteOptions kAttendance{Access::Signed, {"attendance.manage"}, std::nullopt};

} // namespace

// The handlers keep a reference to the server after this function returns, so the server must
// outlive the router's use of them.
void addEmployeeWrites(Router& router, ServerContext& server) {
    router.post(
        "/businesses/{businessId}/employees",
        [&server](Call& call) -> Reply {
            const Member& member = call.business();
            FieldErrors errors;
            EmployeeForm form = readForm(call, errors);
            const auto branchId = call.body.integer("branchId");
            // A missing branch is answered on its own straight away, without the field errors
            // readForm may have gathered.
            if (!branchId)
                throw ApiError(422, "validation_failed", "Choose the employee's branch.")
                    .field("branchId", "Choose the employee's branch.");
            requireBranch(call.db, member, *branchId);
            const Login login = readLogin(call.db, call.body, member.businessId, errors);
            const auto serviceIds = readServiceIds(call.db, call.body.json().value("serviceIds", Json()),
                                                   "serviceIds", false, member.businessId, errors);
            errors.throwIfAny();

            const std::int64_t now = server.now();
            // New employees go to the end of the business's list. With positions 0, 1 and 4 the
            // next is 5, and the first employee gets 0, because IFNULL turns the empty maximum
            // into -1.
            const std::int64_t position =
                call.db.integer("SELECT IFNULL(MAX(position), -1) + 1 FROM employees WHERE business_id = ?",
                                member.businessId)
                    .value_or(0);
            call.db.run("INSERT INTO employees (business_id, branch_id, name, designation, phone, "
                        "commission_percent, home_service, salary_minor, salary_period, work_status, position, "
                        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'off_shift', ?, ?)",
                        member.businessId, *branchId, form.name,
                        form.designation.empty() ? std::optional<std::string>() : form.designation, form.phone,
                        form.commission, form.homeService, form.salaryMinor,
                        form.salaryPeriod.value_or("monthly"), position, now);
            const Target employee{call.db.lastInsertId(), *branchId, form.name, false};
            setServices(call.db, employee.id, serviceIds);
            // Runs after the insert because the sign-in is linked to the employee's new id.
            // Without a requested login the reply carries null credentials.
            const Json credentials = login.given() ? giveSignIn(call, employee, login) : Json();
            return Reply{201, Json{{"employee", {{"id", employee.id}}}, {"credentials", credentials}}};
        },
        withLoginPassword(server));

    router.patch(
        "/businesses/{businessId}/employees/{employeeId}",
        [](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            FieldErrors errors;
            EmployeeForm form = readForm(call, errors);
            errors.throwIfAny();
            // The optional fields differ when left blank: the phone keeps its stored value through
            // IFNULL, while the designation is cleared to null.
            call.db.run("UPDATE employees SET name = ?, designation = ?, phone = IFNULL(?, phone), "
                        "commission_percent = ?, home_service = ? WHERE id = ?",
                        form.name, form.designation.empty() ? std::optional<std::string>() : form.designation,
                        form.phone, form.commission, form.homeService, employee.id);
            // A separate statement, so that someone without payroll rights can edit the other
            // details and leave the salary untouched. A period sent without an amount sets the
            // amount to null.
            if (form.salaryGiven)
                call.db.run("UPDATE employees SET salary_minor = ?, salary_period = IFNULL(?, salary_period) "
                            "WHERE id = ?",
                            form.salaryMinor, form.salaryPeriod, employee.id);
            return Reply{200, Json::object()};
        },
        kManage);

    router.put(
        "/businesses/{businessId}/employees/{employeeId}/services",
        [](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            FieldErrors errors;
            // A body without "services" counts as an empty list, so it removes all the employee's
            // services.
            const auto ids = readServiceIds(call.db, call.body.json().value("services", Json::array()), "services",
                                            true, call.business().businessId, errors);
            errors.throwIfAny();
            setServices(call.db, employee.id, ids);
            return Reply{200, Json::object()};
        },
        kManage);

    router.put(
        "/businesses/{businessId}/employees/{employeeId}/shifts",
        [](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            const Json list = call.body.json().value("shifts", Json::array());
            if (!list.is_array())
                throw ApiError::badRequest("The value of \"shifts\" must be a list.");
            std::map<int, std::pair<std::string, std::string>> days; // the last entry of a weekday wins
            FieldErrors errors;
            for (const Json& entry : list) {
                // Missing keys read as null here and fail the type checks, so the lookups below
                // find values of the right type.
                if (!entry.is_object() || !entry.value("weekday", Json()).is_number_integer() ||
                    !entry.value("starts", Json()).is_string() || !entry.value("ends", Json()).is_string())
                    throw ApiError::badRequest("Each shift needs a weekday, starts and ends.");
                const std::int64_t weekday = entry["weekday"].get<std::int64_t>();
                if (weekday < 1 || weekday > 7) {
                    errors.add("shifts", "A weekday runs from 1 (Monday) to 7 (Sunday).");
                    continue;
                }
                const std::string starts = entry["starts"].get<std::string>();
                const std::string ends = entry["ends"].get<std::string>();
                const auto from = clockMinutes(starts), to = clockMinutes(ends);
                const std::string day = kWeekdays[weekday - 1];
                // Both times are compared in minutes of the same day, so a shift can't cross
                // midnight: 22:00 to 06:00 is 1320 against 360 and is refused.
                if (!from || !to)
                    errors.add("shifts", day + ": write the times as HH:MM.");
                else if (*from >= *to)
                    errors.add("shifts", day + ": the shift must end after it starts.");
                // Refused times are stored too, but the throw after the loop keeps them from the
                // database. An error in an earlier entry still fails the request, even if a later
                // entry for that weekday is valid.
                days[static_cast<int>(weekday)] = {starts, ends};
            }
            errors.throwIfAny();
            // The whole week is replaced, so a weekday left out of the body loses its shift.
            call.db.run("DELETE FROM employee_shifts WHERE employee_id = ?", employee.id);
            for (const auto& [weekday, times] : days)
                call.db.run("INSERT INTO employee_shifts (employee_id, weekday, starts, ends) VALUES (?, ?, ?, ?)",
                            employee.id, weekday, times.first, times.second);
            return Reply{200, Json::object()};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/employees/{employeeId}/login",
        [](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            if (employee.hasLogin)
                throw ApiError::conflict("invalid_state", employee.name + " already has a sign-in.");
            FieldErrors errors;
            const Login login = readLogin(call.db, call.body, call.business().businessId, errors);
            // Only when nothing was recorded: a refused username also leaves the login empty, and
            // it already has its own message.
            if (!login.given() && errors.empty())
                errors.add("loginUsername", "Give a username or an email.");
            errors.throwIfAny();
            return Reply{200, Json{{"credentials", giveSignIn(call, employee, login)}}};
        },
        withLoginPassword(server));

    router.post(
        "/businesses/{businessId}/employees/{employeeId}/clock-in",
        [&server](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            // Checked before checkIn so that an employee doesn't get a second open record;
            // clock-out relies on the open record to know what to close.
            if (attendance_book::openRecord(call.db, employee.id))
                throw ApiError::conflict("invalid_state", employee.name + " is already checked in.");
            const std::int64_t now = server.now();
            // The employee's own branch is recorded, along with the user who made the call, who
            // may be someone other than the employee.
            attendance_book::checkIn(call.db, call.business().businessId, employee.branchId, employee.id, now,
                                     call.signedIn().userId);
            work_status::set(call.db, employee.id, "available", std::nullopt, now);
            return Reply{200, Json::object()};
        },
        kAttendance);

    router.post(
        "/businesses/{businessId}/employees/{employeeId}/clock-out",
        [&server](Call& call) -> Reply {
            const Target employee = employeeOf(call);
            const auto record = attendance_book::openRecord(call.db, employee.id);
            if (!record)
                throw ApiError::conflict("invalid_state", employee.name + " is not checked in.");
            const std::int64_t now = server.now();
            attendance_book::checkOut(call.db, *record, now);
            // Returns the employee to 'off_shift', the status a new employee starts with, at the
            // same moment the record closes.
            work_status::set(call.db, employee.id, "off_shift", std::nullopt, now);
            return Reply{200, Json::object()};
        },
        kAttendance);
}

} // namespace tavimo::devserver
