/*
 * Ties the messaging parts to the server: it supplies their tables, registers the settings and
 * campaign routes, and gives each new business its settings. All of them share one SecretBox, made
 * on first use and handed on by reference, so this object has to live as long as the routes it
 * registers. The tables must exist before the routes or the set-up of a business run, since both
 * work on them.
 */
#include "messaging_routes.h"

#include "messaging_internal.h"

namespace tavimo::devserver {

MessagingRoutes::MessagingRoutes(ServerContext& server) : m_server(server) {}
// Defined here because the header only declares SecretBox, and unique_ptr needs the whole type to
// delete it.
MessagingRoutes::~MessagingRoutes() = default;

const SecretBox& MessagingRoutes::box() {
    // Made once and then kept: the route handlers hold a reference to this box, so replacing it
    // later would leave them with a dangling one.
    if (!m_box)
        m_box = std::make_unique<SecretBox>(m_server.options.db);
    return *m_box;
}

// IF NOT EXISTS lets the script run on a database that already has the tables, but it also means
// that a column added here does not reach a table made earlier.
std::string MessagingRoutes::schema() const {
    return R"sql(
-- One row per business. access_token, app_secret and verify_token are sealed (SecretBox); the first two
-- are never sent back, the verify token only to those who manage the settings (they copy it to the
-- platform).
CREATE TABLE IF NOT EXISTS whatsapp_settings (
  business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE CASCADE,
  enabled INTEGER NOT NULL DEFAULT 0,
  mode TEXT NOT NULL DEFAULT 'tavimo',
  test_mode INTEGER NOT NULL DEFAULT 1,
  phone_number_id TEXT,
  waba_id TEXT,
  display_phone TEXT,
  verified_at INTEGER,
  access_token TEXT,
  app_secret TEXT,
  verify_token TEXT NOT NULL,
  winback_days INTEGER NOT NULL DEFAULT 45,
  last_error TEXT,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS whatsapp_automations (
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  event TEXT NOT NULL,
  position INTEGER NOT NULL,
  label TEXT NOT NULL,
  is_on INTEGER NOT NULL,
  template TEXT NOT NULL,
  default_template TEXT NOT NULL,
  lang TEXT NOT NULL,
  variables TEXT NOT NULL,
  PRIMARY KEY (business_id, event)
);
-- Automatic and test messages. Their status follows the clock: queued until sent_at, sent until
-- delivered_at; outcome 'failed' or 'skipped' ends them with an error instead.
CREATE TABLE IF NOT EXISTS whatsapp_messages (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  event TEXT NOT NULL,
  template TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  sent_at INTEGER,
  delivered_at INTEGER,
  outcome TEXT,
  error TEXT
);
CREATE INDEX IF NOT EXISTS whatsapp_messages_by_business ON whatsapp_messages (business_id, created_at);
-- A campaign's counts come from recipients, starts_at and the clock (see messaging::delivery); logged is
-- how many of its messages have been written to the log.
CREATE TABLE IF NOT EXISTS campaigns (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  template TEXT NOT NULL,
  lang TEXT NOT NULL,
  params TEXT NOT NULL,
  audience TEXT NOT NULL,
  scheduled INTEGER NOT NULL,
  starts_at INTEGER NOT NULL,
  recipients INTEGER NOT NULL,
  cancelled_at INTEGER,
  logged INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  created_by INTEGER
);
CREATE INDEX IF NOT EXISTS campaigns_by_business ON campaigns (business_id, created_at);
CREATE TABLE IF NOT EXISTS campaign_recipients (
  campaign_id INTEGER NOT NULL REFERENCES campaigns(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  customer_id INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, position)
) WITHOUT ROWID;
)sql";
}

void MessagingRoutes::addRoutes(Router& router) {
    messaging::addSettingsRoutes(router, m_server, box());
    messaging::addCampaignRoutes(router, m_server, box());
}

// Makes the settings row and the automatic messages together, so a new business has its verify
// token before anyone opens the settings page.
void MessagingRoutes::onBusinessCreated(Db& db, std::int64_t businessId) {
    messaging::ensureSettings(db, box(), businessId);
}

} // namespace tavimo::devserver
