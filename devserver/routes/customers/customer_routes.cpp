/*
 * Serves the customer book over HTTP and holds the customer lookups and inserts its routes share.
 * Handlers capture nothing: the database, the business, the permissions, the body and the clock
 * all come from the Call. Routes that take a customerId pass it through ofBusiness first, because
 * the SQL that follows filters on the customer's id alone. Input is checked before the first
 * write, and a refusal leaves the handler as a thrown error. The list and the detail are built by
 * bookJson and detailJson; the writes are made here.
 */
#include "customer_routes.h"

#include "business_refs.h"
#include "customer_book.h"
#include "customer_detail.h"
#include "formats.h"
#include "records.h"

#include <cctype>

namespace tavimo::devserver {

namespace customers {

// The devserver:: prefix is needed: a bare phoneKey would find this function first and call itself
// without end.
std::string phoneKey(const std::string& phone) {
    return devserver::phoneKey(phone);
}

std::optional<std::int64_t> withPhone(Db& db, std::int64_t businessId, const std::string& phone) {
    const std::string key = phoneKey(phone);
    // A phone without digits has no key and so matches nobody; searching for an empty key could
    // tie unrelated customers together.
    if (key.empty())
        return std::nullopt;
    // Should several customers share the key, the lowest id wins, so repeated lookups give the
    // same customer.
    return db.integer("SELECT id FROM customers WHERE business_id = ? AND phone_key = ? ORDER BY id LIMIT 1",
                      businessId, key);
}

// Does not look for a customer with the same phone; callers that must avoid duplicates call
// withPhone first, as findOrCreate and the POST route do.
std::int64_t create(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                    std::int64_t now) {
    const bool hasPhone = !phoneKey(phone).empty();
    const std::string ref = nextRef(db, businessId, "customers", "TAV-");
    // The phone is stored as it was given, not as its key, and as NULL when it holds no digits.
    db.run("INSERT INTO customers (business_id, ref, name, phone, is_vip, created_at) VALUES (?, ?, ?, ?, 0, ?)",
           businessId, ref, name, hasPhone ? std::optional<std::string>(phone) : std::optional<std::string>(), now);
    return db.lastInsertId();
}

// On a match the name passed in is ignored and the stored one stays. With a phone that has no
// digits, each call makes another customer.
std::int64_t findOrCreate(Db& db, std::int64_t businessId, const std::string& name, const std::string& phone,
                          std::int64_t now) {
    if (auto existing = withPhone(db, businessId, phone))
        return *existing;
    return create(db, businessId, name, phone, now);
}

std::int64_t ofBusiness(const Call& call, std::string_view param) {
    const std::int64_t id = call.id(param);
    // Another business's customer and an id that does not exist get the same 404, so the reply
    // does not tell them apart.
    if (!call.db.integer("SELECT id FROM customers WHERE id = ? AND business_id = ?", id, call.business().businessId))
        throw ApiError::notFound("This customer was not found.");
    return id;
}

} // namespace customers

void CustomerRoutes::addRoutes(Router& router) {
    // The front desk may search by phone for a walk-in; the whole book needs customers.view.
    router.get(
        "/businesses/{businessId}/customers",
        [](Call& call) -> Reply {
            const auto q = call.queryValue("q");
            const std::string segment = call.queryValue("segment").value_or(std::string());
            const std::string text = q ? trim(*q) : std::string();
            // Without customers.view a search text is required and a segment is refused. The text
            // is judged after trimming, so a q of three spaces counts as empty and is forbidden.
            if (!call.business().can("customers.view") && (text.empty() || !segment.empty()))
                throw ApiError::forbidden();
            // Measured in bytes on the untrimmed text, so surrounding spaces count towards the
            // 100.
            if (q && q->size() > 100)
                throw ApiError::badRequest("The search text is too long.");
            if (!customers::knownSegment(segment))
                throw ApiError::badRequest("There is no such group of customers.");
            return rawReply("application/json",
                            customers::bookJson(call.db, call.business().businessId, text, segment, call.now()));
        },
        {Access::Signed, {"customers.view", "queue.manage"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/customers",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const std::string name = call.body.trimmed("name");
            const std::string phone = call.body.trimmed("phone");
            const std::string email = call.body.trimmed("email");
            FieldErrors errors;
            if (name.empty())
                errors.add("name", "Enter the customer's name.");
            else if (characterCount(name) > 80 || hasControlCharacters(name))
                errors.add("name", "Enter a name of at most 80 letters.");
            // The duplicate lookup runs only for a valid number. It compares the last ten digits,
            // so a twelve-digit number clashes with a stored one that lacks its first two digits.
            if (!phone.empty() && !validPhone(phone))
                errors.add("phone", "Enter a valid mobile number.");
            else if (!phone.empty() && customers::withPhone(call.db, businessId, phone))
                errors.add("phone", "A customer with this number exists.");
            if (!email.empty() && (email.size() > 120 || email.find('@') == std::string::npos ||
                                   hasControlCharacters(email)))
                errors.add("email", "Enter a valid email address.");
            // Errors are gathered per field and thrown together here, before the insert, so the
            // form can show them all at once.
            errors.throwIfAny();
            const std::int64_t id = customers::create(call.db, businessId, name, phone, call.now());
            // create takes only the name and phone, so the email and consent follow in a second
            // statement. An empty email becomes NULL, and consent that was not sent counts as not
            // given.
            call.db.run("UPDATE customers SET email = ?, marketing_opt_in = ? WHERE id = ?",
                        email.empty() ? std::optional<std::string>() : std::optional<std::string>(email),
                        call.body.flag("marketingOptIn").value_or(false), id);
            return Reply{201, Json{{"customer", Json{{"id", id}, {"name", name}}}}};
        },
        {Access::Signed, {"customers.manage"}, std::nullopt});

    router.get(
        "/businesses/{businessId}/customers/{customerId}",
        [](Call& call) -> Reply {
            const std::int64_t id = customers::ofBusiness(call, "customerId");
            return Reply{200, Json{{"customer", customers::detailJson(call.db, id, call.business().branchIds)}}};
        },
        {Access::Signed, {"customers.view"}, std::nullopt});

    router.patch(
        "/businesses/{businessId}/customers/{customerId}",
        [](Call& call) -> Reply {
            const std::int64_t id = customers::ofBusiness(call, "customerId");
            const std::optional<bool> vip = call.body.flag("isVip");
            // Tests whether the flag was sent, not its value: false is a valid request that
            // removes the mark.
            if (!vip)
                throw ApiError::badRequest("Say whether the customer is a VIP.");
            call.db.run("UPDATE customers SET is_vip = ? WHERE id = ?", *vip, id);
            return Reply{200};
        },
        {Access::Signed, {"customers.manage"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/customers/{customerId}/whatsapp",
        [](Call& call) -> Reply {
            const std::int64_t id = customers::ofBusiness(call, "customerId");
            const std::optional<bool> optIn = call.body.flag("marketingOptIn");
            const std::optional<bool> optOut = call.body.flag("optOut");
            // Equal presence means both flags or neither were sent, and both cases are refused. A
            // flag sent as false still counts as sent, so optOut false alone passes.
            if (optIn.has_value() == optOut.has_value())
                throw ApiError::badRequest("Send either marketingOptIn or optOut.");
            if (optIn) {
                call.db.run("UPDATE customers SET marketing_opt_in = ? WHERE id = ?", *optIn, id);
                return Reply{200};
            }
            if (!*optOut && call.db.integer("SELECT 1 FROM customers WHERE id = ? AND whatsapp_opt_out = 1 "
                                            "AND whatsapp_opt_out_source = 'stop'",
                                            id))
                throw ApiError::conflict("opted_out_by_customer",
                                         "The customer replied STOP; only they can opt in again.");
            call.db.run("UPDATE customers SET whatsapp_opt_out = ?, whatsapp_opt_out_source = ? WHERE id = ?",
                        *optOut, *optOut ? std::optional<std::string>("user") : std::nullopt, id);
            return Reply{200};
        },
        {Access::Signed, {"customers.manage"}, std::nullopt});
}

} // namespace tavimo::devserver
