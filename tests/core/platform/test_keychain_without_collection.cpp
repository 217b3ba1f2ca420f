// The real platform keychain on a desktop whose secret service has no collection to keep secrets in (no
// login keyring). Signing in goes on for this run, not remembered, and a plain-text copy is never written.
// Run through run_with_keyring_without_collection.sh, which starts a private session bus with such a keyring.

#include "api/session.h"
#include "platform/plugins.h"
#include "platform/qt/qt_secure_storage.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;

class TestKeychainWithoutCollection : public QObject {
    Q_OBJECT

    QtSecureStorage storage{QStringLiteral("Tavimo Manager test")};

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: run under run_with_keyring_without_collection.sh (needs dbus-run-session and "
                  "gnome-keyring)");
        Plugins::registerSecureStorage(&storage);
    }

    // Storing fails as "unreachable" (not as a fault to try again), so the sign-in stands for this run.
    void writingSaysTheKeychainIsUnreachable() {
        try {
            run(storage.write(QStringLiteral("tavimo.test.nowhere"), QStringLiteral("secret-xyz")));
            QSKIP("this keychain kept the value: it has a collection after all");
        } catch (const SecureStorageError& e) {
            QVERIFY2(e.unavailable(), e.what());
        }
    }

    void signInGoesOnNotRemembered() {
        Session session(QStringLiteral("manager"));
        run(session.apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "refresh-xyz"},
                                      {"user", QJsonObject{{"id", 9}, {"name", "Kiran"}}}}));
        QVERIFY(!session.remembered());
        QCOMPARE(session.refreshToken().value_or(QString()), QStringLiteral("refresh-xyz"));
        QCOMPARE(session.displayName(), QStringLiteral("Kiran"));
        // Nothing under the keyring's home holds the token in the clear.
        QDirIterator files(qEnvironmentVariable("HOME_FOR_KEYRING"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains("refresh-xyz"), qPrintable(file.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeychainWithoutCollection)
#include "test_keychain_without_collection.moc"
