/*
 * Serves a business's loyalty settings and the adjustment of a customer's points by hand, and
 * reads the decimals typed into the settings form. The settings handler gathers the refusals of
 * all its fields before it throws, so nothing is written unless the whole form is valid. An
 * adjustment becomes one more ledger entry through addPoints, once points() and config() have
 * shown that the new balance is neither negative nor worth too much.
 */
#include "loyalty_programme.h"

#include "customer_routes.h"
#include "loyalty_routes.h"

#include "devserver/formats.h"
#include "devserver/records.h"

#include <charconv>
#include <cmath>

namespace tavimo::devserver::loyalty {

namespace {

// The settings form's refusals: the tab shows only the message, so the message is the first problem's text.
struct Refusals {
    FieldErrors fields;
    std::string first;
    void add(const char* key, const std::string& text) {
        if (first.empty())
            first = text;
        fields.add(key, text);
    }
    // Must run before the write: decimalField puts 0 in place of a refused value, and this throw
    // is what keeps that 0 out of the database.
    void throwIfAny() const {
        if (!first.empty())
            fields.throwIfAny(first);
    }
};

// One decimal field of the settings, from 0 to `most`.
double decimalField(const Body& body, const char* key, double most, const std::string& refusal, Refusals& out) {
    // A missing key becomes a null Json, which readDecimal refuses, so a decimal left out of the
    // form is an error and not a silent 0. A JSON number can arrive negative, hence the test below
    // zero.
    const std::optional<double> value = readDecimal(body.json().contains(key) ? body.json()[key] : Json());
    if (!value || *value < 0 || *value > most) {
        out.add(key, refusal);
        return 0;
    }
    return *value;
}

} // namespace

std::optional<double> readDecimal(const Json& value) {
    // Infinity and NaN are turned away here because NaN would pass a caller's range test: both
    // value < 0 and value > most are false for it.
    if (value.is_number())
        return std::isfinite(value.get<double>()) ? std::optional<double>(value.get<double>()) : std::nullopt;
    if (!value.is_string())
        return std::nullopt;
    const std::string text = trim(value.get<std::string>());
    // Digits with at most one point between them: no signs, exponents or words.
    size_t digits = 0, points = 0;
    // from_chars alone would also take a minus sign, an exponent such as 1e5, or the words inf and
    // nan, so the characters are checked first. "0.25" gives three digits and one point and goes
    // on; "1,5" and "-2" stop at their first odd character.
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1 || text.size() > 20)
        return std::nullopt;
    double out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return out;
}

void addProgrammeRoutes(Router& router) {
    router.get(
        "/businesses/{businessId}/loyalty",
        [](Call& call) -> Reply {
            const Config c = config(call.db, call.business().businessId);
            return Reply{200, Json{{"loyalty", Json{{"enabled", c.enabled},
                                                    {"pointsPerUnit", c.pointsPerUnit},
                                                    {"pointValue", c.pointValue},
                                                    {"minRedeemPoints", c.minRedeemPoints},
                                                    {"maxRedeemPercent", c.maxRedeemPercent},
                                                    {"expiryDays", nullable(c.expiryDays)}}}}};
        },
        {Access::Signed, {"loyalty.manage"}, std::nullopt});

    router.put(
        "/businesses/{businessId}/loyalty",
        [](Call& call) -> Reply {
            const Body& body = call.body;
            Refusals errors;
            constexpr double kAny = 1e12;
            // A form that leaves out enabled saves the programme as off, although a new business
            // starts with it on.
            const bool enabled = body.flag("enabled").value_or(false);
            const double perUnit = decimalField(body, "pointsPerUnit", kAny,
                                                "Points per ₹1 spent must be a number of 0 or more.", errors);
            const double value = decimalField(body, "pointValue", kAny,
                                              "Value of 1 point must be a number of 0 or more.", errors);
            const std::int64_t least = body.integer("minRedeemPoints").value_or(0);
            if (least < 0)
                errors.add("minRedeemPoints", "Minimum points to redeem must be 0 or more.");
            const double most = decimalField(body, "maxRedeemPercent", 100,
                                             "Points can pay up to (%) must be a number from 0 to 100.", errors);
            const std::optional<std::int64_t> expiry = body.integer("expiryDays");
            if (expiry && (*expiry < 1 || *expiry > 36500))
                errors.add("expiryDays", "Points expire after: enter a number of days of 1 or more, or leave it empty.");
            // The points customers hold stay worth no more than the bound of every kept total.
            const std::int64_t mostHeld =
                call.db.integer("SELECT COALESCE(MAX(held), 0) FROM (SELECT SUM(points) AS held FROM loyalty_points "
                                "WHERE business_id = ? GROUP BY customer_id)",
                                call.business().businessId)
                    .value_or(0);
            // The largest ledger sum is taken without regard to expiry, since a longer expiry can
            // bring lapsed points back. At least one point is assumed, so a huge value is refused
            // even when nobody holds any. With 640 points held and a value of 2, the worth is 640
            // * 2 * 100 = 128000 paise. A value already refused is 0 here and adds no second
            // message.
            if (!worthWithinBound(value, std::max<std::int64_t>(mostHeld, 1)))
                errors.add("pointValue", "At this value the points a customer holds would be worth more than " +
                                             maxTotalText() + ".");
            errors.throwIfAny();
            // business_id is the primary key, so a business has one row: the first save inserts
            // it, and later ones overwrite all six settings, not just the changed ones.
            call.db.run("INSERT INTO loyalty_settings (business_id, enabled, points_per_unit, point_value, "
                        "min_redeem_points, max_redeem_percent, expiry_days) VALUES (?, ?, ?, ?, ?, ?, ?) "
                        "ON CONFLICT (business_id) DO UPDATE SET enabled = excluded.enabled, "
                        "points_per_unit = excluded.points_per_unit, point_value = excluded.point_value, "
                        "min_redeem_points = excluded.min_redeem_points, "
                        "max_redeem_percent = excluded.max_redeem_percent, expiry_days = excluded.expiry_days",
                        call.business().businessId, enabled, perUnit, value, least, most, expiry);
            return Reply{200};
        },
        {Access::Signed, {"loyalty.manage"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/customers/{customerId}/loyalty/adjust",
        [](Call& call) -> Reply {
            const std::int64_t customerId = customers::ofBusiness(call, "customerId");
            const std::optional<std::int64_t> change = call.body.integer("points");
            const std::string note = call.body.trimmed("note");
            FieldErrors errors;
            if (!change || *change == 0)
                errors.add("points", "Enter the points as a whole number, for example 50 or -20.");
            else if (std::llabs(*change) > 10'000'000)
                errors.add("points", "Enter at most 1,00,00,000 points at a time, added or taken away.");
            if (note.size() < 3)
                errors.add("note", "Give a short reason (at least 3 letters).");
            else if (characterCount(note) > 500)
                errors.add("note", "Keep the reason under 500 characters.");
            errors.throwIfAny();
            // This is the balance after expiry. With 30 points held, -50 would leave -20 and is
            // refused; once the points have lapsed, any deduction is refused.
            const std::int64_t held = points(call.db, customerId, call.now());
            if (held + *change < 0)
                throw ApiError(422, "validation_failed", "The customer has only " + std::to_string(held) + " points.")
                    .field("points", "The customer has only " + std::to_string(held) + " points; take away at most that.");
            if (!worthWithinBound(config(call.db, call.business().businessId).pointValue, held + *change))
                throw ApiError(422, "validation_failed", "These points would be worth more than " + maxTotalText() + ".")
                    .field("points", "With these the customer's points would be worth more than " + maxTotalText() + ".");
            // The zero test above matters here: addPoints writes nothing for 0, and lastInsertId
            // would then not name a row of this adjustment. The reason "adjusted" keeps the entry
            // out of the lifetime points, which count "earned" entries alone.
            addPoints(call.db, call.business().businessId, customerId, *change, "adjusted", std::nullopt, call.now());
            call.db.run("UPDATE loyalty_points SET note = ?, created_by = ? WHERE id = ?", note,
                        call.signedIn().userId, call.db.lastInsertId());
            return Reply{200};
        },
        {Access::Signed, {"loyalty.manage"}, std::nullopt});
}

} // namespace tavimo::devserver::loyalty
