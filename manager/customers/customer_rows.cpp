/*
 * Walks the raw reply by byte position rather than parsing it whole, so the JSON tree of only one
 * customer exists at a time. decodeCustomerRows finds the array, cuts out each object by its end
 * position, parses that slice and moves full batches into the callback, which runs inside the
 * call. Both amount fields go through amountOf and hundredths, where text that does not parse
 * becomes an empty optional, so an odd amount does not cost the customer its row.
 */
#include "manager/customers/customer_rows.h"

#include "api/json_fields.h"
#include "api/json_list_reader.h"
#include "format/format.h"
#include "money/money.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavimo {

namespace {

// Returns bytes.size() when only blanks remain, so callers compare the result with the size before
// they index.
qsizetype skipBlanks(const QByteArray& bytes, qsizetype at) {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
        ++at;
    return at;
}

// An amount sent as a JSON number, a null or a missing field gives none; only text is parsed.
std::optional<qint64> amountOf(const QJsonValue& value) {
    return value.isString() ? hundredths(value.toString()) : std::nullopt;
}

}  // namespace

std::optional<qint64> hundredths(const QString& text) {
    try {
        return Money::parse(text, QStringLiteral("INR")).minor();
    } catch (const MoneyFormatError&) {
        return std::nullopt;
    }
}

bool decodeCustomerRows(const QByteArray& reply, const std::function<void(QList<CustomerRow>)>& batch,
                        QString* error, int firstBatch, int batchSize) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The list is the value of "customers": find its opening bracket after the key.
    const qsizetype key = reply.indexOf("\"customers\"");
    // 11 is the length of the key with both quotes: in {"customers":[ the key starts at 1 and the
    // scan resumes at 12, on the colon.
    qsizetype at = key < 0 ? -1 : skipBlanks(reply, key + 11);
    if (key < 0 || skipBlanks(reply, 0) >= reply.size() || reply[skipBlanks(reply, 0)] != '{' || at >= reply.size() ||
        reply[at] != ':')
        return fail(QStringLiteral("The service's answer could not be read."));
    at = skipBlanks(reply, at + 1);
    if (at >= reply.size() || reply[at] != '[')
        return fail(QStringLiteral("The service's answer could not be read."));
    at = skipBlanks(reply, at + 1);

    QList<CustomerRow> rows;
    int wanted = firstBatch;
    rows.reserve(wanted);
    while (at < reply.size() && reply[at] != ']') {
        if (reply[at] != '{')
            return fail(QStringLiteral("The service's answer could not be read."));
        const qsizetype end = json::valueEnd(reply, at);  // the customer object, strings skipped whole
        if (end < 0)
            return fail(QStringLiteral("The service's answer was cut short."));
        QJsonParseError parseError;
        const QJsonDocument one = QJsonDocument::fromJson(QByteArray::fromRawData(reply.constData() + at, end - at),
                                                          &parseError);
        if (!one.isObject())
            return fail(QStringLiteral("The service's answer could not be read."));
        const QJsonObject o = one.object();
        // A number past what an id can be (1e300) or with a fraction is no id either.
        if (const std::optional<qint64> id = json::id(o.value(QLatin1String("id")))) {
            CustomerRow row;
            row.id = *id;
            row.name = o.value(QLatin1String("name")).toString();
            const QJsonValue phone = o.value(QLatin1String("phone"));
            row.contact = phone.isString() ? phone.toString() : o.value(QLatin1String("email")).toString();
            row.visits = o.value(QLatin1String("visitCount")).toInt();
            row.spent = amountOf(o.value(QLatin1String("totalSpent")));
            row.owed = amountOf(o.value(QLatin1String("balanceDue")));
            row.lastVisit = Fmt::parse(o.value(QLatin1String("lastVisitAt")));
            row.vip = o.value(QLatin1String("isVip")).toBool();
            rows.append(std::move(row));
        }
        // Skipped customers do not count towards a batch. With the defaults, 5,000 readable
        // customers arrive as 60, 2,000, 2,000 and 940.
        if (rows.size() >= wanted) {
            batch(std::move(rows));
            rows = {};
            wanted = batchSize;
            rows.reserve(wanted);
        }
        at = skipBlanks(reply, end);
        if (at < reply.size() && reply[at] == ',')
            at = skipBlanks(reply, at + 1);
    }
    // The bytes ran out before the closing bracket; rows gathered since the last batch are not
    // handed over.
    if (at >= reply.size())
        return fail(QStringLiteral("The service's answer was cut short."));
    // An empty list makes no batch call and still returns true, so the return value marks the end.
    if (!rows.isEmpty())
        batch(std::move(rows));
    return true;
}

}  // namespace tavimo
