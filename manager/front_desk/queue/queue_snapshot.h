#pragma once
// One answer of the queue's poll, read from its bytes on a worker thread: the answer itself, the employees
// and their names, and for each column the steps from the rows it shows now to the answer's, with the new
// and changed cards already measured. The UI thread then only applies those steps.

#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_diff.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>

namespace tavimo {

// What the worker reads an answer against, copied on the UI thread: each column's rows as they are, and
// what measuring a card takes.
struct QueueBase {
    struct Column {
        QList<QueueRow> rows;
        quint64 revision = 0;         // the model's revision these rows are
        std::array<int, 2> widths{};  // the cards' width without and with the column's scroll bar
        QHash<qint64, QString> names;  // the employees' names the rows show
        int viewHeight = 0;            // the height the cards are shown in
        bool scrollBar = false;        // the column shows its scroll bar now
    };
    Column serving;
    Column waiting;
    QueueActionRule rule;
    QDateTime now;
};

class QueueSnapshot {
public:
    // Throws ApiException, with words for the user, when `bytes` are not a queue answer.
    static QueueSnapshot read(const QByteArray& bytes, const QueueBase& base);

    struct Column {
        QList<QueueStep> steps;
        quint64 base = 0;  // the revision the steps start from
        int count = 0;     // the rows once applied
    };

    bool unchanged = false;  // the service said "changed": false; nothing else was read
    QJsonObject answer;
    QList<QJsonObject> employees;
    QHash<qint64, QString> names;  // the first of an id wins
    Column serving;
    Column waiting;
};

}  // namespace tavimo
