#pragma once
// The one money type: a whole number of hundredths with its currency code. Amounts never pass through a
// floating-point number, not even for display.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace tavimo {

// A text that is not an amount. The message is "Invalid amount: " and the text as it was given.
class MoneyFormatError : public std::runtime_error {
public:
    explicit MoneyFormatError(const QString& text);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class Money {
public:
    explicit Money(qint64 minor = 0, QString currency = QStringLiteral("INR"))
        : m_minor(minor), m_currency(std::move(currency)) {}

    // An amount as the service writes it: optional "-", one to ten digits, optionally "." and one or two
    // digits, white space allowed only at the ends. Anything else throws MoneyFormatError.
    static Money parse(const QString& text, const QString& currency);
    // What a user typed: every "," and blank removed first (1,23,456 and 12 000 both read). None when the
    // rest is not an amount.
    static std::optional<Money> tryParseInput(const QString& text,
                                              const QString& currency = QStringLiteral("INR"));

    qint64 minor() const { return m_minor; }
    const QString& currency() const { return m_currency; }

    // The decimal text the service takes: exactly two decimals, "-" first when negative (-0.05, 5000.00).
    QString toApi() const;
    // For display: symbol first, the locale's grouping (Indian for INR), two decimals only when the amount
    // is not whole, and the minus sign before the symbol (-₹25).
    QString format() const;
    QString toString() const { return format(); }

    // The difference in the currency of the left side; currencies are not compared.
    Money operator-(const Money& other) const { return Money(m_minor - other.m_minor, m_currency); }
    // The order of the two amounts; currencies are not compared.
    int compareTo(const Money& other) const {
        return m_minor < other.m_minor ? -1 : (m_minor > other.m_minor ? 1 : 0);
    }

    bool operator==(const Money& other) const {
        return m_minor == other.m_minor && m_currency == other.m_currency;
    }
    bool operator!=(const Money& other) const { return !(*this == other); }

private:
    qint64 m_minor;
    QString m_currency;
};

size_t qHash(const Money& money, size_t seed = 0) noexcept;

}  // namespace tavimo
