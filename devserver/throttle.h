#pragma once
// Counting failures and requests per account and per address, for sign-in and codes. A throttle only ever
// delays: it grows with the failures and ends by itself, so no one can lock another person out for good.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver::throttle {

// CREATE TABLE text of the counts (part of the core schema).
std::string_view schema();

// How long (ms) the key must still wait after its failures, or none.
std::optional<std::int64_t> waiting(Db& db, std::string_view scope, const std::string& key, std::int64_t now);
// One more failure: from the `free`-th on each one doubles the wait (1 s, 2 s, 4 s … at most 15 minutes).
// Failures older than 15 minutes are forgotten. Returns the failures counted.
int fail(Db& db, std::string_view scope, const std::string& key, std::int64_t now, int free);
void clear(Db& db, std::string_view scope, const std::string& key);
// The failures of the key counted in the last 15 minutes (0 for none).
int failures(Db& db, std::string_view scope, const std::string& key, std::int64_t now);

// Addresses an account signed in from (with the right password or an e-mailed code) in the last 30 days.
// Guesses from such an address are counted for that account and address alone, so a stranger's wrong
// passwords elsewhere never keep the account's person out.
void rememberSignIn(Db& db, std::int64_t userId, const std::string& address, std::int64_t now);
bool knownSignIn(Db& db, std::int64_t userId, const std::string& address, std::int64_t now);

// Counts one request of the key in a window of `windowMs`; false once more than `max` came in it.
bool allow(Db& db, std::string_view scope, const std::string& key, std::int64_t now, int max,
           std::int64_t windowMs);

} // namespace tavimo::devserver::throttle
