// The business's local days: a day of the Bengaluru salon runs from 18:30 UTC to 18:30 UTC, and a zone with
// daylight saving has days of 23 and 25 hours.

#include "devserver/business_day.h"
#include "devserver/formats.h"

#include <QDateTime>
#include <QTest>

namespace ds = tavimo::devserver;

namespace {

// "2025-01-05T18:30:00Z" → ms
std::int64_t at(const char* iso) {
    // The trailing Z makes Qt read the text as UTC, so the result does not depend on the time zone
    // of the machine running the test.
    QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return time.toMSecsSinceEpoch();
}

} // namespace

class TestBusinessDay : public QObject {
    Q_OBJECT

  private slots:
    void dayOfAnInstant_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        // One second before 18:30 UTC is 23:59:59 in India (UTC+5:30), so this is still 5 January.
        // The next row, one second later, is the 6th: a day's end belongs to the following day.
        QTest::newRow("Bengaluru, a minute before its midnight")
            << "Asia/Kolkata" << "2025-01-05T18:29:59Z" << "2025-01-05" << "2025-01-04T18:30:00.000Z"
            << "2025-01-05T18:30:00.000Z";
        QTest::newRow("Bengaluru, its midnight") << "Asia/Kolkata" << "2025-01-05T18:30:00Z" << "2025-01-06"
                                                 << "2025-01-05T18:30:00.000Z" << "2025-01-06T18:30:00.000Z";
        QTest::newRow("Bengaluru, 23:45 UTC is the next morning")
            << "Asia/Kolkata" << "2025-01-05T23:45:00Z" << "2025-01-06" << "2025-01-05T18:30:00.000Z"
            << "2025-01-06T18:30:00.000Z";
        // Clocks go forward at 01:00 UTC on this date. Midnight is 00:00 UTC, but the next one, in
        // summer time, is 23:00 UTC: 23 hours.
        QTest::newRow("London, the short spring day") << "Europe/London" << "2025-03-30T12:00:00Z"
                                                      << "2025-03-30" << "2025-03-30T00:00:00.000Z"
                                                      << "2025-03-30T23:00:00.000Z";
        // The day starts in summer time, at 23:00 UTC the evening before, and ends in winter time
        // at 00:00 UTC: 25 hours.
        QTest::newRow("London, the long autumn day") << "Europe/London" << "2025-10-26T12:00:00Z"
                                                     << "2025-10-26" << "2025-10-25T23:00:00.000Z"
                                                     << "2025-10-27T00:00:00.000Z";
        QTest::newRow("an unknown zone is the salon default")
            << "Nowhere/../../etc/passwd" << "2025-01-05T23:45:00Z" << "2025-01-06" << "2025-01-05T18:30:00.000Z"
            << "2025-01-06T18:30:00.000Z";
    }
    void dayOfAnInstant() {
        QFETCH(QString, zone);
        QFETCH(QString, instant);
        QFETCH(QString, date);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        // An unknown name must still yield a zone, because the pointer is used without a check.
        const auto tz = ds::TimeZone::named(zone.toStdString());
        const ds::LocalDay day = tz->dayAt(at(qPrintable(instant)));
        QCOMPARE(QString::fromStdString(day.date), date);
        QCOMPARE(QString::fromStdString(ds::formatInstant(day.startMs)), starts);
        QCOMPARE(QString::fromStdString(ds::formatInstant(day.endMs)), ends);
        // The date names the same day.
        const auto named = tz->day(date.toStdString());
        QVERIFY(named);
        QCOMPARE(named->startMs, day.startMs);
        QCOMPARE(named->endMs, day.endMs);
    }

    void datesAndMonths() {
        const auto tz = ds::TimeZone::named("Asia/Kolkata");
        // Parsing is strict about form as well as calendar: a one-digit month, missing dashes or a
        // trailing character are refused like month 13.
        for (const char* bad : {"", "2025-13-01", "2025-02-30", "2025-1-05", "20250105", "2025-01-05x"})
            QVERIFY2(!tz->day(bad), bad);
        const auto february = tz->month("2024-02");
        QVERIFY(february);
        QCOMPARE(QString::fromStdString(ds::formatInstant(february->startMs)), "2024-01-31T18:30:00.000Z");
        // 2024 is a leap year, so the month ends at local midnight after the 29th, which is 18:30
        // UTC.
        QCOMPARE(QString::fromStdString(ds::formatInstant(february->endMs)), "2024-02-29T18:30:00.000Z");
        QVERIFY(!tz->month("2024-00"));
        // 18:15 UTC plus 5:30 is 23:45, minute 1425.
        QCOMPARE(tz->minuteOfDay(at("2025-01-05T18:15:00Z")), 23 * 60 + 45);
        // 18:45 UTC is 00:15 the next day there; counted in UTC it would still be Sunday.
        QCOMPARE(tz->weekday(at("2025-01-05T18:45:00Z")), 1); // Monday 6 January in Bengaluru
    }
};

QTEST_GUILESS_MAIN(TestBusinessDay)
#include "test_business_day.moc"
