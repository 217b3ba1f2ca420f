/*
 * Reads amounts from text into a signed count of hundredths and writes them out again, using
 * integer arithmetic throughout. Money::parse is the strict reader that throws, and tryParseInput
 * cleans typed text, calls it and turns the exception into none. Both writers, toApi and format,
 * split the magnitude into whole and hundredths and put the sign in front themselves.
 */
#include "money.h"

#include <QHashFunctions>

namespace tavimo {
namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The magnitude without overflow, also for the most negative count.
quint64 magnitude(qint64 minor) {
    // Negating the lowest qint64 directly would overflow. Adding 1 first makes it representable,
    // and the 1 is given back after the change to unsigned.
    return minor < 0 ? quint64(-(minor + 1)) + 1 : quint64(minor);
}

// Indian grouping puts the last three digits together and then every two (12,34,567); the English one
// groups by three (1,234,567).
QString grouped(quint64 whole, bool indian) {
    const QString digits = QString::number(whole);
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype left = n - i;  // digits from here to the end
        if (i > 0) {
            // For 1234567 with Indian grouping a comma falls where 5 and 3 digits are left, giving
            // 12,34,567. The test on i above keeps a comma from leading, as it would in 123.
            const bool comma = indian ? (left == 3 || (left > 3 && (left - 3) % 2 == 0)) : left % 3 == 0;
            if (comma)
                out += QLatin1Char(',');
        }
        out += digits.at(i);
    }
    return out;
}

QString symbolFor(const QString& currency) {
    if (currency == QLatin1String("INR"))
        return QStringLiteral("\u20B9");
    if (currency == QLatin1String("USD"))
        return QStringLiteral("$");
    if (currency == QLatin1String("EUR"))
        return QStringLiteral("\u20AC");
    if (currency == QLatin1String("GBP"))
        return QStringLiteral("\u00A3");
    return currency + QLatin1Char(' ');  // "AED 100", "SGD 50"
}

}  // namespace

MoneyFormatError::MoneyFormatError(const QString& text)
    : std::runtime_error(QStringLiteral("Invalid amount: %1").arg(text).toStdString()),
      m_message(QStringLiteral("Invalid amount: ") + text) {}

Money Money::parse(const QString& text, const QString& currency) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    const bool negative = i < n && s.at(i) == QLatin1Char('-');
    if (negative)
        ++i;

    // Only ASCII digits: other scripts' digits are not amounts the service understands.
    const qsizetype wholeStart = i;
    while (i < n && isAsciiDigit(s.at(i)))
        ++i;
    const qsizetype wholeDigits = i - wholeStart;
    // At least one digit must stand before the point, so ".50" is refused. The error quotes the
    // text as given, not the trimmed one.
    if (wholeDigits < 1 || wholeDigits > 10)
        throw MoneyFormatError(text);

    qint64 fraction = 0;
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        const qsizetype fractionStart = i;
        while (i < n && isAsciiDigit(s.at(i)))
            ++i;
        const qsizetype fractionDigits = i - fractionStart;
        if (fractionDigits < 1 || fractionDigits > 2)
            throw MoneyFormatError(text);
        // The first decimal counts tens of hundredths: "5.5" gives 50, and "5.05" gives 0 + 5.
        fraction = s.at(fractionStart).digitValue() * 10;
        if (fractionDigits == 2)
            fraction += s.at(fractionStart + 1).digitValue();
    }
    // Whatever the scan did not consume makes the text invalid, such as the second point in
    // "1.2.3" or a currency code after the digits.
    if (i != n)
        throw MoneyFormatError(text);

    qint64 whole = 0;
    for (qsizetype k = wholeStart; k < wholeStart + wholeDigits; ++k)
        whole = whole * 10 + s.at(k).digitValue();  // at most ten digits: far inside 64 bits
    // The sign is applied after whole and fraction are joined; "-0.05" gives 0 * 100 + 5 and then
    // -5, where a sign on the whole part would be lost.
    const qint64 minor = whole * 100 + fraction;
    return Money(negative ? -minor : minor, currency);
}

std::optional<Money> Money::tryParseInput(const QString& text, const QString& currency) {
    // Commas are dropped wherever they stand, without a check of the grouping, so "1,2,3" reads as
    // 123.
    QString cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QLatin1Char(' '));
    try {
        return parse(cleaned, currency);
    } catch (const MoneyFormatError&) {
        return std::nullopt;
    }
}

QString Money::toApi() const {
    // Working on the magnitude keeps the sign of amounts below one unit: -5 splits into 0 and 05
    // and is written "-0.05".
    const quint64 mag = magnitude(m_minor);
    return QStringLiteral("%1%2.%3")
        .arg(m_minor < 0 ? QStringLiteral("-") : QString())
        .arg(mag / 100)
        .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

QString Money::format() const {
    const quint64 mag = magnitude(m_minor);
    QString out;
    if (m_minor < 0)
        out += QLatin1Char('-');
    out += symbolFor(m_currency);
    out += grouped(mag / 100, m_currency == QLatin1String("INR"));
    // The hundredths are padded to two digits, so 123405 in INR shows as ₹1,234.05 and 123400 as
    // ₹1,234.
    if (mag % 100 != 0)
        out += QStringLiteral(".%1").arg(mag % 100, 2, 10, QLatin1Char('0'));
    return out;
}

// Hashes the same two fields that operator== compares, so equal amounts share a hash. A field
// added to the comparison may be left out here, but one dropped there must go here too.
size_t qHash(const Money& money, size_t seed) noexcept {
    return qHashMulti(seed, money.minor(), money.currency());
}

}  // namespace tavimo
