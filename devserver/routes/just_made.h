#pragma once
// A creating call that carries no Idempotency-Key is pressed again when its answer was lost, and then sends
// the same record a second time. A row like it that was made a moment ago is taken for that first press: the
// call is refused with 409 "duplicate" and a message saying the record exists, so the user is not left
// believing it failed, and the program can tell this refusal from the others by its code. Nothing is written.

#include "router.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavimo::devserver {

// How long a named record (a supplier, a service, a role, …) counts as just made.
inline constexpr std::int64_t kJustMadeMs = 5LL * 60 * 1000;
// Entries told apart only by amount and note (cash, stock, points) are repeated on purpose more often; the
// same one within a minute is a second press.
inline constexpr std::int64_t kJustEnteredMs = 60LL * 1000;

// Where a twin would be: `table` and `same` (SQL over the table's columns, one ? per value) are this
// service's own text and never the caller's; `at` is the column with the time the row was made.
struct JustMade {
    std::string_view table;
    std::string same;
    std::string_view at = "created_at";
    std::int64_t windowMs = kJustMadeMs;
};

std::string justMadeQuery(const JustMade& twin);

// Refuses with `message` when a row of `twin.table` matching `same` with `values` was made within the window,
// by the service's clock.
template <typename... Values>
void refuseJustMade(Call& call, const JustMade& twin, const std::string& message, const Values&... values) {
    if (call.db.integer(justMadeQuery(twin), values..., call.now() - twin.windowMs))
        throw ApiError::conflict("duplicate", message);
}

// The usual `same`: the business's row (column business_id) of the same trimmed name, letters in any case;
// `also` adds conditions whose values follow the name.
std::string sameName(std::string_view also = {});

// The message of a refusal, one sentence: <what> "<name>" was just added<more>. `more` goes on the sentence
// ("; …"), with its own full stop.
std::string justAdded(std::string_view what, std::string_view name, std::string_view more = {});

} // namespace tavimo::devserver
