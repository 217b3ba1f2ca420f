// The real platform keychain once: the session's stored form goes in and comes back out encrypted by the
// desktop's secret service. Run through run_with_keyring.sh, which starts a private session bus and keyring.

#include "api/session.h"
#include "platform/plugins.h"
#include "platform/qt/qt_secure_storage.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QTest>
#include <QThread>

using namespace tavimo;
using tavimo::test::run;

class TestKeychain : public QObject {
    Q_OBJECT

    QtSecureStorage storage{QStringLiteral("Tavimo Manager test")};

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run under run_with_keyring.sh (needs dbus-run-session and gnome-keyring)");
        Plugins::registerSecureStorage(&storage);
    }

    void sessionRoundTripThroughTheKeychain() {
        Session first(QStringLiteral("manager"));
        try {
            run(first.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "refresh-xyz"},
                                        {"user", QJsonObject{{"id", 9}, {"name", "Kiran"}}}}));
        } catch (const SecureStorageError& e) {
            QSKIP(qPrintable(QStringLiteral("keychain not usable here: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY(first.remembered());

        Session second(QStringLiteral("manager"));
        run(second.load());
        QCOMPARE(second.refreshToken().value_or(QString()), QStringLiteral("refresh-xyz"));
        QCOMPARE(second.displayName(), QStringLiteral("Kiran"));
        QVERIFY(!second.accessToken());  // never stored

        run(second.clear());
        QVERIFY(!run(storage.read(second.storageKey())).has_value());
    }

    void missingEntryReadsAsNothing() {
        QVERIFY(!run(storage.read(QStringLiteral("tavimo.test.absent"))).has_value());
    }

    // The start asks for the stored sign-in and then builds the window without turning the event loop. The
    // keychain's several round trips go on meanwhile, so the answer is there at the loop's first turn:
    // for a stored value and for none.
    void answersWhileTheAskerIsBusy_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("nothing stored") << false;
    }
    void answersWhileTheAskerIsBusy() {
        QFETCH(bool, stored);
        const QString key = QStringLiteral("tavimo.test.busy");
        try {
            if (stored)
                run(storage.write(key, QStringLiteral("kept-while-busy")));
            else
                run(storage.remove(key));
        } catch (const SecureStorageError& e) {
            QSKIP(qPrintable(QStringLiteral("keychain not usable here: ") + QString::fromUtf8(e.what())));
        }
        QCoro::Task<std::optional<QString>> reading = storage.read(key);
        QThread::msleep(1500);  // the window being built: no event is handled here
        // A few turns of the loop that wait for nothing: the answer is handed over (a posted event, whose
        // handling posts the waiter's resumption); a round trip to the secret service could not fit in them.
        for (int turn = 0; turn < 4 && !reading.isReady(); ++turn)
            QCoreApplication::processEvents();
        QVERIFY2(reading.isReady(), "the keychain answered only once the asking thread's loop ran");
        const std::optional<QString> value = run(std::move(reading));
        QCOMPARE(value.has_value(), stored);
        if (stored) {
            QCOMPARE(*value, QStringLiteral("kept-while-busy"));
            run(storage.remove(key));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
