/*
 * Checks how the Fmt functions read dates, times, codes and minute counts and turn them into the
 * text shown to users or sent to the service. Most checks come as a pair: a slot ending in _data
 * fills a table, and Qt Test runs the slot of the same name once for each row, fetching the
 * columns by name. The expected texts are worked out for India's zone, which main sets through
 * useZone before any slot runs. One test changes the zone for a moment and puts it back before it
 * compares, so the slots stay independent of each other.
 */
#include "format/format.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QTest>
#include <time.h>

using namespace tavimo;

namespace {

// Changes the zone of the whole process. Setting TZ alone is not enough: tzset makes the C library
// read the variable again, and without it local times could still be worked out in the previous
// zone.
void useZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

// Rows give "none" as a flag, since a data column cannot hold a missing text.
std::optional<QString> given(bool none, const QString& text) {
    // Keeps "no text" apart from "empty text": the flag decides, and an empty text with the flag
    // off still arrives as a value. The rows below expect different results for the two, for
    // example a dash against an empty string from date.
    return none ? std::nullopt : std::optional<QString>(text);
}

// The narrow no-break space keeps the number and its AM or PM on one line. It looks like an
// ordinary blank in an editor, so it is spelled out by code point here.
const QString nnbsp = QString(QChar(0x202F));
const QString dash = QString(QChar(0x2014));
const QString enDash = QString(QChar(0x2013));

}  // namespace

// Every case runs in India's zone (+05:30, no daylight saving), set before the application starts.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local");  // ISO with ms in local time; empty: none expected

        QTest::newRow("none") << true << ""
                              << "";
        QTest::newRow("empty") << false << ""
                               << "";
        QTest::newRow("date alone is local midnight") << false << "2025-01-05"
                                                      << "2025-01-05T00:00:00.000";
        // 20:00 UTC plus 5:30 is 01:30 on the next day, so both the date and the time move.
        QTest::newRow("UTC instant to local") << false << "2025-01-04T20:00:00Z"
                                              << "2025-01-05T01:30:00.000";
        // 14:03:22 at +01:00 is 13:03:22 UTC, and 5:30 later is 18:33:22 local.
        QTest::newRow("offset") << false << "2025-01-05T14:03:22+01:00"
                                << "2025-01-05T18:33:22.000";
        QTest::newRow("no zone is local") << false << "2025-01-05T14:03"
                                          << "2025-01-05T14:03:00.000";
        // Only milliseconds survive: .123456 comes back as .123.
        QTest::newRow("microseconds") << false << "2025-01-05T08:33:22.123456Z"
                                      << "2025-01-05T14:03:22.123";
        // This row and the next have the shape of a date but name no day in the calendar, so
        // matching the digits alone would not be enough to refuse them.
        QTest::newRow("month 13") << false << "2025-13-45"
                                  << "";
        QTest::newRow("30 February") << false << "2025-02-30"
                                     << "";
        // The text up to the Z is a valid instant; what follows it makes the whole text
        // unreadable.
        QTest::newRow("trailing text") << false << "2025-01-05T14:03:22Zjunk"
                                       << "";
        QTest::newRow("words") << false << "yesterday"
                               << "";
    }

    void parse() {
        QFETCH(bool, none);
        QFETCH(QString, text);
        QFETCH(QString, local);
        const std::optional<QDateTime> parsed = Fmt::parse(given(none, text));
        // An empty expected text stands for "no value", so this one line covers both the rows that
        // must parse and those that must not.
        QCOMPARE(parsed.has_value(), !local.isEmpty());
        if (parsed) {
            // Checked on its own because toString prints a date-time in whatever spec it carries.
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
            QCOMPARE(parsed->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), local);
        }
    }

    void date_data() {
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        QTest::newRow("none") << true << "" << dash;
        // Unlike dateTime and time, date gives unreadable text back as it came; the dash is kept
        // for a missing value.
        QTest::newRow("unreadable comes back unchanged") << false << "2025-13-45"
                                                         << "2025-13-45";
        QTest::newRow("empty comes back unchanged") << false << ""
                                                    << "";
        QTest::newRow("date") << false << "2025-01-05"
                              << "5 Jan 2025";
        // The instants of this row and the next lie two hours apart on the same UTC day, yet on
        // either side of local midnight: 20:00 UTC is 01:30 on the 5th, 18:00 UTC is 23:30 on the
        // 4th.
        QTest::newRow("instant after local midnight") << false << "2025-01-04T20:00:00Z"
                                                      << "5 Jan 2025";
        QTest::newRow("instant before local midnight") << false << "2025-01-04T18:00:00Z"
                                                       << "4 Jan 2025";
        QTest::newRow("two-digit day") << false << "2025-12-31T12:00:00"
                                       << "31 Dec 2025";
    }

    void date() {
        QFETCH(bool, none);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Fmt::date(given(none, text)), shown);
    }

    // A date without time is the same calendar day everywhere; an instant depends on the zone.
    void dateAcrossZones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("dateOnly");
        QTest::addColumn<QString>("instant");  // 2025-01-04T20:00:00Z

        // The instant is 20:00 UTC on the 4th, which is 12:00 on the 4th here. Further east it
        // becomes exactly 00:00 on the 5th in Dubai and 10:00 on the 5th in Kiritimati, so the
        // Dubai row sits right on the boundary.
        QTest::newRow("Los Angeles -08:00") << QByteArray("America/Los_Angeles") << "5 Jan 2025"
                                            << "4 Jan 2025";
        QTest::newRow("UTC") << QByteArray("UTC") << "5 Jan 2025"
                             << "4 Jan 2025";
        QTest::newRow("Dubai +04:00") << QByteArray("Asia/Dubai") << "5 Jan 2025"
                                      << "5 Jan 2025";
        QTest::newRow("Kiritimati +14:00") << QByteArray("Pacific/Kiritimati") << "5 Jan 2025"
                                           << "5 Jan 2025";
    }

    void dateAcrossZones() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, dateOnly);
        QFETCH(QString, instant);
        useZone(zone.constData());
        const QString a = Fmt::date(QStringLiteral("2025-01-05"));
        const QString b = Fmt::date(QStringLiteral("2025-01-04T20:00:00Z"));
        // The zone goes back before the comparisons, because a failing QCOMPARE leaves the
        // function at once and would otherwise leave the later tests in the wrong zone.
        useZone("Asia/Kolkata");
        QCOMPARE(a, dateOnly);
        QCOMPARE(b, instant);
    }

    // Times of day that are no instants (a grid's hours, a week's shifts) read as every other time does.
    void clockTime_data() {
        QTest::addColumn<QString>("given");  // "h:m" as two numbers, or a stored "HH:MM" text with a "t" before it
        QTest::addColumn<QString>("shown");
        QTest::newRow("morning") << "9:0" << "9:00\u202FAM";
        QTest::newRow("midnight that starts the day") << "0:0" << "12:00\u202FAM";
        // Hour 24 is accepted as the end of a day and reads the same as hour 0, while hour 25
        // gives the dash.
        QTest::newRow("midnight that ends it") << "24:0" << "12:00\u202FAM";
        QTest::newRow("afternoon") << "13:30" << "1:30\u202FPM";
        QTest::newRow("no hour of a day") << "25:0" << "\u2014";
        QTest::newRow("stored shift end") << "t19:00" << "7:00\u202FPM";
        // A stored text that cannot be read is shown as it is, whereas numbers out of range have
        // no text to fall back on and give the dash.
        QTest::newRow("stored text that is no time stays") << "tlate" << "late";
    }
    void clockTime() {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        // The leading "t" picks the overload that takes text and is cut off first; "13:30" without
        // it is split at the colon into the numbers 13 and 30.
        if (given.startsWith(QLatin1Char('t')))
            QCOMPARE(Fmt::clockTime(given.mid(1)), shown);
        else
            QCOMPARE(Fmt::clockTime(given.section(':', 0, 0).toInt(), given.section(':', 1).toInt()), shown);
    }

    void dateTimeAndTime_data() {
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("time");

        QTest::newRow("none") << true << "" << dash << dash;
        // Here unreadable and empty texts give the dash, not the text itself as with date.
        QTest::newRow("unreadable") << false << "2025-13-45" << dash << dash;
        QTest::newRow("empty") << false << "" << dash << dash;
        QTest::newRow("afternoon from UTC") << false << "2025-01-05T08:33:00Z"
                                            << "Sun 5 Jan, 2:03 PM"
                                            << "2:03" + nnbsp + "PM";
        QTest::newRow("morning, one-digit hour") << false << "2025-01-05T09:05:00+05:30"
                                                 << "Sun 5 Jan, 9:05 AM"
                                                 << "9:05" + nnbsp + "AM";
        QTest::newRow("midnight is 12 AM") << false << "2025-01-06T00:00:00"
                                           << "Mon 6 Jan, 12:00 AM"
                                           << "12:00" + nnbsp + "AM";
        // Seconds are dropped, not rounded: 12:00:59 stays 12:00.
        QTest::newRow("noon is 12 PM") << false << "2025-01-06T12:00:59"
                                       << "Mon 6 Jan, 12:00 PM"
                                       << "12:00" + nnbsp + "PM";
        QTest::newRow("date alone") << false << "2025-01-05"
                                    << "Sun 5 Jan, 12:00 AM"
                                    << "12:00" + nnbsp + "AM";
    }

    void dateTimeAndTime() {
        QFETCH(bool, none);
        QFETCH(QString, text);
        QFETCH(QString, dateTime);
        QFETCH(QString, time);
        QCOMPARE(Fmt::dateTime(given(none, text)), dateTime);
        QCOMPARE(Fmt::time(given(none, text)), time);
    }

    // Records hand over JSON values: only a text is a date; null, a missing key or a number is none.
    void jsonValues() {
        QCOMPARE(Fmt::date(QJsonValue(QStringLiteral("2025-01-05"))), QStringLiteral("5 Jan 2025"));
        QCOMPARE(Fmt::date(QJsonValue(QJsonValue::Null)), dash);
        QCOMPARE(Fmt::date(QJsonValue(QJsonValue::Undefined)), dash);
        // The digits look like a date, but the JSON type decides, so a number counts as no value.
        QCOMPARE(Fmt::date(QJsonValue(20250105)), dash);
        QCOMPARE(Fmt::time(QJsonValue(QStringLiteral("2025-01-05T08:33:00Z"))), "2:03" + nnbsp + "PM");
        QCOMPARE(Fmt::dateTime(QJsonValue(true)), dash);
        QVERIFY(!Fmt::parse(QJsonValue(QJsonValue::Null)));
        // A null QString is none as well; an empty one is a text.
        QCOMPARE(Fmt::date(QString()), dash);
        QCOMPARE(Fmt::date(QStringLiteral("")), QString());
    }

    void ymdAndApi_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("ymd");
        QTest::addColumn<QString>("api");

        // Built without a spec, so it is local time: 14:03:22.512 less 5:30 is 08:33:22.512 UTC.
        const QDateTime local(QDate(2025, 1, 5), QTime(14, 3, 22, 512));
        QTest::newRow("local afternoon") << local << "2025-01-05"
                                         << "2025-01-05T08:33:22.512Z";
        QTest::newRow("local early morning is the previous UTC day")
            << QDateTime(QDate(2025, 1, 5), QTime(3, 0)) << "2025-01-05"
            << "2025-01-04T21:30:00.000Z";
        // In India this instant is already 05:00 on 6 January. ymd must take the date from the
        // value's own spec and not convert to local time first, while toApi always gives UTC.
        QTest::newRow("UTC late evening keeps its own date")
            << QDateTime(QDate(2025, 1, 5), QTime(23, 30), Qt::UTC) << "2025-01-05"
            << "2025-01-05T23:30:00.000Z";
        QTest::newRow("year below 1000 is padded")
            << QDateTime(QDate(999, 3, 7), QTime(12, 0), Qt::UTC) << "0999-03-07"
            << "0999-03-07T12:00:00.000Z";
        // An invalid date-time gives empty text from both functions, and its date() is an invalid
        // QDate that must do the same.
        QTest::newRow("invalid") << QDateTime() << ""
                                 << "";
    }

    void ymdAndApi() {
        QFETCH(QDateTime, value);
        QFETCH(QString, ymd);
        QFETCH(QString, api);
        QCOMPARE(Fmt::ymd(value), ymd);
        QCOMPARE(Fmt::ymd(value.date()), ymd);
        QCOMPARE(Fmt::toApi(value), api);
    }

    void label_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");

        QTest::newRow("no_show") << "no_show"
                                 << "No show";
        QTest::newRow("bank_transfer") << "bank_transfer"
                                       << "Bank transfer";
        QTest::newRow("in_service") << "in_service"
                                    << "In service";
        QTest::newRow("already upper case") << "UPI"
                                            << "UPI";
        QTest::newRow("empty") << ""
                               << "";
        // Only the very first character is raised. Here that is the underscore, which turns into a
        // blank, so the x stays small and the blank is not trimmed.
        QTest::newRow("leading underscore") << "_x"
                                            << " x";
        // Capitalising covers ASCII letters only, so the accented letter stays small while the
        // underscore is still replaced.
        QTest::newRow("non-ASCII first letter unchanged")
            << QString::fromUtf8("\u00e9tat_x") << QString::fromUtf8("\u00e9tat x");
        QTest::newRow("digit first") << "2_for_1"
                                     << "2 for 1";
    }

    void label() {
        QFETCH(QString, code);
        QFETCH(QString, words);
        QCOMPARE(Fmt::label(code), words);
    }

    void duration_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");

        QTest::newRow("0") << 0 << "0 min";
        QTest::newRow("45") << 45 << "45 min";
        QTest::newRow("59") << 59 << "59 min";
        QTest::newRow("60") << 60 << "1 h";
        QTest::newRow("61") << 61 << "1 h 1 min";
        QTest::newRow("120") << 120 << "2 h";
        QTest::newRow("125") << 125 << "2 h 5 min";
        // A negative count is not split into hours and keeps its sign in front of the minutes.
        QTest::newRow("negative") << -5 << "-5 min";
    }

    void duration() {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(Fmt::duration(minutes), text);
    }

    void wait_data() {
        QTest::addColumn<int>("minutes");  // -1000: none
        QTest::addColumn<int>("low");      // -1000: none
        QTest::addColumn<int>("high");     // -1000: none
        QTest::addColumn<QString>("text");

        // Must stay equal to the number tested in wait() below, which turns it back into a missing
        // value. It lies far from the real negative wait of -4, so the two cannot be confused.
        const int none = -1000;
        QTest::newRow("no wait") << none << 8 << 13 << "Not available";
        // The "Now" check comes before the range: at 2 minutes the ends 8 and 30 are ignored,
        // while 3 minutes already reads as an estimate.
        QTest::newRow("2 is now, even with a range") << 2 << 8 << 30 << "Now";
        QTest::newRow("zero") << 0 << none << none << "Now";
        QTest::newRow("negative") << -4 << none << none << "Now";
        QTest::newRow("3 minutes") << 3 << none << none << "about 3 min";
        // The width of the range decides: 12 - 8 = 4 still shows the single estimate, and 13 - 8 =
        // 5 in the next row shows both ends.
        QTest::newRow("spread 4 is a single estimate") << 10 << 8 << 12 << "about 10 min";
        QTest::newRow("spread 5 is a range") << 10 << 8 << 13 << "8" + enDash + "13 min";
        QTest::newRow("ends in either order") << 10 << 13 << 8 << "8" + enDash + "13 min";
        QTest::newRow("range reaching an hour") << 60 << 50 << 70 << "50 min " + enDash + " 1 h 10 min";
        // Once the high end reaches 60, each end is written as a duration with its own unit; at 59
        // the two numbers share one "min".
        QTest::newRow("high end exactly 60") << 55 << 50 << 60 << "50 min " + enDash + " 1 h";
        QTest::newRow("high end 59") << 55 << 50 << 59 << "50" + enDash + "59 min";
        // A range needs both ends; with one missing, the single estimate is shown.
        QTest::newRow("only one end") << 25 << 20 << none << "about 25 min";
        QTest::newRow("an hour and more") << 70 << none << none << "about 1 h 10 min";
        QTest::newRow("exactly an hour") << 60 << none << none << "about 1 h";
    }

    void wait() {
        QFETCH(int, minutes);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QString, text);
        const auto opt = [](int v) { return v == -1000 ? std::nullopt : std::optional<int>(v); };
        QCOMPARE(Fmt::wait(opt(minutes), opt(low), opt(high)), text);
    }
};

int main(int argc, char** argv) {
    useZone("Asia/Kolkata");
    QCoreApplication app(argc, argv);
    TestFormat test;
    // The result is non-zero when a test failed, which is how a test runner learns of it.
    return QTest::qExec(&test, argc, argv);
}

#include "test_format.moc"
