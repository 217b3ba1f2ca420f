/*
 * Plugs the catalogue's tables, routes and demo data into the server through the overrides of
 * CatalogueRoutes. Nothing here runs SQL or answers a request: schema() only returns text, and the
 * other two methods forward to free functions in the catalogue namespace. The class keeps no state
 * of its own beyond a reference to the server context, which the demo data needs for its clock.
 * The tables must exist before seedDemo is called, and so must the core ones they refer to, such
 * as businesses, branches and services.
 */
#include "catalogue_routes.h"

#include "catalogue_records.h"

namespace tavimo::devserver {

// services, categories and tax_rates stay in the core schema: a new salon is made with them.
std::string CatalogueRoutes::schema() const {
    // IF NOT EXISTS lets this text run again on a database that already has the tables, but it
    // also means that a column changed here does not reach a table made earlier. Rows hanging on a
    // business, package or product go with it through ON DELETE CASCADE. purchase_items.product_id
    // has no such clause, so with foreign keys enforced a product that was ever purchased cannot
    // be deleted as a row; deleted_at marks it instead. The product_name copy keeps a purchase
    // line readable after a rename.
    return R"sql(
CREATE TABLE IF NOT EXISTS packages (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_minor INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active',
  position INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS package_items (
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  service_id INTEGER NOT NULL REFERENCES services(id) ON DELETE CASCADE,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (package_id, service_id)
);

CREATE TABLE IF NOT EXISTS product_categories (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  contact_name TEXT NOT NULL DEFAULT '',
  phone TEXT,
  email TEXT NOT NULL DEFAULT '',
  tax_id TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);

-- retail NULL: not said (read as sold to customers by the form, not offered by the bill's picker).
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  sku TEXT NOT NULL DEFAULT '',
  barcode TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'pcs',
  category_id INTEGER REFERENCES product_categories(id),
  supplier_id INTEGER REFERENCES suppliers(id),
  purchase_price_minor INTEGER NOT NULL DEFAULT 0,
  selling_price_minor INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'active',
  retail INTEGER,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE INDEX IF NOT EXISTS products_by_business ON products (business_id, name COLLATE NOCASE);

-- Quantities in thousandths of the product's unit; minimum 0 = no alert.
CREATE TABLE IF NOT EXISTS product_stock (
  product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id) ON DELETE CASCADE,
  quantity_milli INTEGER NOT NULL DEFAULT 0,
  minimum_milli INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (product_id, branch_id)
);

CREATE TABLE IF NOT EXISTS stock_movements (
  id INTEGER PRIMARY KEY,
  product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  quantity_milli INTEGER NOT NULL,
  after_milli INTEGER NOT NULL,
  at INTEGER,
  invoice_no TEXT,
  note TEXT,
  by_name TEXT
);
CREATE INDEX IF NOT EXISTS stock_movements_by_product ON stock_movements (product_id, branch_id, at);

CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  supplier_id INTEGER REFERENCES suppliers(id),
  reference TEXT,
  date TEXT NOT NULL,
  total_minor INTEGER NOT NULL,
  expense_id INTEGER,
  payment_method TEXT NOT NULL DEFAULT 'cash',
  created_by INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS purchases_by_branch ON purchases (branch_id, date);

CREATE TABLE IF NOT EXISTS purchase_items (
  purchase_id INTEGER NOT NULL REFERENCES purchases(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  quantity_milli INTEGER NOT NULL,
  unit_cost_minor INTEGER NOT NULL,
  total_minor INTEGER NOT NULL,
  PRIMARY KEY (purchase_id, position)
);
)sql";
}

// All three groups register on the same router, so their paths share one space and must not clash.
void CatalogueRoutes::addRoutes(Router& router) {
    catalogue::addServiceRoutes(router);
    catalogue::addProductRoutes(router);
    catalogue::addPurchaseRoutes(router);
}

void CatalogueRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // The namespace prefix is needed: a bare seedDemo would find this member function first and
    // not the free function.
    catalogue::seedDemo(db, m_server, seed);
}

} // namespace tavimo::devserver
