/*
 * Keeps a salon's profile, logo, branches and opening hours, and serves the public pages and logo
 * pictures made from them. A form's body is first read into a list of column changes with its
 * errors gathered on the side; only when there are none does applyChanges write them. An absent
 * key leaves its column alone, while a blank optional text clears it. The logo's number ties the
 * stored row, the address in logo_url and the public file route together, so these three must
 * change together.
 */
#include "settings_routes.h"

#include "formats.h"
#include "map_routes.h"
#include "records.h"
#include "salon_setup.h"
#include "seed.h"
#include "settings_checks.h"

#include <cctype>
#include <functional>

namespace tavimo::devserver {
namespace {

constexpr size_t kMaxLogoBytes = 2 * 1024 * 1024;
constexpr unsigned kMaxLogoSide = 2048;
// Base64 makes four characters of three bytes, so the largest picture takes 2796204 characters;
// another 65536 are left for the JSON around them.
constexpr size_t kLogoBodyBytes = (kMaxLogoBytes + 2) / 3 * 4 + 64 * 1024;
// One text for each way a picture can be refused: bad Base64, no PNG header, too many bytes or too
// long a side.
const char* const kUnreadablePicture = "That picture could not be read.";
// Starts on Monday, so weekday 1 to 7 is read at index weekday - 1.
const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A key of a PATCH body: absent (nothing changes), null, or a value.
bool present(const Body& body, const char* key) { return body.json().contains(key); }

std::string atMost(size_t max) { return "At most " + std::to_string(max) + " characters."; }

// The trimmed text of a key that is present; "" for null.
std::string textOf(const Body& body, const char* key) { return body.trimmed(key); }

// None is stored as NULL, so an optional column holds either a real text or NULL, not an empty
// string.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

// "560 038" and "SW1A-1AA" pass, "560,038" does not. Only ASCII letters are meant to count here,
// and the length is taken in bytes.
bool validPostcode(const std::string& postcode) {
    if (postcode.size() < 3 || postcode.size() > 10)
        return false;
    for (unsigned char c : postcode)
        if (!std::isalnum(c) && c != ' ' && c != '-')
            return false;
    return true;
}

// One settable column of a record: its body key, its column, and the check of a non-empty text.
struct TextColumn {
    const char* key;
    const char* column;
    // Called by readTexts for non-empty text alone, so a check need not deal with blanks.
    std::function<std::optional<std::string>(const std::string&)> check; // the error, or none
};

// Builds a check for a table row. The limit is copied into the returned function, which is kept
// long after this call ends. Characters are counted, not bytes, so accented or Indian scripts get
// the same room.
std::function<std::optional<std::string>(const std::string&)> length(size_t max) {
    return [max](const std::string& text) -> std::optional<std::string> {
        if (characterCount(text) > max)
            return atMost(max);
        return std::nullopt;
    };
}

// A text of one line (a name, a number): `max` characters, no line breaks.
std::function<std::optional<std::string>(const std::string&)> line(size_t max) {
    return [max](const std::string& text) { return nameProblem(text, max); };
}

std::optional<std::string> phoneError(const std::string& text) {
    if (!validPhone(text))
        return "Enter a phone number of at least 10 digits.";
    return std::nullopt;
}

std::optional<std::string> emailError(const std::string& text) {
    // The length here is in bytes, unlike the limits made by length().
    if (text.size() > 160 || !looksLikeEmail(text))
        return "Enter a valid email address.";
    return std::nullopt;
}

// A column's new value: one SET clause and its bound value.
struct Change {
    std::string column;
    // None writes NULL; which of the two values is bound depends on isNumber alone.
    std::optional<std::string> text;
    std::optional<double> number;
    // Needed because an empty number is a value of its own: it clears a coordinate, and must not
    // be taken for a missing text.
    bool isNumber = false;
};

void applyChanges(Db& db, const char* table, std::int64_t id, const std::vector<Change>& changes) {
    // Column names come from the fixed tables above, never from the request; values are bound.
    for (const Change& change : changes) {
        // One UPDATE for each change, so an empty list writes nothing, and if a column came twice
        // the later value would stay. Table and column names cannot be bound as parameters, which
        // is why they are joined into the text.
        const std::string sql = std::string("UPDATE ") + table + " SET " + change.column + " = ? WHERE id = ?";
        if (change.isNumber)
            db.run(sql, change.number, id);
        else
            db.run(sql, change.text, id);
    }
}

// Reads the text keys of `columns` that the body holds (all of them when `all`), checking each.
void readTexts(const Body& body, const std::vector<TextColumn>& columns, FieldErrors& errors,
               std::vector<Change>& changes) {
    for (const TextColumn& c : columns) {
        // An absent key adds no change, which is what lets one form send part of a record without
        // wiping the rest.
        if (!present(body, c.key))
            continue;
        const std::string text = textOf(body, c.key);
        // Blank text skips the check, so an optional field can be cleared even though its check
        // would refuse an empty value.
        if (!text.empty())
            if (auto error = c.check(text))
                errors.add(c.key, *error);
        // The change is added even when the check failed, so the list must not be applied before
        // errors.throwIfAny() has run.
        changes.push_back({c.column, nonEmpty(text), std::nullopt, false});
    }
}

const std::vector<TextColumn>& profileColumns() {
    // Built once, on the first call, and shared by later requests; nothing may change it
    // afterwards.
    static const std::vector<TextColumn> columns = {
        {"phone", "phone", phoneError},
        {"email", "email", emailError},
        {"legalName", "legal_name", line(120)},
        {"taxId", "tax_id", line(20)},
        {"description", "description", length(1000)},
    };
    return columns;
}

const std::vector<TextColumn>& branchColumns() {
    // The order of these rows is the order in which readTexts checks the fields and adds their
    // errors.
    static const std::vector<TextColumn> columns = {
        {"addressLine1", "address_line1", length(160)},
        {"addressLine2", "address_line2", length(160)},
        {"area", "area", length(80)},
        {"city", "city", length(80)},
        {"state", "state", length(80)},
        {"postcode", "postcode",
         [](const std::string& text) -> std::optional<std::string> {
             if (!validPostcode(text))
                 return "Enter a valid PIN code.";
             return std::nullopt;
         }},
        {"phone", "phone", phoneError},
        {"email", "email", emailError},
    };
    return columns;
}

// The branch body's changes in the form's order; `creating` needs a name and drops nothing else.
std::vector<Change> readBranch(const Body& body, bool creating) {
    // Errors are gathered over the whole body, so one answer can name each wrong field. The list
    // is returned only after throwIfAny has let it pass, so callers may apply it straight away.
    FieldErrors errors;
    std::vector<Change> changes;
    // The name is the one text here that cannot be cleared: a new branch must have it, and a PATCH
    // that holds a blank one is refused.
    if (creating || present(body, "name")) {
        const std::string name = textOf(body, "name");
        if (name.empty())
            errors.add("name", "Enter the branch name.");
        else if (auto problem = nameProblem(name, 80))
            errors.add("name", *problem);
        changes.push_back({"name", name, std::nullopt, false});
    }
    readTexts(body, branchColumns(), errors, changes);
    // Each key is also the column's name, so renaming one means renaming the other. The limits
    // themselves are allowed: -90 and 90 both pass as a latitude.
    const std::pair<const char*, double> coordinates[] = {{"latitude", 90}, {"longitude", 180}};
    for (const auto& [key, limit] : coordinates) {
        if (!present(body, key))
            continue;
        // No value for a key that is present passes the range test and goes on as an empty number,
        // which clears the column.
        const std::optional<double> value = body.number(key);
        if (value && (*value < -limit || *value > limit))
            errors.add(key, std::string("Enter a ") + key + " between -" + std::to_string(int(limit)) + " and " +
                                std::to_string(int(limit)) + ".");
        changes.push_back({key, std::nullopt, value, true});
    }
    if (present(body, "cancellationPolicy")) {
        const std::string policy = textOf(body, "cancellationPolicy");
        if (characterCount(policy) > 1000)
            errors.add("cancellationPolicy", atMost(1000));
        changes.push_back({"cancellation_policy", nonEmpty(policy), std::nullopt, false});
    }
    const std::pair<const char*, const char*> switches[] = {{"walkInQueue", "walk_in_queue"},
                                                            {"onlineBooking", "online_booking"}};
    // A switch without a value is left as it is; true and false are stored as 1 and 0.
    for (const auto& [key, column] : switches)
        if (std::optional<bool> on = body.flag(key))
            changes.push_back({column, std::nullopt, *on ? 1.0 : 0.0, true});
    errors.throwIfAny();
    return changes;
}

// Runs requireBranch before handing out the id, so a handler that takes its branch from here has
// had it checked against the caller's membership.
std::int64_t branchOf(Call& call) {
    const std::int64_t branchId = call.id("branchId");
    requireBranch(call.db, call.business(), branchId);
    return branchId;
}

// The week of a PUT …/hours body: open days only, each weekday once, opening before closing.
std::vector<std::tuple<int, std::string, std::string>> readHours(const Body& body) {
    // Returns just the days given, in the order given. The route replaces the whole week with
    // them, so a day left out is closed, and an empty list closes the branch all week.
    const Json& json = body.json();
    if (!json.contains("hours") || !json["hours"].is_array())
        throw ApiError::badRequest("The value of \"hours\" must be a list.");
    const Json& list = json["hours"];
    // A refusal names the day by its place in the list ("hours.2.closes"), with the same words as the message.
    const auto refuse = [](const std::string& key, const std::string& text) {
        return ApiError(422, "validation_failed", text).field(key, text);
    };
    // Eight entries must repeat a day, so the list is refused before its entries are read.
    if (list.size() > 7)
        throw refuse("hours", "Give each day of the week at most once.");
    std::vector<std::tuple<int, std::string, std::string>> week;
    // Indexed by weekday 1 to 7; place 0 is not used.
    bool seen[8] = {};
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& day = list[i];
        if (!day.is_object())
            throw ApiError::badRequest("Each opening day must be an object.");
        const std::string at = "hours." + std::to_string(i) + ".";
        const Body entry(day, at);
        const std::optional<std::int64_t> weekday = entry.integer("weekday");
        // Must come before the two lookups below, which use the weekday as an index.
        if (!weekday || *weekday < 1 || *weekday > 7)
            throw refuse(at + "weekday", "Each day needs a weekday from 1 (Monday) to 7 (Sunday).");
        const std::string name = kWeekdays[*weekday - 1];
        if (seen[*weekday])
            throw refuse(at + "weekday", name + " is given more than once.");
        seen[*weekday] = true;
        const std::string opens = entry.text("opens").value_or("");
        const std::string closes = entry.text("closes").value_or("");
        const std::optional<int> from = clockMinutes(opens), to = clockMinutes(closes);
        // When both times are unreadable the refusal names the opening time; "closes" is named
        // only when "opens" could be read.
        if (!from || !to)
            throw refuse(at + (from ? "closes" : "opens"), name + ": enter the times as HH:MM.");
        // Times are compared as minutes within one day, so hours running past midnight cannot be
        // given: 18:00 to 02:00 is 1080 against 120 and is refused. Equal times are refused too.
        if (*from >= *to)
            throw refuse(at + "closes", name + ": the closing time must be after the opening time.");
        week.emplace_back(int(*weekday), opens, closes);
    }
    return week;
}

// "{businessId}-{n}.png" → (businessId, n).
std::optional<std::pair<std::int64_t, std::int64_t>> logoName(const std::string& name) {
    const size_t dash = name.find('-');
    // After the dash there must be at least one digit and ".png": for "12-3.png" the dash is at 2
    // and the length is 8, just 2 + 6.
    if (dash == std::string::npos || name.size() < dash + 6 || name.substr(name.size() - 4) != ".png")
        return std::nullopt;
    auto number = [](const std::string& digits) -> std::optional<std::int64_t> {
        // Fifteen digits fit 64 bits, so stoll cannot overflow. Without leading zeros each logo
        // has a single address.
        if (digits.empty() || digits.size() > 15 || digits[0] == '0')
            return std::nullopt;
        for (unsigned char c : digits)
            if (!std::isdigit(c))
                return std::nullopt;
        return std::stoll(digits);
    };
    auto business = number(name.substr(0, dash));
    // What lies between the dash and ".png": in "12-3.png" that is 8 - 4 - 2 - 1 = 1 character,
    // "3".
    auto n = number(name.substr(dash + 1, name.size() - 4 - dash - 1));
    if (!business || !n)
        return std::nullopt;
    return std::make_pair(*business, *n);
}

// Where the service serves a business's logo; kept as a path (see businessJson).
std::string logoPath(std::int64_t businessId, std::int64_t n) {
    // logoName must be able to read back what is written here, and the start must match the file
    // route in addRoutes.
    return "/files/logos/" + std::to_string(businessId) + "-" + std::to_string(n) + ".png";
}

// Escapes the title but puts the body in as it is, so callers must escape each text they build
// into it.
Reply htmlPage(const std::string& title, const std::string& body) {
    std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                       htmlEscape(title) + "</title></head><body>" + body + "</body></html>";
    Reply reply = rawReply("text/html; charset=utf-8", std::move(page));
    // Tells the browser to load no scripts, styles or pictures for these pages. Adding any of them
    // to a page has no effect until this policy allows it.
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'");
    return reply;
}

} // namespace

// The key pairs the business with its logo number, the same two numbers that make up the logo's
// address. Deleting a business takes its logos along where foreign keys are enforced.
std::string SettingsRoutes::schema() const {
    // The uploaded logos, as the Base64 text they arrived in; only the newest of a business is kept.
    return "CREATE TABLE IF NOT EXISTS business_logos ("
           "  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
           "  n INTEGER NOT NULL,"
           "  data TEXT NOT NULL,"
           "  created_at INTEGER NOT NULL,"
           "  PRIMARY KEY (business_id, n));";
}

void SettingsRoutes::addRoutes(Router& router) {
    // The handlers keep a reference to the context itself, not to this local name, so it must live
    // as long as the router.
    ServerContext& server = m_server;
    const std::vector<std::string> manage{"business.manage"};
    const std::vector<std::string> branches{"branches.manage"};

    // The profile form or the colour form: only the keys present change.
    router.patch(
        "/businesses/{businessId}",
        [&server](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            FieldErrors errors;
            std::vector<Change> changes;
            if (present(call.body, "name")) {
                const std::string name = textOf(call.body, "name");
                if (name.empty())
                    errors.add("name", "Enter the salon's name.");
                else if (auto problem = nameProblem(name, 80))
                    errors.add("name", *problem);
                changes.push_back({"name", name, std::nullopt, false});
            }
            readTexts(call.body, profileColumns(), errors, changes);
            if (present(call.body, "brandColor")) {
                const Json& colour = call.body.json()["brandColor"];
                // Null removes the colour. Anything else must be a string in the exact form,
                // without blanks around it, since the colour is not trimmed like the other texts.
                if (colour.is_null())
                    changes.push_back({"brand_color", std::nullopt, std::nullopt, false});
                else if (colour.is_string() && isHexColour(colour.get<std::string>()))
                    changes.push_back({"brand_color", colour.get<std::string>(), std::nullopt, false});
                else
                    errors.add("brandColor", "Choose a colour as # and six hex digits.");
            }
            if (std::optional<bool> listed = call.body.flag("marketplaceVisible"))
                changes.push_back({"marketplace_visible", std::nullopt, *listed ? 1.0 : 0.0, true});
            // Nothing is written before this point, so one wrong field leaves the whole profile as
            // it was.
            errors.throwIfAny();
            applyChanges(call.db, "businesses", businessId, changes);
            return Reply{200, Json{{"business", businessJson(call.db, server, businessId)}}};
        },
        {Access::Signed, manage});

    router.post(
        "/businesses/{businessId}/branding/logo",
        [&server](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const std::optional<std::string> data = call.body.text("data");
            // Each step runs only if the one before gave a value, so bad Base64 and bytes that are
            // no PNG both end with an empty size.
            const std::optional<std::string> bytes = data ? decodeBase64Strict(*data) : std::nullopt;
            const std::optional<PngSize> size = bytes ? pngSize(*bytes) : std::nullopt;
            // The empty size is tested first; past it both bytes and size hold values and may be
            // read. The picture's own limit is needed beside the body limit, which leaves extra
            // room for the JSON.
            if (!size || bytes->size() > kMaxLogoBytes || size->width > kMaxLogoSide ||
                size->height > kMaxLogoSide)
                throw ApiError(422, "validation_failed", kUnreadablePicture).field("data", kUnreadablePicture);
            // Read before the delete below, which would make the count start again. Replacing logo
            // 3 gives 4 and so a new address, which a browser's cached copy of the old one does
            // not answer.
            const std::int64_t n =
                call.db.integer("SELECT COALESCE(MAX(n), 0) + 1 FROM business_logos WHERE business_id = ?",
                                businessId)
                    .value_or(1);
            call.db.run("DELETE FROM business_logos WHERE business_id = ?", businessId);
            // Keeps the Base64 as it was sent, already proved decodable above; the file route
            // decodes it at each request.
            call.db.run("INSERT INTO business_logos (business_id, n, data, created_at) VALUES (?, ?, ?, ?)",
                        businessId, n, *data, server.now());
            call.db.run("UPDATE businesses SET logo_url = ? WHERE id = ?", logoPath(businessId, n), businessId);
            return Reply{200, Json{{"business", businessJson(call.db, server, businessId)}}};
        },
        // The Base64 of the largest picture kept, with room for the JSON around it.
        withBodyLimit({Access::Signed, manage}, kLogoBodyBytes));

    router.del(
        "/businesses/{businessId}/branding/logo",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            call.db.run("DELETE FROM business_logos WHERE business_id = ?", businessId);
            // The address goes together with the row, since a logo_url left behind would point to
            // a picture that answers 404.
            call.db.run("UPDATE businesses SET logo_url = NULL WHERE id = ?", businessId);
            return Reply{200, Json::object()};
        },
        {Access::Signed, manage});

    router.get(
        "/businesses/{businessId}/branches",
        [](Call& call) -> Reply {
            const Member& member = call.business();
            Json list = Json::array();
            auto rows = call.db.query("SELECT id FROM branches WHERE business_id = ? ORDER BY position, id",
                                      member.businessId);
            // The ids are collected first, so this query has been read to its end before
            // branchJson uses the same database.
            std::vector<std::int64_t> ids;
            while (rows.step())
                ids.push_back(rows.integer(0));
            // Branches the member may not use are left out without a word, so the list can be
            // shorter than the salon's real one.
            for (std::int64_t id : ids)
                if (member.mayUseBranch(id))
                    list.push_back(branchJson(call.db, id));
            return Reply{200, Json{{"branches", std::move(list)}}};
        },
        {Access::Signed, {"business.manage", "branches.manage"}});

    router.post(
        "/businesses/{businessId}/branches",
        [&server](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            // Reads and checks the whole body before addBranch creates anything, so a refused form
            // leaves no half-made branch behind.
            const std::vector<Change> changes = readBranch(call.body, true);
            BranchDraft draft;
            draft.name = textOf(call.body, "name");
            const std::int64_t branchId = addBranch(call.db, server, businessId, draft);
            // The draft carries only the name; the other fields are written here in the same way
            // as by a PATCH. The name is in the list too and is simply written again with the same
            // value.
            applyChanges(call.db, "branches", branchId, changes);
            return Reply{201, Json{{"branch", branchJson(call.db, branchId)}}};
        },
        {Access::Signed, branches});

    router.patch(
        "/businesses/{businessId}/branches/{branchId}",
        [](Call& call) -> Reply {
            // The branch is checked before the body is read, so an id the caller may not use is
            // refused whatever the form holds.
            const std::int64_t branchId = branchOf(call);
            applyChanges(call.db, "branches", branchId, readBranch(call.body, false));
            return Reply{200, Json{{"branch", branchJson(call.db, branchId)}}};
        },
        {Access::Signed, branches});

    router.put(
        "/businesses/{businessId}/branches/{branchId}/hours",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            // Must come before the delete: a week that is refused then leaves the old hours in
            // place.
            const auto week = readHours(call.body);
            // The old week goes entirely, so the new rows need no matching with old ones and days
            // not sent become closed.
            call.db.run("DELETE FROM branch_hours WHERE branch_id = ?", branchId);
            for (const auto& [weekday, opens, closes] : week)
                call.db.run("INSERT INTO branch_hours (branch_id, weekday, opens, closes) VALUES (?, ?, ?, ?)",
                            branchId, weekday, opens, closes);
            return Reply{200, Json{{"branch", branchJson(call.db, branchId)}}};
        },
        {Access::Signed, branches});

    // The logos, for avatars, receipts and posters: a plain address without a token.
    router.root("GET", "/files/logos/{name}", [](Call& call) -> Reply {
        // A name that is not two plain numbers with a dash ends here, before the database is
        // asked.
        const auto name = logoName(call.param("name"));
        if (!name)
            throw ApiError::notFound();
        auto row = call.db.query("SELECT data FROM business_logos WHERE business_id = ? AND n = ?", name->first,
                                 name->second);
        // After a logo is replaced its old address finds no row, as only the newest is kept, and
        // answers 404.
        if (!row.step())
            throw ApiError::notFound();
        const std::optional<std::string> bytes = decodeBase64Strict(row.text(0));
        if (!bytes)
            throw ApiError::notFound();
        Reply reply = rawReply("image/png", *bytes);
        // A day's reuse suits an address that changes when the logo is replaced; the "public" lets
        // shared caches keep the picture too.
        reply.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return reply;
    });

    // The offline map of the branch dialog's location picker.
    addMapRoutes(router, server);

    // The public salon page: customers choose a branch there.
    router.root("GET", "/s/{slug}", [&server](Call& call) -> Reply {
        auto salon = call.db.query("SELECT id, name FROM businesses WHERE slug = ?", call.param("slug"));
        if (!salon.step())
            throw ApiError::notFound();
        const std::int64_t businessId = salon.integer(0);
        const std::string name = salon.text(1);
        std::string body = "<h1>" + htmlEscape(name) + "</h1><p>Choose a branch:</p><ul>";
        auto rows = call.db.query("SELECT id, name FROM branches WHERE business_id = ? ORDER BY position, id",
                                  businessId);
        // Names and links are escaped piece by piece, because htmlPage adds the body untouched. A
        // salon without branches gets an empty list.
        while (rows.step())
            body += "<li><a href=\"" + htmlEscape(branchLink(call.db, server, rows.integer(0))) + "\">" +
                    htmlEscape(rows.text(1)) + "</a></li>";
        return htmlPage(name, body + "</ul>");
    });

    router.root("GET", "/s/{slug}/{branchSlug}", [](Call& call) -> Reply {
        // Both slugs must match through the join, so a branch is found only under its own salon's
        // address.
        auto row = call.db.query(
            "SELECT b.name, r.name, r.address_line1, r.area, r.city FROM branches r "
            "JOIN businesses b ON b.id = r.business_id WHERE b.slug = ? AND r.slug = ?",
            call.param("slug"), call.param("branchSlug"));
        if (!row.step())
            throw ApiError::notFound();
        std::string address;
        // Joins the address parts that are present, with a comma only between two of them: a
        // street, no area and a city give "street, city" with no empty place in the middle.
        for (int column : {2, 3, 4})
            if (auto part = row.optText(column)) {
                if (!address.empty())
                    address += ", ";
                address += *part;
            }
        return htmlPage(row.text(0) + " · " + row.text(1),
                        "<h1>" + htmlEscape(row.text(0)) + "</h1><h2>" + htmlEscape(row.text(1)) + "</h2><p>" +
                            htmlEscape(address) + "</p><p>Join the queue or book from your phone.</p>");
    });
}

namespace embedded {
extern const std::string_view demoLogoPng;  // assets/brand/demo/glow-grace-logo.png, built in
}

void SettingsRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // The texts below are for two branches, so a smaller seed gets none of this, not even the
    // logo.
    if (seed.branchIds.size() < 2)
        return;
    // The number is fixed at 1, which the table's key allows once for each salon, so this must run
    // before the salon has a first logo. Encoding the built-in bytes gives the same stored form as
    // an upload.
    db.run("INSERT INTO business_logos (business_id, n, data, created_at) VALUES (?, 1, ?, ?)", seed.salonId,
           encodeBase64(embedded::demoLogoPng), m_server.now());
    db.run("UPDATE businesses SET logo_url = ? WHERE id = ?", logoPath(seed.salonId, 1), seed.salonId);
    const char* policy = "Free to cancel up to 2 hours before the appointment. Later cancellations and no-shows "
                         "may be charged 50 % of the booking.";
    // The first seeded branch must be the Indiranagar one and the second Koramangala, since these
    // texts are matched to them by position alone.
    db.run("UPDATE branches SET address_line2 = 'HAL 2nd Stage', email = 'indiranagar@glowgrace.example', "
           "cancellation_policy = ? WHERE id = ?",
           policy, seed.branchIds[0]);
    db.run("UPDATE branches SET address_line2 = 'Near Forum Mall', email = 'koramangala@glowgrace.example', "
           "cancellation_policy = ? WHERE id = ?",
           policy, seed.branchIds[1]);
    // Koramangala is closed on Sundays.
    db.run("DELETE FROM branch_hours WHERE branch_id = ? AND weekday = 7", seed.branchIds[1]);
}

} // namespace tavimo::devserver
