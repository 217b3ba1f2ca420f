#include "manager/front_desk/queue/queue_diff.h"

#include "api/json_fields.h"
#include "manager/front_desk/queue/queue_card.h"

#include <QSet>
#include <algorithm>

namespace tavimo {

std::optional<int> QueueRow::heightAt(int width) const {
    for (const auto& [w, h] : m_heights)
        if (w == width && w > 0)
            return h;
    return std::nullopt;
}

void QueueRow::setHeight(int width, int height) {
    for (auto& slot : m_heights)
        if (slot.first == width || slot.first == 0) {
            slot = {width, height};
            return;
        }
    m_heights[1] = m_heights[0];
    m_heights[0] = {width, height};
}

QList<QueueRow> QueueDiff::rows(const QList<QJsonObject>& entries) {
    QList<QueueRow> out;
    out.reserve(entries.size());
    QSet<qint64> seen;
    for (const QJsonObject& e : entries) {
        QueueRow row;
        row.id = json::id(e.value(QLatin1String("id"))).value_or(-1);
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        row.entry = e;
        row.employee = QueueCard::employeeId(e);
        out << std::move(row);
    }
    return out;
}

namespace {

// Which of `positions` (-1: none) form a longest increasing run: those rows keep their order and stay put.
QList<bool> longestIncreasing(const QList<int>& positions) {
    QList<int> tailAt;           // tailAt[l]: the index in `positions` ending the best run of length l + 1
    QList<int> before(positions.size(), -1);
    for (int k = 0; k < positions.size(); ++k) {
        const int p = positions[k];
        if (p < 0)
            continue;
        const auto at = std::lower_bound(tailAt.begin(), tailAt.end(), p,
                                         [&](int index, int value) { return positions[index] < value; });
        const int length = int(at - tailAt.begin());
        if (length > 0)
            before[k] = tailAt[length - 1];
        if (at == tailAt.end())
            tailAt << k;
        else
            *at = k;
    }
    QList<bool> stays(positions.size(), false);
    for (int k = tailAt.isEmpty() ? -1 : tailAt.last(); k >= 0; k = before[k])
        stays[k] = true;
    return stays;
}

}  // namespace

QList<QueueStep> QueueDiff::steps(const QList<QueueRow>& before, const QHash<qint64, QString>& namesBefore,
                                  const QList<QueueRow>& after, const QHash<qint64, QString>& namesAfter) {
    QList<QueueStep> out;
    QHash<qint64, int> wanted;
    wanted.reserve(after.size());
    for (int k = 0; k < after.size(); ++k)
        wanted.insert(after[k].id, k);

    // Removals, from the end, a run of neighbours at a time.
    QList<qint64> now;  // the ids as the model holds them after each step
    now.reserve(before.size());
    for (const QueueRow& row : before)
        now << row.id;
    for (int i = int(before.size()) - 1; i >= 0; --i) {
        if (wanted.contains(before[i].id))
            continue;
        int first = i;
        while (first > 0 && !wanted.contains(before[first - 1].id))
            --first;
        out << QueueStep{QueueStep::Kind::Remove, first, i - first + 1, 0, {}};
        now.remove(first, i - first + 1);
        i = first;
    }

    // Placing: a row that is new or out of order goes right after the row that precedes it in `after`;
    // the rest keep their places, and so the whole list ends in `after`'s order.
    QHash<qint64, int> kept;  // id → index in `before`
    kept.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        kept.insert(before[i].id, i);
    QList<int> positions(after.size(), -1);
    {
        QHash<qint64, int> index;
        for (int i = 0; i < now.size(); ++i)
            index.insert(now[i], i);
        for (int k = 0; k < after.size(); ++k)
            positions[k] = index.value(after[k].id, -1);
    }
    const QList<bool> stays = longestIncreasing(positions);
    int previous = -1;  // where after[k - 1] is now; -1 when unknown (it stayed, and others moved around it)
    for (int k = 0; k < after.size(); ++k) {
        if (stays[k]) {
            previous = -1;
            continue;
        }
        const int target = k == 0 ? 0 : (previous >= 0 ? previous : int(now.indexOf(after[k - 1].id))) + 1;
        if (positions[k] < 0) {
            if (!out.isEmpty() && out.last().kind == QueueStep::Kind::Insert &&
                out.last().row + out.last().rows.size() == target)
                out.last().rows << after[k];
            else
                out << QueueStep{QueueStep::Kind::Insert, target, 0, 0, {after[k]}};
            now.insert(target, after[k].id);
            previous = target;
            continue;
        }
        const int from = int(now.indexOf(after[k].id));
        const int to = from < target ? target - 1 : target;
        if (from != to) {
            out << QueueStep{QueueStep::Kind::Move, from, 0, to, {}};
            now.move(from, to);
        }
        previous = to;
    }

    // Rows whose entry, or the name they show, changed: in runs of neighbours.
    for (int k = 0; k < after.size(); ++k) {
        if (positions[k] < 0)
            continue;
        const QueueRow& old = before[kept.value(after[k].id)];
        const bool named = after[k].employee &&
                           namesBefore.value(*after[k].employee) != namesAfter.value(*after[k].employee);
        if (!named && old.entry == after[k].entry)
            continue;
        if (!out.isEmpty() && out.last().kind == QueueStep::Kind::Change &&
            out.last().row + out.last().rows.size() == k)
            out.last().rows << after[k];
        else
            out << QueueStep{QueueStep::Kind::Change, k, 0, 0, {after[k]}};
    }
    return out;
}

void QueueDiff::apply(QList<QueueRow>& rows, const QList<QueueStep>& steps) {
    for (const QueueStep& step : steps) {
        switch (step.kind) {
        case QueueStep::Kind::Remove:
            rows.remove(step.row, step.count);
            break;
        case QueueStep::Kind::Insert:
            rows.insert(step.row, step.rows.size(), QueueRow());
            std::copy(step.rows.begin(), step.rows.end(), rows.begin() + step.row);
            break;
        case QueueStep::Kind::Move:
            rows.move(step.row, step.to);
            break;
        case QueueStep::Kind::Change:
            for (int i = 0; i < step.rows.size(); ++i)
                rows[step.row + i] = step.rows[i];
            break;
        }
    }
}

}  // namespace tavimo
