/*
 * Checks Money, an amount held as a count of hundredths together with a currency code. Text goes
 * in through the strict parse, which throws, or the lenient tryParseInput, which gives no value on
 * failure. It comes out through toApi, plain and ungrouped, or format, with symbol and grouping.
 * The tables run each direction over ordinary amounts, refused texts and the limits of the 64-bit
 * count, and the last tests fix how zero, equality, order and difference behave.
 */
#include "money/money.h"

#include <QSet>
#include <QTest>
#include <limits>

using namespace tavimo;

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("minor");

        QTest::newRow("two decimals") << "12.34" << true << qint64(1234);
        // A single decimal means tenths: 45.5 is 45 * 100 + 50 = 4550, not 4505.
        QTest::newRow("one decimal pads") << "45.5" << true << qint64(4550);
        QTest::newRow("leading zeros") << "0012" << true << qint64(1200);
        QTest::newRow("blanks at the ends") << "  45.6 \t" << true << qint64(4560);
        QTest::newRow("negative") << "-20.25" << true << qint64(-2025);
        QTest::newRow("minus zero is zero") << "-0.00" << true << qint64(0);
        // Ten whole digits are the most that parse accepts; the next row has eleven and is
        // refused, although its count would still fit in 64 bits.
        QTest::newRow("ten whole digits") << "9999999999.99" << true << qint64(999999999999);
        QTest::newRow("eleven whole digits") << "12345678901" << false << qint64(0);
        QTest::newRow("point without decimals") << "12." << false << qint64(0);
        QTest::newRow("point without whole part") << ".5" << false << qint64(0);
        QTest::newRow("plus sign") << "+5" << false << qint64(0);
        QTest::newRow("three decimals") << "1.234" << false << qint64(0);
        QTest::newRow("blank inside") << "4 5" << false << qint64(0);
        QTest::newRow("grouping comma") << "1,000" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("minus alone") << "-" << false << qint64(0);
        QTest::newRow("double minus") << "--5" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("symbol") << QString::fromUtf8("\u20B9100") << false << qint64(0);
        // These are Devanagari digits, which QChar::isDigit and a Unicode-aware \d would take, so
        // parse has to test for 0 to 9 itself.
        QTest::newRow("digits of another script") << QString::fromUtf8("\u0967\u0968") << false << qint64(0);
        QTest::newRow("letters") << "abc" << false << qint64(0);
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, minor);
        try {
            const Money m = Money::parse(text, QStringLiteral("INR"));
            // Reached only when parse did not throw, so a row marked invalid fails here; the catch
            // block makes the opposite check for valid rows.
            QVERIFY2(valid, "parsed a text that is not an amount");
            QCOMPARE(m.minor(), minor);
            QCOMPARE(m.currency(), QStringLiteral("INR"));
        } catch (const MoneyFormatError& e) {
            QVERIFY2(!valid, qPrintable(e.message()));
            // The message names the text as it was given, blanks and all.
            QCOMPARE(e.message(), QStringLiteral("Invalid amount: ") + text);
            // what() holds the message as UTF-8 bytes, which matters in the rows whose text is not
            // ASCII.
            QCOMPARE(QString::fromUtf8(e.what()), e.message());
        }
    }

    void tryParseInput_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("currency");  // empty: the default
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("minor");

        // Commas are removed wherever they stand, with no check of the group sizes: 123456 units
        // become 12345600 hundredths.
        QTest::newRow("indian grouping") << "1,23,456"
                                         << "" << true << qint64(12345600);
        QTest::newRow("blank grouping") << "12 000"
                                        << "" << true << qint64(1200000);
        // parse refuses this same text. In typed input the blank counts as grouping, so it reads
        // as 45.
        QTest::newRow("blank between digits") << "4 5"
                                              << "" << true << qint64(4500);
        // Commas go even after the point, which leaves 1.25 and so 125 hundredths.
        QTest::newRow("commas in the decimals") << "1.2,5"
                                                << "" << true << qint64(125);
        QTest::newRow("other currency") << "19.99"
                                        << "USD" << true << qint64(1999);
        QTest::newRow("empty") << ""
                               << "" << false << qint64(0);
        // Nothing is left once the commas are gone, so this ends like empty input.
        QTest::newRow("only commas") << ",,"
                                     << "" << false << qint64(0);
        QTest::newRow("symbol") << QString::fromUtf8("\u20B9100") << "" << false << qint64(0);
        QTest::newRow("three decimals") << "1.234"
                                        << "" << false << qint64(0);
        // The limit of ten whole digits applies after grouping is removed: 12345678901 has eleven.
        QTest::newRow("eleven digits once grouping is gone") << "12,345,678,901"
                                                             << "" << false << qint64(0);
    }

    void tryParseInput() {
        QFETCH(QString, text);
        QFETCH(QString, currency);
        QFETCH(bool, valid);
        QFETCH(qint64, minor);
        // The short call is needed to test the default argument; passing the empty text along
        // would ask for an empty currency instead.
        const std::optional<Money> m =
            currency.isEmpty() ? Money::tryParseInput(text) : Money::tryParseInput(text, currency);
        QCOMPARE(m.has_value(), valid);
        if (m) {
            QCOMPARE(m->minor(), minor);
            QCOMPARE(m->currency(), currency.isEmpty() ? QStringLiteral("INR") : currency);
        }
    }

    void toApi_data() {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("api");

        QTest::newRow("hundredths") << qint64(1234) << "12.34";
        // -5 / 100 is 0 in whole numbers, so a sign taken from the units would be lost; it has to
        // come from the count itself.
        QTest::newRow("below one unit, negative") << qint64(-5) << "-0.05";
        QTest::newRow("zero") << qint64(0) << "0.00";
        QTest::newRow("whole, no grouping") << qint64(500000) << "5000.00";
        QTest::newRow("negative with units") << qint64(-123456) << "-1234.56";
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "92233720368547758.07";
        // The smallest count has no positive partner in qint64, so it cannot simply be negated:
        // its magnitude, 9223372036854775808, is one more than the largest count.
        QTest::newRow("smallest count") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
    }

    void toApi() {
        QFETCH(qint64, minor);
        QFETCH(QString, api);
        QCOMPARE(Money(minor, QStringLiteral("INR")).toApi(), api);
    }

    void format_data() {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shown");

        // Whole amounts show no decimals, but any hundredths show both digits: 150000 gives 1,500
        // while 4560 gives 45.60.
        QTest::newRow("INR whole") << qint64(150000) << "INR" << QString::fromUtf8("\u20B91,500");
        QTest::newRow("INR with hundredths") << qint64(4560) << "INR" << QString::fromUtf8("\u20B945.60");
        QTest::newRow("INR below one unit") << qint64(50) << "INR" << QString::fromUtf8("\u20B90.50");
        QTest::newRow("INR negative: minus before symbol")
            << qint64(-2500) << "INR" << QString::fromUtf8("-\u20B925");
        // Indian grouping takes the last three digits and then pairs, so 12345678 reads
        // 1,23,45,678; the USD row with the same count reads 12,345,678.
        QTest::newRow("INR lakh grouping")
            << qint64(1234567890) << "INR" << QString::fromUtf8("\u20B91,23,45,678.90");
        QTest::newRow("INR one lakh") << qint64(10000000) << "INR" << QString::fromUtf8("\u20B91,00,000");
        QTest::newRow("INR largest amount")
            << qint64(999999999999) << "INR" << QString::fromUtf8("\u20B99,99,99,99,999.99");
        QTest::newRow("INR thousand") << qint64(100000) << "INR" << QString::fromUtf8("\u20B91,000");
        QTest::newRow("INR hundreds no comma") << qint64(99900) << "INR" << QString::fromUtf8("\u20B9999");
        QTest::newRow("INR zero") << qint64(0) << "INR" << QString::fromUtf8("\u20B90");
        QTest::newRow("USD") << qint64(199) << "USD"
                             << "$1.99";
        QTest::newRow("USD groups by three") << qint64(1234567890) << "USD"
                                             << "$12,345,678.90";
        QTest::newRow("EUR") << qint64(100000000) << "EUR" << QString::fromUtf8("\u20AC1,000,000");
        QTest::newRow("GBP negative below one unit")
            << qint64(-5) << "GBP" << QString::fromUtf8("-\u00A30.05");
        QTest::newRow("AED letters and a blank") << qint64(10000) << "AED"
                                                 << "AED 100";
        // The minus goes before the letters as it does before a symbol, and the blank stays
        // between code and number.
        QTest::newRow("AED negative") << qint64(-10050) << "AED"
                                      << "-AED 100.50";
        // A currency without a symbol of its own falls back to its code and a blank.
        QTest::newRow("other code") << qint64(5000) << "SGD"
                                    << "SGD 50";
        QTest::newRow("smallest count does not overflow") << std::numeric_limits<qint64>::min() << "USD"
                                                          << "-$92,233,720,368,547,758.08";
    }

    void format() {
        QFETCH(qint64, minor);
        QFETCH(QString, currency);
        QFETCH(QString, shown);
        const Money m(minor, currency);
        QCOMPARE(m.format(), shown);
        QCOMPARE(m.toString(), shown);
    }

    // A minus sign before zero gives zero, which never shows or sends a sign.
    void negativeZero() {
        for (const char* text : {"-0", "-0.00", "-0.0"}) {
            const Money m = Money::parse(QString::fromLatin1(text), QStringLiteral("INR"));
            // This compares the values and not only their texts, so no trace of the typed sign may
            // remain in the object.
            QCOMPARE(m, Money(0, QStringLiteral("INR")));
            QCOMPARE(m.format(), QString::fromUtf8("\u20B90"));
            QCOMPARE(m.toApi(), QStringLiteral("0.00"));
        }
    }

    // Equality and hashing look at the currency; order and difference do not.
    void equalityAndOrder() {
        const Money inr(500, QStringLiteral("INR"));
        const Money usd(500, QStringLiteral("USD"));
        QVERIFY(inr != usd);
        // compareTo gives 0 for two amounts that are not equal, so a result of 0 must not be taken
        // to mean the same money. It weighs the bare counts and converts nothing.
        QCOMPARE(inr.compareTo(usd), 0);
        QVERIFY(Money(499, QStringLiteral("INR")).compareTo(usd) < 0);
        QVERIFY(Money(-1, QStringLiteral("INR")).compareTo(Money(-2, QStringLiteral("INR"))) > 0);

        // The second INR 500 merges with the first, and the USD 500 stays apart although its count
        // is the same, which leaves two.
        const QSet<Money> set{inr, usd, Money(500, QStringLiteral("INR"))};
        QCOMPARE(set.size(), 2);

        // Subtracting across currencies takes the counts as they are, 1000 - 500, and the result
        // carries the currency of the left side.
        const Money difference = Money(1000, QStringLiteral("INR")) - usd;
        QCOMPARE(difference, Money(500, QStringLiteral("INR")));
        // A difference may go below zero: 100 - 250 = -150 hundredths.
        QCOMPARE((Money(100, QStringLiteral("INR")) - Money(250, QStringLiteral("INR"))).toApi(),
                 QStringLiteral("-1.50"));
    }
};

// Supplies a main with a QCoreApplication and no GUI. The moc output is included after it because
// the Q_OBJECT class is declared in this source file and not in a header; without it the class
// would lack its meta-object code.
QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
