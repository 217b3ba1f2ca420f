#pragma once
// The parts of the payment family, one file each: the gateway account and its webhook, the card machines,
// the charges on them.

#include "devserver/router.h"
#include "secret_box.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver::payments {

// How long a machine may keep a charge waiting, and when the gateway's own machines answer by themselves
// (0 = never: a stand-in cannot reach a real machine). TAVIMO_TERMINAL_TIMEOUT and TAVIMO_TERMINAL_SETTLE,
// in seconds, change them for a run.
struct Timing {
    std::int64_t timeoutMs = 120000;
    std::int64_t settleMs = 0;
    static Timing fromEnvironment();
};

void addAccountRoutes(Router& router, ServerContext& server, const SecretBox& box);
void addTerminalRoutes(Router& router, ServerContext& server, const SecretBox& box, Timing timing);
void addChargeRoutes(Router& router, ServerContext& server, Timing timing);

// {"id", "name", …, "configured"}: never the app key or the username.
Json terminalJson(Statement& row); // columns of kTerminalColumns
inline constexpr const char* kTerminalColumns =
    "id, name, branch_id, provider, device_id, status, app_key IS NOT NULL AND username IS NOT NULL";

// Charges of the business that have waited past their time, or that the gateway's machine has taken by
// now, get their outcome.
void applyDue(Db& db, std::int64_t businessId, std::int64_t now, const Timing& timing);
// The charge record with its bill.
Json chargeJson(Db& db, std::int64_t chargeId);
// Ends a pending charge as paid: records the "Card machine" payment on the bill in the same transaction,
// once. A bill that has less left to pay by now keeps the payment and the charge needs attention.
void complete(Db& db, std::int64_t chargeId, const std::string& paidBy, const std::string& last4,
              const std::string& authCode, std::int64_t now);
// Ends a pending charge without a payment.
void finish(Db& db, std::int64_t chargeId, const std::string& status, const std::optional<std::string>& message,
            std::int64_t now);

} // namespace tavimo::devserver::payments
