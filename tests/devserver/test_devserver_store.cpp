// The database wrapper keeps each connection's prepared statements between calls. What must not change
// with it: a query run inside another's loop on the same text, values left from a statement's last use, a
// statement that failed, texts beyond the bound, and readers beside the write connection.

#include "devserver/store.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tavimo::devserver;

namespace {
constexpr const char* kByParent = "SELECT id FROM nodes WHERE parent = ? ORDER BY id";

void makeTree(Db& db) {
    db.script("CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent INTEGER, name TEXT UNIQUE);"
              "INSERT INTO nodes VALUES (1, 0, 'root'), (2, 1, 'a'), (3, 1, 'b'), (4, 2, 'a1'), (5, 3, 'b1'),"
              "(6, 3, 'b2');");
}

// The first column, -1 when there is no row.
template <typename... Args> std::int64_t one(Db& db, std::string_view sql, const Args&... args) {
    return db.integer(sql, args...).value_or(-1);
}

// Every node under `parent`, depth first, with the same text stepped at every level at once.
void walk(Db& db, std::int64_t parent, std::vector<std::int64_t>& out) {
    auto rows = db.query(kByParent, parent);
    while (rows.step()) {
        out.push_back(rows.integer(0));
        walk(db, rows.integer(0), out);
    }
}
} // namespace

class TestDevserverStore : public QObject {
    Q_OBJECT

  private slots:
    void nestedQueriesOfOneTextKeepTheirOwnRows() {
        Store store(":memory:");
        auto lock = store.lock();
        makeTree(lock.db());
        for (int round = 0; round < 3; ++round) { // the second and third rounds reuse kept statements
            std::vector<std::int64_t> seen;
            walk(lock.db(), 0, seen);
            QCOMPARE(seen, (std::vector<std::int64_t>{1, 2, 4, 3, 5, 6}));
        }
    }

    void aReusedStatementStartsAfresh() {
        Store store(":memory:");
        auto lock = store.lock();
        makeTree(lock.db());
        Db& db = lock.db();
        // Left half-read: the next use starts from its first row again.
        {
            auto rows = db.query(kByParent, 3);
            QVERIFY(rows.step());
            QCOMPARE(rows.integer(0), std::int64_t(5));
        }
        QCOMPARE(one(db, kByParent, 3), 5);
        // A value bound last time is not bound this time: an unbound parameter is NULL.
        const char* named = "SELECT COUNT(*) FROM nodes WHERE name IS ?1 OR ?2 = 1";
        QCOMPARE(one(db, named, "a", 1), 6);
        QCOMPARE(one(db, named, "a"), 1);
        // A write that failed leaves the statement usable for the next values.
        const char* insert = "INSERT INTO nodes (id, parent, name) VALUES (?, ?, ?)";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.run(insert, 7, 1, "a"));
        QCOMPARE(db.run(insert, 7, 1, "c"), 1);
        QCOMPARE(one(db, "SELECT COUNT(*) FROM nodes"), 7);
        // A rolled-back transaction through kept BEGIN and ROLLBACK leaves nothing; the next one commits.
        {
            Transaction tx(db);
            db.run(insert, 8, 1, "d");
        }
        {
            Transaction tx(db);
            db.run(insert, 9, 1, "e");
            tx.commit();
        }
        QCOMPARE(one(db, "SELECT COUNT(*) FROM nodes WHERE id >= 8"), 1);
    }

    void textsBeyondTheBoundAreStillAnswered() {
        Store store(":memory:");
        auto lock = store.lock();
        makeTree(lock.db());
        const int texts = static_cast<int>(StatementCache::kMaxIdle) * 2;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < texts; ++i) {
                const std::string sql = "SELECT " + std::to_string(i) + " + COUNT(*) FROM nodes";
                QCOMPARE(one(lock.db(), sql), i + 6);
            }
        }
        // A text with a second statement after it is not kept but runs its first.
        QCOMPARE(one(lock.db(), "SELECT 41 + 1; SELECT 0"), 42);
        QCOMPARE(one(lock.db(), "SELECT 41 + 1; SELECT 0"), 42);
    }

    void readersSeeCommittedWritesThroughKeptStatements() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Store store(dir.filePath("store.db").toStdString());
        {
            auto lock = store.lock();
            makeTree(lock.db());
        }
        const char* count = "SELECT COUNT(*) FROM nodes";
        for (int i = 0; i < 20; ++i) // every reader has kept the statement
            QCOMPARE(one(store.read().db(), count), 6);
        store.lock()->run("INSERT INTO nodes (id, parent, name) VALUES (7, 1, 'c')");
        for (int i = 0; i < 20; ++i)
            QCOMPARE(one(store.read().db(), count), 7);
        // A reader still refuses writes.
        QVERIFY_THROWS_EXCEPTION(ReadOnlyWrite, store.read()->run("DELETE FROM nodes"));
    }

    // The log is copied back and started again by a thread of the store's, not by the commits; a store
    // writing on without pause must still find it started again, not growing until a commit copies it all.
    void theLogStaysBoundedUnderSteadyWrites() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath("store.db").toStdString();
        Store store(path);
        store.lock()->script("CREATE TABLE blobs (id INTEGER PRIMARY KEY, body BLOB)");
        // Some 25 pages a commit, 14,000 in all, about as fast as a busy front desk's walk-ins write.
        const std::string body(100 * 1024, 'x');
        constexpr int kCommits = 560;
        for (int i = 0; i < kCommits; ++i) {
            store.lock()->run("INSERT INTO blobs (body) VALUES (?)", body);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Started again after 4,000 pages; a log never copied back grows to 10,000 before a commit copies it.
        const auto logPages = QFileInfo(QString::fromStdString(path + "-wal")).size() / 4096;
        QVERIFY2(logPages < 8000, qPrintable(QString("the log grew to %1 pages").arg(logPages)));
        QCOMPARE(one(store.read().db(), "SELECT COUNT(*) FROM blobs"), kCommits);
        auto lock = store.lock();
        auto check = lock->query("PRAGMA integrity_check");
        QVERIFY(check.step());
        QCOMPARE(QString::fromStdString(check.text(0)), QString("ok"));
    }
};

QTEST_GUILESS_MAIN(TestDevserverStore)
#include "test_devserver_store.moc"
