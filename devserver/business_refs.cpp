/*
 * Counts each business's rows with triggers and derives the next free reference from that count;
 * the schema text must have been run before nextRef is called.
 */
#include "business_refs.h"

namespace tavimo::devserver {

std::string countedPerBusiness(std::string_view table) {
    // Table names come from the code only, never from a request.
    const std::string t(table);
    // Several tables share this one count table, told apart by "what", so the text can be run once
    // for each of them.
    return "CREATE TABLE IF NOT EXISTS business_row_counts (\n"
           "  business_id INTEGER NOT NULL,\n"
           "  what TEXT NOT NULL,\n"
           "  n INTEGER NOT NULL,\n"
           "  PRIMARY KEY (business_id, what)\n"
           ") WITHOUT ROWID;\n"
           "CREATE TRIGGER IF NOT EXISTS " + t + "_counted AFTER INSERT ON " + t + " BEGIN\n"
           "  INSERT INTO business_row_counts (business_id, what, n) VALUES (NEW.business_id, '" + t + "', 1)\n"
           "    ON CONFLICT (business_id, what) DO UPDATE SET n = n + 1;\n"
           "END;\n"
           "CREATE TRIGGER IF NOT EXISTS " + t + "_uncounted AFTER DELETE ON " + t + " BEGIN\n"
           "  UPDATE business_row_counts SET n = n - 1 WHERE business_id = OLD.business_id AND what = '" + t + "';\n"
           "END;\n";
}

std::string nextRef(Db& db, std::int64_t businessId, std::string_view table, std::string_view prefix) {
    // A business without a count row starts at 1001. With three rows the first try is 1004, then
    // 1005 if that is taken.
    std::int64_t number =
        db.integer("SELECT n FROM business_row_counts WHERE business_id = ? AND what = ?", businessId, table)
            .value_or(0) +
        1001;
    const std::string taken = "SELECT 1 FROM " + std::string(table) + " WHERE business_id = ? AND ref = ?";
    std::string ref = std::string(prefix) + std::to_string(number);
    while (db.integer(taken, businessId, ref))
        ref = std::string(prefix) + std::to_string(++number);
    // Nothing is reserved: a second call before the row is inserted returns the same reference.
    return ref;
}

} // namespace tavimo::devserver
