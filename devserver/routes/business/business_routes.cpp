/*
 * Serves the routes that create a salon, give its context and list or mark read its notices, and
 * offers addNotice to other code that has something to tell a salon. A new salon's body goes
 * through readDraft, which checks the fields and throws before anything is written; only a
 * complete draft reaches createBusiness. The replies are then built from the database, so the
 * caller sees the stored state.
 */
#include "business_routes.h"

#include "formats.h"
#include "records.h"
#include "salon_setup.h"

#include <cctype>

namespace tavimo::devserver {
namespace {

// Three to ten letters, digits, spaces or hyphens, so "SW1A 1AA" passes. The loop reads unsigned
// char because std::isalnum is undefined for negative values.
bool validPostcode(const std::string& postcode) {
    if (postcode.size() < 3 || postcode.size() > 10)
        return false;
    for (unsigned char c : postcode)
        if (!std::isalnum(c) && c != ' ' && c != '-')
            return false;
    return true;
}

void limitLength(FieldErrors& errors, const std::string& key, const std::string& text, size_t max) {
    if (characterCount(text) > max)
        errors.add(key, "At most " + std::to_string(max) + " characters.");
}

// Gathers the problems of the whole form in one FieldErrors, so the caller hears of them together
// and not one per attempt. Empty optional fields pass; the status comes from the server's setting,
// never from the body.
BusinessDraft readDraft(const Body& body, bool autoApprove) {
    BusinessDraft draft;
    draft.status = autoApprove ? "active" : "pending";
    FieldErrors errors;
    draft.name = body.trimmed("name");
    if (draft.name.empty())
        errors.add("name", "Enter the salon's name.");
    if (auto problem = nameProblem(draft.name, 80))
        errors.add("name", *problem);
    const std::string phone = body.trimmed("phone");
    if (!phone.empty()) {
        if (!validPhone(phone))
            errors.add("phone", "Enter a valid phone number.");
        draft.phone = phone;
    }

    // Without a "branch" object an empty one stands in: the branch then takes the salon's name and
    // its other fields stay empty.
    const Body branch = body.object("branch").value_or(Body(Json::object(), "branch."));
    BranchDraft& b = draft.branch;
    b.name = branch.trimmed("name");
    if (b.name.empty())
        b.name = draft.name;
    if (auto problem = nameProblem(b.name, 80))
        errors.add("branch.name", *problem);
    b.addressLine1 = branch.trimmed("addressLine1");
    limitLength(errors, "branch.addressLine1", b.addressLine1, 160);
    b.area = branch.trimmed("area");
    limitLength(errors, "branch.area", b.area, 80);
    b.city = branch.trimmed("city");
    limitLength(errors, "branch.city", b.city, 80);
    b.postcode = branch.trimmed("postcode");
    if (!b.postcode.empty() && !validPostcode(b.postcode))
        errors.add("branch.postcode", "Enter a valid postcode.");
    // A missing coordinate stays none and is not checked; the limits themselves, such as 90 and
    // -90, are allowed.
    b.latitude = branch.number("latitude");
    if (b.latitude && (*b.latitude < -90 || *b.latitude > 90))
        errors.add("branch.latitude", "Enter a latitude between -90 and 90.");
    b.longitude = branch.number("longitude");
    if (b.longitude && (*b.longitude < -180 || *b.longitude > 180))
        errors.add("branch.longitude", "Enter a longitude between -180 and 180.");
    b.homeService = branch.flag("homeService").value_or(false);
    // Must stay after the last check: it is what keeps a draft with errors from being returned.
    errors.throwIfAny();
    return draft;
}

} // namespace

void addNotice(Db& db, const ServerContext& server, std::int64_t businessId, std::optional<std::int64_t> branchId,
               const std::string& event, const std::string& title, const std::string& body) {
    db.run("INSERT INTO notices (business_id, branch_id, event, title, body, at) VALUES (?, ?, ?, ?, ?, ?)",
           businessId, branchId, event, title, body, server.now());
}

void BusinessRoutes::addRoutes(Router& router) {
    // The handlers capture the server context through this reference and not the BusinessRoutes
    // object, so it is the context that has to outlive the router.
    ServerContext& server = m_server;

    router.post("/businesses", [&server](Call& call) -> Reply {
        const SignedIn& user = call.signedIn();
        const BusinessDraft draft = readDraft(call.body, server.options.autoApprove);
        const std::int64_t businessId = createBusiness(call.db, server, user.userId, draft);
        // The membership is loaded after the salon is created, as there is none to find before.
        return Reply{201, businessContextJson(call.db, server, loadMember(call.db, user, businessId))};
    });

    router.get("/businesses/{businessId}", [&server](Call& call) -> Reply {
        return Reply{200, businessContextJson(call.db, server, call.business())};
    });

    router.get("/businesses/{businessId}/notices", [](Call& call) -> Reply {
        return Reply{200, noticesJson(call.db, call.business(), call.signedIn().userId)};
    });

    // Marks every notice the caller sees read, for the caller alone. Not a change to the salon's records, so
    // a suspended salon may do it too.
    router.post(
        "/businesses/{businessId}/notices/read",
        [&server](Call& call) -> Reply {
            // Marks first and reads afterwards, so the reply already shows the notices as read.
            markNoticesRead(call.db, call.business(), call.signedIn().userId, server.now());
            return Reply{200, noticesJson(call.db, call.business(), call.signedIn().userId)};
        },
        RouteOptions{Access::Signed, {}, false});
}

} // namespace tavimo::devserver
