/*
 * Serves a branch's cash register: the current day with its listed entries, the past days, and the
 * requests that open, close, recount, reopen and correct a day. Handlers that change an existing
 * day first resolve the branch with branchOf, then take the branch's latest register through
 * openOnly or closedOnly, so a day must be opened before it takes entries and closed before it is
 * recounted or reopened. The cash a drawer should hold is worked out afresh by drawerOf from the
 * float, the drawer's sources and the movements. Closing stores that figure in the register's row,
 * and the list of past days reads it from there.
 */
#include "cash_routes.h"

#include "cash_drawer.h"
#include "routes/expenses/expense_book.h"
#include "formats.h"
#include "records.h"

namespace tavimo::devserver {
namespace {

// One row of cash_registers. Amounts are in paise and times in milliseconds. `closedAt` and
// `counted` are none while the day is open, because reopening clears both columns; `status` alone
// decides open().
struct Register {
    std::int64_t id = 0;
    std::string businessDate;
    std::int64_t openedAt = 0;
    std::optional<std::int64_t> closedAt;
    std::int64_t opening = 0;
    std::optional<std::int64_t> counted;
    std::string status;
    std::string tillName;
    bool open() const { return status == "open"; }
};

// readRegister picks these columns by position, so a column added, removed or moved here needs the
// same change there. Positions 3 and 5 can be NULL and are read as optionals.
constexpr const char* kRegisterColumns =
    "id, business_date, opened_at, closed_at, opening_balance, counted_closing, status, till_name";

Register readRegister(Statement& row) {
    return Register{row.integer(0), row.text(1),        row.integer(2), row.optInteger(3),
                    row.integer(4), row.optInteger(5),  row.text(6),    row.text(7)};
}

// The branch's current register: the one opened last. None before the first opening.
std::optional<Register> currentRegister(Db& db, std::int64_t branchId) {
    // The order follows the index cash_registers_by_branch, and the id settles two registers
    // opened in the same millisecond. The row may be open or closed, so callers check the state
    // themselves.
    auto row = db.query(std::string("SELECT ") + kRegisterColumns +
                            " FROM cash_registers WHERE branch_id = ? ORDER BY opened_at DESC, id DESC LIMIT 1",
                        branchId);
    if (!row.step())
        return std::nullopt;
    return readRegister(row);
}

// An entry the user typed. `amount` keeps its sign: cash in is positive, cash out negative. An
// undone entry stays as a row with `voided` set.
struct Movement {
    std::int64_t id = 0;
    std::string type;
    std::int64_t amount = 0;
    std::optional<std::string> note;
    std::int64_t at = 0;
    bool voided = false;
    std::optional<std::string> voidReason;
};

// Undone entries are included because the register still lists them. For that reason this list
// must not be summed to get a balance; the tally leaves them out.
std::vector<Movement> movementsOf(Db& db, std::int64_t registerId) {
    std::vector<Movement> out;
    auto rows = db.query("SELECT id, type, amount, note, at, voided, void_reason FROM cash_movements "
                         "WHERE register_id = ? ORDER BY at, id",
                         registerId);
    while (rows.step())
        out.push_back({rows.integer(0), rows.text(1), rows.integer(2), rows.optText(3), rows.integer(4),
                       rows.flag(5), rows.optText(6)});
    return out;
}

// The tally holds the sums and the entries from bills and expenses, `movements` the user's own
// rows. The two lists do not overlap, and registerJson joins them for display.
struct Drawer {
    cash::Tally tally;
    std::vector<Movement> movements;
    std::int64_t expected = 0;
};

// What the register holds: the float, the cash that bills and expenses moved in its window, and the
// user's entries that were not undone.
Drawer drawerOf(Db& db, std::int64_t branchId, const Register& reg) {
    Drawer drawer;
    // The window ends at `reg.closedAt`, or now when that is none. The close route relies on this:
    // it sets closedAt on its copy of the register before the row is changed.
    drawer.tally = cash::tally(db, branchId, reg.id, reg.opening, reg.openedAt, reg.closedAt);
    drawer.movements = movementsOf(db, reg.id);
    drawer.expected = drawer.tally.expected;
    return drawer;
}

// Builds the day as the client shows it. Movements and the drawer's own entries are gathered with
// their raw time, sorted together, and then stripped of that time, since the JSON carries it only
// as formatted text.
Json registerJson(Db& db, std::int64_t branchId, const Register& reg) {
    const Drawer drawer = drawerOf(db, branchId, reg);
    struct Line {
        std::int64_t at;
        Json json;
    };
    std::vector<Line> lines;
    for (const Movement& m : drawer.movements) {
        const bool mine = m.type == "pay_in" || m.type == "pay_out";
        // The same conditions that openOnly and movementOf enforce, so an entry offered for
        // editing is one the edit and undo routes accept in this state.
        const bool changeable = mine && !m.voided && reg.open();
        lines.push_back({m.at, Json{{"id", m.id},
                                    {"type", m.type},
                                    {"amount", formatAmount(m.amount)},
                                    {"note", nullable(m.note)},
                                    {"at", formatInstant(m.at)},
                                    {"voided", m.voided},
                                    {"voidReason", nullable(m.voidReason)},
                                    {"canEdit", changeable},
                                    {"canVoid", changeable}}});
    }
    // The drawer's own entries have no id of their own in this table: they are numbered below zero so
    // that they never meet a movement's path.
    std::int64_t ownId = 0;
    // The numbers run -1, -2, -3 in the tally's order. They are made anew on each request, so a
    // client must not keep one as a lasting reference to an entry.
    for (const cash::DrawerEntry& e : drawer.tally.entries)
        lines.push_back({e.at, Json{{"id", --ownId},
                                    {"type", e.type},
                                    {"amount", formatAmount(e.amountMinor)},
                                    {"note", nullable(e.note)},
                                    {"at", formatInstant(e.at)},
                                    {"voided", false},
                                    {"voidReason", nullptr},
                                    {"canEdit", false},
                                    {"canVoid", false}}});
    // A stable sort keeps entries of the same millisecond in the order they were added: the user's
    // movements before the drawer's own entries, and each group in its own order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.at < b.at; });
    Json movements = Json::array();
    for (Line& line : lines)
        movements.push_back(std::move(line.json));
    const bool closed = !reg.open();
    // The difference is the count less what the drawer should hold: 185000 counted against 200000
    // expected gives -15000, a short drawer. It is null while the day is open or has no count. The
    // expected figure comes from the tally just made, not from the expected_closing column.
    return Json{{"openedAt", formatInstant(reg.openedAt)},
                {"businessDate", reg.businessDate},
                {"openingBalance", formatAmount(reg.opening)},
                {"cashSales", formatAmount(drawer.tally.figures.sales)},
                {"cashRefunds", formatAmount(drawer.tally.figures.refunds)},
                {"cashExpenses", formatAmount(drawer.tally.figures.expenses)},
                {"cashInOut", formatAmount(drawer.tally.inOut)},
                {"expectedBalance", formatAmount(drawer.expected)},
                {"countedClosing", closed && reg.counted ? Json(formatAmount(*reg.counted)) : Json()},
                {"difference", closed && reg.counted ? Json(formatAmount(*reg.counted - drawer.expected)) : Json()},
                {"movements", std::move(movements)}};
}

// The branch's other registers, newest first; `currentId` is left out because the caller sends
// that one in full. These days are not tallied again: the difference uses the expected_closing
// stored when the day was closed.
Json history(Db& db, std::int64_t branchId, std::int64_t currentId) {
    Json list = Json::array();
    auto rows = db.query("SELECT status, business_date, till_name, opening_balance, counted_closing, expected_closing "
                         "FROM cash_registers WHERE branch_id = ? AND id <> ? ORDER BY opened_at DESC, id DESC",
                         branchId, currentId);
    while (rows.step()) {
        const std::optional<std::int64_t> counted = rows.optInteger(4);
        const std::optional<std::int64_t> expected = rows.optInteger(5);
        // Without both a count and a stored expected amount there is no difference, and null is
        // sent rather than a misleading zero.
        list.push_back(Json{{"status", rows.text(0)},
                            {"businessDate", rows.text(1)},
                            {"tillName", rows.text(2)},
                            {"openingBalance", formatAmount(rows.integer(3))},
                            {"countedClosing", counted ? Json(formatAmount(*counted)) : Json()},
                            {"difference", counted && expected ? Json(formatAmount(*counted - *expected)) : Json()}});
    }
    return list;
}

// The branch id comes from the path, so it passes through requireBranch together with the caller's
// business before it reaches a query. The handlers here call this first.
std::int64_t branchOf(Call& call) {
    const std::int64_t branchId = call.id("branchId");
    requireBranch(call.db, call.business(), branchId);
    return branchId;
}

// A non-negative amount under `key`, or a field error.
std::int64_t countedAmount(const Body& body, const char* key) {
    // A missing key is parsed like an empty text. Zero is accepted, because an empty drawer is a
    // valid float and a valid count.
    const std::optional<std::int64_t> minor = parseAmount(body.text(key).value_or(""));
    const char* problem = !minor ? "Enter the amount, for example 500 (or 0 for an empty drawer)."
                          : *minor < 0 ? "Enter 0 or more."
                                       : nullptr;
    if (problem)
        throw ApiError(422, "validation_failed", problem).field(key, problem);
    // The same bound that checkPayIns keeps for a day's cash in. An amount equal to the bound
    // still passes.
    if (*minor > kMaxTotalMinor) {
        const std::string most = "Enter at most " + maxTotalText() + ".";
        throw ApiError(422, "validation_failed", most).field(key, most);
    }
    return *minor;
}

// The branch's latest register, provided it is open. The two conflicts differ because the way on
// differs: with no register the user opens one, with a closed one the user reopens it.
Register openOnly(Call& call, std::int64_t branchId) {
    std::optional<Register> reg = currentRegister(call.db, branchId);
    if (!reg)
        throw ApiError::conflict("invalid_state", "Open the cash register first.");
    if (!reg->open())
        throw ApiError::conflict("invalid_state", "The register is closed. Reopen it to correct entries.");
    return *reg;
}

// The counterpart of openOnly for recounting and reopening. It looks at the latest register alone,
// so earlier days cannot be recounted or reopened through these routes.
Register closedOnly(Call& call, std::int64_t branchId) {
    std::optional<Register> reg = currentRegister(call.db, branchId);
    if (!reg)
        throw ApiError::conflict("invalid_state", "This branch has no register yet.");
    if (reg->open())
        throw ApiError::conflict("invalid_state", "The register is open. Close it first.");
    return *reg;
}

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, those of the form
// 10xxxxxx. "₹5" takes four bytes but counts as 2, so the note limits treat all scripts alike.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// A checked request, ready to store: `signedAmount` already has the sign that cash_movements uses,
// so the routes write it unchanged.
struct MovementDraft {
    std::string type;
    std::int64_t signedAmount = 0;
    std::string note;
};

// The type, amount and reason of a pay-in or pay-out.
MovementDraft readMovement(const Body& body) {
    // Problems are collected rather than thrown one by one, so a form with several wrong fields
    // gets them all back in one answer.
    FieldErrors errors;
    MovementDraft draft;
    draft.type = body.trimmed("type");
    if (draft.type != "pay_in" && draft.type != "pay_out")
        errors.add("type", "Choose cash in or cash out.");
    const std::optional<std::int64_t> amount = parseAmount(body.text("amount").value_or(""));
    // The user types a positive amount for both directions, and the type supplies the sign. Zero
    // is refused, since such an entry would move nothing.
    if (!amount || *amount <= 0)
        errors.add("amount", "Enter an amount above 0, for example 500.");
    draft.note = body.trimmed("note");
    if (characters(draft.note) < 3)
        errors.add("note", "Say what this is for (at least 3 letters).");
    else if (characters(draft.note) > 200)
        errors.add("note", "At most 200 characters.");
    // Must stay ahead of the next line: past this point the amount is known to be present and
    // above 0, and the type is one of the two allowed.
    errors.throwIfAny();
    draft.signedAmount = draft.type == "pay_out" ? -*amount : *amount;
    return draft;
}

// `limit`: what the drawer should hold without this entry. A pay-out takes no more than that; an edit that
// makes a pay-in smaller leaves the drawer holding at least nothing.
void checkLimit(const MovementDraft& draft, std::int64_t limit, std::optional<std::int64_t> before = std::nullopt) {
    // The sign is turned round to compare what leaves with what is there. With a limit of 50000,
    // taking 50000 empties the drawer and passes, while 50001 is refused.
    if (draft.type == "pay_out" && -draft.signedAmount > limit) {
        const std::string message = cash::drawerLimitMessage(limit);
        throw ApiError(422, "validation_failed", message).field("amount", message);
    }
    // Applies to edits only, as a new entry has no `before`. Say the drawer holds -30000 without a
    // pay-in of 100000: lowering it to 20000 would leave -10000 and is refused, with 30000 named
    // as the least. Raising a pay-in passes, and so does turning a pay-out into a pay-in, whose
    // `before` is negative.
    if (before && draft.type == "pay_in" && draft.signedAmount < *before && limit + draft.signedAmount < 0) {
        const std::string least = cash::rupees(-limit);
        const std::string message =
            "Without this entry the drawer would be short by " + least + ". Enter at least " + least + ".";
        throw ApiError(422, "validation_failed", message).field("amount", message);
    }
}

// The pay-ins of one drawer day together stay within the bound of every kept total, so that the day's
// figures are amounts the program can read.
void checkPayIns(Db& db, std::int64_t registerId, const MovementDraft& draft,
                 std::optional<std::int64_t> except = std::nullopt) {
    if (draft.type != "pay_in")
        return;
    // An edit passes its own id as `except`, so its old amount is not counted beside the new one.
    // For a new entry both placeholders are NULL; the IS NULL test is then needed, because `id <>
    // NULL` is not true for any row and the sum would come out as 0.
    const std::int64_t others =
        db.integer("SELECT COALESCE(SUM(amount), 0) FROM cash_movements WHERE register_id = ? AND type = 'pay_in' "
                   "AND voided = 0 AND (? IS NULL OR id <> ?)",
                   registerId, except, except)
            .value_or(0);
    // Subtracting from the bound, instead of adding the new amount to the others, keeps a very
    // large amount from overflowing before it is compared.
    if (draft.signedAmount > kMaxTotalMinor - others) {
        const std::string message =
            "With the day's other cash in this comes to more than " + maxTotalText() + ", the most a drawer keeps.";
        throw ApiError(422, "validation_failed", message).field("amount", message);
    }
}

// The stored state of the entry before a change. `amount` is signed, and the edit and undo routes
// need it to work out the drawer without the entry.
struct MovementRef {
    std::int64_t id = 0;
    std::string type;
    std::int64_t amount = 0;
    bool voided = false;
};

// A movement of the branch's open register (404 for any other id).
MovementRef movementOf(Call& call, const Register& reg) {
    // The register id in the condition ties the entry to the open day of the checked branch. An id
    // from a past day or another branch finds no row and is answered like an unknown one.
    auto row = call.db.query("SELECT id, type, amount, voided FROM cash_movements WHERE id = ? AND register_id = ?",
                             call.id("movementId"), reg.id);
    if (!row.step())
        throw ApiError::notFound("This entry was not found.");
    MovementRef ref{row.integer(0), row.text(1), row.integer(2), row.flag(3)};
    // Undone entries stop here, so the callers may rely on the entry's amount still being part of
    // the expected balance they subtract it from.
    if (ref.voided)
        throw ApiError::conflict("invalid_state", "This entry is already undone.");
    if (ref.type != "pay_in" && ref.type != "pay_out")
        throw ApiError::conflict("invalid_state", "Only cash in and cash out entries can be changed.");
    return ref;
}

} // namespace

// Every statement is IF NOT EXISTS, so running it against a database that has these tables changes
// nothing; a column added to the text does not reach an existing table. The partial unique index
// allows a branch many closed registers but one open one.
std::string CashRoutes::schema() const {
    return R"sql(
-- One drawer of a branch for one business day. Amounts in paise. expected_closing is what the drawer
-- should have held when it was counted (kept for the past days).
CREATE TABLE IF NOT EXISTS cash_registers (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  business_date TEXT NOT NULL,
  till_name TEXT NOT NULL DEFAULT 'Main drawer',
  status TEXT NOT NULL,
  opened_at INTEGER NOT NULL,
  opened_by INTEGER,
  opening_balance INTEGER NOT NULL,
  closed_at INTEGER,
  counted_closing INTEGER,
  expected_closing INTEGER
);
CREATE INDEX IF NOT EXISTS cash_registers_by_branch ON cash_registers (branch_id, opened_at DESC, id DESC);
CREATE UNIQUE INDEX IF NOT EXISTS cash_registers_one_open ON cash_registers (branch_id) WHERE status = 'open';

-- Cash the user added to or took from the drawer: pay-ins positive, pay-outs negative.
CREATE TABLE IF NOT EXISTS cash_movements (
  id INTEGER PRIMARY KEY,
  register_id INTEGER NOT NULL REFERENCES cash_registers(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  amount INTEGER NOT NULL,
  note TEXT,
  at INTEGER NOT NULL,
  voided INTEGER NOT NULL DEFAULT 0,
  void_reason TEXT,
  created_by INTEGER
);
CREATE INDEX IF NOT EXISTS cash_movements_by_register ON cash_movements (register_id, at, id);

-- Cash that expenses, purchases and payroll payments took from a branch's drawer.
CREATE TABLE IF NOT EXISTS cash_drawer_expenses (
  expense_id INTEGER PRIMARY KEY,
  branch_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  note TEXT,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS cash_drawer_expenses_by_branch ON cash_drawer_expenses (branch_id, at);

-- A later change to a drawer expense whose day was closed, booked at `at` in the register open then, so a
-- closed day's figures never change: amount > 0 more cash out, < 0 cash back into the drawer.
CREATE TABLE IF NOT EXISTS cash_drawer_corrections (
  id INTEGER PRIMARY KEY,
  expense_id INTEGER NOT NULL,
  branch_id INTEGER NOT NULL,
  register_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  note TEXT,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS cash_drawer_corrections_by_branch ON cash_drawer_corrections (branch_id, at);
CREATE INDEX IF NOT EXISTS cash_drawer_corrections_by_expense ON cash_drawer_corrections (expense_id);
)sql";
}

// Connects the expense code to the drawer and registers the routes. The two functions handed to
// setDrawer tell whether a branch has an open register and pass an expense's amount on to
// cash::setExpense, so the expense code works without knowing the cash tables.
void CashRoutes::addRoutes(Router& router) {
    // Expenses, purchases and payroll paid "from the drawer" need an open register and take their cash from it.
    expenses::setDrawer({[](Db& db, std::int64_t branchId, std::int64_t) { return cash::openRegister(db, branchId).has_value(); },
                         [](Db& db, std::int64_t branchId, std::int64_t expenseId, std::int64_t amountMinor,
                            std::int64_t at) { cash::setExpense(db, branchId, expenseId, amountMinor, at); }});
    // Every route below shares these options, reading included, so the cash.manage permission
    // covers the whole register.
    const RouteOptions manage{Access::Signed, {"cash.manage"}, std::nullopt};
    const std::string base = "/businesses/{businessId}/branches/{branchId}/cash-register";

    router.get(
        base,
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::optional<Register> reg = currentRegister(call.db, branchId);
            // The last count of a closed day is offered as the next float, as that cash normally
            // stays in the drawer. A reopened day drops out, since reopening clears its count.
            const std::optional<std::int64_t> suggested = call.db.integer(
                "SELECT counted_closing FROM cash_registers WHERE branch_id = ? AND status = 'closed' AND "
                "counted_closing IS NOT NULL ORDER BY closed_at DESC, id DESC LIMIT 1",
                branchId);
            // Before the first opening the register is null and the history is asked to leave out
            // id 0, which matches no row.
            return Reply{200, Json{{"register", reg ? registerJson(call.db, branchId, *reg) : Json()},
                                   {"isOpen", reg && reg->open()},
                                   {"history", history(call.db, branchId, reg ? reg->id : 0)},
                                   {"suggestedOpening", suggested ? Json(formatAmount(*suggested)) : Json()}}};
        },
        manage);

    router.post(
        base + "/open",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t opening = countedAmount(call.body, "openingBalance");
            // Gives a readable conflict for the usual case. The unique index on open registers
            // holds the same rule in the database itself.
            if (cash::openRegister(call.db, branchId))
                throw ApiError::conflict("invalid_state", "The register is already open.");
            // The business date is fixed at opening, so a drawer still open after midnight keeps
            // the day it was opened on. till_name is left to its default.
            call.db.run("INSERT INTO cash_registers (business_id, branch_id, business_date, status, opened_at, "
                        "opened_by, opening_balance) VALUES (?, ?, ?, 'open', ?, ?, ?)",
                        call.business().businessId, branchId, call.today().date, call.now(), call.signedIn().userId,
                        opening);
            return Reply{201, Json::object()};
        },
        manage);

    router.post(
        base + "/close",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t counted = countedAmount(call.body, "countedClosing");
            Register reg = openOnly(call, branchId);
            // Set before the tally so that the sum covers exactly the window written to the row.
            // The same moment then serves as closed_at, and the stored expected amount belongs to
            // that window.
            reg.closedAt = call.now();
            const std::int64_t expected = drawerOf(call.db, branchId, reg).expected;
            call.db.run("UPDATE cash_registers SET status = 'closed', closed_at = ?, counted_closing = ?, "
                        "expected_closing = ? WHERE id = ?",
                        *reg.closedAt, counted, expected, reg.id);
            return Reply{200, Json::object()};
        },
        manage);

    router.patch(
        base + "/close",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t counted = countedAmount(call.body, "countedClosing");
            const Register reg = closedOnly(call, branchId);
            // Corrects the count alone. closed_at and expected_closing stay as they were, so
            // raising the count from 185000 to 190000 moves the day's difference in the history
            // from -15000 to -10000.
            call.db.run("UPDATE cash_registers SET counted_closing = ? WHERE id = ?", counted, reg.id);
            return Reply{200, Json::object()};
        },
        manage);

    router.post(
        base + "/reopen",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const Register reg = closedOnly(call, branchId);
            // With closed_at cleared the window runs up to now again, so cash that bills moved
            // after the closing is counted in this day too. The count and expected amount go as
            // well, and the next closing works them out anew.
            call.db.run("UPDATE cash_registers SET status = 'open', closed_at = NULL, counted_closing = NULL, "
                        "expected_closing = NULL WHERE id = ?",
                        reg.id);
            return Reply{200, Json::object()};
        },
        manage);

    router.patch(
        base + "/opening",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const std::int64_t opening = countedAmount(call.body, "openingBalance");
            const Register reg = openOnly(call, branchId);
            // The expected balance is not stored for an open day, so the new float shows in the
            // next tally without further updates.
            call.db.run("UPDATE cash_registers SET opening_balance = ? WHERE id = ?", opening, reg.id);
            return Reply{200, Json::object()};
        },
        manage);

    router.post(
        base + "/movements",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const Register reg = openOnly(call, branchId);
            const MovementDraft draft = readMovement(call.body);
            // The new entry is not stored yet, so the expected balance is already the drawer
            // without it. No `before` is passed, which means this check can refuse only a pay-out;
            // checkPayIns bounds the cash in.
            checkLimit(draft, drawerOf(call.db, branchId, reg).expected);
            checkPayIns(call.db, reg.id, draft);
            call.db.run("INSERT INTO cash_movements (register_id, type, amount, note, at, created_by) "
                        "VALUES (?, ?, ?, ?, ?, ?)",
                        reg.id, draft.type, draft.signedAmount, draft.note, call.now(), call.signedIn().userId);
            // The id is that of the connection's latest insert, so no other insert may come
            // between the INSERT and this line.
            return Reply{201, Json{{"movement", Json{{"id", call.db.lastInsertId()}}}}};
        },
        manage);

    router.patch(
        base + "/movements/{movementId}",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const Register reg = openOnly(call, branchId);
            const MovementRef movement = movementOf(call, reg);
            // Taking out the entry's own signed amount gives the drawer without it. With 120000
            // expected and a pay-out of -30000 being edited, the limit is 150000, so that pay-out
            // may grow to 150000.
            const std::int64_t limit = drawerOf(call.db, branchId, reg).expected - movement.amount;
            const MovementDraft draft = readMovement(call.body);
            checkLimit(draft, limit, movement.amount);
            checkPayIns(call.db, reg.id, draft, movement.id);
            // The time and creator stay as first stored, so an edited entry keeps its place in the
            // day's list.
            call.db.run("UPDATE cash_movements SET type = ?, amount = ?, note = ? WHERE id = ?", draft.type,
                        draft.signedAmount, draft.note, movement.id);
            return Reply{200, Json::object()};
        },
        manage);

    router.post(
        base + "/movements/{movementId}/void",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOf(call);
            const Register reg = openOnly(call, branchId);
            const MovementRef movement = movementOf(call, reg);
            // Undoing cash that came in takes it out of the drawer again: never more than it should hold.
            const std::int64_t expected = drawerOf(call.db, branchId, reg).expected;
            // With 60000 expected, undoing a pay-in of 100000 would leave the drawer 40000 short
            // and is refused. Undoing a pay-out puts cash back, so its negative amount skips this
            // test.
            if (movement.amount > 0 && expected - movement.amount < 0)
                throw ApiError::conflict("not_enough_cash", "Undoing this entry would leave the drawer short by " +
                                                                cash::rupees(movement.amount - expected) +
                                                                ". Correct the later entries first.");
            const std::string reason = call.body.trimmed("reason");
            // The row is marked, not deleted, so the entry stays in the day's list while the tally
            // no longer counts it. An empty reason is stored as NULL.
            call.db.run("UPDATE cash_movements SET voided = 1, void_reason = ? WHERE id = ?",
                        reason.empty() ? std::nullopt : std::optional(reason.substr(0, 200)), movement.id);
            return Reply{200, Json::object()};
        },
        manage);
}

} // namespace tavimo::devserver
