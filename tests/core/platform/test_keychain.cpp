// The real platform keychain once: the session's stored form goes in and comes back out encrypted by the
// desktop's secret service. Run through run_with_keyring.sh, which starts a private session bus and keyring.

#include "api/session.h"
#include "platform/plugins.h"
#include "platform/qt/qt_secure_storage.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
