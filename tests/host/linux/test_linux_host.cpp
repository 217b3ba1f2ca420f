// The Linux host program started where no display can be reached: it ends with 1 and says why, instead of
// being aborted by Qt inside the application object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class TestLinuxHost : public QObject {
    Q_OBJECT

private slots:
    void noDisplay_data() {
        QTest::addColumn<QString>("display");  // "" leaves DISPLAY out
        QTest::newRow("no display named") << "";
        QTest::newRow("a display that is not there") << ":987";
    }
    void noDisplay() {
        QFETCH(QString, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TAVIMO_HOST_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(program.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);  // not aborted
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(
            errors.contains(QStringLiteral("Tavimo Manager could not start: no display could be reached.")),
            qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestLinuxHost)
#include "test_linux_host.moc"
