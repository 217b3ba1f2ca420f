#pragma once
// What an offer's card says, and the sentence about it handed to WhatsApp: the value ("20% off",
// "₹200 off"), the detail line (dates, then what it is limited to) and the share text.

#include <QJsonObject>
#include <QString>

namespace tavimo::offerText {

// "20% off" (a percentage rounded to a whole number) or "₹200 off" (an amount in `currency`).
QString value(const QJsonObject& offer, const QString& currency);
// "1 Jan 2025 – 31 Jan 2025 · selected services · min ₹1,000 · Mon, Tue · 1× per customer · first 100 uses".
QString detail(const QJsonObject& offer, const QString& currency);
// "Diwali special: 20% off at Glow & Grace Salon! Use code DIWALI20 when you book at <link>. Valid till 5 Nov
// 2025." The offer's own salon link, else the salon's; none, and the part is left out.
QString share(const QJsonObject& offer, const QJsonObject& salon, const QString& currency);
// "Mon" … "Sun" for 1 … 7; "" otherwise.
QString weekday(int day);

}  // namespace tavimo::offerText
