#include "offer_form.h"

#include "formats.h"
#include "records.h"

#include <algorithm>
#include <cctype>

namespace tavimo::devserver::offers {
namespace {

constexpr const char* kColumns =
    "o.id, o.business_id, o.name, o.code, o.type, o.value_minor, o.max_discount_minor, o.min_amount_minor, "
    "o.starts_on, o.ends_on, o.weekdays, o.audience, o.applies_to, o.target_ids, o.per_customer_limit, "
    "o.usage_limit, o.show_in_marketplace, o.status";

template <typename T> std::vector<T> listFrom(const std::string& text) {
    std::vector<T> out;
    const Json list = Json::parse(text, nullptr, false);
    if (list.is_array())
        for (const Json& item : list)
            if (item.is_number_integer())
                out.push_back(static_cast<T>(item.get<std::int64_t>()));
    return out;
}

template <typename T> std::string listText(const std::vector<T>& list) {
    Json out = Json::array();
    for (T item : list)
        out.push_back(static_cast<std::int64_t>(item));
    return out.dump();
}

Offer fromRow(Statement& row) {
    Offer o;
    o.id = row.integer(0);
    o.businessId = row.integer(1);
    o.name = row.text(2);
    o.code = row.text(3);
    o.type = row.text(4);
    o.valueMinor = row.integer(5);
    o.maxDiscountMinor = row.optInteger(6);
    o.minAmountMinor = row.integer(7);
    o.startsOn = row.text(8);
    o.endsOn = row.text(9);
    o.weekdays = listFrom<int>(row.text(10));
    o.audience = row.text(11);
    o.appliesTo = row.text(12);
    o.targetIds = listFrom<std::int64_t>(row.text(13));
    o.perCustomerLimit = row.optInteger(14);
    o.usageLimit = row.optInteger(15);
    o.showInMarketplace = row.flag(16);
    o.status = row.text(17);
    return o;
}

// The first broken rule of a form: 422 with the one message, also under its key.
[[noreturn]] void refuse(const std::string& key, const std::string& message) {
    throw ApiError(422, "validation_failed", message).field(key, message);
}

size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

bool present(const Body& body, const char* key) {
    return body.json().contains(key);
}

// A text or a number of the body as text ("12.5", 12.5 → "12.5"); none when absent or null.
std::optional<std::string> decimalText(const Body& body, const char* key) {
    auto it = body.json().find(key);
    if (it == body.json().end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return trim(it->get<std::string>());
    if (it->is_number())
        return it->dump();
    return std::string("?");
}

// A whole number above 0, or none for null; anything else is refused with `message`.
std::optional<std::int64_t> limitOf(const Body& body, const char* key, const std::string& message) {
    const Json& value = body.json().at(key);
    if (value.is_null())
        return std::nullopt;
    std::optional<std::int64_t> limit;
    if (value.is_number_integer())
        limit = value.get<std::int64_t>();
    else if (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<std::int64_t>(value.get<double>())))
        limit = static_cast<std::int64_t>(value.get<double>());
    if (!limit || *limit < 1 || *limit > 1000000)
        refuse(key, message);
    return limit;
}

std::vector<std::int64_t> idsOf(const Body& body, const char* key, const std::string& message) {
    const Json& value = body.json().at(key);
    std::vector<std::int64_t> ids;
    if (value.is_null())
        return ids;
    if (!value.is_array())
        refuse(key, message);
    for (const Json& item : value) {
        if (!item.is_number_integer() || item.get<std::int64_t>() <= 0)
            refuse(key, message);
        const std::int64_t id = item.get<std::int64_t>();
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

bool validDay(Db& db, std::int64_t businessId, const std::string& text) {
    return text.size() == 10 && businessDate(db, businessId, text).has_value();
}

} // namespace

std::string weekdayName(int weekday) {
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "";
}

Offer load(Db& db, std::int64_t businessId, std::int64_t offerId) {
    auto row = db.query(std::string("SELECT ") + kColumns + " FROM offers o WHERE o.id = ? AND o.business_id = ?",
                        offerId, businessId);
    if (!row.step())
        throw ApiError::notFound("This offer was not found.");
    return fromRow(row);
}

std::optional<Offer> byCode(Db& db, std::int64_t businessId, const std::string& code) {
    std::string upper = trim(code);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto row = db.query(std::string("SELECT ") + kColumns +
                            " FROM offers o WHERE o.business_id = ? AND o.code = ? AND o.status <> 'ended' LIMIT 1",
                        businessId, upper);
    if (!row.step())
        return std::nullopt;
    return fromRow(row);
}

Offer read(Db& db, const Body& body, Offer offer, bool isNew) {
    const std::int64_t businessId = offer.businessId;
    if (isNew || present(body, "name")) {
        offer.name = body.trimmed("name");
        if (offer.name.empty())
            refuse("name", "Give the offer a name.");
        if (characters(offer.name) > 80)
            refuse("name", "Keep the name under 80 characters.");
    }
    if (isNew || present(body, "code")) {
        std::string code = body.trimmed("code");
        if (code.empty())
            refuse("code", "Give the offer a code, for example DIWALI20.");
        for (char& c : code) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (!std::isalnum(u) && c != '-' && c != '_')
                refuse("code", "A code has only letters, digits, - and _, for example DIWALI20.");
            c = static_cast<char>(std::toupper(u));
        }
        if (code.size() > 30)
            refuse("code", "Keep the code under 30 characters.");
        if (db.integer("SELECT id FROM offers WHERE business_id = ? AND code = ? AND status <> 'ended' AND id <> ?",
                       businessId, code, offer.id))
            refuse("code", "Another offer already uses the code " + code + ".");
        offer.code = code;
    }
    if (isNew) {
        offer.type = body.trimmed("type");
        if (offer.type != "percent" && offer.type != "fixed")
            refuse("type", "Choose % off or \u20b9 off.");
    }
    if (isNew || present(body, "value")) {
        const std::string text = decimalText(body, "value").value_or("");
        const std::optional<std::int64_t> minor = text.find(',') == std::string::npos || offer.type == "fixed"
                                                      ? parseAmount(text)
                                                      : std::nullopt;
        if (offer.type == "percent") {
            if (!minor || *minor < 100 || *minor > 10000)
                refuse("value", "Enter the percent as a number from 1 to 100.");
        } else if (!minor || *minor <= 0) {
            refuse("value", "Enter the amount off, for example 200.");
        }
        offer.valueMinor = *minor;
    }
    if (present(body, "maxDiscount")) {
        const std::optional<std::string> text = decimalText(body, "maxDiscount");
        offer.maxDiscountMinor.reset();
        if (text && !text->empty()) {
            const std::optional<std::int64_t> minor = parseAmount(*text);
            if (!minor)
                refuse("maxDiscount", "Enter the max discount as an amount, for example 500.");
            if (*minor < 0)
                refuse("maxDiscount", "The max discount cannot be below 0.");
            offer.maxDiscountMinor = minor;
        }
    }
    if (offer.type == "fixed")
        offer.maxDiscountMinor.reset(); // a fixed amount is its own cap
    if (present(body, "minAmount")) {
        const std::string text = decimalText(body, "minAmount").value_or("0");
        const std::optional<std::int64_t> minor = parseAmount(text.empty() ? "0" : text);
        if (!minor || *minor < 0)
            refuse("minAmount", "Enter the minimum bill as an amount, for example 1000.");
        offer.minAmountMinor = *minor;
    }
    if (isNew || present(body, "startsOn")) {
        offer.startsOn = body.trimmed("startsOn");
        if (!validDay(db, businessId, offer.startsOn))
            refuse("startsOn", "Choose the first day of the offer.");
    }
    if (isNew || present(body, "endsOn")) {
        offer.endsOn = body.trimmed("endsOn");
        if (!validDay(db, businessId, offer.endsOn))
            refuse("endsOn", "Choose the last day of the offer.");
    }
    if (offer.endsOn < offer.startsOn)
        refuse("endsOn", "The offer cannot end before it starts.");
    if (present(body, "weekdays")) {
        const std::string message = "Days are 1 (Monday) to 7 (Sunday).";
        std::vector<int> days;
        for (std::int64_t day : idsOf(body, "weekdays", message)) {
            if (day > 7)
                refuse("weekdays", message);
            days.push_back(static_cast<int>(day));
        }
        std::sort(days.begin(), days.end());
        offer.weekdays = days;
    }
    if (isNew || present(body, "audience")) {
        offer.audience = body.trimmed("audience");
        if (offer.audience != "all" && offer.audience != "first_visit" && offer.audience != "vip")
            refuse("audience", "Choose who can use the offer.");
    }
    if (isNew || present(body, "appliesTo")) {
        offer.appliesTo = body.trimmed("appliesTo");
        if (offer.appliesTo != "all" && offer.appliesTo != "services" && offer.appliesTo != "categories")
            refuse("appliesTo", "Choose what the offer applies to.");
    }
    if (present(body, "targetIds"))
        offer.targetIds = idsOf(body, "targetIds", "Choose services of this salon.");
    if (offer.appliesTo == "all") {
        offer.targetIds.clear();
    } else {
        if (offer.targetIds.empty())
            refuse("targetIds", offer.appliesTo == "services" ? "Choose at least one service."
                                                              : "Choose at least one category.");
        const char* table = offer.appliesTo == "services" ? "SELECT id FROM services WHERE id = ? AND business_id = ?"
                                                          : "SELECT id FROM categories WHERE id = ? AND business_id = ?";
        for (std::int64_t id : offer.targetIds)
            if (!db.integer(table, id, businessId))
                refuse("targetIds", offer.appliesTo == "services" ? "Choose services of this salon."
                                                                  : "Choose categories of this salon.");
    }
    if (present(body, "perCustomerLimit"))
        offer.perCustomerLimit =
            limitOf(body, "perCustomerLimit", "Times per customer: enter a whole number above 0, or leave it empty.");
    if (present(body, "usageLimit"))
        offer.usageLimit = limitOf(body, "usageLimit", "Total uses: enter a whole number above 0, or leave it empty.");
    if (const std::optional<bool> shown = body.flag("showInMarketplace"))
        offer.showInMarketplace = *shown;
    return offer;
}

void insert(Db& db, Offer& offer, std::int64_t now) {
    db.run("INSERT INTO offers (business_id, name, code, type, value_minor, max_discount_minor, min_amount_minor, "
           "starts_on, ends_on, weekdays, audience, applies_to, target_ids, per_customer_limit, usage_limit, "
           "show_in_marketplace, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           offer.businessId, offer.name, offer.code, offer.type, offer.valueMinor, offer.maxDiscountMinor,
           offer.minAmountMinor, offer.startsOn, offer.endsOn, listText(offer.weekdays), offer.audience,
           offer.appliesTo, listText(offer.targetIds), offer.perCustomerLimit, offer.usageLimit,
           offer.showInMarketplace, offer.status, now);
    offer.id = db.lastInsertId();
}

void update(Db& db, const Offer& offer) {
    db.run("UPDATE offers SET name = ?, code = ?, value_minor = ?, max_discount_minor = ?, min_amount_minor = ?, "
           "starts_on = ?, ends_on = ?, weekdays = ?, audience = ?, applies_to = ?, target_ids = ?, "
           "per_customer_limit = ?, usage_limit = ?, show_in_marketplace = ?, status = ? WHERE id = ?",
           offer.name, offer.code, offer.valueMinor, offer.maxDiscountMinor, offer.minAmountMinor, offer.startsOn,
           offer.endsOn, listText(offer.weekdays), offer.audience, offer.appliesTo, listText(offer.targetIds),
           offer.perCustomerLimit, offer.usageLimit, offer.showInMarketplace, offer.status, offer.id);
}

std::string stateOf(const Offer& offer, const std::string& today) {
    if (offer.status == "ended")
        return "ended";
    if (offer.status == "paused")
        return "paused";
    if (today < offer.startsOn)
        return "upcoming";
    if (today > offer.endsOn)
        return "expired";
    return "live";
}

Json listJson(Db& db, const ServerContext& server, std::int64_t businessId, const std::string& today) {
    auto rows = db.query(std::string("SELECT ") + kColumns +
                             ", COUNT(i.id), COALESCE(SUM(i.coupon_discount), 0) FROM offers o "
                             "LEFT JOIN offer_redemptions r ON r.offer_id = o.id "
                             "LEFT JOIN invoices i ON i.id = r.invoice_id AND i.status <> 'cancelled' "
                             "WHERE o.business_id = ? GROUP BY o.id ORDER BY o.status = 'ended', o.id DESC",
                         businessId);
    const std::string page = salonLink(db, server, businessId);
    Json list = Json::array();
    while (rows.step()) {
        const Offer o = fromRow(rows);
        Json weekdays = Json::array();
        for (int day : o.weekdays)
            weekdays.push_back(day);
        Json targets = Json::array();
        for (std::int64_t id : o.targetIds)
            targets.push_back(id);
        list.push_back(Json{
            {"id", o.id},
            {"name", o.name},
            {"code", o.code},
            {"type", o.type},
            {"value", formatAmount(o.valueMinor)},
            {"maxDiscount", o.maxDiscountMinor ? Json(formatAmount(*o.maxDiscountMinor)) : Json()},
            {"minAmount", formatAmount(o.minAmountMinor)},
            {"startsOn", o.startsOn},
            {"endsOn", o.endsOn},
            {"weekdays", std::move(weekdays)},
            {"audience", o.audience},
            {"appliesTo", o.appliesTo},
            {"targetIds", std::move(targets)},
            {"perCustomerLimit", nullable(o.perCustomerLimit)},
            {"usageLimit", nullable(o.usageLimit)},
            {"status", o.status},
            {"state", stateOf(o, today)},
            {"usedCount", rows.integer(18)},
            {"discountGiven", formatAmount(rows.integer(19))},
            // The salon's page opened on the offer, where the app shows it; none when it is kept off the page.
            {"salonLink", o.showInMarketplace ? Json(page + "?offer=" + o.code) : Json()},
            {"showInMarketplace", o.showInMarketplace},
        });
    }
    return list;
}

} // namespace tavimo::devserver::offers
