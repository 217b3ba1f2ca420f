#include "manager/front_desk/queue/queue_snapshot.h"

#include "api/api_exception.h"
#include "api/json_fields.h"
#include "format/format.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavimo {

namespace {

ApiException unreadable() {
    return ApiException(200, QStringLiteral("unreadable_answer"),
                        QStringLiteral("The service sent a queue that could not be read."));
}

QueueSnapshot::Column column(const QueueBase::Column& now, QList<QueueRow> rows, const QueueBase& base,
                             const QHash<qint64, QString>& names) {
    QueueSnapshot::Column out;
    out.base = now.revision;
    out.count = int(rows.size());
    out.steps = QueueDiff::steps(now.rows, now.names, rows, names);
    // Only what is new or changed is measured, at both widths the column may have when it is shown (a list
    // that gains its scroll bar is laid out once without it first). One that has the bar and whose cards
    // cannot fit without it keeps it: only that width is measured.
    const bool barStays = now.scrollBar && now.viewHeight > 0 &&
                          qint64(rows.size()) * QueueCard::leastHeight > now.viewHeight;
    for (QueueStep& step : out.steps)
        for (QueueRow& row : step.rows) {
            const QString name = row.employee && names.contains(*row.employee) ? names.value(*row.employee)
                                                                                : Fmt::missing;
            const QList<QueueAction> actions = base.rule(row.entry);
            for (const int width : now.widths)
                if (width > 0 && !row.heightAt(width) && (!barStays || width == now.widths[1]))
                    row.setHeight(width, QueueCard::height(row.entry, actions, name, base.now, width));
        }
    return out;
}

}  // namespace

QueueSnapshot QueueSnapshot::read(const QByteArray& bytes, const QueueBase& base) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw unreadable();
    QueueSnapshot out;
    out.answer = document.object();
    const QJsonValue changed = out.answer.value(QLatin1String("changed"));
    if (changed.isBool() && !changed.toBool()) {
        out.unchanged = true;
        return out;
    }
    const QJsonValue entries = out.answer.value(QLatin1String("entries"));
    const QJsonValue employees = out.answer.value(QLatin1String("employees"));
    if ((!entries.isUndefined() && !entries.isNull() && !entries.isArray()) ||
        (!employees.isUndefined() && !employees.isNull() && !employees.isArray()))
        throw unreadable();

    out.employees = json::objects(employees);
    for (auto it = out.employees.crbegin(); it != out.employees.crend(); ++it)  // the first of an id wins
        if (const std::optional<qint64> id = json::id(it->value(QLatin1String("id"))))
            out.names.insert(*id, it->value(QLatin1String("name")).toString());

    QList<QJsonObject> serving, waiting;
    for (const QJsonObject& e : json::objects(entries))
        (QueueCard::inService(e) ? serving : waiting) << e;
    out.serving = column(base.serving, QueueDiff::rows(serving), base, out.names);
    out.waiting = column(base.waiting, QueueDiff::rows(waiting), base, out.names);
    return out;
}

}  // namespace tavimo
