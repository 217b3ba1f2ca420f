/*
 * Lists the reviews of a business with their average, and lets staff answer a review or report it
 * for moderation. The list is narrowed to the branches the caller may use, while reply and report
 * first pass through one shared lookup that checks business and branch before anything is written.
 * A reply lives in the review's own row and replaces the one before; reports are rows of their own
 * and leave the review as it is. The demo seed fills both tables directly, using customers and
 * employees that must already exist.
 */
#include "review_routes.h"

#include "formats.h"
#include "records.h"
#include "seed.h"

#include <cmath>

namespace tavimo::devserver::reviews {
namespace {

// Counts UTF-8 code points rather than bytes by skipping continuation bytes, whose top bits are
// 10. For "é", stored as C3 A9, C3 counts and A9 does not, giving 1. The unsigned char keeps the
// mask independent of whether plain char is signed.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The review of the caller's business (404 for another's or none), of a branch the caller may use (403).
std::int64_t reviewOf(Call& call) {
    const std::int64_t id = call.id("reviewId");
    // The business is part of the condition, so a review of another business looks the same as one
    // that does not exist.
    auto row = call.db.query("SELECT branch_id FROM reviews WHERE id = ? AND business_id = ?", id,
                             call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This review was not found.");
    // A review without a branch belongs to the whole salon and skips the branch check.
    if (const auto branchId = row.optInteger(0))
        requireBranch(call.db, call.business(), *branchId);
    return id;
}

} // namespace

// The names of customer and employee are stored as text beside the rating, so the list needs no
// join and a later rename does not alter old reviews. The database itself rejects a rating outside
// 1 to 5. The index on reviews follows the list query: one business, newest first.
const char* schema() {
    return R"sql(
-- A customer's rating of a completed visit, with the salon's public reply. status: 'published' or a state
-- of the maker's moderation ('hidden', 'under_review').
CREATE TABLE IF NOT EXISTS reviews (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER,
  customer_id INTEGER REFERENCES customers(id),
  customer_name TEXT NOT NULL,
  employee_name TEXT,
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  title TEXT,
  body TEXT,
  status TEXT NOT NULL DEFAULT 'published',
  reply TEXT,
  replied_at INTEGER,
  replied_by INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS reviews_by_business ON reviews (business_id, created_at DESC);

-- A review handed to the maker's moderation, with the member's reason.
CREATE TABLE IF NOT EXISTS review_reports (
  id INTEGER PRIMARY KEY,
  review_id INTEGER NOT NULL REFERENCES reviews(id) ON DELETE CASCADE,
  reason TEXT NOT NULL,
  reported_by INTEGER,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS review_reports_by_review ON review_reports (review_id);
)sql";
}

void addRoutes(Router& router, ServerContext& server) {
    // Seeing reviews and acting on them are separate permissions; replying and reporting share the
    // second.
    const RouteOptions read{Access::Signed, {"customers.view"}, std::nullopt};
    const RouteOptions respond{Access::Signed, {"reviews.respond"}, std::nullopt};

    router.get(
        "/businesses/{businessId}/reviews",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            // The branches the caller may use (or the one asked for); a review of no branch is the whole
            // salon's, shown unless one branch is asked for.
            const BranchScope scope = call.branchScope();
            // A null scope.sql() lifts the branch limit; otherwise it is the JSON list that
            // json_each unpacks, hence bound twice. With branches 2 and 5 allowed and none asked
            // for, the rows are those of 2, of 5 and of no branch; asking for branch 2 leaves only
            // its own. Status is not filtered, so hidden reviews are listed and count towards the
            // average. The id breaks ties between equal times.
            auto rows = call.db.query(
                "SELECT r.id, r.rating, r.customer_name, r.employee_name, r.status, "
                "(SELECT COUNT(*) FROM review_reports p WHERE p.review_id = r.id), r.created_at, r.title, r.body, "
                "r.reply FROM reviews r WHERE r.business_id = ? AND (? IS NULL OR r.branch_id IN "
                "(SELECT value FROM json_each(?)) OR (r.branch_id IS NULL AND ? IS NULL)) "
                "ORDER BY r.created_at DESC, r.id DESC",
                businessId, scope.sql(), scope.sql(), scope.branchId);
            Json list = Json::array();
            // These totals cover the same rows as the list, so they change with the branch scope
            // too.
            std::int64_t sum = 0, positive = 0;
            while (rows.step()) {
                const std::int64_t rating = rows.integer(1);
                sum += rating;
                // The comparison adds 1 for four or five stars and 0 otherwise.
                positive += rating >= 4;
                // Columns are read by position, so a change to the SELECT order must be repeated
                // here.
                list.push_back(Json{{"id", rows.integer(0)},
                                    {"rating", rating},
                                    {"customerName", rows.text(2)},
                                    {"employeeName", nullable(rows.optText(3))},
                                    {"status", rows.text(4)},
                                    {"reports", rows.integer(5)},
                                    {"createdAt", formatInstant(rows.integer(6))},
                                    {"title", nullable(rows.optText(7))},
                                    {"body", nullable(rows.optText(8))},
                                    {"reply", nullable(rows.optText(9))}});
            }
            // Taken before the list is moved into the reply, since its size cannot be relied on
            // afterwards.
            const std::int64_t count = static_cast<std::int64_t>(list.size());
            // The average is null, not 0, when there are no reviews. Multiplying by ten before
            // rounding keeps one decimal: a sum of 103 over 24 reviews gives 42.9, rounds to 43
            // and becomes 4.3.
            Json reply = Json::object();
            reply["reviews"] = std::move(list);
            // The mean with one decimal.
            reply["average"] = count > 0 ? Json(std::round(static_cast<double>(sum) * 10.0 / count) / 10.0) : Json();
            reply["count"] = count;
            reply["positive"] = positive;
            return Reply{200, std::move(reply)};
        },
        read);

    router.post(
        "/businesses/{businessId}/reviews/{reviewId}/reply",
        [](Call& call) -> Reply {
            const std::int64_t id = reviewOf(call);
            // The key has to be present, so a request that forgot it is refused instead of being
            // taken as a removal.
            if (!call.body.json().contains("body"))
                throw ApiError::badRequest("Send the reply as \"body\", or null to remove it.");
            const std::string text = call.body.trimmed("body");
            // Measured after trimming and in characters, so text in scripts that need several
            // bytes a letter gets the same room. Exactly 1,000 passes; 1,001 is answered 422.
            if (characters(text) > 1000) {
                const std::string message = "Keep the reply under 1,000 characters.";
                throw ApiError(422, "validation_failed", message).field("body", message);
            }
            // An empty reply removes the salon's answer.
            const std::optional<std::string> reply = text.empty() ? std::nullopt : std::optional(text);
            // Text, time and author are set or cleared together, so a removed reply leaves no
            // trace of who wrote it or when. A new reply overwrites all three.
            call.db.run("UPDATE reviews SET reply = ?, replied_at = ?, replied_by = ? WHERE id = ?", reply,
                        reply ? std::optional(call.now()) : std::nullopt,
                        reply ? std::optional(call.signedIn().userId) : std::nullopt, id);
            return Reply{200};
        },
        respond);

    router.post(
        "/businesses/{businessId}/reviews/{reviewId}/report",
        [&server](Call& call) -> Reply {
            // Checks access before the reason is looked at, so a caller without the branch gets
            // 403 even with a bad reason.
            const std::int64_t id = reviewOf(call);
            const std::string reason = call.body.trimmed("reason");
            std::optional<std::string> problem;
            // Lengths from 3 to 500 pass. An empty reason falls under the first message.
            if (characters(reason) < 3)
                problem = "Give a short reason (at least 3 letters).";
            else if (characters(reason) > 500)
                problem = "Keep the reason under 500 characters.";
            // The same text serves as the overall message and as the one under the reason field.
            if (problem)
                throw ApiError(422, "validation_failed", *problem).field("reason", *problem);
            // Each report adds a row, even a second one from the same member, and the list shows
            // their number. The review's status is not touched.
            call.db.run("INSERT INTO review_reports (review_id, reason, reported_by, at) VALUES (?, ?, ?, ?)", id,
                        reason, call.signedIn().userId, call.now());
            // The maker's moderation would pick it up from here; the reason stays in the database.
            server.log("review " + std::to_string(id) + " of business " + std::to_string(call.business().businessId) +
                       " reported for moderation");
            return Reply{200};
        },
        respond);
}

// Needs the salon's customers, employees and branches in place, because names and branches are
// looked up and copied into the reviews.
void seedDemo(Db& db, const ServerContext& server, const DemoSeed& seed) {
    if (seed.customerIds.empty())
        return;
    // A null title, body or reply is stored as NULL, and a non-null report also creates a report
    // row. The customer is not part of the row, as it is assigned by position further down.
    struct Row {
        int daysAgo;
        int rating;
        int employee; // index into the demo's employees, -1 = none named
        const char* title;
        const char* body;
        const char* reply;
        const char* status;
        const char* report;
    };
    // Ratings add up to 103 over 24 reviews (4.3 on average), 21 of them four or five stars.
    const Row rows[] = {
        {3, 5, 0, "Best haircut in years", "Neha listened to exactly what I wanted. Will be back before the wedding.",
         nullptr, "published", nullptr},
        {5, 5, 1, nullptr, "Quick blow-dry before a meeting, on time and lovely.", nullptr, "published", nullptr},
        {8, 4, 2, "Relaxing facial", "Lovely facial, the room was a little cold.",
         "Thank you! We have turned the heating up in the spa room.", "published", nullptr},
        {11, 5, 3, nullptr, "Neat gel nails that lasted three weeks.", nullptr, "published", nullptr},
        {14, 1, -1, "Waited too long", "Booked for 5 pm and was seen at 6.", nullptr, "published",
         "Not our customer: no booking at that time."},
        {17, 4, 0, nullptr, "Good colour, a bit pricey.", nullptr, "published", nullptr},
        {20, 5, 5, "Great beard trim", nullptr, nullptr, "published", nullptr},
        {23, 5, 6, nullptr, "Very clean salon and friendly staff.", "So glad you liked it, see you soon!", "published",
         nullptr},
        {26, 4, 7, nullptr, "Pedicure was nice, music was loud.", nullptr, "published", nullptr},
        {29, 3, 2, "Okay", "Threading was fine but rushed.", nullptr, "hidden", nullptr},
        {32, 5, 8, nullptr, "Keratin came out smooth and shiny.", nullptr, "published", nullptr},
        {35, 5, 1, nullptr, "Head massage was heavenly.", nullptr, "published", nullptr},
        {39, 4, 4, nullptr, "Good manicure.", nullptr, "published", nullptr},
        {43, 5, 0, "Bridal trial", "Loved the trial look for my wedding.", "Congratulations! We can't wait for the day.",
         "published", nullptr},
        {47, 4, -1, nullptr, "Friendly front desk.", nullptr, "published", nullptr},
        {51, 5, 3, nullptr, nullptr, nullptr, "published", nullptr},
        {55, 4, 5, nullptr, "Quick and neat haircut.", nullptr, "published", nullptr},
        {60, 3, 6, nullptr, "Colour was a shade lighter than I asked.",
         "Sorry about that. Come in and we will tone it for free.", "published", nullptr},
        {64, 5, 7, nullptr, "Party makeup held up all night.", nullptr, "published", nullptr},
        {69, 4, 8, nullptr, "Nice facial.", nullptr, "published", nullptr},
        {74, 5, 2, nullptr, "The best threading in Indiranagar.", nullptr, "published", nullptr},
        {79, 4, 1, nullptr, "Good blow-dry.", nullptr, "published", nullptr},
        {84, 5, 0, nullptr, "Always happy with my cut.", nullptr, "published", nullptr},
        {88, 4, 4, nullptr, "Pleasant pedicure.", nullptr, "published", nullptr},
    };
    // Collects at most 24 customers, one for each review, and passes over ids that have no row.
    // With fewer they are reused in turn: with ten, the eleventh review (i = 10) goes back to the
    // first.
    std::vector<std::pair<std::int64_t, std::string>> customers;
    for (std::int64_t id : seed.bookCustomerIds) {
        auto row = db.query("SELECT name FROM customers WHERE id = ?", id);
        if (row.step())
            customers.emplace_back(id, row.text(0));
        if (customers.size() >= 24)
            break;
    }
    // The two lists run parallel to seed.employeeIds, and Row::employee indexes all three.
    std::vector<std::string> employees;
    std::vector<std::optional<std::int64_t>> employeeBranches;
    for (std::int64_t id : seed.employeeIds) {
        auto row = db.query("SELECT name, branch_id FROM employees WHERE id = ?", id);
        const bool found = row.step();
        // An employee that is not found still takes a place, with an empty name; skipping it would
        // shift the later ones and credit reviews to the wrong person.
        employees.push_back(found ? row.text(0) : std::string());
        employeeBranches.push_back(found ? row.optInteger(1) : std::nullopt);
    }
    // Without branches this stays empty, and the reviews that use it belong to the whole salon.
    const std::optional<std::int64_t> firstBranch =
        seed.branchIds.empty() ? std::nullopt : std::optional(seed.branchIds.front());
    const std::int64_t now = server.now();
    // Picks the customer and also spaces the times: each step moves a review seven more minutes
    // back. The third row (i = 2, 8 days ago) is dated 8 days and 14 minutes before now. The 24LL
    // in that sum is needed because 88 days in milliseconds do not fit a 32-bit int.
    size_t i = 0;
    for (const Row& row : rows) {
        const auto& customer = customers[i % customers.size()];
        // The bounds are tested before the name is read, so -1, an index past the end and the
        // empty placeholder all count as unnamed.
        const bool named = row.employee >= 0 && static_cast<size_t>(row.employee) < employees.size() &&
                           !employees[row.employee].empty();
        // An unnamed employee is stored as NULL. A named one without a branch gives the review no
        // branch either; the first branch is used only when nobody is named.
        const std::optional<std::string> employee = named ? std::optional(employees[row.employee]) : std::nullopt;
        // At the branch of the employee it names (so both branches have theirs), else the first.
        const std::optional<std::int64_t> branch = named ? employeeBranches[row.employee] : firstBranch;
        // Late in the afternoon of its day, a few minutes apart, so the order never ties.
        const std::int64_t at = now - row.daysAgo * 24LL * 3600 * 1000 - static_cast<std::int64_t>(i) * 7 * 60 * 1000;
        // Null pointers are turned into empty optionals first, since a std::string must not be
        // built from one. A reply is dated one hour after its review, and replied_by is not
        // listed, so it stays NULL.
        db.run("INSERT INTO reviews (business_id, branch_id, customer_id, customer_name, employee_name, rating, "
               "title, body, status, reply, replied_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, branch, customer.first, customer.second, employee, row.rating,
               row.title ? std::optional<std::string>(row.title) : std::nullopt,
               row.body ? std::optional<std::string>(row.body) : std::nullopt, row.status,
               row.reply ? std::optional<std::string>(row.reply) : std::nullopt,
               row.reply ? std::optional(at + 3600 * 1000) : std::nullopt, at);
        // lastInsertId must still refer to the review just written, so no other insert may come
        // between. Only the one-star review carries a report, made in the owner's name two hours
        // after it.
        if (row.report)
            db.run("INSERT INTO review_reports (review_id, reason, reported_by, at) VALUES (?, ?, ?, ?)",
                   db.lastInsertId(), row.report, seed.ownerUserId, at + 2 * 3600 * 1000);
        ++i;
    }
}

} // namespace tavimo::devserver::reviews
