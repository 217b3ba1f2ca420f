// A poll's answer read from its bytes as the worker reads it, and its steps applied to the two columns'
// models: for each pair of answers the models send exactly the signals a view needs (checked by Qt's model
// tester, and by a copy of the rows kept from the signals alone) and end with the rows a fresh build of the
// second answer has.

#include "manager/front_desk/queue/queue_diff.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/front_desk/queue/queue_snapshot.h"
#include "api/api_exception.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <tuple>

using namespace tavimo;

namespace {

// The extra keys are applied last, so they can replace any default, such as the customer's name.
// An entry "in_service" gets employee 7 by default, the one whose name answer() can change.
QJsonObject entry(int id, const QString& state = QStringLiteral("waiting"), const QJsonObject& extra = {}) {
    QJsonObject e{{"id", id},
                  {"state", state},
                  {"token", QStringLiteral("A%1").arg(id)},
                  {"customerName", QStringLiteral("Customer %1").arg(id)},
                  {"services", "Haircut"},
                  {"durationMinutes", 30}};
    if (state == QLatin1String("in_service"))
        e.insert("servingEmployeeId", 7);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// Waiting entries of the given ids, in order.
QJsonArray waiting(const QList<int>& ids) {
    QJsonArray out;
    for (const int id : ids)
        out << entry(id);
    return out;
}

// Only employee 7's name can vary, which lets two answers hold the same entries and differ in a
// name alone. The version stays 1 throughout: what changed is worked out from the rows and names,
// not from the version.
QByteArray answer(const QJsonArray& entries, const QString& ravi = QStringLiteral("Ravi")) {
    const QJsonArray staff{QJsonObject{{"id", 7}, {"name", ravi}}, QJsonObject{{"id", 8}, {"name", "Sana"}}};
    return QJsonDocument(QJsonObject{{"version", 1}, {"changed", true}, {"entries", entries}, {"employees", staff}})
        .toJson(QJsonDocument::Compact);
}

// A model's rows as the view would know them from the signals alone, and the signals in short: "+0..1"
// rows inserted, "-2" removed, "m3>0" moved (Qt's destination), "~1" changed.
struct Follower : QObject {
    const QueueModel* model;
    QString name;
    QList<qint64> ids;
    QList<QJsonObject> entries;
    QStringList* log;

    // Rows are read from the model inside the slots, when Qt promises that inserted rows are
    // already there. Going up from first to last, each row is inserted at its final place. The
    // followers of both columns write to one log, so the order of signals between the columns is
    // checked as well.
    Follower(const QueueModel* m, QString n, QStringList* l) : model(m), name(std::move(n)), log(l) {
        connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int r = first; r <= last; ++r) {
                ids.insert(r, model->index(r).data(QueueModel::IdRole).toLongLong());
                entries.insert(r, model->index(r).data(QueueModel::EntryRole).toJsonObject());
            }
            note("+", first, last);
        });
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            ids.remove(first, last - first + 1);
            entries.remove(first, last - first + 1);
            note("-", first, last);
        });
        connect(m, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                    QCOMPARE(first, last);
                    // Qt counts the destination before the row is taken out, and QList::move
                    // counts it after. Moving down therefore loses one: "m0>4" in four rows is
                    // move(0, 3), while "m3>0" stays move(3, 0).
                    const int to = destination > first ? destination - 1 : destination;
                    ids.move(first, to);
                    entries.move(first, to);
                    *log << QStringLiteral("%1 m%2>%3").arg(name).arg(first).arg(destination);
                });
        connect(m, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            for (int r = a.row(); r <= b.row(); ++r)
                entries[r] = model->index(r).data(QueueModel::EntryRole).toJsonObject();
            note("~", a.row(), b.row());
        });
        // Resets and layout changes are logged but not followed. No expected list holds them, so a
        // model that rebuilt its rows wholesale fails the test even if the rows come out right.
        connect(m, &QAbstractItemModel::modelReset, this, [this] { *log << name + " reset"; });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { *log << name + " layout"; });
    }
    void note(const char* sign, int first, int last) {
        *log << QStringLiteral("%1 %2%3").arg(name, QLatin1String(sign), first == last ? QString::number(first)
                                                                        : QStringLiteral("%1..%2").arg(first).arg(last));
    }
};

// The two columns of the queue, as the screen holds them.
struct Columns {
    QueueModel serving, waiting;

    // What a new answer is compared against: each column's rows and revision, the widths 400 and
    // 390 to measure at, and the employee names. A base comes back with the steps, and apply()
    // takes it along so that it can refuse steps made for other rows. The clock is fixed, so
    // nothing depends on when the test runs.
    QueueBase base() const {
        QueueBase b;
        b.serving = {serving.rows(), serving.revision(), {400, 390}, serving.names()};
        b.waiting = {waiting.rows(), waiting.revision(), {400, 390}, waiting.names()};
        b.rule.manage = true;
        b.now = QDateTime::fromString("2026-12-16T10:30:00Z", Qt::ISODate);
        return b;
    }
    // Both columns are compared with one base before either is changed, and then the steps go to
    // the serving column first. That is why a card moving to the chair logs "S +0" before "W -1".
    void take(const QByteArray& bytes) {
        const QueueSnapshot read = QueueSnapshot::read(bytes, base());
        QVERIFY(serving.apply(read.serving.steps, read.names, read.serving.base));
        QVERIFY(waiting.apply(read.waiting.steps, read.names, read.waiting.base));
    }
};

QList<qint64> ids(const QueueModel& model) {
    QList<qint64> out;
    for (const QueueRow& row : model.rows())
        out << row.id;
    return out;
}

QList<QJsonObject> entries(const QueueModel& model) {
    QList<QJsonObject> out;
    for (const QueueRow& row : model.rows())
        out << row.entry;
    return out;
}

}  // namespace

class TestQueueDiff : public QObject {
    Q_OBJECT

private slots:
    void steps_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("expected");
        const QByteArray day = answer(waiting({1, 2, 3, 4}));
        QTest::newRow("first answer: one insert") << answer({}) << day << QStringList{"W +0..3"};
        QTest::newRow("same answer: nothing") << day << answer(waiting({1, 2, 3, 4})) << QStringList{};
        QTest::newRow("insert above") << day << answer(waiting({9, 1, 2, 3, 4})) << QStringList{"W +0"};
        // Rows are numbered as they stand when the step runs: 8 goes in at 0, giving 8 1 2 3 4,
        // and then 9 goes in at 3, giving 8 1 2 9 3 4.
        QTest::newRow("insert two apart") << day << answer(waiting({8, 1, 2, 9, 3, 4})) << QStringList{"W +0", "W +3"};
        QTest::newRow("remove") << day << answer(waiting({1, 3, 4})) << QStringList{"W -1"};
        QTest::newRow("remove a run and one more") << day << answer(waiting({4})) << QStringList{"W -0..2"};
        QTest::newRow("move the first to the end: one move") << day << answer(waiting({2, 3, 4, 1}))
                                                             << QStringList{"W m0>4"};
        QTest::newRow("move the last to the top: one move") << day << answer(waiting({4, 1, 2, 3}))
                                                            << QStringList{"W m3>0"};
        // Three moves, not four: 1 2 3 4 becomes 4 1 2 3, then 4 3 1 2, then 4 3 2 1. Entry 1 ends
        // last without a move of its own.
        QTest::newRow("reversed") << day << answer(waiting({4, 3, 2, 1}))
                                  << QStringList{"W m3>0", "W m3>1", "W m3>2"};
        QJsonArray renamedCustomer = waiting({1, 2, 3, 4});
        renamedCustomer[1] = entry(2, "waiting", {{"customerName", "Ananya"}});
        QTest::newRow("a changed entry") << day << answer(renamedCustomer) << QStringList{"W ~1"};
        QJsonArray started = waiting({1, 3, 4});
        started.prepend(entry(2, "in_service"));
        QTest::newRow("status change: waiting to the chair") << day << answer(started) << QStringList{"S +0", "W -1"};
        QJsonArray assigned = waiting({1, 2, 3, 4});
        assigned[2] = entry(3, "assigned");
        QTest::newRow("status change within the column") << day << answer(assigned) << QStringList{"W ~2"};
        // The entries are the same in both answers and one name differs, so the change must be
        // found through the names. Only the chair's row shows that employee; the two waiting rows
        // send nothing.
        QJsonArray served = waiting({1, 2});
        served.prepend(entry(5, "in_service"));
        QTest::newRow("the employee's name changed") << answer(served) << answer(served, "Ravi K")
                                                     << QStringList{"S ~0"};
        // The first entry keeps no estimate and the other three gain one. With 9 inserted at row 1
        // they sit at rows 2 to 4, next to each other, and are reported in one signal.
        QJsonArray estimates = waiting({1});
        for (int id = 2; id <= 4; ++id)
            estimates << entry(id, "waiting", {{"estimate", QJsonObject{{"waitMinutes", id * 10}}}});
        QTest::newRow("walk-in above changes the estimates behind it")
            << day << [&] { QJsonArray a = estimates; a.insert(1, entry(9)); return answer(a); }()
            << QStringList{"W +1", "W ~2..4"};
        // Traced from 1 2 3 4: removing row 2 leaves 1 2 4, removing row 0 leaves 2 4, the move
        // gives 4 2, and 9 goes in at row 1 for 4 9 2. The removals run from the bottom up, so the
        // first does not shift the row of the second.
        QTest::newRow("everything at once") << day << answer(waiting({4, 9, 2}))
                                            << QStringList{"W -2", "W -0", "W m1>0", "W +1"};
    }
    void steps() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, expected);
        Columns columns;
        QAbstractItemModelTester servingTester(&columns.serving, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester waitingTester(&columns.waiting, QAbstractItemModelTester::FailureReportingMode::QtTest);
        columns.take(before);
        QStringList log;
        // The followers are connected after the first answer and given its rows by hand, so the
        // log holds the second answer's signals alone.
        Follower s(&columns.serving, "S", &log), w(&columns.waiting, "W", &log);
        s.ids = ids(columns.serving);
        s.entries = entries(columns.serving);
        w.ids = ids(columns.waiting);
        w.entries = entries(columns.waiting);
        columns.take(after);
        QCOMPARE(log, expected);

        Columns fresh;
        fresh.take(after);
        for (const auto& [model, follower, built] :
             {std::tuple{&columns.serving, &s, &fresh.serving}, std::tuple{&columns.waiting, &w, &fresh.waiting}}) {
            QCOMPARE(ids(*model), ids(*built));
            QCOMPARE(entries(*model), entries(*built));
            QCOMPARE(follower->ids, ids(*built));  // what the view was told adds up to the same rows
            QCOMPARE(follower->entries, entries(*built));
        }
    }

    // Steps worked out against rows that have changed since are refused: they would name the wrong rows.
    void staleStepsAreRefused() {
        Columns columns;
        columns.take(answer(waiting({1, 2, 3})));
        // These steps are worked out for rows 1 2 3 and remove the first. By the time they are
        // applied, row 0 holds 3, and applying them would drop the wrong customer. The refusal
        // must also leave the rows untouched.
        const QueueSnapshot read = QueueSnapshot::read(answer(waiting({2, 3})), columns.base());
        columns.take(answer(waiting({3, 1, 2})));
        QVERIFY(!columns.waiting.apply(read.waiting.steps, read.names, read.waiting.base));
        QCOMPARE(ids(columns.waiting), (QList<qint64>{3, 1, 2}));
    }

    // The worker measures what it adds or changes, at both widths the column may have; what stayed keeps
    // the heights the view measured.
    void newRowsComeMeasured() {
        Columns columns;
        columns.take(answer(waiting({1, 2})));
        // The end of the test looks for this same number: the answer must add its new row in one
        // step and leave the stored height of row 0 alone.
        columns.waiting.storeHeight(0, 400, 123);
        const QueueSnapshot read = QueueSnapshot::read(answer(waiting({1, 2, 3})), columns.base());
        QCOMPARE(read.waiting.steps.size(), 1);
        const QueueRow& added = read.waiting.steps.first().rows.first();
        QVERIFY(added.heightAt(400).value_or(0) > 0);
        QVERIFY(added.heightAt(390).value_or(0) > 0);
        QVERIFY(columns.waiting.apply(read.waiting.steps, read.names, read.waiting.base));
        QCOMPARE(columns.waiting.height(0, 400), std::optional<int>(123));
    }

    // What is not a queue answer is refused with words for the desk; "changed": false reads nothing else.
    void unreadable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"entries\": [");
        QTest::newRow("a list, not an object") << QByteArray("[1, 2]");
        QTest::newRow("entries not a list") << QByteArray(R"({"changed": true, "entries": 5})");
        QTest::newRow("employees not a list") << QByteArray(R"({"entries": [], "employees": "Ravi"})");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadable() {
        QFETCH(QByteArray, bytes);
        try {
            QueueSnapshot::read(bytes, Columns().base());
            QFAIL("read");
        } catch (const ApiException& e) {
            QCOMPARE(e.code(), QStringLiteral("unreadable_answer"));
            QVERIFY(e.message().contains("could not be read"));
        }
        // Here entries is 5, which a row of the table has refused when changed is true. With
        // changed false the read stops before it looks at entries, so the same value passes.
        QVERIFY(QueueSnapshot::read(R"({"changed": false, "entries": 5})", Columns().base()).unchanged);
    }
};

QTEST_MAIN(TestQueueDiff)
#include "test_queue_diff.moc"
