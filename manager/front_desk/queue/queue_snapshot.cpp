#include "manager/front_desk/queue/queue_snapshot.h"

#include "api/api_exception.h"
#include "api/json_fields.h"
#include "format/format.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace tavimo {

namespace {

ApiException unreadable() {
    return ApiException(200, QStringLiteral("unreadable_answer"),
                        QStringLiteral("The service sent a queue that could not be read."));
}

// Measures `rows` at the widths a column may be shown at (each row only where its height is not known).
// A long queue's cards are measured in parts on more than one thread (each with fonts of its own: a font
// is not shared between threads): an answer that moves every estimate measures some 2,000 cards, and this
// thread waits for them before the page can show any.
void measure(const QList<QueueRow*>& rows, std::array<int, 2> widths, bool barStays, const QueueBase& base,
             const QHash<qint64, QString>& names, const QueueCardMeasures& here) {
    // Each part reads copies of the rule, the clock and the names of its own.
    const auto part = [&rows, widths, barStays](qsizetype from, qsizetype to, const QueueActionRule rule,
                                                const QDateTime now, const QHash<qint64, QString> known,
                                                const QueueCardMeasures& measures) {
        for (qsizetype i = from; i < to; ++i) {
            QueueRow& row = *rows[i];
            const QString name =
                row.employee && known.contains(*row.employee) ? known.value(*row.employee) : Fmt::missing;
            const QList<QueueAction> actions = rule(row.entry);
            std::optional<QList<QueueCardDetail>> details;  // the same lines at either width
            for (const int width : widths)
                if (width > 0 && !row.heightAt(width) && (!barStays || width == widths[1])) {
                    if (!details)
                        details = QueueCard::details(row.entry, name, now);
                    row.setHeight(width,
                                  QueueCard::layout(row.entry, actions, *details, width, measures).height);
                }
        }
    };
    constexpr qsizetype leastPart = 200;  // fewer cards than this are not worth a thread's fonts
    const int parts = int(
        qMax<qsizetype>(1, qMin<qsizetype>(qMin(QThread::idealThreadCount(), 4), rows.size() / leastPart)));
    const qsizetype each = (rows.size() + parts - 1) / qMax(1, parts);
    QList<QFuture<void>> others;
    for (int p = 1; p < parts; ++p)
        others << QtConcurrent::run([&part, &rows, &base, &names, p, each] {
            const QueueCardMeasures own;
            part(p * each, qMin(rows.size(), (p + 1) * each), base.rule, base.now, names, own);
        });
    part(0, qMin(rows.size(), each), base.rule, base.now, names, here);
    for (QFuture<void>& other : others)
        other.waitForFinished();  // runs the part here when no thread has taken it yet
}

QueueSnapshot::Column column(const QueueBase::Column& now, QList<QueueRow> rows, const QueueBase& base,
                             const QHash<qint64, QString>& names, const QueueCardMeasures& measures) {
    QueueSnapshot::Column out;
    out.base = now.revision;
    out.count = int(rows.size());
    out.steps = QueueDiff::steps(now.rows, now.names, rows, names);
    // Only what is new or changed is measured, at both widths the column may have when it is shown (a list
    // that gains its scroll bar is laid out once without it first). One that has the bar and whose cards
    // cannot fit without it keeps it: only that width is measured.
    const bool barStays = now.scrollBar && now.viewHeight > 0 &&
                          qint64(rows.size()) * QueueCard::leastHeight > now.viewHeight;
    QList<QueueRow*> measured;
    for (QueueStep& step : out.steps)
        for (QueueRow& row : step.rows)
            measured << &row;
    measure(measured, now.widths, barStays, base, names, measures);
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
    const QueueCardMeasures measures;  // one for every card of the answer: each label shaped once
    out.serving = column(base.serving, QueueDiff::rows(serving), base, out.names, measures);
    out.waiting = column(base.waiting, QueueDiff::rows(waiting), base, out.names, measures);
    return out;
}

}  // namespace tavimo
