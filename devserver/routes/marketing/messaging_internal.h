#pragma once
// The parts of the messaging family, one file each: the WhatsApp settings with the test message and the
// platform's webhook, the campaigns, the audience a campaign goes to, and the platform itself as this
// stand-in plays it (nothing leaves the machine: messages are written to the log and their delivery
// follows the service clock, the same way every run).

#include "devserver/router.h"
#include "devserver/routes/payments/secret_box.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavimo::devserver::messaging {

// Field problems in the body's order; the first one is also the message, since the page shows only that.
class Problems {
  public:
    void add(const std::string& key, const std::string& text) {
        for (const auto& entry : m_list)
            if (entry.first == key)
                return;
        m_list.emplace_back(key, text);
    }
    void throwIfAny() const {
        if (m_list.empty())
            return;
        ApiError error(422, "validation_failed", m_list.front().second);
        for (const auto& [key, text] : m_list)
            error.field(key, text);
        throw error;
    }

  private:
    std::vector<std::pair<std::string, std::string>> m_list;
};

// Labels the sealed secrets are bound to.
inline constexpr const char* kAccessTokenLabel = "whatsapp.accessToken";
inline constexpr const char* kAppSecretLabel = "whatsapp.appSecret";
inline constexpr const char* kVerifyTokenLabel = "whatsapp.verifyToken";

inline constexpr const char* kSharedNumber = "+91 80000 00000";

// The automatic messages every salon has, in the order their tiles show.
struct AutomationDefault {
    const char* event;
    const char* label;
    const char* templateName;
    bool onByDefault;
    std::vector<const char*> variables; // what {{1}}, {{2}}, … are filled with
};
const std::vector<AutomationDefault>& automationDefaults();

// The business's settings row, made with its defaults (and a fresh verify token) when it has none yet.
void ensureSettings(Db& db, const SecretBox& box, std::int64_t businessId);

// The settings the other parts need to decide whether a message can go out.
struct Sending {
    bool enabled = false;
    std::string mode = "tavimo";
    bool ownConnected = false;
    bool ready() const { return enabled && (mode == "tavimo" || ownConnected); }
};
Sending sending(Db& db, std::int64_t businessId);

// A template name the sending number takes: on the shared number only its approved templates, on the
// salon's own number any name of a–z, 0–9 and "_".
bool templateAllowed(const std::string& mode, const std::string& name);
const std::vector<std::string>& approvedTemplates();

// How a campaign's messages go out: one every 50 ms from its start (20 a second); one in 33 fails when
// handed over; most are delivered 3 s after they went, one in five only after 10 minutes (a phone that was
// off). Counted from the clock alone, never from the messages, so a list of campaigns costs the same
// whatever their size.
struct Delivery {
    std::int64_t handed = 0; // messages given to the platform so far
    std::int64_t sent = 0;   // handed, neither delivered nor failed
    std::int64_t delivered = 0;
    std::int64_t queued = 0;
    std::int64_t failed = 0;
};
inline constexpr std::int64_t kPaceMs = 50;
Delivery delivery(std::int64_t recipients, std::int64_t startsAt, std::optional<std::int64_t> cancelledAt,
                  std::int64_t now);
// "scheduled", "sending", "sent" or "cancelled" of a campaign at `now`.
std::string campaignStatus(const Delivery& counts, std::int64_t recipients, std::int64_t startsAt, bool cancelled,
                           std::int64_t now);

// Writes the log line of every campaign message handed to the platform since the last call.
void logHanded(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t now);

void addSettingsRoutes(Router& router, ServerContext& server, const SecretBox& box);
void addCampaignRoutes(Router& router, ServerContext& server, const SecretBox& box);

} // namespace tavimo::devserver::messaging
