// Membership plans and their sale. A sale raises an unpaid bill for the plan's price and starts the
// membership in the same transaction, so a customer never holds a membership without its bill or a bill
// without its membership.

#include "loyalty_programme.h"

#include "routes/billing/billing_day.h"
#include "routes/billing/billing_invoices.h"
#include "customer_routes.h"
#include "loyalty_routes.h"

#include "devserver/access.h"
#include "devserver/formats.h"

namespace tavimo::devserver::loyalty {

namespace {

// The plan form after checking, used alike for a new plan and an edit; percent stays as the text
// typed, since plans store it that way.
struct PlanForm {
    std::string name;
    std::int64_t priceMinor = 0;
    std::int64_t days = 0;
    std::string percent;
};

// Every field is checked before anything is thrown, so all the problems are reported at once, and
// a PlanForm that is returned has passed every check. An edit goes through the same checks and
// therefore has to send all four fields, not just the changed ones.
PlanForm readPlan(const Body& body) {
    PlanForm plan;
    FieldErrors errors;
    plan.name = body.trimmed("name");
    if (plan.name.size() < 2)
        errors.add("name", "Give the membership a name, for example Gold.");
    else if (characterCount(plan.name) > 80)
        errors.add("name", "Keep the name under 80 characters.");
    else if (hasControlCharacters(plan.name))
        errors.add("name", "Remove the line breaks and other control characters.");
    // Kept in paise: "1500" becomes 150000, and 0 is allowed for a free plan.
    const std::optional<std::int64_t> price = parseAmount(body.trimmed("price"));
    if (!price || *price < 0)
        errors.add("price", "Enter the price, for example 1500 (0 for free).");
    else
        plan.priceMinor = *price;
    // A missing number of days becomes 0, which the range test then refuses. The upper limit also
    // keeps the value within an int, to which the sale narrows it.
    plan.days = body.integer("durationDays").value_or(0);
    if (plan.days < 1 || plan.days > 3650)
        errors.add("durationDays", "Valid for: enter the number of days, for example 30.");
    plan.percent = body.trimmed("discountPercent");
    // The same function reads the percent back when a discount is worked out, so a percent
    // accepted here can be used there.
    if (!percentBasisPoints(plan.percent))
        errors.add("discountPercent", "Discount must be between 0 and 100 percent.");
    errors.throwIfAny();
    return plan;
}

// Looks the plan of the path up within the member's business, so a plan of another business is
// answered as not found. The caller may then update by id alone.
std::int64_t planOf(const Call& call) {
    const std::int64_t id = call.id("planId");
    if (!call.db.integer("SELECT id FROM membership_plans WHERE id = ? AND business_id = ?", id,
                         call.business().businessId))
        throw ApiError::notFound("This membership was not found.");
    return id;
}

} // namespace

void addMembershipRoutes(Router& router) {
    router.get(
        "/businesses/{businessId}/membership-plans",
        [](Call& call) -> Reply {
            const std::string today = call.today().date;
            // The inner count takes each customer once, even with two memberships of the same
            // plan, and leaves out those past their end date. Inactive plans are listed too. The
            // first placeholder in the text is the one in the subquery, so today is bound before
            // the business.
            auto rows = call.db.query(
                "SELECT p.id, p.name, p.price_minor, p.duration_days, p.discount_percent, p.status, "
                "(SELECT COUNT(DISTINCT m.customer_id) FROM customer_memberships m WHERE m.plan_id = p.id "
                " AND m.status = 'active' AND (m.ends_on IS NULL OR m.ends_on >= ?)) "
                "FROM membership_plans p WHERE p.business_id = ? ORDER BY p.id",
                today, call.business().businessId);
            Json plans = Json::array();
            while (rows.step())
                plans.push_back(Json{{"id", rows.integer(0)},
                                     {"name", rows.text(1)},
                                     {"price", formatAmount(rows.integer(2))},
                                     {"durationDays", rows.integer(3)},
                                     {"discountPercent", rows.text(4)},
                                     {"status", rows.text(5)},
                                     {"active", rows.integer(6)}});
            return Reply{200, Json{{"plans", std::move(plans)}}};
        },
        {Access::Signed, {"loyalty.manage", "billing.create"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/membership-plans",
        [](Call& call) -> Reply {
            const PlanForm plan = readPlan(call.body);
            call.db.run("INSERT INTO membership_plans (business_id, name, price_minor, duration_days, "
                        "discount_percent, status, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?)",
                        call.business().businessId, plan.name, plan.priceMinor, plan.days, plan.percent, call.now());
            return Reply{201};
        },
        {Access::Signed, {"loyalty.manage"}, std::nullopt});

    router.patch(
        "/businesses/{businessId}/membership-plans/{planId}",
        [](Call& call) -> Reply {
            const std::int64_t id = planOf(call);
            // A body with a status and no name only puts the plan on or off sale. Once a name is
            // there, the body is taken as the full form, and a status sent along is not read.
            if (call.body.has("status") && !call.body.has("name")) {
                const std::string status = call.body.trimmed("status");
                if (status != "active" && status != "inactive")
                    throw ApiError::badRequest("The status is \"active\" or \"inactive\".");
                call.db.run("UPDATE membership_plans SET status = ? WHERE id = ?", status, id);
                return Reply{200};
            }
            const PlanForm plan = readPlan(call.body);
            // Existing memberships take on the new name and discount, since both are read through
            // the plan, but they keep the end date stored when they were sold.
            call.db.run("UPDATE membership_plans SET name = ?, price_minor = ?, duration_days = ?, "
                        "discount_percent = ? WHERE id = ?",
                        plan.name, plan.priceMinor, plan.days, plan.percent, id);
            return Reply{200};
        },
        {Access::Signed, {"loyalty.manage"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/customers/{customerId}/memberships",
        [](Call& call) -> Reply {
            Db& db = call.db;
            const Member& member = call.business();
            const std::int64_t customerId = customers::ofBusiness(call, "customerId");
            const std::optional<std::int64_t> planId = call.body.integer("planId");
            if (!planId)
                throw ApiError::badRequest("Choose a membership.");
            std::optional<std::int64_t> branchId = call.body.integer("branchId");
            // Without a branch in the request, the one with the lowest id is used. The bill needs
            // a branch, so a business that has none cannot sell a membership.
            if (!branchId)
                branchId = db.integer("SELECT id FROM branches WHERE business_id = ? ORDER BY id LIMIT 1",
                                      member.businessId);
            if (!branchId)
                throw ApiError::conflict("no_branch", "Add a branch before selling memberships.");
            requireBranch(db, member, *branchId);

            auto plan = db.query("SELECT name, price_minor, duration_days, status FROM membership_plans "
                                 "WHERE id = ? AND business_id = ?",
                                 *planId, member.businessId);
            if (!plan.step())
                throw ApiError::notFound("This membership was not found.");
            const std::string name = plan.text(0);
            const std::int64_t price = plan.integer(1);
            const int days = static_cast<int>(plan.integer(2));
            // Inactive stops new sales only; customers who already hold the plan keep it and its
            // discount.
            if (plan.text(3) != "active")
                throw ApiError::conflict("plan_not_on_sale", name + " is no longer sold.");
            const std::string today = call.today().date;
            // Only the same plan is refused while it runs, its last day included. A customer may
            // hold different plans together, and membershipDiscount then picks the highest
            // percent.
            if (db.integer("SELECT id FROM customer_memberships WHERE customer_id = ? AND plan_id = ? "
                           "AND status = 'active' AND (ends_on IS NULL OR ends_on >= ?)",
                           customerId, *planId, today))
                throw ApiError::conflict("membership_active", "This customer already has " + name + ".");

            billing::InvoiceDraft draft;
            draft.businessId = member.businessId;
            draft.branchId = *branchId;
            draft.customerId = customerId;
            draft.date = today;
            draft.createdBy = call.signedIn().userId;
            draft.createdAt = call.now();
            // A sale like a package: in the subtotal, taxed at the salon's default rate, in every sales figure.
            billing::LineDraft line;
            // The line takes the plan's name and price as they stand at the moment of sale, and
            // refId points back to the plan.
            line.type = "membership";
            line.refId = *planId;
            line.description = "Membership " + name;
            line.unitMinor = price;
            line.taxRateId = billing::defaultTaxRate(db, member.businessId);
            draft.lines.push_back(line);
            // compute works from the finished draft, so the line has to be in it before this call.
            const std::int64_t invoiceId = billing::insertInvoice(db, draft, billing::compute(db, draft));
            billing::settle(db, invoiceId, call.now());
            // The membership starts today, with no test here of whether the bill has been paid. A
            // 30-day plan sold on 1 March ends on 31 March, and that day still counts.
            db.run("INSERT INTO customer_memberships (business_id, customer_id, plan_id, starts_on, ends_on, "
                   "status, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?)",
                   member.businessId, customerId, *planId, today, addDays(today, days), call.now());
            return Reply{201};
        },
        {Access::Signed, {"billing.create"}, std::nullopt});
}

} // namespace tavimo::devserver::loyalty
