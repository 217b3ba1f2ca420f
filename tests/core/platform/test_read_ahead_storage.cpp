// The store that begins the stored sign-in's read before the app asks for it: the app's read takes that
// answer however early or late it came, a failure comes out as the read's own, a write in between is never
// answered with what was there before, and only the first read is taken from it.

#include "platform/read_ahead_storage.h"
#include "support/test_env.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QTest>
#include <QTimer>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Answers its reads only when `open()` is called (the keychain's answer on its way), and counts them.
class GatedStore : public QObject, public SecureStorage {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        if (!opened)
            co_await qCoro(this, &GatedStore::opening);
        if (failure)
            throw SecureStorageError("the keychain refused", unavailable);
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    void open() {
        opened = true;
        emit opening();
    }

    QMap<QString, QString> values;
    int reads = 0;
    bool opened = false;
    bool failure = false;
    bool unavailable = false;

signals:
    void opening();
};

const QString kKey = QStringLiteral("tavimo.manager.session");

}  // namespace

class TestReadAheadStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    // Answered before the app asks, or still on its way when it does: one question to the keychain.
    void theAppsReadTakesTheAnswer_data() {
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("answer already there") << true;
        QTest::newRow("answer still on its way") << false;
    }
    void theAppsReadTakesTheAnswer() {
        QFETCH(bool, answeredFirst);
        GatedStore keychain;
        keychain.values.insert(kKey, QStringLiteral("stored"));
        ReadAheadStorage store(keychain);
        store.readAhead(kKey);
        QCOMPARE(keychain.reads, 1);  // asked at once, before any event loop turned
        if (answeredFirst)
            keychain.open();
        else
            QTimer::singleShot(20, &keychain, &GatedStore::open);
        QCOMPARE(run(store.read(kKey)).value_or(QString()), QStringLiteral("stored"));
        QCOMPARE(keychain.reads, 1);
        // Only the first read is the early one: the next asks the keychain again.
        QCOMPARE(run(store.read(kKey)).value_or(QString()), QStringLiteral("stored"));
        QCOMPARE(keychain.reads, 2);
    }

    void aFailureIsTheReadsOwn_data() {
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no keychain on this desktop") << true;
        QTest::newRow("the keychain refused") << false;
    }
    void aFailureIsTheReadsOwn() {
        QFETCH(bool, unavailable);
        GatedStore keychain;
        keychain.failure = true;
        keychain.unavailable = unavailable;
        ReadAheadStorage store(keychain);
        store.readAhead(kKey);
        keychain.open();
        try {
            run(store.read(kKey));
            QFAIL("the read did not fail");
        } catch (const SecureStorageError& e) {
            QCOMPARE(e.unavailable(), unavailable);
        }
    }

    // A sign-in written (or a sign-out removing it) after the early read began: the next read sees that,
    // not the value the early read found.
    void aChangeInBetweenIsNotAnsweredFromBefore_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("written") << false;
        QTest::newRow("removed") << true;
    }
    void aChangeInBetweenIsNotAnsweredFromBefore() {
        QFETCH(bool, removed);
        GatedStore keychain;
        keychain.values.insert(kKey, QStringLiteral("old"));
        ReadAheadStorage store(keychain);
        store.readAhead(kKey);
        keychain.open();
        if (removed)
            run(store.remove(kKey));
        else
            run(store.write(kKey, QStringLiteral("new")));
        const std::optional<QString> read = run(store.read(kKey));
        QCOMPARE(read.has_value(), !removed);
        if (!removed)
            QCOMPARE(*read, QStringLiteral("new"));
    }

    // Other keys are not held back or answered from the early read.
    void otherKeysGoStraightThrough() {
        GatedStore keychain;
        keychain.values.insert(QStringLiteral("other"), QStringLiteral("x"));
        keychain.open();
        ReadAheadStorage store(keychain);
        store.readAhead(kKey);
        QCOMPARE(run(store.read(QStringLiteral("other"))).value_or(QString()), QStringLiteral("x"));
        QCOMPARE(keychain.reads, 2);
    }
};

QTEST_GUILESS_MAIN(TestReadAheadStorage)
#include "test_read_ahead_storage.moc"
