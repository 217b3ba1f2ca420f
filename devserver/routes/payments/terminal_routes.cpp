// Card machines of a business and the charges sent to them from bills.

#include "routes/billing/billing_bookings.h"
#include "routes/billing/billing_invoices.h"
#include "formats.h"
#include "payments_internal.h"
#include "records.h"

#include "devserver/crypto.h"

#include <cctype>
#include <cstdlib>

namespace tavimo::devserver::payments {
namespace {

// Labels the keys are sealed under, one each, so an app key does not open as a username. seedDemo
// repeats both texts as literals, and they have to stay equal.
constexpr const char* kAppKey = "terminal.appKey";
constexpr const char* kUsername = "terminal.username";
// The choices sent along with the list of machines. The route that adds a machine checks the same
// names on its own, so a new provider has to be entered in both places.
const char* const kProviders[] = {"razorpay_pos", "dev"};

std::string rupees(std::int64_t minor) {
    std::string text = formatAmount(minor);
    // Drops a fraction of zero only: "450.00" becomes "450", while "450.50" stays as it is.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, ".00") == 0)
        text.resize(text.size() - 3);
    return "\u20b9" + text;
}

// What the routes need to judge a machine; of the keys it holds only whether both are stored.
struct TerminalRef {
    std::int64_t id = 0;
    std::int64_t branchId = 0;
    std::string provider;
    std::string status;
    bool configured = false;
    std::string name;
};

// The business is part of the condition, so a machine of another business looks the same as one
// that does not exist.
std::optional<TerminalRef> terminalOf(Db& db, std::int64_t businessId, std::int64_t terminalId) {
    auto row = db.query("SELECT id, branch_id, provider, status, app_key IS NOT NULL AND username IS NOT NULL, name "
                        "FROM terminals WHERE id = ? AND business_id = ?",
                        terminalId, businessId);
    if (!row.step())
        return std::nullopt;
    return TerminalRef{row.integer(0), row.integer(1), row.text(2), row.text(3), row.flag(4), row.text(5)};
}

// The partial unique index allows at most one such charge. One that has outlived its time still
// counts until applyDue() has run, so callers run that first.
std::optional<std::int64_t> pendingOn(Db& db, std::int64_t terminalId) {
    return db.integer("SELECT id FROM terminal_charges WHERE terminal_id = ? AND status = 'pending' LIMIT 1",
                      terminalId);
}

// The write-only keys of a machine: both as soon as one is typed, neither to keep the stored ones.
struct Keys {
    // Set as soon as either key was typed, even if errors were added. The values may be stored
    // only after the caller's throwIfAny() has passed.
    bool given = false;
    std::string appKey;
    std::string username;
};

// Blank and missing count the same. Both empty means keep the stored pair, without an error; only
// one typed is an error on the other field, so a machine never ends up with a new app key beside
// an old username.
Keys readKeys(const Body& body, FieldErrors& errors) {
    Keys keys;
    const std::optional<std::string> appKey = body.text("appKey");
    const std::optional<std::string> username = body.text("username");
    keys.appKey = appKey ? trim(*appKey) : std::string();
    keys.username = username ? trim(*username) : std::string();
    if (keys.appKey.empty() && keys.username.empty())
        return keys;
    if (keys.appKey.empty())
        errors.add("appKey", "Enter the app key, or leave both empty to keep them.");
    if (keys.username.empty())
        errors.add("username", "Enter the username, or leave both empty to keep them.");
    if (keys.appKey.size() > 200)
        errors.add("appKey", "This app key is too long.");
    if (keys.username.size() > 200)
        errors.add("username", "This username is too long.");
    keys.given = true;
    return keys;
}

// The fields that adding and changing a machine have in common. `deviceId` stays empty for the
// simulator, which has no serial number.
struct MachineBody {
    std::string name;
    std::int64_t branchId = 0;
    std::optional<std::string> deviceId;
    Keys keys;
};

// Collects problems in `errors` and returns whatever it could read, so the caller has to call
// throwIfAny() before using the result: a missing branch, for one, comes back as 0.
MachineBody readMachine(Call& call, const std::string& provider, FieldErrors& errors) {
    MachineBody machine;
    machine.name = call.body.trimmed("name");
    if (machine.name.empty())
        errors.add("name", "Give the machine a name, for example Front desk.");
    else if (auto problem = nameProblem(machine.name, 80))
        errors.add("name", *problem);
    const std::optional<std::int64_t> branch = call.body.integer("branchId");
    if (!branch)
        errors.add("branchId", "Choose a branch.");
    else
        requireBranch(call.db, call.business(), *branch);
    machine.branchId = branch.value_or(0);
    // The provider comes from the caller: the request body for a new machine, the stored row for
    // an existing one.
    if (provider != "dev") {
        const std::string device = call.body.trimmed("deviceId");
        if (device.empty())
            errors.add("deviceId", "Enter the serial number of the machine.");
        else if (characterCount(device) > 80)
            errors.add("deviceId", "At most 80 characters.");
        machine.deviceId = device;
    }
    machine.keys = readKeys(call.body, errors);
    return machine;
}

// What a handler needs to decide whether a charge may still change and whether its machine is the
// simulator.
struct ChargeRef {
    std::int64_t id = 0;
    std::int64_t invoiceId = 0;
    std::string status;
    std::string provider;
};

// A charge of the caller's business on a bill of a branch the caller may use.
ChargeRef chargeOf(Call& call, const Timing& timing) {
    // Brings overdue charges up to date before the status is read, so a cancel or a played outcome
    // that arrives after the timeout finds "failed" and not a stale "pending".
    applyDue(call.db, call.business().businessId, call.now(), timing);
    auto row = call.db.query("SELECT c.id, c.invoice_id, c.status, t.provider, i.branch_id FROM terminal_charges c "
                             "JOIN terminals t ON t.id = c.terminal_id JOIN invoices i ON i.id = c.invoice_id "
                             "WHERE c.id = ? AND c.business_id = ?",
                             call.id("chargeId"), call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This card payment was not found.");
    // The branch is the bill's, joined through the invoice. A charge of another business was
    // already answered with not found.
    if (!call.business().mayUseBranch(row.integer(4)))
        throw ApiError::forbidden("You don't have access to this branch.");
    return ChargeRef{row.integer(0), row.integer(1), row.text(2), row.text(3)};
}

Reply chargeReply(Db& db, std::int64_t id, int status = 200) {
    return Reply{status, Json{{"charge", chargeJson(db, id)}}};
}

// Stands in for the approval code a real machine would print.
std::string authCode() {
    return crypto::randomDigits(6);
}

} // namespace

Timing Timing::fromEnvironment() {
    Timing timing;
    // Gives milliseconds, or nothing when the variable should be ignored and the default kept.
    auto seconds = [](const char* name) -> std::optional<std::int64_t> {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        // The whole text has to be a number from 0 to 86400, one day. "30" gives 30000; "30s"
        // stops at the "s" and is ignored; "0" is accepted and switches that rule off in
        // applyDue().
        if (*end || value < 0 || value > 86400)
            return std::nullopt;
        return value * 1000;
    };
    if (auto timeout = seconds("TAVIMO_TERMINAL_TIMEOUT"))
        timing.timeoutMs = *timeout;
    if (auto settle = seconds("TAVIMO_TERMINAL_SETTLE"))
        timing.settleMs = *settle;
    return timing;
}

// The indexes follow kTerminalColumns, so a change in that list has to be made here too, and the
// row must already have been stepped to. The simulator needs no keys and therefore counts as
// configured.
Json terminalJson(Statement& row) {
    const std::string provider = row.text(3);
    return Json{{"id", row.integer(0)},
                {"name", row.text(1)},
                {"branchId", row.integer(2)},
                {"provider", provider},
                {"deviceId", provider == "dev" ? Json() : nullable(row.optText(4))},
                {"status", row.text(5)},
                {"configured", provider == "dev" || row.flag(6)}};
}

void finish(Db& db, std::int64_t chargeId, const std::string& status, const std::optional<std::string>& message,
            std::int64_t now) {
    // The condition on pending makes the first outcome final: a second call matches no row and
    // changes nothing, neither message nor time.
    db.run("UPDATE terminal_charges SET status = ?, message = ?, settled_at = ? WHERE id = ? AND status = 'pending'",
           status, message, now, chargeId);
}

void complete(Db& db, std::int64_t chargeId, const std::string& paidBy, const std::string& last4,
              const std::string& authCodeText, std::int64_t now) {
    // Nothing is found for a charge that already has an outcome, so calling this twice is harmless
    // to the bill.
    auto row = db.query("SELECT c.invoice_id, c.amount, i.balance, i.status, c.created_by FROM terminal_charges c "
                        "JOIN invoices i ON i.id = c.invoice_id WHERE c.id = ? AND c.status = 'pending'",
                        chargeId);
    if (!row.step())
        return;
    const std::int64_t invoiceId = row.integer(0), amount = row.integer(1), balance = row.integer(2);
    const bool cancelled = row.text(3) == "cancelled";
    const std::int64_t by = row.integer(4);
    // A cancelled bill takes no more money whatever balance it shows, so the whole amount then
    // counts as too much.
    const std::int64_t left = cancelled ? 0 : balance;
    std::optional<std::string> message;
    std::string status = "completed";
    // The balance may have shrunk since the charge was sent, for instance by a cash payment. With
    // 50000 charged and 30000 left, the charge ends as needs_attention and the message asks to
    // refund 20000, all in minor units. The payment is still recorded below, because the machine
    // did take the money.
    if (amount > left) {
        status = "needs_attention";
        message = "The bill had only " + rupees(left) + " left to pay when the machine took " + rupees(amount) +
                  ". Refund " + rupees(amount - left) + " to the customer.";
    }
    // Only the first completion of a charge writes its payment.
    if (db.run("UPDATE terminal_charges SET status = ?, message = ?, paid_by = ?, card_last4 = ?, auth_code = ?, "
               "settled_at = ? WHERE id = ? AND status = 'pending'",
               status, message, paidBy, last4.empty() ? std::nullopt : std::optional(last4), authCodeText, now,
               chargeId) != 1)
        return;
    // Whatever is not "UPI" is booked as a card payment.
    const std::string method = paidBy == "UPI" ? "upi" : "card";
    // The full charged amount goes onto the bill even if less was left. `by` is the person who
    // sent the charge, not the one whose request happened to settle it.
    const std::int64_t payment = billing::addPayment(
        db, invoiceId, {method, method, "Card machine", amount, authCodeText, false, now, by});
    // The charge was closed above before its payment existed, so the link to it follows in a
    // second update.
    db.run("UPDATE terminal_charges SET payment_id = ? WHERE id = ?", payment, chargeId);
    billing::settle(db, invoiceId, now);
    // Asked only after settle(), so the status reflects the new payment. A bill that is still
    // partly open does not mark its booking as paid.
    if (auto booking = db.integer("SELECT booking_id FROM invoices WHERE id = ? AND status = 'paid'", invoiceId))
        billing::markPaid(db, *booking);
}

// There is no timer behind the charges: they get their outcome when a request calls this first.
// The times written are the moments the outcome was due, not the moment of the request.
void applyDue(Db& db, std::int64_t businessId, std::int64_t now, const Timing& timing) {
    struct Due {
        std::int64_t id;
        std::int64_t createdAt;
        std::string provider;
    };
    // Collected before anything is changed, because complete() and finish() update the very rows
    // this query selects by status.
    std::vector<Due> due;
    auto rows = db.query("SELECT c.id, c.created_at, t.provider FROM terminal_charges c JOIN terminals t ON t.id = "
                         "c.terminal_id WHERE c.business_id = ? AND c.status = 'pending'",
                         businessId);
    while (rows.step())
        due.push_back({rows.integer(0), rows.integer(1), rows.text(2)});
    for (const Due& charge : due) {
        const std::int64_t waited = now - charge.createdAt;
        // Settling is checked before the timeout, so a late request gives the same result as a
        // prompt one. With settle 5000 and timeout 120000, a charge first looked at after 300000
        // ms still completes, dated 5000 ms after its creation. With settle 130000 the timeout
        // comes first and it fails, dated at 120000. The default settle of 0 skips this branch.
        if (charge.provider == "razorpay_pos" && timing.settleMs > 0 && waited >= timing.settleMs &&
            (timing.timeoutMs == 0 || timing.settleMs < timing.timeoutMs))
            complete(db, charge.id, "CARD", "1881", authCode(), charge.createdAt + timing.settleMs);
        else if (timing.timeoutMs > 0 && waited >= timing.timeoutMs)
            finish(db, charge.id, "failed", "The machine did not answer in time. Nothing was charged.",
                   charge.createdAt + timing.timeoutMs);
    }
}

Json chargeJson(Db& db, std::int64_t chargeId) {
    auto row = db.query("SELECT c.id, c.status, c.amount, t.name, t.provider, c.paid_by, c.card_last4, c.auth_code, "
                        "c.message, c.invoice_id, c.mode FROM terminal_charges c JOIN terminals t ON t.id = "
                        "c.terminal_id WHERE c.id = ?",
                        chargeId);
    // An unknown id gives an empty Json instead of an error; the routes pass ids they have just
    // read or inserted.
    if (!row.step())
        return Json();
    return Json{{"id", row.integer(0)},
                {"status", row.text(1)},
                {"amount", formatAmount(row.integer(2))},
                {"mode", row.text(10)},
                {"terminal", Json{{"name", row.text(3)}, {"provider", row.text(4)}}},
                {"paidBy", nullable(row.optText(5))},
                {"cardLast4", nullable(row.optText(6))},
                {"authCode", nullable(row.optText(7))},
                {"message", nullable(row.optText(8))},
                {"invoice", billing::invoiceJson(db, row.integer(9))}};
}

void addTerminalRoutes(Router& router, ServerContext& server, const SecretBox& box, Timing timing) {
    (void)server;
    const RouteOptions manage{Access::Signed, {"business.manage"}, std::nullopt};
    // Either right opens the list, as those who take payments need to pick a machine; changing
    // machines is left to `manage`.
    const RouteOptions listing{Access::Signed, {"business.manage", "billing.create"}, std::nullopt};

    router.get(
        "/businesses/{businessId}/terminals",
        [timing](Call& call) -> Reply {
            const std::optional<std::int64_t> branch = call.queryBranch();
            // Without a branch in the query the list spans the whole business, which needs the
            // right to manage it. Someone with only billing.create has to name a branch.
            if (!branch && !call.business().can("business.manage"))
                throw ApiError::forbidden();
            applyDue(call.db, call.business().businessId, call.now(), timing);
            // A member kept to some branches sees only their machines.
            Json list = Json::array();
            // The branch is bound twice: when it is none, the first test is true for each row and
            // the filter falls away; otherwise only the second can match.
            auto rows = call.db.query(std::string("SELECT ") + kTerminalColumns +
                                          " FROM terminals WHERE business_id = ? AND (? IS NULL OR branch_id = ?) "
                                          "ORDER BY branch_id, id",
                                      call.business().businessId, branch, branch);
            while (rows.step())
                if (call.business().mayUseBranch(rows.integer(2)))
                    list.push_back(terminalJson(rows));
            Json providers = Json::array();
            for (const char* provider : kProviders)
                providers.push_back(provider);
            return Reply{200, Json{{"terminals", std::move(list)}, {"providers", std::move(providers)}}};
        },
        listing);

    router.post(
        "/businesses/{businessId}/terminals",
        [&box](Call& call) -> Reply {
            FieldErrors errors;
            const std::string provider = call.body.trimmed("provider");
            // An unknown provider is only noted here, so that its message arrives together with
            // those for the other fields.
            if (provider != "razorpay_pos" && provider != "dev")
                errors.add("provider", "Choose Razorpay POS or the simulator.");
            const MachineBody machine = readMachine(call, provider, errors);
            errors.throwIfAny();
            const bool dev = provider == "dev";
            // Keys that were not typed are stored as NULL. The machine can be added that way, but
            // unless it is the simulator it is refused charges until both are there.
            call.db.run("INSERT INTO terminals (business_id, branch_id, name, provider, device_id, status, app_key, "
                        "username, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?, ?, ?)",
                        call.business().businessId, machine.branchId, machine.name, provider,
                        dev ? std::nullopt : machine.deviceId,
                        machine.keys.given ? std::optional(box.seal(machine.keys.appKey, kAppKey)) : std::nullopt,
                        machine.keys.given ? std::optional(box.seal(machine.keys.username, kUsername)) : std::nullopt,
                        call.now());
            // Read back through the same columns as the list, so the client gets a new machine in
            // the shape it already knows. Nothing else may insert between the statement above and
            // lastInsertId().
            auto row = call.db.query(std::string("SELECT ") + kTerminalColumns + " FROM terminals WHERE id = ?",
                                     call.db.lastInsertId());
            row.step();
            return Reply{201, Json{{"terminal", terminalJson(row)}}};
        },
        manage);

    router.patch(
        "/businesses/{businessId}/terminals/{terminalId}",
        [&box, timing](Call& call) -> Reply {
            const std::optional<TerminalRef> terminal =
                terminalOf(call.db, call.business().businessId, call.id("terminalId"));
            // A machine in a branch the caller may not use is answered as not found, the same as
            // one that does not exist.
            if (!terminal || !call.business().mayUseBranch(terminal->branchId))
                throw ApiError::notFound("This card machine was not found.");
            FieldErrors errors;
            // The stored provider is used and not one from the body, so a machine cannot change
            // its kind once added.
            const MachineBody machine = readMachine(call, terminal->provider, errors);
            const std::string status = call.body.trimmed("status");
            if (status != "active" && status != "inactive")
                errors.add("status", "Choose whether the machine is in use.");
            errors.throwIfAny();
            // Without this a charge that has already timed out would still count as pending and
            // block the change below.
            applyDue(call.db, call.business().businessId, call.now(), timing);
            // Only switching off or moving is held back by a running payment; a new name, serial
            // number or keys go through. Moving would leave the charge on a machine of another
            // branch than its bill.
            if ((status == "inactive" || machine.branchId != terminal->branchId) && pendingOn(call.db, terminal->id))
                throw ApiError::conflict("invalid_state",
                                         "This card machine is taking a payment. Wait until it ends, then try again.");
            // For the simulator the device id is none, and COALESCE then leaves the column as it
            // was.
            call.db.run("UPDATE terminals SET name = ?, branch_id = ?, device_id = COALESCE(?, device_id), status = ? "
                        "WHERE id = ?",
                        machine.name, machine.branchId, machine.deviceId, status, terminal->id);
            // Both keys are replaced together or not at all; leaving them empty in the form keeps
            // the stored pair.
            if (machine.keys.given)
                call.db.run("UPDATE terminals SET app_key = ?, username = ? WHERE id = ?",
                            box.seal(machine.keys.appKey, kAppKey), box.seal(machine.keys.username, kUsername),
                            terminal->id);
            return Reply{200, Json::object()};
        },
        manage);
}

void addChargeRoutes(Router& router, ServerContext& server, Timing timing) {
    const RouteOptions create{Access::Signed, {"billing.create"}, std::nullopt};

    router.post(
        "/businesses/{businessId}/invoices/{invoiceId}/terminal-charges",
        [timing](Call& call) -> Reply {
            const std::int64_t business = call.business().businessId;
            // Looked up with the business in the condition, so the bill of another business is not
            // found instead of forbidden.
            auto bill = call.db.query("SELECT id, branch_id, status, balance FROM invoices WHERE id = ? AND "
                                      "business_id = ?",
                                      call.id("invoiceId"), business);
            if (!bill.step())
                throw ApiError::notFound("This bill was not found.");
            const std::int64_t invoiceId = bill.integer(0), branchId = bill.integer(1), balance = bill.integer(3);
            const std::string billStatus = bill.text(2);
            if (!call.business().mayUseBranch(branchId))
                throw ApiError::forbidden("You don't have access to this branch.");
            FieldErrors errors;
            const std::optional<std::int64_t> terminalId = call.body.integer("terminalId");
            const std::optional<TerminalRef> terminal =
                terminalId ? terminalOf(call.db, business, *terminalId) : std::nullopt;
            // A missing id, an unknown machine and one of another branch share this message. Once
            // throwIfAny() has passed, `terminal` is known to hold a value, which the lines below
            // rely on.
            if (!terminal || terminal->branchId != branchId)
                errors.add("terminalId", "Choose a card machine of this bill's branch.");
            // A missing amount is read as empty text and goes through the same check as a typed
            // one.
            const std::optional<std::int64_t> amount = parseAmount(call.body.text("amount").value_or(""));
            if (!amount || *amount <= 0)
                errors.add("amount", "Enter an amount above 0.");
            else if (*amount > balance)
                errors.add("amount", "More than the balance due.");
            // Optional: a body without a mode leaves the choice of card or UPI to the machine.
            const std::string mode = call.body.text("mode").value_or("any");
            if (mode != "any" && mode != "card" && mode != "upi")
                errors.add("mode", "Choose card, UPI or either.");
            // Comes before the field errors are thrown, because no corrected amount or machine
            // would help on a cancelled bill.
            if (billStatus == "cancelled")
                throw ApiError::conflict("invalid_state", "This bill is cancelled and takes no payments.");
            errors.throwIfAny();
            if (terminal->status != "active")
                throw ApiError::conflict("invalid_state", terminal->name + " is switched off.");
            // The simulator is let through without keys; any other machine needs both stored.
            if (terminal->provider != "dev" && !terminal->configured)
                throw ApiError::conflict("invalid_state",
                                         terminal->name + " has no app key and username yet. Add them in Settings.");
            // Frees the machine if its last charge ran out of time, so the check below sees only
            // payments that are really still waiting.
            applyDue(call.db, business, call.now(), timing);
            // The id of the running charge goes along with the error, so the client can open it
            // and follow or cancel it.
            if (const std::optional<std::int64_t> running = pendingOn(call.db, terminal->id))
                throw ApiError(409, "terminal_busy", terminal->name + " is already waiting for another payment.")
                    .extra("chargeId", *running);
            // If two requests pass the check above together, the unique index on pending charges
            // refuses the second insert. Charges for one bill on two different machines are both
            // allowed, which is why complete() compares the balance again.
            call.db.run("INSERT INTO terminal_charges (business_id, invoice_id, terminal_id, amount, mode, status, "
                        "created_at, created_by) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?)",
                        business, invoiceId, terminal->id, *amount, mode, call.now(), call.signedIn().userId);
            return chargeReply(call.db, call.db.lastInsertId(), 201);
        },
        create);

    // Polling this is what moves a waiting charge on, since chargeOf() applies what has come due
    // before the charge is read.
    router.get(
        "/businesses/{businessId}/terminal-charges/{chargeId}",
        [timing](Call& call) -> Reply { return chargeReply(call.db, chargeOf(call, timing).id); }, create);

    router.post(
        "/businesses/{businessId}/terminal-charges/{chargeId}/cancel",
        [timing](Call& call) -> Reply {
            const ChargeRef charge = chargeOf(call, timing);
            // Also reached when the charge timed out on its way into this handler; the cancel is
            // then refused and the outcome stays "failed".
            if (charge.status != "pending")
                throw ApiError::conflict("invalid_state", "This payment is no longer waiting on the machine.");
            // No message is stored, so one appears only for outcomes the staff did not choose
            // themselves.
            finish(call.db, charge.id, "cancelled", std::nullopt, call.now());
            return chargeReply(call.db, charge.id);
        },
        create);

    // Only the simulator can be played: anyone who may take payments could otherwise mark a bill paid.
    router.post(
        "/businesses/{businessId}/terminal-charges/{chargeId}/simulate",
        [timing](Call& call) -> Reply {
            const ChargeRef charge = chargeOf(call, timing);
            if (charge.provider != "dev")
                throw ApiError::forbidden("Only a simulator machine can be played from here.");
            const std::string outcome = call.body.trimmed("outcome");
            // The outcome is checked before the status, so a misspelt one is reported as such even
            // on a charge that has already ended.
            if (outcome != "approved" && outcome != "declined")
                throw ApiError(422, "validation_failed", "Choose approved or declined.")
                    .field("outcome", "Choose approved or declined.");
            if (charge.status != "pending")
                throw ApiError::conflict("invalid_state", "This payment is no longer waiting on the machine.");
            // Approval takes the same path as a settled machine: it records the payment, settles
            // the bill and may end as needs_attention if less is left by now. The reply is
            // therefore read again from the database.
            if (outcome == "approved")
                complete(call.db, charge.id, "CARD", "4242", authCode(), call.now());
            else
                finish(call.db, charge.id, "failed", "Card declined (simulator).", call.now());
            return chargeReply(call.db, charge.id);
        },
        create);

    // Outside development mode the route below is not registered at all, rather than refused on
    // each call. Routes meant for both modes have to stand above this line.
    if (!server.options.dev)
        return;
    // Development only: plays any machine's outcome.
    router.post(
        "/businesses/{businessId}/dev/terminal-charges/{chargeId}/outcome",
        [timing](Call& call) -> Reply {
            const ChargeRef charge = chargeOf(call, timing);
            const std::string outcome = call.body.trimmed("outcome");
            // Two outcomes more than the simulator route: "unclear" ends as needs_attention
            // without a payment, "cancelled" as if the staff had stopped it.
            if (outcome != "approved" && outcome != "declined" && outcome != "unclear" && outcome != "cancelled")
                throw ApiError(422, "validation_failed", "Choose an outcome.")
                    .field("outcome", "Choose approved, declined, unclear or cancelled.");
            if (charge.status != "pending")
                throw ApiError::conflict("invalid_state", "This payment is no longer waiting on the machine.");
            // Approved as UPI, where the simulator route pays by card, so both payment methods can
            // be tried. The empty card digits are stored as NULL.
            if (outcome == "approved")
                complete(call.db, charge.id, "UPI", "", authCode(), call.now());
            else if (outcome == "declined")
                finish(call.db, charge.id, "failed", "The card was declined.", call.now());
            else if (outcome == "unclear")
                finish(call.db, charge.id, "needs_attention",
                       "The machine lost its connection during the payment. Check the machine's receipt before "
                       "charging again.",
                       call.now());
            else
                finish(call.db, charge.id, "cancelled", std::nullopt, call.now());
            return chargeReply(call.db, charge.id);
        },
        create);
}

} // namespace tavimo::devserver::payments
