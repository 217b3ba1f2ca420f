#pragma once
// The text forms of dates, times, durations, queue waits and codes, so the whole program writes them alike.
// Dates use en_US patterns; instants from the service are shown in the computer's local time.
//
// The text arguments come in three spellings: a std::optional<QString> (none = missing), a QString (a null
// QString = missing) and a QJsonValue straight from a record (null, undefined or a non-text = missing).

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tavimo {

class Fmt {
public:
    // An ISO-8601 date or date-time (seconds, fractions, "Z" or an offset all optional) as local time; a text
    // without a zone already is local time, a date alone is local midnight. None when missing or unreadable.
    static std::optional<QDateTime> parse(const std::optional<QString>& text);
    static std::optional<QDateTime> parse(const QString& text);
    static std::optional<QDateTime> parse(const QJsonValue& value);

    // "5 Jan 2025"; "—" when missing; an unreadable text comes back unchanged.
    static QString date(const std::optional<QString>& text);
    static QString date(const QString& text);
    static QString date(const QJsonValue& value);

    // "Sun 5 Jan, 2:03 PM"; "—" when missing or unreadable.
    static QString dateTime(const std::optional<QString>& text);
    static QString dateTime(const QString& text);
    static QString dateTime(const QJsonValue& value);

    // "2:03 PM" with a narrow no-break space (U+202F) before AM/PM; "—" when missing or unreadable.
    static QString time(const std::optional<QString>& text);
    static QString time(const QString& text);
    static QString time(const QJsonValue& value);
    // A time of day in time()'s form ("3:00 AM"), for hours of a grid and times of a week that are no
    // instants: `hour` 0 to 24 (24 is the midnight that ends the day), `minute` 0 to 59. "—" outside that.
    static QString clockTime(int hour, int minute = 0);
    // The same for a stored "HH:MM" text; the text itself when it does not read so.
    static QString clockTime(const QString& hhmm);

    // "yyyy-MM-dd" of the value's own calendar date, without any change of zone.
    static QString ymd(const QDateTime& dateTime);
    static QString ymd(const QDate& date);

    // An instant for the service: UTC, ISO-8601 with milliseconds and "Z" (2025-01-05T08:33:22.512Z).
    static QString toApi(const QDateTime& dateTime);

    // A code as words: "_" → blank, first ASCII letter in upper case (no_show → No show).
    static QString label(const QString& code);

    // "45 min", "2 h", "2 h 5 min".
    static QString duration(int minutes);

    // A queue wait: "Not available" without a wait, "Now" at 2 minutes or less, the range ("20–35 min",
    // "45 min – 1 h 30 min") when both ends are given and lie 5 or more apart, else "about 25 min".
    // The ends may be given in either order; the smaller one is the low end.
    static QString wait(std::optional<int> minutes, std::optional<int> low = std::nullopt,
                        std::optional<int> high = std::nullopt);

    // The mark shown where an instant is missing or unreadable.
    static inline const QString missing = QStringLiteral("\u2014");
};

}  // namespace tavimo
