/*
 * Turns an offer's JSON record into the wording for its card and for the message to share. The
 * functions keep no state and read the fields afresh at each call; value() supplies the headline
 * that share() builds into its sentence, and detail() joins the dates with whatever limits the
 * record has. Money goes through amount(), which turns a missing or unreadable sum into no value,
 * so one bad field costs a phrase and not the whole text.
 */
#include "manager/marketing/offers_text.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "money/money.h"

#include <QJsonArray>
#include <QStringList>
#include <cmath>

namespace tavimo::offerText {

namespace {

// An amount of the record; none when it is missing or not an amount (a card never fails on one).
std::optional<Money> amount(const QJsonValue& value, const QString& currency) {
    const QString text = json::text(value);
    if (text.isEmpty())
        return std::nullopt;
    try {
        // Parsing is the step that can reject the text. Just the format error is caught, so an
        // exception of another kind still reaches the caller.
        return Money::parse(text, currency);
    } catch (const MoneyFormatError&) {
        return std::nullopt;
    }
}

// A key missing from the object reads as undefined and an explicit null as null; both mean that
// the field is not set. An empty string counts as present.
bool present(const QJsonValue& value) {
    return !value.isNull() && !value.isUndefined();
}

}  // namespace

QString weekday(int day) {
    static const QStringList names = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                      QStringLiteral("Sun")};
    // QList::value() gives a default string outside the list, so weekday(1) is "Mon", while
    // weekday(0) and weekday(8) are empty instead of an index out of range. detail() relies on
    // this to drop unknown days.
    return names.value(day - 1);
}

QString value(const QJsonObject& offer, const QString& currency) {
    const QJsonValue v = offer.value(QLatin1String("value"));
    // The percentage is rounded half away from zero: "12.5" reads "13% off". Text that is not a
    // number converts to 0 and reads "0% off". Types other than "percent" are treated as an amount
    // of money.
    if (json::text(offer.value(QLatin1String("type"))) == QLatin1String("percent"))
        return QString::number(std::llround(json::text(v).toDouble())) + QStringLiteral("% off");
    const std::optional<Money> money = amount(v, currency);
    // An unreadable amount is shown as zero in the given currency, so the line keeps its form.
    return (money ? money->format() : Money(0, currency).format()) + QStringLiteral(" off");
}

QString detail(const QJsonObject& offer, const QString& currency) {
    QString line = Fmt::date(offer.value(QLatin1String("startsOn"))) + QStringLiteral(" \u2013 ") +
                   Fmt::date(offer.value(QLatin1String("endsOn")));
    // The limits are collected first and joined at the end, so the ones that don't apply leave no
    // stray separator. Their order here is their order on the card.
    QStringList parts;
    const QString appliesTo = json::text(offer.value(QLatin1String("appliesTo")));
    const QString audience = json::text(offer.value(QLatin1String("audience")));
    // Values other than the ones tested here and below add no words, so an offer for everything
    // and everyone shows no limit of that kind.
    if (appliesTo == QLatin1String("services"))
        parts << QStringLiteral("selected services");
    if (appliesTo == QLatin1String("categories"))
        parts << QStringLiteral("selected categories");
    if (audience == QLatin1String("first_visit"))
        parts << QStringLiteral("first visit only");
    if (audience == QLatin1String("vip"))
        parts << QStringLiteral("VIP customers");
    // A minimum of zero restricts nothing and is left out, as is one that can't be read.
    if (const auto least = amount(offer.value(QLatin1String("minAmount")), currency); least && least->minor() > 0)
        parts << QStringLiteral("min ") + least->format();
    if (const auto cap = amount(offer.value(QLatin1String("maxDiscount")), currency))
        parts << QStringLiteral("up to ") + cap->format();
    QStringList days;
    // A missing weekday list reads as an empty array. A day that is not a number becomes 0 and
    // then an empty name, which is removed below: 1, 2 and 9 give "Mon, Tue".
    for (const QJsonValue& day : offer.value(QLatin1String("weekdays")).toArray())
        days << weekday(int(json::id(day).value_or(0)));
    days.removeAll(QString());
    if (!days.isEmpty())
        parts << days.join(QStringLiteral(", "));
    if (const QJsonValue limit = offer.value(QLatin1String("perCustomerLimit")); present(limit))
        parts << json::text(limit) + QStringLiteral("\u00D7 per customer");
    if (const QJsonValue limit = offer.value(QLatin1String("usageLimit")); present(limit))
        parts << QStringLiteral("first ") + json::text(limit) + QStringLiteral(" uses");
    // With no limits the line ends after the dates; otherwise one dot separates the dates from the
    // limits, and further dots stand between them.
    if (!parts.isEmpty())
        line += QStringLiteral(" \u00B7 ") + parts.join(QStringLiteral(" \u00B7 "));
    return line;
}

QString share(const QJsonObject& offer, const QJsonObject& salon, const QString& currency) {
    QString link = json::text(offer.value(QLatin1String("salonLink")));
    if (link.isEmpty())
        link = json::text(salon.value(QLatin1String("link")));
    // Without a link the middle part falls away and the text runs "when you book. Valid till", so
    // the full stop belongs to the part that follows the link.
    return json::text(offer.value(QLatin1String("name"))) + QStringLiteral(": ") + value(offer, currency) +
           QStringLiteral(" at ") + json::text(salon.value(QLatin1String("name"))) + QStringLiteral("! Use code ") +
           json::text(offer.value(QLatin1String("code"))) + QStringLiteral(" when you book") +
           (link.isEmpty() ? QString() : QStringLiteral(" at ") + link) + QStringLiteral(". Valid till ") +
           Fmt::date(offer.value(QLatin1String("endsOn"))) + QStringLiteral(".");
}

}  // namespace tavimo::offerText
