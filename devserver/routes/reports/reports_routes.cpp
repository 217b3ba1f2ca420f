/*
 * Answers the dashboard and the report of a given kind over a range of business days, as JSON or
 * as a CSV or XLSX download. A request first turns its two days into a Range holding both the
 * dates and the instants they span. The answer is then built inside readable, which rewords a
 * too-large sum as a refusal naming those dates. Both routes need reports.view; a financial report
 * also needs reports.financial, while the dashboard passes that right on to the code that builds
 * its figures.
 */
#include "reports_routes.h"

#include "dashboard_figures.h"
#include "report_files.h"
#include "report_seed.h"
#include "report_sources.h"

#include "formats.h"

#include <stdexcept>

namespace tavimo::devserver {
namespace {

const RouteOptions kView{Access::Signed, {"reports.view"}, std::nullopt};

// 1098 days: three years fit wherever their leap days fall.
constexpr std::int64_t kMaxSpanDays = 3 * 366;

// Throws instead of returning a partial range, so a handler that gets past this call has days in
// order, a bounded span and the caller's branch scope.
reports::Range rangeOf(Call& call) {
    const std::int64_t businessId = call.business().businessId;
    const auto from = businessDate(call.db, businessId, call.queryValue("from").value_or(""));
    const auto to = businessDate(call.db, businessId, call.queryValue("to").value_or(""));
    if (!from || !to)
        throw ApiError::badRequest("Give the first and last day as yyyy-MM-dd.");
    // Both days are included, so the same day given twice is valid. With from on the 5th and to on
    // the 4th, the end of the 4th is the very start of the 5th, which is why equality is refused
    // too.
    if (to->endMs <= from->startMs)
        throw ApiError(422, "validation_failed", "The first day comes after the last day.")
            .field("to", "The first day comes after the last day.");
    // The division drops a part day, so an hour added by a clock change does not push a span of
    // exactly 1098 days over the limit.
    if ((to->startMs - from->startMs) / (24LL * 60 * 60 * 1000) > kMaxSpanDays)
        throw ApiError(422, "validation_failed", "Choose a range of at most three years.")
            .field("from", "Choose a range of at most three years.");
    reports::Range range;
    range.businessId = businessId;
    range.fromDate = from->date;
    range.toDate = to->date;
    range.fromMs = from->startMs;
    range.toMs = to->endMs;
    range.branchList = call.branchScope().sql();
    range.now = call.now();
    return range;
}

// A report as rows, or as a CSV or XLSX file.
Reply reportOf(Call& call, const reports::Source* source, const std::string& kind, const std::string& format,
               const reports::Range& range) {
    Json rows = reports::rowsOf(call.db, *source, range);
    // No format means JSON. The rows are moved away only on this path, as the file writers below
    // still read them.
    if (format.empty())
        return Reply{200, Json{{"columns", source->columns}, {"rows", std::move(rows)}}};
    // The handler has already matched the kind to a source and limited the format to csv or xlsx
    // before either goes into the header.
    const std::string name = "tavimo-" + kind + "-" + range.fromDate + "-" + range.toDate + "." + format;
    const auto zone = businessZone(call.db, range.businessId);
    Reply reply =
        format == "csv"
            ? rawReply("text/csv; charset=utf-8", reports::csvFile(source->columns, source->cells, rows, *zone))
            : rawReply("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                       reports::xlsxFile(source->columns, source->cells, rows, kind, *zone));
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return reply;
}

// "2025-01-05" → "5 Jan 2025"
std::string dayText(const std::string& date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // For "2025-01-05" the month is 1 and (1 + 11) % 12 = 0 picks "Jan"; reading the day as a
    // number drops its leading zero. The text must be yyyy-MM-dd, because stoi throws where it
    // finds no digits.
    const int month = std::stoi(date.substr(5, 2));
    return std::to_string(std::stoi(date.substr(8, 2))) + " " + months[(month + 11) % 12] + " " + date.substr(0, 4);
}

// The answer over a range, or, when a sum of it passes what the program reads, a refusal naming the range:
// the user can then ask for a shorter one, and no write was ever refused to keep the sums small.
template <class Make>
Reply readable(const reports::Range& range, Make make) {
    // Only what runs inside make is covered, so the queries and the file writing must happen
    // within the callable, not before it.
    try {
        return make();
    } catch (const ApiError& error) {
        if (error.code() != kTooLarge)
            throw;
        const std::string most = " come to more than " + maxReadableText() + ", the most the program shows.";
        // A single day gets no advice to shorten the range, since nothing shorter can be asked
        // for.
        const std::string text =
            range.fromDate == range.toDate
                ? "The figures of " + dayText(range.fromDate) + most
                : "The figures from " + dayText(range.fromDate) + " to " + dayText(range.toDate) + most +
                      " Choose a shorter range.";
        // The code stays kTooLarge, so a client can still tell this refusal from the validation
        // ones that share status 422.
        throw ApiError(422, kTooLarge, text).field("from", text);
    }
}

} // namespace

void ReportRoutes::seedDemo(Db& db, DemoSeed& seed) {
    seedDemoRetail(db, seed, m_server.now());
}

void ReportRoutes::addRoutes(Router& router) {
    (void)m_server;
    router.get(
        "/businesses/{businessId}/dashboard",
        [](Call& call) -> Reply {
            const reports::Range range = rangeOf(call);
            // The range is worked out before readable is entered, because the refusal needs its
            // dates.
            return readable(range, [&] {
                return Reply{200, reports::dashboardOf(call.db, range, call.business().can("reports.financial"))};
            });
        },
        kView);
    router.get(
        "/businesses/{businessId}/reports/{kind}",
        [](Call& call) -> Reply {
            const std::string kind = call.param("kind");
            const reports::Source* source = reports::sourceOf(kind);
            // An unknown kind is answered before the financial right is looked at, as that right
            // depends on the source found.
            if (!source)
                throw ApiError::notFound("There is no such report.");
            if (source->financial && !call.business().can("reports.financial"))
                throw ApiError::forbidden();
            const std::string format = call.queryValue("format").value_or("");
            if (!format.empty() && format != "csv" && format != "xlsx")
                throw ApiError::badRequest("The file format is csv or xlsx.");
            const reports::Range range = rangeOf(call);
            return readable(range, [&] { return reportOf(call, source, kind, format, range); });
        },
        kView);
}

} // namespace tavimo::devserver
