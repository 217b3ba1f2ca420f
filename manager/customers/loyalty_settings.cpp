/*
 * Stacks the points programme and the membership plans in one scrolling column, and converts
 * between typed text and numbers. readDecimal() turns text into a finite number, and
 * loyaltyExample() builds on it. decimalText() goes the other way.
 */
#include "manager/customers/loyalty_settings.h"

#include "manager/customers/loyalty_program.h"
#include "manager/customers/membership_plans.h"
#include "manager/settings/settings_layout.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace tavimo {

LoyaltySettings::LoyaltySettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loyaltySettings"));
    // The programme and the plans are taller than a small window: the tab scrolls as the others do.
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(16);
    QWidget* content = column->parentWidget();
    column->addWidget(new LoyaltyProgram(content));
    column->addWidget(new MembershipPlans(content));
    column->addStretch();
}

std::optional<double> readDecimal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::pair<QString, QString> loyaltyExample(const QString& pointsPerUnit, const QString& pointValue) {
    const double u = readDecimal(pointsPerUnit).value_or(0);
    const double v = readDecimal(pointValue).value_or(0);
    const double earned = u * 1000;
    // Starts again from the unrounded product: "0.0125" and "2" earn 12.5 points, shown as 12, but
    // are worth 25, not 24.
    const double worth = u * 1000 * v;
    return {QString::number(qint64(std::floor(earned))), QString::number(qint64(std::round(worth)))};
}

QString decimalText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // An exponent ("1e+22"), "inf" and "nan" are left as they are, since ".0" after them would not
    // read as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace tavimo
