// Services, their categories and tax rates, and packages: everything the Services page, the walk-in and the
// bills read of the salon's menu, and the writes of its two dialogs.

#include "catalogue_records.h"

#include "formats.h"
#include "records.h"

#include <set>

namespace tavimo::devserver::catalogue {

// Lists the services of a business in menu order, with `id` settling equal positions. The query
// filters on the business alone, so inactive services come too, with their status. Each service
// runs its own staff query inside the loop.
Json servicesJson(Db& db, std::int64_t businessId, const BranchScope& scope) {
    Json list = Json::array();
    auto rows =
        db.query("SELECT id, name, category_id, price_minor, discounted_price_minor, duration_minutes, "
                 "tax_rate_id, description, home_service, status FROM services WHERE business_id = ? "
                 "ORDER BY position, id",
                 businessId);
    while (rows.step()) {
        Json service = Json::object();
        const std::int64_t id = rows.integer(0);
        service["id"] = id;
        service["name"] = rows.text(1);
        service["categoryId"] = rows.integer(2);
        service["price"] = formatAmount(rows.integer(3));
        const auto offer = rows.optInteger(4);
        // No offer goes out as null rather than as a zero amount, because priceOf accepts zero and
        // a free offer must stay distinguishable from none.
        service["discountedPrice"] = offer ? Json(formatAmount(*offer)) : Json();
        service["durationMinutes"] = rows.integer(5);
        service["taxRateId"] = nullable(rows.optInteger(6));
        service["description"] = rows.text(7);
        service["homeService"] = rows.flag(8);
        service["status"] = rows.text(9);
        Json employeeIds = Json::array();
        // The scope is bound twice: once to test for NULL, which lets the staff of every branch
        // through, and once as the JSON list of branch ids that json_each unpacks. A service whose
        // staff all work outside the scope is still listed, with an empty `employeeIds`.
        auto staff =
            db.query("SELECT e.id FROM service_employees se JOIN employees e ON e.id = se.employee_id "
                     "WHERE se.service_id = ? AND "
                     "(? IS NULL OR e.branch_id IN (SELECT value FROM json_each(?))) "
                     "ORDER BY e.position, e.id",
                     id, scope.sql(), scope.sql());
        while (staff.step())
            employeeIds.push_back(staff.integer(0));
        service["employeeIds"] = std::move(employeeIds);
        list.push_back(std::move(service));
    }
    return list;
}

// Deleted packages are left out by their `deleted_at`, while merely inactive ones are still
// listed. Items carry only service ids, in the order writeItems numbered them, so a reader looks
// up names in the services list.
Json packagesJson(Db& db, std::int64_t businessId) {
    Json list = Json::array();
    auto rows = db.query("SELECT id, name, price_minor, description, status FROM packages WHERE business_id = ? "
                         "AND deleted_at IS NULL ORDER BY position, id",
                         businessId);
    while (rows.step()) {
        Json package = Json::object();
        const std::int64_t id = rows.integer(0);
        package["id"] = id;
        package["name"] = rows.text(1);
        package["price"] = formatAmount(rows.integer(2));
        package["description"] = rows.text(3);
        package["status"] = rows.text(4);
        Json items = Json::array();
        auto item = db.query("SELECT service_id FROM package_items WHERE package_id = ? ORDER BY position", id);
        while (item.step())
            items.push_back(Json{{"serviceId", item.integer(0)}});
        package["items"] = std::move(items);
        list.push_back(std::move(package));
    }
    return list;
}

// Reads an amount in minor units. A missing key is parsed as empty text, zero is accepted and a
// negative amount is refused. The problem is added to `errors` instead of thrown, so the caller
// can go on checking and must call throwIfAny before using the result.
std::optional<std::int64_t> priceOf(const Body& body, const std::string& key, FieldErrors& errors,
                                    const std::string& message) {
    const std::optional<std::int64_t> minor = parseAmount(body.text(key).value_or(""));
    if (!minor || *minor < 0) {
        errors.add(key, message);
        return std::nullopt;
    }
    return minor;
}

namespace {

// A whole service as the POST and PATCH routes store it. Both write every one of these fields, so
// one missing from the body is stored with the value it has here and does not keep what the table
// held.
struct ServiceDraft {
    std::string name;
    std::int64_t categoryId = 0;
    std::int64_t priceMinor = 0;
    std::optional<std::int64_t> offerMinor;
    std::int64_t minutes = 0;
    std::optional<std::int64_t> taxRateId;
    std::string description;
    bool homeService = false;
    std::string status = "active";
};

// The service dialog sends its texts as typed; every refusal names the input it belongs to, in the
// dialog's order.
ServiceDraft readService(Db& db, const Body& body, std::int64_t businessId) {
    ServiceDraft draft;
    // Problems are gathered here and thrown together at the end, so one reply can mark several
    // inputs at once.
    FieldErrors errors;
    draft.name = body.trimmed("name");
    if (draft.name.empty())
        errors.add("name", "Enter the service's name.");
    else if (auto problem = nameProblem(draft.name, 120))
        errors.add("name", *problem);
    const std::optional<std::int64_t> category = body.integer("categoryId");
    // The lookup includes the business, so a category of another business is refused just like an
    // unknown one. The empty test has to come first, because the lookup dereferences `category`.
    if (!category ||
        !db.integer("SELECT id FROM categories WHERE id = ? AND business_id = ?", *category, businessId))
        errors.add("categoryId", "Choose a category.");
    // The 0 is reached only when an error was added just above, so throwIfAny keeps it from being
    // stored. The same holds for the price and the minutes below.
    draft.categoryId = category.value_or(0);
    const auto price = priceOf(body, "price", errors);
    draft.priceMinor = price.value_or(0);
    // A blank offer is no error: `offerMinor` stays empty and is stored as NULL, which is how an
    // edit takes an offer away.
    if (!body.trimmed("discountedPrice").empty()) {
        draft.offerMinor = priceOf(body, "discountedPrice", errors);
        // Compared only when both amounts could be read, so a bad price does not also raise a
        // misleading error on the offer. Equal amounts are refused: with a price of 500, an offer
        // of 500 fails and 499 passes.
        if (draft.offerMinor && price && *draft.offerMinor >= *price)
            errors.add("discountedPrice", "The offer price must be below the price.");
    }
    const std::optional<std::int64_t> minutes = body.integer("durationMinutes");
    // Accepts 5 to 1440 minutes, both ends included, 1440 being a full day.
    if (!minutes || *minutes < 5 || *minutes > 24 * 60)
        errors.add("durationMinutes", "Enter the minutes, for example 45.");
    draft.minutes = minutes.value_or(0);
    // A tax rate is optional: without one the column becomes NULL. One that is given must belong
    // to this business.
    draft.taxRateId = body.integer("taxRateId");
    if (draft.taxRateId &&
        !db.integer("SELECT id FROM tax_rates WHERE id = ? AND business_id = ?", *draft.taxRateId, businessId))
        errors.add("taxRateId", "Choose a tax rate.");
    draft.description = body.trimmed("description");
    draft.homeService = body.flag("homeService").value_or(false);
    const std::string status = body.trimmed("status");
    // A missing or blank status falls through both branches without an error and leaves the
    // draft's "active". Any other word is refused.
    if (status == "active" || status == "inactive")
        draft.status = status;
    else if (!status.empty())
        errors.add("status", "Choose \"active\" or \"inactive\".");
    // Must stay after the last check and before the return, since the placeholder zeros above are
    // valid numbers the database would take.
    errors.throwIfAny();
    return draft;
}

// An empty `status` means the body did not send one. Creating then uses "active" and editing keeps
// the stored status, so the two cases must stay distinguishable here.
struct PackageDraft {
    std::string name;
    std::int64_t priceMinor = 0;
    std::string description;
    std::vector<std::int64_t> serviceIds;
    std::optional<std::string> status;
};

PackageDraft readPackage(Db& db, const Body& body, std::int64_t businessId) {
    PackageDraft draft;
    draft.name = body.trimmed("name");
    // Unlike readService, this reader stops at the first problem it meets: the name, then the
    // price, then the services, then the status.
    if (draft.name.empty())
        throw ApiError(422, "validation_failed", "Enter the package's name.").field("name", "Enter the package's name.");
    FieldErrors errors;
    draft.priceMinor = priceOf(body, "price", errors).value_or(0);
    errors.throwIfAny("Enter a price, for example 500.");
    draft.description = body.trimmed("description");
    const Json& json = body.json();
    auto ids = json.find("serviceIds");
    // A missing or null list passes here and is met by the "Pick the services" refusal below,
    // which names the input. Only a value of the wrong shape, or more than 100 entries, is a bad
    // request.
    if (ids != json.end() && !ids->is_null() && (!ids->is_array() || ids->size() > 100))
        throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
    // Keeps the first of repeated ids, so 7, 3, 7 becomes 7, 3. An id enters the set before its
    // lookup, so a repeated unknown id is also looked up just once.
    std::set<std::int64_t> seen;
    if (ids != json.end() && ids->is_array())
        for (const Json& id : *ids) {
            if (!id.is_number_integer())
                throw ApiError::badRequest("The value of \"serviceIds\" must be a list of ids.");
            const std::int64_t serviceId = id.get<std::int64_t>();
            // Services that are gone drop out; the order stays as chosen.
            if (seen.insert(serviceId).second &&
                db.integer("SELECT id FROM services WHERE id = ? AND business_id = ?", serviceId, businessId))
                draft.serviceIds.push_back(serviceId);
        }
    // Tested after the filtering, so it also refuses a list that had ids of which none is a
    // service of this business.
    if (draft.serviceIds.empty())
        throw ApiError(422, "validation_failed", "Pick the services in this package.")
            .field("serviceIds", "Pick the services in this package.");
    // Once the key is present its value must be one of the two words; a blank one is refused here,
    // whereas readService lets it pass.
    if (body.has("status")) {
        const std::string status = body.trimmed("status");
        if (status != "active" && status != "inactive")
            throw ApiError(422, "validation_failed", "Choose \"active\" or \"inactive\".")
                .field("status", "Choose \"active\" or \"inactive\".");
        draft.status = status;
    }
    return draft;
}

// Replaces the whole list instead of comparing old and new, and numbers the rows from 0 in the
// order given. For services 7, 3 it writes 7 at position 0 and 3 at position 1. For a new package
// the delete finds nothing.
void writeItems(Db& db, std::int64_t packageId, const std::vector<std::int64_t>& serviceIds) {
    db.run("DELETE FROM package_items WHERE package_id = ?", packageId);
    int position = 0;
    for (std::int64_t id : serviceIds)
        db.run("INSERT INTO package_items (package_id, service_id, position) VALUES (?, ?, ?)", packageId, id,
               position++);
}

// Resolves the package id of the address for the edit and delete routes. Both then update by id
// alone, so this is where a package of another business is turned away. A deleted package counts
// as not found, so it can be neither edited nor deleted again.
std::int64_t packageOf(Call& call) {
    const std::int64_t id = call.id("packageId");
    if (!call.db.integer("SELECT id FROM packages WHERE id = ? AND business_id = ? AND deleted_at IS NULL", id,
                         call.business().businessId))
        throw ApiError::notFound("This package was not found.");
    return id;
}

} // namespace

void addServiceRoutes(Router& router) {
    // Passed to the routes that write. The reading routes below name no options of their own.
    const RouteOptions manage{Access::Signed, {"services.manage"}};

    router.get("/businesses/{businessId}/services", [](Call& call) -> Reply {
        const BranchScope scope = call.branchScope();
        return Reply{200, Json{{"services", servicesJson(call.db, call.business().businessId, scope)}}};
    });

    router.post(
        "/businesses/{businessId}/services",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const ServiceDraft draft = readService(call.db, call.body, businessId);
            // Puts the new service last. With no services MAX is NULL, so COALESCE gives -1 and
            // the first position is 0; with a highest position of 4 the next is 5.
            const std::int64_t position =
                call.db.integer("SELECT COALESCE(MAX(position), -1) + 1 FROM services WHERE business_id = ?",
                                businessId)
                    .value_or(0);
            call.db.run("INSERT INTO services (business_id, category_id, name, price_minor, discounted_price_minor, "
                        "duration_minutes, tax_rate_id, description, home_service, status, position, created_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        businessId, draft.categoryId, draft.name, draft.priceMinor, draft.offerMinor, draft.minutes,
                        draft.taxRateId, draft.description, draft.homeService, draft.status, position, call.now());
            return Reply{201, Json{{"service", Json{{"id", call.db.lastInsertId()}}}}};
        },
        manage);

    router.patch(
        "/businesses/{businessId}/services/{serviceId}",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const std::int64_t id = call.id("serviceId");
            // The UPDATE below filters by id alone, so this lookup is what ties the service to the
            // business in the address. It also comes before readService, so an unknown service
            // answers "not found" whatever the body holds.
            if (!call.db.integer("SELECT id FROM services WHERE id = ? AND business_id = ?", id, businessId))
                throw ApiError::notFound("This service was not found.");
            const ServiceDraft draft = readService(call.db, call.body, businessId);
            call.db.run("UPDATE services SET category_id = ?, name = ?, price_minor = ?, discounted_price_minor = ?, "
                        "duration_minutes = ?, tax_rate_id = ?, description = ?, home_service = ?, status = ? "
                        "WHERE id = ?",
                        draft.categoryId, draft.name, draft.priceMinor, draft.offerMinor, draft.minutes,
                        draft.taxRateId, draft.description, draft.homeService, draft.status, id);
            return Reply{200, Json{{"service", Json{{"id", id}}}}};
        },
        manage);

    router.get("/businesses/{businessId}/categories", [](Call& call) -> Reply {
        Json list = Json::array();
        auto rows = call.db.query("SELECT id, name FROM categories WHERE business_id = ? ORDER BY position, id",
                                  call.business().businessId);
        while (rows.step())
            list.push_back(Json{{"id", rows.integer(0)}, {"name", rows.text(1)}});
        return Reply{200, Json{{"categories", std::move(list)}}};
    });

    router.get("/businesses/{businessId}/tax-rates", [](Call& call) -> Reply {
        Json list = Json::array();
        auto rows = call.db.query("SELECT id, name, inclusive FROM tax_rates WHERE business_id = ? ORDER BY id",
                                  call.business().businessId);
        while (rows.step())
            list.push_back(Json{{"id", rows.integer(0)}, {"name", rows.text(1)}, {"inclusive", rows.flag(2)}});
        return Reply{200, Json{{"taxRates", std::move(list)}}};
    });

    router.get("/businesses/{businessId}/packages", [](Call& call) -> Reply {
        return Reply{200, Json{{"packages", packagesJson(call.db, call.business().businessId)}}};
    });

    router.post(
        "/businesses/{businessId}/packages",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const PackageDraft draft = readPackage(call.db, call.body, businessId);
            // Deleted packages still count towards the highest position, as their rows stay in the
            // table. A new package therefore sorts after them too, and gaps in the numbers are
            // normal.
            const std::int64_t position =
                call.db.integer("SELECT COALESCE(MAX(position), -1) + 1 FROM packages WHERE business_id = ?",
                                businessId)
                    .value_or(0);
            call.db.run("INSERT INTO packages (business_id, name, price_minor, description, status, position, "
                        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        businessId, draft.name, draft.priceMinor, draft.description, draft.status.value_or("active"),
                        position, call.now());
            // Read before writeItems runs, because its inserts into `package_items` would change
            // what lastInsertId returns.
            const std::int64_t id = call.db.lastInsertId();
            writeItems(call.db, id, draft.serviceIds);
            return Reply{201, Json{{"package", Json{{"id", id}}}}};
        },
        manage);

    router.patch(
        "/businesses/{businessId}/packages/{packageId}",
        [](Call& call) -> Reply {
            const std::int64_t id = packageOf(call);
            const PackageDraft draft = readPackage(call.db, call.body, call.business().businessId);
            // COALESCE keeps the stored status when the draft has none. The name, price and
            // description are always overwritten, so a description left out of the body becomes
            // empty.
            call.db.run("UPDATE packages SET name = ?, price_minor = ?, description = ?, "
                        "status = COALESCE(?, status) WHERE id = ?",
                        draft.name, draft.priceMinor, draft.description, draft.status, id);
            writeItems(call.db, id, draft.serviceIds);
            return Reply{200, Json{{"package", Json{{"id", id}}}}};
        },
        manage);

    // Walk-ins and bills refer to packages, so a deleted one stays in the table, off sale and out of lists.
    router.del(
        "/businesses/{businessId}/packages/{packageId}",
        [](Call& call) -> Reply {
            const std::int64_t id = packageOf(call);
            // Setting `deleted_at` is what hides the package from packagesJson and packageOf. Its
            // rows in `package_items` are left in place.
            call.db.run("UPDATE packages SET status = 'inactive', deleted_at = ? WHERE id = ?", call.now(), id);
            return Reply{200, Json::object()};
        },
        manage);
}

} // namespace tavimo::devserver::catalogue
