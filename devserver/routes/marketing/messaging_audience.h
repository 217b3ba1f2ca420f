#pragma once
// Who a campaign goes to: a segment of the customer book (everyone, recent or lapsed visitors, VIPs,
// members, this month's birthdays, a tag), optionally only the customers of one branch, and of those only
// the ones who agreed to offers on WhatsApp, have a number and never opted out (by STOP or otherwise).

#include "devserver/router.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::messaging {

struct Audience {
    std::string segment = "all";
    std::int64_t days = 60; // recent, inactive
    std::string tag;        // tag
    std::optional<std::int64_t> branchId;

    Json json() const; // as the request named it
};

// The "audience" object of the body (checked: 422 naming "audience.<key>", 404/403 for a branch the
// caller may not use).
Audience readAudience(const Call& call, const std::optional<Body>& audience);

struct AudienceCount {
    std::int64_t recipients = 0;
    std::int64_t withoutConsent = 0; // of the segment, left out for lack of consent
    std::vector<std::string> sample; // up to three first names of recipients
};
AudienceCount countAudience(Db& db, std::int64_t businessId, const Audience& audience, std::int64_t now,
                            const LocalDay& today);

// Writes the recipients of the campaign in a fixed order (positions from 0) and returns how many.
std::int64_t writeRecipients(Db& db, std::int64_t businessId, std::int64_t campaignId, const Audience& audience,
                             std::int64_t now, const LocalDay& today);

} // namespace tavimo::devserver::messaging
