#pragma once
// The identity and business records as the program reads them (User, Business, Branch, BusinessContext,
// Notice list). Shared by every family that answers with them.

#include "access.h"
#include "api_error.h"
#include "server_context.h"

#include <cstdint>
#include <optional>

namespace tavimo::devserver {

Json userJson(Db& db, const ServerContext& server, const SignedIn& user);
Json businessJson(Db& db, const ServerContext& server, std::int64_t businessId);
Json branchJson(Db& db, std::int64_t branchId);
// {business, branches, myPermissions, myRole, links}; only the member's own branches.
Json businessContextJson(Db& db, const ServerContext& server, const Member& member);
// {unread, notices}, newest first.
// The notices the member sees (the business's own and those of the member's branches), each read or not
// by this user.
Json noticesJson(Db& db, const Member& member, std::int64_t userId);
// Marks every notice the member sees read for this user.
void markNoticesRead(Db& db, const Member& member, std::int64_t userId, std::int64_t now);

// A public page address; never changes once the salon or branch exists.
std::string salonLink(Db& db, const ServerContext& server, std::int64_t businessId);
std::string branchLink(Db& db, const ServerContext& server, std::int64_t branchId);

Json nullable(const std::optional<std::string>& text);
Json nullable(const std::optional<std::int64_t>& number);
Json nullable(const std::optional<double>& number);

} // namespace tavimo::devserver
