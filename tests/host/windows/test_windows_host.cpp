// The cross-built Windows host, run under Wine against the recording test engine and plug-ins: what it
// does at start-up, where its window opens, how it follows the theme and answers messages, how it ends.
// Wine gets a prefix of its own in the build folder; where Wine cannot run, every case is skipped.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each case starts a program from the stage under Wine and judges it by its exit code, its output
// and, for the host, the log it leaves. runHost passes the log path and the test switches through
// the environment, then returns a HostRun whose search methods the cases assert on. initTestCase
// has to come first, since it fills the environment that keeps all Wine calls inside the test's
// own prefix. Desktop size and theme live in that prefix's registry and outlast a run, so cases
// that depend on them set them before starting the host.
const QString kStage = QStringLiteral(TAVIMO_WINDOWS_STAGE);
const QString kPrefix = QStringLiteral(TAVIMO_WINE_PREFIX);
// Under HKCU, so writing it changes the registry of the Wine prefix and nothing outside it.
const QString kPersonalize =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
// Limit for one program run and for one wineserver command. Making the prefix takes longer and
// gets its own limit in initTestCase.
constexpr int kRunTimeoutMs = 60000;

// What one run left behind. After a hang, finished stays false and exitCode stays -1, while log
// still holds whatever lines were written before the end.
struct HostRun {
    bool finished = false;
    int exitCode = -1;
    QStringList log;
    QString output;

    // The first of these line beginnings not found in the log in this order, or empty when all are.
    QString missingInOrder(const QStringList& beginnings) const {
        // The position moves forward and is never reset, so other lines may stand between the
        // matches but the order must hold. With the log A, B, C, asking for {A, C} finds both,
        // while {C, A} returns A.
        qsizetype at = 0;
        for (const QString& beginning : beginnings) {
            while (at < log.size() && !log[at].startsWith(beginning)) {
                ++at;
            }
            if (at == log.size()) {
                return beginning;
            }
            // Steps past the matched line, so a beginning listed twice needs two separate lines.
            ++at;
        }
        return {};
    }
    // Ignores order, which suits checks that something was not logged at all; missingInOrder is
    // the one to use for sequences.
    bool has(const QString& beginning) const {
        return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(beginning); });
    }
    // The line after the one that begins with after (the whole log when after is empty) that begins
    // with beginning.
    QString lineAfter(const QString& after, const QString& beginning) const {
        // If after is given but not in the log, this reaches log.size() and the second loop has
        // nothing to search. A missing marker and a missing line therefore both give an empty
        // string.
        qsizetype at = 0;
        if (!after.isEmpty()) {
            while (at < log.size() && !log[at].startsWith(after)) {
                ++at;
            }
        }
        for (; at < log.size(); ++at) {
            if (log[at].startsWith(beginning)) {
                return log[at];
            }
        }
        return {};
    }
    // The log and the output are filled in by one arg call, so a "%3" that happens to stand in the
    // log text is not replaced by the output.
    QString dump() const { return QStringLiteral("exit %1, log:\n%2\n%3").arg(exitCode).arg(log.join('\n'), output); }
};

// "key=a,b,c,d" of a log line as a rectangle.
QRect rectOf(const QString& line, const QString& key) {
    // The word boundary keeps a key from matching the tail of a longer word. x and y may be
    // negative, as a window can start left of or above the origin; width and height may not.
    const QRegularExpression pattern(QStringLiteral("\\b%1=(-?\\d+),(-?\\d+),(\\d+),(\\d+)").arg(key));
    const QRegularExpressionMatch m = pattern.match(line);
    // A line without the key gives a null rectangle, so comparing it with an expected rectangle
    // fails instead of using stray numbers.
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                m.captured(4).toInt())
                        : QRect();
}

// Wine shows the Unix root as drive Z:, so /tmp/run-1.log becomes Z:\tmp\run-1.log. On Linux
// toNativeSeparators leaves the slashes alone, and replace is what turns them round.
QString windowsPath(const QString& path) { return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace('/', '\\'); }

// Registrar name and plug-in name of each pair, split at the blank by startUpInOrder. The order of
// the entries is the order of registration the host is held to.
const QStringList kPluginOrder = {
    QStringLiteral("FileDialogsPlugin file_dialogs"),   QStringLiteral("SecureStoragePlugin secure_storage"),
    QStringLiteral("PrintDialogPlugin print_dialog"),   QStringLiteral("ScreenInfoPlugin screen_info"),
    QStringLiteral("WebAddressPlugin web_address"),     QStringLiteral("WindowManagerPlugin window_manager"),
};

}  // namespace

// One object serves all cases, so its members carry over from case to case. Qt Test calls
// initTestCase before the first case, and a skip or failure there keeps the cases from running.
class WindowsHostTest : public QObject {
    Q_OBJECT

    QString wine_;
    // Stays empty when Wine is not installed, which cleanupTestCase relies on.
    QString wineserver_;
    // Empty until initTestCase fills it. QProcess takes an empty environment to mean the test's
    // own, which would lead to the user's default prefix, so nothing may start Wine before that.
    QProcessEnvironment environment_;
    QTemporaryDir work_;
    QString desktop_;
    // Numbers the log files, so a run never reads lines left by an earlier one.
    int runs_ = 0;
    // Results of the single host_checks.exe run by check name: "ok", or the failure text. Empty
    // means that it has not run yet.
    QMap<QString, QString> checks_;
    // Counts time-outs over the whole test, including those in initTestCase, and is never reset.
    int hangs_ = 0;

    // Talks to the Wine server of this test's prefix (never the user's own prefix).
    void server(const QString& argument) {
        // The arguments used here are -k to end the server and its processes, -w to wait until it
        // has gone, and -p20 to let it linger for 20 seconds. The wait is limited because -w lasts
        // as long as the server does.
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(wineserver_, {argument});
        if (!process.waitForFinished(kRunTimeoutMs)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Runs a Wine program to its end; false (after ending every process of the prefix) when it hangs.
    // After two hangs nothing more is started, so that a stuck Wine fails the cases quickly.
    bool wine(const QStringList& arguments, int timeoutMs, int* exitCode = nullptr, QString* output = nullptr,
              const QProcessEnvironment& environment = {}) {
        if (hangs_ >= 2) {
            if (output) {
                *output = QStringLiteral("(not run: Wine hung twice already)");
            }
            return false;
        }
        QProcess process;
        process.setProcessEnvironment(environment.isEmpty() ? environment_ : environment);
        process.setWorkingDirectory(work_.path());  // never the stage: the host finds data\ from itself
        // Puts standard error into the same text as standard output, so a message the host prints
        // on either one reaches HostRun::output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(wine_, arguments);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(5000);
            // Killing the process started here does not end other programs in the prefix. Ending
            // the server does, so the next run does not meet leftovers of this one.
            server(QStringLiteral("-k"));
            ++hangs_;
            if (output) {
                *output = QString::fromUtf8(process.readAll()) + QStringLiteral("\n(timed out)");
            }
            return false;
        }
        // A crash is reported as -1, which differs from the 0 and 1 the cases expect. The return
        // value true says just that the program ended; callers have to check the code themselves.
        if (exitCode) {
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        if (output) {
            *output = QString::fromUtf8(process.readAll());
        }
        return true;
    }

    // Succeeds when reg.exe both ended in time and returned 0, so a refused registry change counts
    // as a failure too.
    bool reg(const QStringList& arguments) {
        int code = -1;
        return wine(QStringList{QStringLiteral("reg")} + arguments, kRunTimeoutMs, &code) && code == 0;
    }

    // The Wine desktop the host sees: a virtual desktop of this size, with no taskbar.
    void useDesktop(const QString& size) {
        // Saves starting reg.exe when the registry already names this desktop.
        if (desktop_ == size) {
            return;
        }
        // Writes a name and not a size: Wine looks up the size under Explorer\Desktops, where
        // initTestCase stores it. If this fails, QVERIFY leaves the function before desktop_
        // changes, so the next call tries again.
        QVERIFY(reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\Explorer"), QStringLiteral("/v"),
                     QStringLiteral("Desktop"), QStringLiteral("/d"), QStringLiteral("tavimo-") + size,
                     QStringLiteral("/f")}));
        desktop_ = size;
    }

    // AppsUseLightTheme: a value, or -1 for none.
    void useLightTheme(int value) {
        if (value < 0) {
            reg({QStringLiteral("delete"), kPersonalize, QStringLiteral("/v"), QStringLiteral("AppsUseLightTheme"),
                 QStringLiteral("/f")});  // fails when there is none, which is what is wanted
            return;
        }
        QVERIFY(reg({QStringLiteral("add"), kPersonalize, QStringLiteral("/v"), QStringLiteral("AppsUseLightTheme"),
                     QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QString::number(value),
                     QStringLiteral("/f")}));
    }

    // Returns whatever happened without judging it, because some cases expect the host to fail.
    // The host parameter lets missingEngineLibrary run a copy from outside the stage.
    HostRun runHost(const QStringList& arguments, const QMap<QString, QString>& switches,
                    const QString& host = kStage + QStringLiteral("/tavimo_manager.exe")) {
        HostRun run;
        const QString logPath = work_.filePath(QStringLiteral("run-%1.log").arg(++runs_));
        // Works on a copy, so the switches of one run do not leak into the next.
        QProcessEnvironment environment = environment_;
        environment.insert(QStringLiteral("TAVIMO_TEST_LOG"), windowsPath(logPath));
        // Inserted after the log path and the common settings, so a switch replaces a variable of
        // the same name.
        for (auto it = switches.begin(); it != switches.end(); ++it) {
            environment.insert(it.key(), it.value());
        }
        run.finished = wine(QStringList{host} + arguments, kRunTimeoutMs, &run.exitCode, &run.output, environment);
        QFile file(logPath);
        // A host that ended before logging leaves no file. The log then stays empty, and the cases
        // fail on the lines they miss.
        if (file.open(QIODevice::ReadOnly)) {
            run.log = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return run;
    }

private slots:
    // Finds Wine, sets the environment, makes the prefix if needed, then proves that a program can
    // run before any case depends on it. What Wine itself cannot do here leads to a skip; a
    // missing host program is a failure.
    void initTestCase() {
        wine_ = QStandardPaths::findExecutable(QStringLiteral("wine"));
        wineserver_ = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
        if (wine_.isEmpty() || wineserver_.isEmpty()) {
            QSKIP("Wine is not installed (scripts/setup installs it): the Windows host is not run");
        }
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("No X display for Wine (xvfb-run is missing): the Windows host is not run");
        }
        QVERIFY2(QFile::exists(kStage + QStringLiteral("/tavimo_manager.exe")), qPrintable(kStage));
        QVERIFY(work_.isValid());

        // Must be complete before the first call of server or wine, because both hand it to their
        // process.
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("WINEPREFIX"), kPrefix);
        environment_.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
        environment_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No Mono or Gecko installers; the host under test gets the recording dwmapi.dll beside it.
        environment_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;dwmapi=n,b"));

        // The prefix is made once per build folder (about 20 s) and kept while it is whole.
        const QString stamp = kPrefix + QStringLiteral("/.tavimo-ready");
        if (!QFile::exists(stamp)) {
            // A half-made prefix (an earlier run stopped while making it) is made again from nothing.
            server(QStringLiteral("-k"));
            QDir(kPrefix).removeRecursively();
            QString output;
            int code = -1;
            // On failure the skip leaves before the stamp is written, so the next start of the
            // test makes the prefix anew.
            if (!wine({QStringLiteral("wineboot"), QStringLiteral("--init")}, 240000, &code, &output) || code != 0) {
                QSKIP(qPrintable(QStringLiteral("Wine cannot start here (wineboot: exit %1): %2")
                                     .arg(code)
                                     .arg(output.right(400))));
            }
            // The server writes the registry to disk when it ends. Waiting for that means the
            // stamp is not set on a prefix whose files are still being written.
            server(QStringLiteral("-w"));
            // The empty file is enough, as its existence is what is tested above.
            QFile(stamp).open(QIODevice::WriteOnly);
        }
        // One Wine server for all the runs, gone 20 s after the last.
        server(QStringLiteral("-p20"));
        {
            QString output;
            int code = -1;
            // An exit code of 7 cannot be confused with plain success or with the -1 of a crash,
            // so getting it back shows that programs run and that their exit codes come through.
            if (!wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit 7")}, kRunTimeoutMs, &code,
                      &output) ||
                code != 7) {
                QSKIP(qPrintable(QStringLiteral("Wine cannot run programs here (exit %1): %2").arg(code).arg(output.right(400))));
            }
        }
        // Gives each desktop name its size, for instance tavimo-1366x728 the value 1366x728. A
        // size passed to useDesktop has to be in this list, or its name has no size behind it.
        for (const QString& size : {QStringLiteral("1920x1040"), QStringLiteral("1366x728"), QStringLiteral("2880x1800")}) {
            QVERIFY(reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\Explorer\\Desktops"),
                         QStringLiteral("/v"), QStringLiteral("tavimo-") + size, QStringLiteral("/d"), size,
                         QStringLiteral("/f")}));
        }
        // The desktop for all cases that do not choose one; geometry returns to it after each row.
        useDesktop(QStringLiteral("1920x1040"));
    }

    void cleanupTestCase() {
        // This also runs after initTestCase has skipped. With the environment still empty, -k
        // would go to the user's default prefix and end the programs running there.
        if (!wineserver_.isEmpty() && !environment_.isEmpty()) {
            server(QStringLiteral("-k"));
        }
    }

    // Follows one complete run without a script, from loading the engine to unloading it, and then
    // compares sizes between single log lines.
    void startUpInOrder() {
        useLightTheme(1);
        const HostRun run = runHost({}, {});
        QVERIFY2(run.finished, qPrintable(run.dump()));
        QCOMPARE(run.exitCode, 0);
        // These are beginnings of lines. Those ending in a blank, such as "controller-create ",
        // leave their values open, and the checks further down read them.
        QStringList expected = {
            QStringLiteral("engine-loaded"),
            QStringLiteral("create-window class=TAVIMO_MANAGER_WINDOW title=Tavimo Manager style=0x00cf0000 visible=0"),
            QStringLiteral("controller-create "),
            QStringLiteral("project assets=data\\assets icu=data\\icudtl.dat app=data\\app.so entry= argc=0"),
            QStringLiteral("controller-engine given"),
            QStringLiteral("controller-view given"),
        };
        // Each plug-in must get its own registrar and register with it before the next one starts:
        // "FileDialogsPlugin file_dialogs" expects registrar name=FileDialogsPlugin, then
        // plugin=file_dialogs registrar=FileDialogsPlugin.
        for (const QString& plugin : kPluginOrder) {
            const QStringList names = plugin.split(' ');
            expected << QStringLiteral("registrar name=") + names[0]
                     << QStringLiteral("plugin-register plugin=%1 registrar=%2").arg(names[1], names[0]);
        }
        // The end has an order too: the controller is released while the engine is still loaded,
        // and the window class must be gone by the time the engine is unloaded.
        expected << QStringLiteral("view-focus") << QStringLiteral("next-frame-callback set=1")
                 << QStringLiteral("force-redraw view-parent=TAVIMO_MANAGER_WINDOW") << QStringLiteral("state ")
                 << QStringLiteral("step close") << QStringLiteral("controller-release")
                 << QStringLiteral("engine-unloaded host-class-registered=0");
        const QString missing = run.missingInOrder(expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" missing or out of order; ") + run.dump()));

        // COM as a single-threaded apartment, the engine sized to the client area, the child filling it.
        const QString created = run.lineAfter({}, QStringLiteral("controller-create"));
        QVERIFY2(created.contains(QStringLiteral("apartment=sta")), qPrintable(created));
        // Taken after force-redraw, when the child is already in the window, so its size can be
        // compared with the size the controller was created with.
        const QString state = run.lineAfter(QStringLiteral("force-redraw"), QStringLiteral("state "));
        const QRect view = rectOf(state, QStringLiteral("view"));
        QVERIFY2(created.contains(QStringLiteral("width=%1 height=%2").arg(view.width()).arg(view.height())),
                 qPrintable(created + '\n' + state));
        QVERIFY2(state.contains(QStringLiteral("client=%1,%2").arg(view.width()).arg(view.height())), qPrintable(state));
        QCOMPARE(view.topLeft(), QPoint(0, 0));
        // The host never shows its window, and nothing else opened (no message box).
        QVERIFY2(state.contains(QStringLiteral("visible=0 focus=view")), qPrintable(state));
        QVERIFY2(!run.has(QStringLiteral("top-shown")), qPrintable(run.dump()));
        QVERIFY2(!run.has(QStringLiteral("create-window class=#32770")), qPrintable(run.dump()));
    }

    // The rectangles are in physical pixels. For 2880x1800 at 192 DPI the logical desktop is
    // 1440x900, 90 % of that is 1296x810, and doubling gives 2592x1620 at 144,90.
    void geometry_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<QRect>("created");
        QTest::newRow("1920x1040 at 96 DPI") << "1920x1040" << "" << QRect(240, 70, 1440, 900);
        QTest::newRow("1366x728 at 96 DPI") << "1366x728" << "" << QRect(68, 36, 1229, 655);
        QTest::newRow("2880x1800 at 192 DPI") << "2880x1800" << "192" << QRect(144, 90, 2592, 1620);
    }

    void geometry() {
        QFETCH(QString, desktop);
        QFETCH(QString, dpi);
        QFETCH(QRect, created);
        useDesktop(desktop);
        QMap<QString, QString> switches;
        // Without the switch the host sees the DPI that Wine reports, which the first two rows
        // take to be 96.
        if (!dpi.isEmpty()) {
            switches.insert(QStringLiteral("TAVIMO_TEST_DPI"), dpi);
        }
        const HostRun run = runHost({}, switches);
        // Set back before the first check, because a failing check leaves the function at once and
        // the following cases would run on the wrong desktop.
        useDesktop(QStringLiteral("1920x1040"));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.dump()));
        const QString line = run.lineAfter({}, QStringLiteral("create-window class=TAVIMO_MANAGER_WINDOW"));
        QVERIFY2(line.endsWith(QStringLiteral("x=%1 y=%2 w=%3 h=%4")
                                   .arg(created.x())
                                   .arg(created.y())
                                   .arg(created.width())
                                   .arg(created.height())),
                 qPrintable(line));
        // The line above holds what was asked for at creation; this one holds where the window
        // really was once the engine had started. Both must agree with the row.
        const QString state = run.lineAfter(QStringLiteral("force-redraw"), QStringLiteral("state "));
        QCOMPARE(rectOf(state, QStringLiteral("window")), created);
    }

    void launchArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("program name only") << QStringList();
        // An empty argument still counts: the host must report argc=1 here, not 0.
        QTest::newRow("one empty argument") << QStringList{QString()};
        QTest::newRow("ASCII, with a space") << QStringList{QStringLiteral("--flag"), QStringLiteral("two words")};
        QTest::newRow("non-Latin") << QStringList{QStringLiteral("Привет"), QStringLiteral("世界😀")};
    }

    void launchArguments() {
        QFETCH(QStringList, arguments);
        const HostRun run = runHost(arguments, {});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.dump()));
        QVERIFY2(run.has(QStringLiteral("project assets=data\\assets icu=data\\icudtl.dat app=data\\app.so entry= argc=%1")
                             .arg(arguments.size())),
                 qPrintable(run.dump()));
        // Compared as the hex of the UTF-8 bytes, so that no console or log encoding can alter the
        // text on the way: "--flag" is 2d2d666c6167.
        for (int i = 0; i < arguments.size(); ++i) {
            QVERIFY2(run.has(QStringLiteral("argument index=%1 hex=%2")
                                 .arg(i)
                                 .arg(QString::fromLatin1(arguments[i].toUtf8().toHex()))),
                     qPrintable(run.dump()));
        }
    }

    // Text conversion edge cases, the command line split, the window class's life and the resources, as
    // host_checks.exe reports them from inside Windows.
    void hostChecks_data() {
        // One row per check, so each is reported by name although the program runs once. The names
        // must be spelt as host_checks.exe prints them.
        QTest::addColumn<QString>("check");
        for (const char* name :
             {"utf8-absent", "utf8-empty", "utf8-ascii", "utf8-non-latin", "utf8-lone-surrogate", "utf8-40000-units",
              "utf8-cut-keeps-pairs-whole", "arguments-name-only", "arguments-empty", "arguments-ascii",
              "arguments-non-latin", "arguments-lone-surrogate", "default-procedure-gets-own-handle",
              "class-follows-object-count", "version-block", "version-language-0409-1252", "version-fields",
              "version-legal-notice", "host-loads-as-resources", "icon-101-seven-sizes", "icon-loads", "manifest"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void hostChecks() {
        QFETCH(QString, check);
        // The first row runs the program and the later rows read the stored results. If it hangs,
        // the map stays empty and the next row tries again, until wine() refuses after two hangs.
        if (checks_.isEmpty()) {
            QString output;
            int code = -1;
            QVERIFY2(wine({kStage + QStringLiteral("/host_checks.exe")}, kRunTimeoutMs, &code, &output),
                     qPrintable(output));
            for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
                const QString trimmed = line.trimmed();
                const qsizetype space = trimmed.indexOf(' ');
                // Lines look like "ok name" or "fail name: reason". The name ends at the colon;
                // for a failure the whole rest is kept, so that the reason shows up in the
                // comparison below.
                if (trimmed.startsWith(QStringLiteral("ok ")) || trimmed.startsWith(QStringLiteral("fail "))) {
                    const QString rest = trimmed.mid(space + 1);
                    const QString name = rest.section(':', 0, 0);
                    checks_.insert(name, trimmed.startsWith(QStringLiteral("ok ")) ? QStringLiteral("ok") : rest);
                }
            }
            // Keeps the full output for the message about a check that was not reported. It also
            // makes the map non-empty, so a run without a single usable line is not repeated for
            // each row.
            checks_.insert(QStringLiteral("(ran)"), output);
        }
        QVERIFY2(checks_.contains(check), qPrintable(checks_.value(QStringLiteral("(ran)"))));
        QCOMPARE(checks_.value(check), QStringLiteral("ok"));
    }

    // The two values are opposites: the registry says whether light is used, the window attribute
    // whether dark is. So 0 expects value=1, and 1 expects value=0.
    void titleBar_data() {
        QTest::addColumn<int>("useLightTheme");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("AppsUseLightTheme 0: dark") << 0 << "dwm-attribute attribute=20 value=1";
        QTest::newRow("AppsUseLightTheme 1: light") << 1 << "dwm-attribute attribute=20 value=0";
        QTest::newRow("no AppsUseLightTheme: as the system draws it") << -1 << "";
    }

    void titleBar() {
        QFETCH(int, useLightTheme);
        QFETCH(QString, attribute);
        // The fetched variable has the same name as the method and hides it, hence this->.
        this->useLightTheme(useLightTheme);
        const HostRun run = runHost({}, {});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.dump()));
        // With no registry value the host must leave the attribute alone, so even a call that sets
        // it to light would be wrong.
        if (attribute.isEmpty()) {
            QVERIFY2(!run.has(QStringLiteral("dwm-attribute")), qPrintable(run.dump()));
        } else {
            // Set on the new window itself, before the engine starts in it.
            const QString missing =
                run.missingInOrder({QStringLiteral("create-window class=TAVIMO_MANAGER_WINDOW"),
                                    attribute + QStringLiteral(" class=TAVIMO_MANAGER_WINDOW"),
                                    QStringLiteral("controller-create")});
            QVERIFY2(missing.isEmpty(), qPrintable(missing + '\n' + run.dump()));
        }
    }

    // The user switches the Windows theme while the program runs: the colourisation message applies it.
    void titleBarFollowsThemeChange() {
        // Starts light, so the first attribute line comes from start-up and each of the two theme
        // changes after it has to switch the value.
        useLightTheme(1);
        const HostRun run = runHost(
            {}, {{QStringLiteral("TAVIMO_TEST_SCRIPT"),
                  QStringLiteral("theme=0;colour;theme=1;colour;theme=none;colour;close")}});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.dump()));
        // The attribute lines stand between "step colour" and the next step, so they come from
        // handling the message and not from the registry change alone. The first value=0 is
        // start-up, then theme=0 gives 1 and theme=1 gives 0.
        const QString missing = run.missingInOrder(
            {QStringLiteral("dwm-attribute attribute=20 value=0"), QStringLiteral("step theme=0"),
             QStringLiteral("step colour"), QStringLiteral("dwm-attribute attribute=20 value=1"),
             QStringLiteral("sent colour result=0"), QStringLiteral("step theme=1"), QStringLiteral("step colour"),
             QStringLiteral("dwm-attribute attribute=20 value=0"), QStringLiteral("step theme=none")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + '\n' + run.dump()));
        // The list above has already found "step theme=none", so an empty result here really means
        // that no attribute was set after it.
        QCOMPARE(run.lineAfter(QStringLiteral("step theme=none"), QStringLiteral("dwm-attribute")), QString());
    }

    // Sends several messages to one running host. Each block looks from its own step line onward,
    // so a state left by an earlier step is not taken for its result.
    void messages() {
        const HostRun run = runHost(
            {}, {{QStringLiteral("TAVIMO_TEST_SCRIPT"),
                  QStringLiteral("size=1000,700;dpi=144,100,50,1400,950;activate;font;close")}});
        QVERIFY2(run.finished, qPrintable(run.dump()));

        // WM_SIZE: the child fills the new client area.
        const QString sized = run.lineAfter(QStringLiteral("step size"), QStringLiteral("state "));
        // The 1000x700 of the script is the outer size of the window; the child gets the smaller
        // client area inside the frame.
        QCOMPARE(rectOf(sized, QStringLiteral("window")).size(), QSize(1000, 700));
        const QRect view = rectOf(sized, QStringLiteral("view"));
        QVERIFY2(sized.contains(QStringLiteral("client=%1,%2").arg(view.width()).arg(view.height())), qPrintable(sized));
        // A range, because the width of the frame is Wine's matter: the child must be narrower
        // than the window, but by less than 100 pixels.
        QVERIFY2(view.width() < 1000 && view.width() > 900, qPrintable(sized));

        // WM_DPICHANGED: the suggested rectangle, child refitted.
        const QString moved = run.lineAfter(QStringLiteral("step dpi"), QStringLiteral("state "));
        // The script gives the DPI and then the edges left 100, top 50, right 1400, bottom 950,
        // which makes a window 1300 wide and 900 high.
        QCOMPARE(rectOf(moved, QStringLiteral("window")), QRect(100, 50, 1300, 900));
        const QRect refitted = rectOf(moved, QStringLiteral("view"));
        QVERIFY2(moved.contains(QStringLiteral("client=%1,%2").arg(refitted.width()).arg(refitted.height())),
                 qPrintable(moved));

        // WM_ACTIVATE: the focus goes back to the child.
        QVERIFY2(run.missingInOrder({QStringLiteral("step activate"), QStringLiteral("focus-before=none"),
                                     QStringLiteral("view-focus"), QStringLiteral("state ")})
                     .isEmpty(),
                 qPrintable(run.dump()));
        // The focus was logged as none before the message, so finding it on the child afterwards
        // is the work of the activation.
        QVERIFY2(run.lineAfter(QStringLiteral("step activate"), QStringLiteral("state ")).endsWith(QStringLiteral("focus=view")),
                 qPrintable(run.dump()));

        // WM_FONTCHANGE: the engine reloads the system fonts.
        QVERIFY2(run.missingInOrder({QStringLiteral("step font"), QStringLiteral("reload-fonts"),
                                     QStringLiteral("sent font result=0")})
                     .isEmpty(),
                 qPrintable(run.dump()));

        // WM_CLOSE: controller released, loop ended with 0, window class gone.
        QVERIFY2(run.missingInOrder({QStringLiteral("step close"), QStringLiteral("controller-release"),
                                     QStringLiteral("engine-unloaded host-class-registered=0")})
                     .isEmpty(),
                 qPrintable(run.dump()));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.has(QStringLiteral("top-shown")));
    }

    // A message the engine answers itself is not handled by the host as well.
    void engineAnswers_data() {
        // message is the number the test engine is told to answer; handledByHost is the beginning
        // of the line that would appear if the host acted on that message as well.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("handledByHost");
        QTest::newRow("WM_FONTCHANGE") << "29" << "font;close" << "reload-fonts";
        QTest::newRow("WM_SIZE") << "5" << "size=1000,700;close" << "view-size w=992";
    }

    void engineAnswers() {
        QFETCH(QString, message);
        QFETCH(QString, script);
        QFETCH(QString, handledByHost);
        const HostRun run = runHost({}, {{QStringLiteral("TAVIMO_TEST_ANSWER"), message},
                                         {QStringLiteral("TAVIMO_TEST_SCRIPT"), script}});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.dump()));
        QVERIFY2(run.has(QStringLiteral("engine-answered message=") + message), qPrintable(run.dump()));
        // Looks from the first script step onward, so that a line from start-up does not count as
        // the host handling the message.
        QVERIFY2(run.lineAfter(QStringLiteral("step "), handledByHost).isEmpty(), qPrintable(run.dump()));
        // The engine's answer must be returned to the sender unchanged: 42 here, where messages()
        // gets 0 when the host handles the font change itself.
        if (message == QStringLiteral("29")) {
            QVERIFY2(run.has(QStringLiteral("sent font result=42")), qPrintable(run.dump()));
        }
    }

    // Each failure is the name of a switch that is set to 1. Once a controller exists it must be
    // released even if its engine or view is missing, and the window class must be gone in all
    // three rows.
    void failures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no engine") << "TAVIMO_TEST_NO_ENGINE"
                                   << QStringList{"controller-create", "controller-engine none", "controller-release",
                                                  "engine-unloaded host-class-registered=0"};
        QTest::newRow("no view") << "TAVIMO_TEST_NO_VIEW"
                                 << QStringList{"controller-create", "controller-view none", "controller-release",
                                                "engine-unloaded host-class-registered=0"};
        QTest::newRow("window cannot be created")
            << "TAVIMO_TEST_REFUSE_WINDOW"
            << QStringList{"create-window class=TAVIMO_MANAGER_WINDOW", "create-window refused",
                           "engine-unloaded host-class-registered=0"};
    }

    void failures() {
        QFETCH(QString, failure);
        QFETCH(QStringList, expected);
        const HostRun run = runHost({}, {{failure, QStringLiteral("1")}});
        QVERIFY2(run.finished, qPrintable(run.dump()));
        QCOMPARE(run.exitCode, 1);
        const QString missing = run.missingInOrder(expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + '\n' + run.dump()));
        // After a failed start no plug-in may be registered, since there is no working engine for
        // it to use.
        QVERIFY2(!run.has(QStringLiteral("registrar ")), qPrintable(run.dump()));
        QVERIFY2(!run.has(QStringLiteral("create-window class=#32770")), qPrintable(run.dump()));
        QVERIFY2(!run.has(QStringLiteral("top-shown")), qPrintable(run.dump()));
        // The window comes first, so when it is refused the host must stop before creating a
        // controller. That is why this row expects no controller-release either.
        if (failure == QStringLiteral("TAVIMO_TEST_REFUSE_WINDOW")) {
            QVERIFY(!run.has(QStringLiteral("controller-create")));
        }
    }

    // Without its data folder the program says what is missing and ends with 1.
    void missingEngineLibrary() {
        // Holds a copy of the program with nothing else from the stage beside it. It lies inside
        // work_ and is removed when the function ends, after the run is over.
        QTemporaryDir alone(work_.filePath(QStringLiteral("alone-XXXXXX")));
        QVERIFY(QFile::copy(kStage + QStringLiteral("/tavimo_manager.exe"), alone.filePath(QStringLiteral("tavimo_manager.exe"))));
        const HostRun run = runHost({}, {}, alone.filePath(QStringLiteral("tavimo_manager.exe")));
        QVERIFY2(run.finished, qPrintable(run.dump()));
        QCOMPARE(run.exitCode, 1);
        // The message must name the library, so that a user can tell which file is missing.
        QVERIFY2(run.output.contains(QStringLiteral("cannot load")) && run.output.contains(QStringLiteral("tavimo_engine.dll")),
                 qPrintable(run.dump()));
    }
};

// The test itself needs no display and makes do with a core application; the display that
// initTestCase asks for is for Wine.
QTEST_GUILESS_MAIN(WindowsHostTest)
#include "test_windows_host.moc"
