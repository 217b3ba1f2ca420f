/*
 * Assembles the SQL script that creates the core tables, indexes and triggers, as one text with
 * two generated pieces: the expression behind customers.phone_key and a closing part for the
 * customers table. Most tables hang off businesses with ON DELETE CASCADE, so with foreign keys
 * enforced, deleting a business takes its rows along. References without a cascade hold the delete
 * back instead: a role still used by a membership, or a user who owns a business, cannot be
 * removed. users may name businesses before that table exists, since SQLite resolves references
 * only when rows are written.
 */
#include "schema.h"

#include "business_refs.h"
#include "formats.h"

#include <string>

namespace tavimo::devserver {

// The script is static, so it is built on the first call and the returned view stays valid for the
// rest of the program; a view of an ordinary local string would dangle. IF NOT EXISTS lets the
// script run again on a filled database, but it also means that an edited CREATE TABLE leaves an
// existing table as it was. The literal is closed and reopened around phoneKeySql so that its
// result becomes the expression of the generated column. Unset usernames and e-mails do not clash,
// as SQLite's UNIQUE allows many NULLs.
std::string_view coreSchema() {
    static const std::string schema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  username TEXT UNIQUE COLLATE NOCASE,
  email TEXT UNIQUE COLLATE NOCASE,
  email_verified INTEGER NOT NULL DEFAULT 0,
  phone TEXT,
  phone_verified INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  -- The salon that made this sign-in and may give it a new temporary password; none for an account its
  -- person made, and none again once the account is used beyond that salon (a salon of its own, another
  -- salon's team).
  managed_by_business_id INTEGER REFERENCES businesses(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  last_login_at INTEGER
);

-- Codes that would have been e-mailed: purpose 'verify', 'otp' or 'reset'; single use.
CREATE TABLE IF NOT EXISTS auth_codes (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);

CREATE TABLE IF NOT EXISTS businesses (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  currency TEXT NOT NULL DEFAULT 'INR',
  time_zone TEXT NOT NULL DEFAULT 'Asia/Kolkata',
  slug TEXT NOT NULL UNIQUE,
  brand_color TEXT,
  logo_url TEXT,
  phone TEXT,
  email TEXT,
  legal_name TEXT,
  tax_id TEXT,
  description TEXT,
  marketplace_visible INTEGER NOT NULL DEFAULT 1,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS branches (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  position INTEGER NOT NULL DEFAULT 0,
  code TEXT,
  name TEXT NOT NULL,
  slug TEXT NOT NULL,
  address_line1 TEXT,
  address_line2 TEXT,
  area TEXT,
  city TEXT,
  state TEXT,
  postcode TEXT,
  phone TEXT,
  email TEXT,
  latitude REAL,
  longitude REAL,
  cancellation_policy TEXT,
  walk_in_queue INTEGER NOT NULL DEFAULT 1,
  online_booking INTEGER NOT NULL DEFAULT 1,
  home_service INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  UNIQUE (business_id, slug)
);

-- weekday 1 = Monday … 7 = Sunday; a weekday without a row is closed.
CREATE TABLE IF NOT EXISTS branch_hours (
  branch_id INTEGER NOT NULL REFERENCES branches(id) ON DELETE CASCADE,
  weekday INTEGER NOT NULL,
  opens TEXT NOT NULL,
  closes TEXT NOT NULL,
  PRIMARY KEY (branch_id, weekday)
);

CREATE TABLE IF NOT EXISTS roles (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  system INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  UNIQUE (business_id, code)
);

CREATE TABLE IF NOT EXISTS role_permissions (
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  PRIMARY KEY (role_id, permission)
);

-- A user's sign-in to a business. all_branches = 0 limits it to the rows of membership_branches.
CREATE TABLE IF NOT EXISTS memberships (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role_id INTEGER NOT NULL REFERENCES roles(id),
  all_branches INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'active',
  is_owner INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  UNIQUE (business_id, user_id)
);

CREATE TABLE IF NOT EXISTS membership_branches (
  membership_id INTEGER NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id) ON DELETE CASCADE,
  PRIMARY KEY (membership_id, branch_id)
);

-- A sign-in session; support sessions are bound to one business.
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  support_business_id INTEGER REFERENCES businesses(id) ON DELETE CASCADE,
  app TEXT,
  device TEXT,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);

CREATE TABLE IF NOT EXISTS access_tokens (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS refresh_tokens (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL,
  rotated_at INTEGER,
  revoked_at INTEGER
);

-- Codes the maker's support staff use to open one salon as its owner.
CREATE TABLE IF NOT EXISTS support_codes (
  id INTEGER PRIMARY KEY,
  code_hash TEXT NOT NULL UNIQUE,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);

-- A notice of one branch (its members see it), or of the whole business when branch_id is null.
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER REFERENCES branches(id) ON DELETE CASCADE,
  event TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS notices_by_business ON notices (business_id, at);

-- Who has read which notice: each reader their own.
CREATE TABLE IF NOT EXISTS notice_reads (
  notice_id INTEGER NOT NULL REFERENCES notices(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  at INTEGER NOT NULL,
  PRIMARY KEY (notice_id, user_id)
);

CREATE TABLE IF NOT EXISTS idempotency_keys (
  user_id INTEGER NOT NULL,
  key TEXT NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  body_hash TEXT NOT NULL,
  state TEXT NOT NULL,
  status INTEGER,
  reply TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, key)
);

CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS tax_rates (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  percent TEXT NOT NULL,
  inclusive INTEGER NOT NULL DEFAULT 0,
  is_default INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS services (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  name TEXT NOT NULL,
  price_minor INTEGER NOT NULL,
  discounted_price_minor INTEGER,
  duration_minutes INTEGER NOT NULL,
  tax_rate_id INTEGER REFERENCES tax_rates(id),
  description TEXT NOT NULL DEFAULT '',
  home_service INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'active',
  position INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS service_employees (
  service_id INTEGER NOT NULL REFERENCES services(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  PRIMARY KEY (service_id, employee_id)
);

CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  ref TEXT NOT NULL,
  name TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  is_vip INTEGER NOT NULL DEFAULT 0,
  marketing_opt_in INTEGER NOT NULL DEFAULT 0,
  whatsapp_opt_out INTEGER NOT NULL DEFAULT 0,
  -- Who set the opt-out: 'stop' (the customer's own reply, only they may undo it) or 'user'.
  whatsapp_opt_out_source TEXT,
  tags TEXT,
  birthday TEXT,
  created_at INTEGER NOT NULL,
  -- What a search looks in, kept by SQLite itself: the name, the phone's digits, the e-mail and the
  -- reference, lower case, one per line so no match runs from one into the next. Stored, not computed
  -- per row: a search of 100,000 customers then scans text (≈ 35 ms) instead of building it (≈ 430 ms).
  search_text TEXT GENERATED ALWAYS AS (lower(name) || char(10) ||
    replace(replace(replace(replace(replace(coalesce(phone, ''), ' ', ''), '-', ''), '+', ''), '(', ''), ')', '')
    || char(10) || lower(coalesce(email, '')) || char(10) || lower(ref)) STORED,
  -- The phone in the one form numbers are compared in (phoneKey in formats.h): a walk-in finds its
  -- customer by it through the index below.
  phone_key TEXT GENERATED ALWAYS AS ()sql" + phoneKeySql("phone") + R"sql() VIRTUAL,
  UNIQUE (business_id, ref)
);
CREATE INDEX IF NOT EXISTS customers_by_phone ON customers (business_id, phone_key);
-- The book in name order with everything its rows show, read in index order: no sort of the whole book.
CREATE INDEX IF NOT EXISTS customers_book ON customers
  (business_id, name COLLATE NOCASE, id, is_vip, phone, email, created_at);
-- The search texts by their three-letter pieces: a search finds its few customers without reading them all.
-- Case-sensitive (GLOB), as the texts are lower case already; kept in step with the customers below.
CREATE VIRTUAL TABLE IF NOT EXISTS customers_search USING fts5(
  search_text, content = 'customers', content_rowid = 'id', tokenize = 'trigram case_sensitive 1');
CREATE TRIGGER IF NOT EXISTS customers_search_insert AFTER INSERT ON customers BEGIN
  INSERT INTO customers_search (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER IF NOT EXISTS customers_search_delete AFTER DELETE ON customers BEGIN
  INSERT INTO customers_search (customers_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
END;
CREATE TRIGGER IF NOT EXISTS customers_search_update AFTER UPDATE OF name, phone, email, ref ON customers BEGIN
  INSERT INTO customers_search (customers_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
  INSERT INTO customers_search (rowid, search_text) VALUES (new.id, new.search_text);
END;
)sql" + countedPerBusiness("customers");
    // Customer search rests on rules that must change together. A customer "Asha" with phone "+91
    // 98800-12345", no e-mail and ref "TAV-7" gets the search_text lines "asha", "919880012345",
    // an empty one and "tav-7". customers_search holds only the index over that text, so its
    // triggers must pass the exact old text to remove an entry before adding the new one. The
    // update trigger fires for name, phone, email and ref, the very inputs of search_text: a
    // further input has to be added there too, or the index goes stale. Trigrams cannot match a
    // search of fewer than three characters.
    return schema;
}

} // namespace tavimo::devserver
