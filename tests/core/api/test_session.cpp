// The session: what is stored, what is remembered, and how it survives bad stored values and a missing keychain.

#include "api/session.h"
#include "platform/clock.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;

// The tests drive a Session against a fake secure storage whose values, failures and delays are
// set through plugins. That storage outlives each Session, so a test can end one session and start
// another from what was stored.
class TestSession : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Written out rather than taken from the session: a changed key would leave people's stored
    // sign-ins unfound, and this makes such a change fail.
    const QString key = QStringLiteral("tavimo.manager.session");

    // Gives an empty object when nothing is stored or the value is not a JSON object, so a check
    // on a member then fails without a crash.
    QJsonObject stored() const { return QJsonDocument::fromJson(plugins.storage.values.value(key).toUtf8()).object(); }

private slots:
    void initTestCase() { test::prepareEnvironment(); }
    // The fake storage is shared by all tests, so its values and switches are put back before each
    // one, also when the test before stopped halfway.
    void init() {
        plugins.storage.values.clear();
        plugins.storage.unavailable = false;
        plugins.storage.failWrites = false;
        plugins.storage.failRemoves = false;
        plugins.storage.hangMs = 0;
        // A standing clock makes the seconds to expiry exact, however long the test takes.
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    }
    void cleanup() { Clock::reset(); }

    void applyStoresOnlyRefreshTokenAndUser() {
        Session session(QStringLiteral("manager"));
        QSignalSpy changed(&session, &Session::changed);
        run(session.apply(QJsonObject{{"accessToken", "secret-access"}, {"refreshToken", "r1"}, {"expiresIn", 900},
                                      {"user", QJsonObject{{"id", 4}, {"name", "Meera"}}}}));
        QCOMPARE(session.storageKey(), key);
        QCOMPARE(stored().keys(), (QStringList{"refreshToken", "user"}));
        QCOMPARE(stored().value("refreshToken").toString(), QStringLiteral("r1"));
        // Searches the raw stored text, so the access token would be found under whatever key it
        // was written.
        QVERIFY(!plugins.storage.values.value(key).contains(QStringLiteral("secret-access")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(session.userId().value_or(-1), 4);
    }

    // Each write is a round trip to the secret service on the way to the first page: the keychain is
    // written only when what it holds would change. A failed write leaves it unknown, so the next one goes.
    void writesOnlyWhatChanges_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("the same user again") << "same user" << 0 << "Meera";
        QTest::newRow("a new name") << "renamed" << 1 << "Meera K";
        QTest::newRow("a new access token only") << "new access" << 0 << "Meera";
        QTest::newRow("a new refresh token") << "new refresh" << 1 << "Meera";
        QTest::newRow("after a failed write") << "after failure" << 1 << "Meera";
    }
    void writesOnlyWhatChanges() {
        QFETCH(QString, then);
        const QJsonObject user{{"id", 4}, {"name", "Meera"}};
        {
            // This session ends with the block, so the next one knows the keychain's content only
            // from load(). Skipping a needless write must therefore work from what was read, not
            // just from what was written.
            Session first(QStringLiteral("manager"));
            run(first.apply(QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}, {"user", user}}));
        }
        Session session(QStringLiteral("manager"));
        run(session.load());
        // The failed write carries the name Other, and the keychain still holds Meera. Setting
        // Meera again would change nothing there, yet one write is expected, because the session
        // cannot rely on what a failed write left behind.
        if (then == QLatin1String("after failure")) {
            plugins.storage.failWrites = true;
            QVERIFY_THROWS_EXCEPTION(SecureStorageError,
                                     run(session.updateUser(QJsonObject{{"id", 4}, {"name", "Other"}})));
            plugins.storage.failWrites = false;
        }
        // Counts from here, leaving out the writes of the first sign-in and of the failed attempt.
        plugins.storage.writes = 0;
        if (then == QLatin1String("same user") || then == QLatin1String("after failure"))
            run(session.updateUser(user));
        else if (then == QLatin1String("renamed"))
            run(session.updateUser(QJsonObject{{"id", 4}, {"name", "Meera K"}}));
        else if (then == QLatin1String("new access"))
            run(session.apply(QJsonObject{{"accessToken", "a2"}, {"refreshToken", "r1"}}));
        else
            run(session.apply(QJsonObject{{"accessToken", "a2"}, {"refreshToken", "r2"}}));
        QTEST(plugins.storage.writes, "writes");
        QTEST(stored().value("user").toObject().value("name").toString(), "storedName");
        QCOMPARE(stored().value("refreshToken").toString(),
                 then == QLatin1String("new refresh") ? QStringLiteral("r2") : QStringLiteral("r1"));
    }

    void expiry_data() {
        QTest::addColumn<QJsonValue>("expiresIn");
        QTest::addColumn<qint64>("secondsAhead");
        QTest::addColumn<bool>("valid");
        // The expiry is put 30 s before the token's real end: 900 - 30 = 870. By the same sum 30
        // gives 0 and 10 gives -20, and a token with 0 s left already counts as run out.
        QTest::newRow("900 s → 870 s ahead") << QJsonValue(900) << qint64(870) << true;
        QTest::newRow("absent counts as 900") << QJsonValue(QJsonValue::Undefined) << qint64(870) << true;
        QTest::newRow("30 s is already run out") << QJsonValue(30) << qint64(0) << false;
        QTest::newRow("10 s is already run out") << QJsonValue(10) << qint64(-20) << false;
    }
    void expiry() {
        QFETCH(QJsonValue, expiresIn);
        Session session(QStringLiteral("manager"));
        QJsonObject reply{{"accessToken", "a"}, {"refreshToken", "r"}};
        // The member is left out altogether for the "absent" row, as opposed to being sent as
        // null.
        if (!expiresIn.isUndefined())
            reply.insert("expiresIn", expiresIn);
        run(session.apply(reply));
        QTEST(Clock::now().secsTo(*session.accessExpiry()), "secondsAhead");
        QTEST(session.accessValid(), "valid");
    }

    void refreshReplyKeepsWhatItDoesNotCarry() {
        Session session(QStringLiteral("manager"));
        run(session.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r1"}, {"user", QJsonObject{{"id", 1}}}}));
        // The old access token is dropped although the reply gives a lifetime, while the refresh
        // token and the user stay, both in the session and in the store.
        run(session.apply(QJsonObject{{"expiresIn", 900}}));  // no access token, no refresh token, no user
        QVERIFY(!session.accessToken());
        QVERIFY(!session.accessValid());
        QCOMPARE(*session.refreshToken(), QStringLiteral("r1"));
        QCOMPARE(stored().value("refreshToken").toString(), QStringLiteral("r1"));
        QCOMPARE(stored().value("user").toObject().value("id").toInt(), 1);
    }

    void load_data() {
        QTest::addColumn<QString>("value");  // "-" = nothing stored
        QTest::addColumn<int>("notifications");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("keptStored");
        QTest::newRow("nothing stored notifies nobody") << "-" << 0 << false << false;
        // A good value notifies once. An unusable one notifies twice and is removed from the
        // store, so it is not met again at the next start.
        QTest::newRow("good value") << "{\"refreshToken\":\"r9\",\"user\":{\"id\":2}}" << 1 << true << true;
        QTest::newRow("not JSON: cleared, deleted, two notices") << "{oops" << 2 << false << false;
        // This is valid JSON, but the refresh token is a number, which is not turned into text;
        // the whole value is treated as unusable.
        QTest::newRow("token of the wrong kind") << "{\"refreshToken\":5,\"user\":null}" << 2 << false << false;
        QTest::newRow("an array") << "[1]" << 2 << false << false;
    }
    void load() {
        QFETCH(QString, value);
        if (value != "-")
            plugins.storage.values.insert(key, value);
        Session session(QStringLiteral("manager"));
        QSignalSpy changed(&session, &Session::changed);
        run(session.load());
        QTEST(int(changed.count()), "notifications");
        QTEST(session.refreshToken().has_value(), "signedIn");
        QTEST(plugins.storage.values.contains(key), "keptStored");
        // The access token is not stored, so even a good value leaves the session signed in but
        // without a valid access token until one is fetched.
        QVERIFY(!session.accessToken());
        QVERIFY(!session.accessValid());
    }

    void userReadings_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<bool>("mustChange");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("businesses");
        QTest::newRow("bare user") << QJsonObject{{"id", 1}} << false << "" << 0;
        QTest::newRow("text true is not true") << QJsonObject{{"mustChangePassword", "true"}} << false << "" << 0;
        // The list of businesses holds an object and the number 5; only the object counts, hence
        // 1.
        QTest::newRow("full") << QJsonObject{{"mustChangePassword", true}, {"name", "Lata"},
                                             {"businesses", QJsonArray({QJsonObject{{"id", 3}}, 5})}}
                              << true << "Lata" << 1;
    }
    void userReadings() {
        QFETCH(QJsonObject, user);
        Session session(QStringLiteral("manager"));
        run(session.updateUser(user));
        QTEST(session.mustChangePassword(), "mustChange");
        QTEST(session.displayName(), "name");
        QTEST(int(session.businesses().size()), "businesses");
    }

    // An unreachable keychain is not an error to the caller: none of the calls may throw. Compare
    // failedWriteIsReported, where the keychain is reachable but refuses the write.
    void unreachableKeychainKeepsTheSessionInMemory() {
        plugins.storage.unavailable = true;
        Session session(QStringLiteral("manager"));
        QSignalSpy unavailable(&session, &Session::storageUnavailable);
        run(session.load());
        run(session.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}}));
        run(session.updateUser(QJsonObject{{"id", 1}}));
        QCOMPARE(unavailable.count(), 1);  // said once
        QVERIFY(!session.remembered());
        QCOMPARE(*session.refreshToken(), QStringLiteral("r"));
        run(session.clear());
        QVERIFY(!session.refreshToken());
    }

    // A keychain that never answers (no session bus) must not hold the program: after the time limit the
    // session goes on in memory, as without a keychain.
    void keychainWithoutAnswerCountsAsUnavailable_data() {
        QTest::addColumn<bool>("atLoad");
        QTest::newRow("reading at start") << true;
        QTest::newRow("storing a sign-in") << false;
    }
    void keychainWithoutAnswerCountsAsUnavailable() {
        QFETCH(bool, atLoad);
        // The storage would answer after 3000 ms and the session gives up after 200. The bound of
        // 2000 below lies between them: it proves the answer was not waited for and leaves room
        // for a slow machine.
        plugins.storage.hangMs = 3000;
        Session::setStorageTimeout(200);
        Session session(QStringLiteral("manager"));
        QSignalSpy unavailable(&session, &Session::storageUnavailable);
        QElapsedTimer timer;
        timer.start();
        if (atLoad)
            run(session.load());
        else
            run(session.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}}));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(!session.remembered());
        // Loading without an answer finds no token, while a sign-in whose storing timed out keeps
        // its token in memory.
        QCOMPARE(session.refreshToken().has_value(), !atLoad);
        plugins.storage.hangMs = 0;
        // The limit is set for the class, not for one session, so it must be put back or later
        // tests would run with 200 ms.
        Session::setStorageTimeout(5000);
    }

    // A stored copy is deleted even when the keychain was out of reach at start, and a deletion that fails
    // is said and tried again until it works.
    void clearDeletesTheStoredCopy() {
        plugins.storage.values.insert(QStringLiteral("tavimo.manager.session"), QStringLiteral("{\"refreshToken\":\"r\"}"));
        plugins.storage.unavailable = true;
        Session session(QStringLiteral("manager"));
        run(session.load());
        QVERIFY(!session.remembered());
        // The keychain returns after the session has already given up on it. clear() must try the
        // deletion all the same, or the old sign-in would come back at the next start.
        plugins.storage.unavailable = false;
        run(session.clear());
        QVERIFY(plugins.storage.values.isEmpty());
        QVERIFY(!session.storedCopyLeft());

        // The second half puts a copy back behind the session's back and makes its removal fail;
        // the same session is used on purpose, after a clear that worked.
        plugins.storage.values.insert(session.storageKey(), QStringLiteral("{\"refreshToken\":\"r\"}"));
        plugins.storage.failRemoves = true;
        // Shortened so that several retries fit into the 2000 ms waited below.
        Session::setRemovalRetryInterval(100);
        QSignalSpy notRemoved(&session, &Session::storedCopyNotRemoved);
        run(session.clear());
        QCOMPARE(notRemoved.count(), 1);
        QVERIFY(session.storedCopyLeft());
        plugins.storage.failRemoves = false;  // the keychain works again
        // This wait keeps the event loop running, which gives the retry the chance to happen; a
        // plain sleep would block it.
        QTRY_VERIFY_WITH_TIMEOUT(plugins.storage.values.isEmpty(), 2000);
        QVERIFY(!session.storedCopyLeft());
        Session::setRemovalRetryInterval(30000);
    }

    void failedWriteIsReported() {
        // Unlike unavailable, this switch lets the write be tried and fail, and the failure must
        // reach the caller of apply() as a SecureStorageError.
        plugins.storage.failWrites = true;
        Session session(QStringLiteral("manager"));
        bool failed = false;
        try {
            run(session.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}}));
        } catch (const SecureStorageError&) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

// Makes a QCoreApplication, so the tests run without a display but still have the event loop that
// signals and retries need. The include after it is required because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
