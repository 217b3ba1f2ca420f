#pragma once
// The "Loyalty & memberships" tab of the settings page: the points programme above, the membership plans
// below.

#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

namespace tavimo {

class LoyaltySettings : public QWidget {
public:
    explicit LoyaltySettings(QWidget* parent = nullptr);
};

// The worked example of the programme for a ₹1,000 bill: the points it earns (rounded down) and what they
// are worth (from the unrounded product, halves away from zero), as the texts shown. Inputs that do not
// read as numbers count as 0.
std::pair<QString, QString> loyaltyExample(const QString& pointsPerUnit, const QString& pointValue);

// A loaded decimal as the shortest text that reads back to it, whole numbers with ".0" (1 → "1.0").
QString decimalText(double value);

// A decimal as people type it, blanks around allowed; none for anything else.
std::optional<double> readDecimal(const QString& text);

}  // namespace tavimo
