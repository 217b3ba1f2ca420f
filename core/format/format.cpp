/*
 * Turns service texts, calendar values and minute counts into the strings shown on screen, and
 * writes dates and instants back for the service. The QString and QJsonValue overloads reduce
 * their argument to an optional text through textOf and pass it on, so the rules for missing input
 * sit in the optional versions. Those go through parse, which yields local time, and then print
 * with a fixed US English locale. No call changes any state, so the order of calls does not
 * matter.
 */
#include "format.h"

#include <QLocale>
#include <algorithm>

namespace tavimo {
namespace {

// Built on the first call and shared afterwards. Naming the locale keeps month names and AM/PM the
// same whatever language the computer is set to.
const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Null and empty differ here: a null QString becomes none, while an empty one stays a present
// text.
std::optional<QString> textOf(const QString& text) {
    if (text.isNull())
        return std::nullopt;
    return text;
}

std::optional<QString> textOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

std::optional<QDateTime> Fmt::parse(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    // Qt reads every ISO-8601 form the service writes: a date alone (local midnight), minutes or seconds,
    // any number of fraction digits, "Z", "+hh:mm", "+hhmm" or no zone (local time).
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}
std::optional<QDateTime> Fmt::parse(const QString& text) {
    return parse(textOf(text));
}
std::optional<QDateTime> Fmt::parse(const QJsonValue& value) {
    return parse(textOf(value));
}

QString Fmt::date(const std::optional<QString>& text) {
    if (!text)
        return missing;
    const std::optional<QDateTime> local = parse(text);
    // An empty text is present but does not parse, so it comes back empty here, whereas dateTime
    // and time show the dash for it.
    if (!local)
        return *text;
    return usEnglish().toString(*local, QStringLiteral("d MMM yyyy"));
}
QString Fmt::date(const QString& text) {
    return date(textOf(text));
}
QString Fmt::date(const QJsonValue& value) {
    return date(textOf(value));
}

QString Fmt::dateTime(const std::optional<QString>& text) {
    const std::optional<QDateTime> local = parse(text);
    if (!local)
        return missing;
    return usEnglish().toString(*local, QStringLiteral("ddd d MMM, h:mm AP"));
}
QString Fmt::dateTime(const QString& text) {
    return dateTime(textOf(text));
}
QString Fmt::dateTime(const QJsonValue& value) {
    return dateTime(textOf(value));
}

QString Fmt::time(const std::optional<QString>& text) {
    const std::optional<QDateTime> local = parse(text);
    if (!local)
        return missing;
    // The en_US short time puts a narrow no-break space before AM/PM; Qt's own pattern has a plain one.
    return usEnglish().toString(local->time(), QStringLiteral("h:mm\u202FAP"));
}
QString Fmt::time(const QString& text) {
    return time(textOf(text));
}
QString Fmt::time(const QJsonValue& value) {
    return time(textOf(value));
}

QString Fmt::clockTime(int hour, int minute) {
    // Hour 24 is accepted with minute 0 alone, so 24:00 passes and 24:01 gives the dash.
    if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || (hour == 24 && minute > 0))
        return missing;
    // QTime has no hour 24, so the remainder maps it to 0 and the end of the day prints as 12:00
    // AM.
    return usEnglish().toString(QTime(hour % 24, minute), QStringLiteral("h:mm\u202FAP"));
}

QString Fmt::clockTime(const QString& hhmm) {
    const QStringList parts = hhmm.trimmed().split(QLatin1Char(':'));
    bool hourOk = false, minuteOk = false;
    // Without exactly two parts the flags stay false, so the text is returned as given. "14:30"
    // gives 14 and 30 and prints as 2:30 PM; "24:00" is returned unchanged, because a stored hour
    // stops at 23.
    const int hour = parts.size() == 2 ? parts[0].toInt(&hourOk) : -1;
    const int minute = parts.size() == 2 ? parts[1].toInt(&minuteOk) : -1;
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return hhmm;
    return clockTime(hour, minute);
}

QString Fmt::ymd(const QDateTime& dateTime) {
    return ymd(dateTime.date());
}

QString Fmt::ymd(const QDate& date) {
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString Fmt::toApi(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return QString();
    // The conversion to UTC must come before the printing, since the "Z" is a plain letter added
    // at the end and converts nothing.
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString Fmt::label(const QString& code) {
    QString out = code;
    out.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!out.isEmpty()) {
        // The underscores are already blanks here, so "_new" becomes " new" and keeps its small
        // letter.
        const QChar first = out.at(0);
        if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
            out[0] = first.toUpper();
    }
    return out;
}

QString Fmt::duration(int minutes) {
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(rest);
}

QString Fmt::wait(std::optional<int> minutes, std::optional<int> low, std::optional<int> high) {
    if (!minutes)
        return QStringLiteral("Not available");
    // Tested before the range, so a wait of 2 with ends 0 and 30 still reads "Now".
    if (*minutes <= 2)
        return QStringLiteral("Now");
    if (low && high) {
        const int from = std::min(*low, *high);
        const int to = std::max(*low, *high);
        // The subtraction is done in 64 bits because the distance between two extreme ints would
        // overflow. Ends 35 and 20 give "20–35 min"; 20 and 24 lie only 4 apart and fall through
        // to the "about" form.
        if (qint64(to) - qint64(from) >= 5) {
            if (to < 60)
                return QStringLiteral("%1\u2013%2 min").arg(from).arg(to);
            return duration(from) + QStringLiteral(" \u2013 ") + duration(to);
        }
    }
    if (*minutes < 60)
        return QStringLiteral("about %1 min").arg(*minutes);
    return QStringLiteral("about ") + duration(*minutes);
}

}  // namespace tavimo
