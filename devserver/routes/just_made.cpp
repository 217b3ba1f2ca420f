/*
 * Builds the query and the wording for refusing a creating call that repeats a row just made.
 */
#include "just_made.h"

namespace tavimo::devserver {

std::string justMadeQuery(const JustMade& twin) {
    std::string sql = "SELECT 1 FROM ";
    // The brackets keep an OR in `same` from bypassing the time test, whose ? comes last because
    // refuseJustMade binds the cut-off last.
    sql.append(twin.table).append(" WHERE (").append(twin.same).append(") AND ");
    sql.append(twin.at).append(" > ? LIMIT 1");
    return sql;
}

std::string sameName(std::string_view also) {
    std::string same = "business_id = ? AND name = ? COLLATE NOCASE";
    if (!also.empty())
        same.append(" AND ").append(also);
    return same;
}

std::string justAdded(std::string_view what, std::string_view name, std::string_view more) {
    std::string text(what);
    text.append(" \"").append(name).append("\" was just added");
    text.append(more.empty() ? std::string_view(".") : more);
    return text;
}

} // namespace tavimo::devserver
