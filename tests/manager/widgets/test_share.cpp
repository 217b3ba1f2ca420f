// The share helpers with fake plug-ins: the save dialog, the clipboard, the browser and WhatsApp links, and
// the dialog that shows a new sign-in.

#include "manager/widgets/share.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"
#include "widgets/notes.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <stdexcept>

using namespace tavimo;
using tavimo::test::TestWindow;

namespace {

// Takes every address it is offered, so a test sees what the helpers would hand to the desktop.
class PermissiveOpener : public UrlOpener {
public:
    bool canOpen(const QUrl&) const override { return true; }
    QCoro::Task<bool> open(QUrl url) override {
        offered << url;
        co_return true;
    }
    QList<QUrl> offered;
};

// A context without a NoteHost reads as empty text, so a test can compare the result without a
// null check first.
QString noteText(QWidget* context) {
    NoteHost* host = NoteHost::of(context);
    return host ? host->currentText() : QString();
}

// FullyDecoded gives back the text as it was before encoding; the default decoding would leave a
// percent sign as %25 and the comparison with the message would fail.
QString textParameter(const QUrl& url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

}  // namespace

// One set of fakes and one opener serve every test here, so what a test leaves in them is seen by
// the next unless init() clears it. A slot whose name ends in _data fills the rows for the slot of
// the same name without that ending.
class TestShare : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Stands in for the RecordingUrlOpener inside plugins. That one turns down non-web addresses
    // by itself, so with it a test could not tell whether openLink had refused the address or the
    // opener had.
    PermissiveOpener opener;

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        // The FakePlugins constructor has already registered its own opener by now, so this call
        // has to come later to take its place.
        Plugins::registerUrlOpener(&opener);
    }
    // Runs before each test and before each data row, so counts such as offered.size() start from
    // zero. With answer reset, the save dialog behaves as cancelled until a test sets a path.
    void init() {
        opener.offered.clear();
        plugins.files.answer.reset();
        plugins.files.suggestedNames.clear();
        plugins.files.filters.clear();
    }
    // Objects given to deleteLater() wait for an event loop that may not run between tests;
    // sending those events here keeps them from living on into the next test.
    void cleanup() { test::flushDeletes(); }

    void saveBytesCancelledDoesNothing() {
        TestWindow window;
        // No path was set, so the dialog reports a cancel, and saveBytes answers false instead of
        // throwing. The extensions are left out of the call, which makes the csv check below a
        // check of the default.
        const bool saved = test::run(saveBytes(window.page, "a,b\n", QStringLiteral("tavimo-sales.csv"), QStringLiteral("CSV file")));
        QVERIFY(!saved);
        QCOMPARE(plugins.files.suggestedNames, QStringList{QStringLiteral("tavimo-sales.csv")});
        QCOMPARE(plugins.files.filters.first().label, QStringLiteral("CSV file"));
        QCOMPARE(plugins.files.filters.first().extensions, QStringList{QStringLiteral("csv")});
        QVERIFY(noteText(window.page).isEmpty());
    }

    void saveBytesReplacesTheFileAndNamesTheSuggestion() {
        TestWindow window;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("my own name.pdf"));
        {
            // The inner scope closes the old file, and so flushes it, before saveBytes writes to
            // the same path. Its text is longer than the 13 bytes of the new content, so a write
            // that did not truncate would leave a tail and fail the comparison.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older, longer file that must not shine through");
        }
        plugins.files.answer = path;
        const QByteArray pdf("%PDF-1.7 tiny");
        QVERIFY(test::run(saveBytes(window.page, pdf, QStringLiteral("Invoice-INV_42.pdf"), QStringLiteral("PDF"),
                                    {QStringLiteral("pdf")})));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), pdf);
        QCOMPARE(plugins.files.filters.first().extensions, QStringList{QStringLiteral("pdf")});
        // The chosen file is "my own name.pdf", yet the note carries the name that was offered to
        // the dialog.
        QCOMPARE(noteText(window.page), QStringLiteral("Saved Invoice-INV_42.pdf"));  // the suggested name
    }

    void saveBytesFailedWriteFailsTheCall() {
        TestWindow window;
        QTemporaryDir dir;
        // The parent folder is never created, so the file cannot be opened for writing although
        // the user did choose a path.
        plugins.files.answer = dir.filePath(QStringLiteral("no such folder/report.csv"));
        // A failed write is an exception and not a false result, which keeps it apart from a
        // cancelled dialog. No "Saved" note may appear either.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::run(saveBytes(window.page, "x", QStringLiteral("r.csv"),
                                                                         QStringLiteral("CSV file"))));
        QVERIFY(noteText(window.page).isEmpty());
    }

    void copyTextPutsItOnTheClipboardWithANote() {
        TestWindow window;
        copyText(window.page, QStringLiteral("https://tavimo.in/s/glow"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://tavimo.in/s/glow"));
        QCOMPARE(noteText(window.page), QStringLiteral("Copied"));
    }

    // The accepted rows are http and https. An address without a scheme is refused too, since QUrl
    // reads "tavimo.in/s/glow" as a relative path and no https is put in front of it.
    void openLinkHandsOnlyWebAddressesToTheDesktop_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://tavimo.in/s/glow-salon" << true;
        QTest::newRow("http, blanks around") << "  http://example.com/a?b=c  " << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:owner@example.com" << false;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << false;
        QTest::newRow("no scheme") << "tavimo.in/s/glow" << false;
        QTest::newRow("empty") << "" << false;
    }
    // The opener accepts whatever it gets, so a refusal here comes from openLink itself. No event
    // loop turns between the call and the checks: the address must have reached the opener by the
    // time openLink returns.
    void openLinkHandsOnlyWebAddressesToTheDesktop() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        TestWindow window;
        QCOMPARE(openLink(window.page, address), opens);
        QCOMPARE(opener.offered.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opener.offered.first(), QUrl(address.trimmed()));
        else
            QVERIFY(noteText(window.page).startsWith(QStringLiteral("This link cannot be opened")));
    }

    // Blanks, plus and hyphens are dropped first, then the digits are counted. "98765 43210"
    // leaves ten and gets 91 in front; "+91 98765-43210" leaves twelve and stays as it is, and so
    // do eleven. With no digits the link has an empty path and keeps the text.
    void whatsAppNumberRules_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        QTest::newRow("ten digits with a blank") << "98765 43210" << "https://wa.me/919876543210?text=Hi";
        QTest::newRow("plus, country code, ten digits") << "+91 98765-43210" << "https://wa.me/919876543210?text=Hi";
        QTest::newRow("eleven with a leading zero unchanged") << "09876543210" << "https://wa.me/09876543210?text=Hi";
        QTest::newRow("no digits: no number") << "n/a" << "https://wa.me/?text=Hi";
        QTest::newRow("no phone: no number") << "" << "https://wa.me/?text=Hi";
    }
    void whatsAppNumberRules() {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        TestWindow window;
        QVERIFY(shareOnWhatsApp(window.page, QStringLiteral("Hi"), phone));
        QCOMPARE(opener.offered.size(), 1);
        QCOMPARE(opener.offered.first().toString(QUrl::FullyEncoded), link);
    }

    // The sample holds characters with a meaning of their own in an address: a bare "&" would
    // begin a second parameter and a bare "#" would cut the message off as a fragment.
    void whatsAppMessageArrivesWhole() {
        const QString text = QStringLiteral("Your token: A-12\nTrack: https://tavimo.in/t/x?a=1&b=2 + 50% off #today");
        const QUrl link = whatsAppLink(text, QStringLiteral("9876543210"));
        QCOMPARE(textParameter(link), text);
        QCOMPARE(QUrlQuery(link).queryItems().size(), 1);  // the "&" did not split the message
    }

    // Both rows say the details were emailed, but the sentence about it belongs to the new account
    // alone; the existing account gets a note without it.
    void credentialsDialog_data() {
        QTest::addColumn<bool>("newAccount");
        QTest::addColumn<bool>("emailed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::newRow("temporary password, emailed")
            << true << true << "Sign-in for Priya"
            << "Give these details to Priya. The password is shown only now; they choose their own at the first "
               "sign-in. It was also emailed.";
        QTest::newRow("existing account") << false << true << "Priya can sign in"
                                          << "This email already has a Tavimo account, so it keeps its own password.";
    }
    void credentialsDialog() {
        QFETCH(bool, newAccount);
        QFETCH(bool, emailed);
        QFETCH(QString, title);
        QFETCH(QString, note);
        // The two rows also cover the two themes: light for the new account, dark for the existing
        // one.
        TestWindow window(newAccount ? TavimoTheme::light(std::nullopt, true) : TavimoTheme::dark());
        QJsonObject credentials{{QStringLiteral("login"), QStringLiteral("priya@glow.example")},
                                {QStringLiteral("emailed"), emailed}};
        // The presence of this key is what marks a new account for showCredentials; the test
        // passes no other sign of it.
        if (newAccount)
            credentials.insert(QStringLiteral("temporaryPassword"), QStringLiteral("Kp7-vX2q"));
        // The task is kept and not run to its end, because it finishes when the dialog is closed.
        // That leaves the test free to press buttons while it is pending.
        QCoro::Task<void> task = showCredentials(window.page, credentials, QStringLiteral("Priya"),
                                                 QStringLiteral("Glow Salon"), QStringLiteral("98450 12345"));
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        QCOMPARE(test::labelText(dialog, QStringLiteral("dialogTitle")), title);
        QCOMPARE(test::labelText(dialog, QStringLiteral("message")), note);
        QCOMPARE(test::labelText(dialog, QStringLiteral("login")), QStringLiteral("priya@glow.example"));
        QCOMPARE(test::child<QLabel>(dialog, QStringLiteral("temporaryPassword")) != nullptr, newAccount);
        test::saveShot(&window, newAccount ? QStringLiteral("credentials-new") : QStringLiteral("credentials-existing-dark"));

        // Copy and WhatsApp leave it open; the outside, Escape and the scrim do not close it.
        QVERIFY(test::click(dialog, QStringLiteral("copy")));
        const QString copied = QGuiApplication::clipboard()->text();
        // The password is in the copied text for a new account and absent for an existing one;
        // login and salon name are in both.
        QCOMPARE(copied.contains(QStringLiteral("Kp7-vX2q")), newAccount);
        QVERIFY(copied.contains(QStringLiteral("priya@glow.example")));
        QVERIFY(copied.contains(QStringLiteral("Glow Salon")));
        QCOMPARE(noteText(window.page), QStringLiteral("Copied"));
        QVERIFY(test::click(dialog, QStringLiteral("whatsApp")));
        QCOMPARE(opener.offered.size(), 1);
        QVERIFY(opener.offered.first().toString().startsWith(QStringLiteral("https://wa.me/919845012345?text=")));
        // Both buttons must give out the same message, so the text decoded from the link is
        // compared with the clipboard. The ten digits of "98450 12345" became 919845012345 in the
        // address above.
        QCOMPARE(textParameter(opener.offered.first()), copied);
        window.pressEscape();
        window.clickScrim();
        // Lets a close that was merely queued take effect, so that the count below would notice
        // it.
        QCoreApplication::processEvents();
        QCOMPARE(window.dialogs(), 1);
        QVERIFY(!task.isReady());

        QVERIFY(test::click(dialog, QStringLiteral("done")));
        // The task may need further turns of the event loop after the click, so this polls for the
        // result instead of checking it once.
        QTRY_VERIFY(task.isReady());
        QCOMPARE(window.dialogs(), 0);
    }

    // The wording depends on whether the credentials hold a temporary password: with one, the
    // message lists login and password on lines of their own; without one, it points to the
    // password the person already has.
    void credentialsMessageWords() {
        const QJsonObject withPassword{{QStringLiteral("login"), QStringLiteral("ravi")},
                                       {QStringLiteral("temporaryPassword"), QStringLiteral("T3mp-pass")}};
        QCOMPARE(credentialsMessage(withPassword, QStringLiteral("Ravi"), QStringLiteral("Glow")),
                 QStringLiteral("Hello Ravi, your Tavimo sign-in for Glow:\nSign in with: ravi\nTemporary password: "
                                "T3mp-pass\nUse Tavimo Manager at the salon, or the Tavimo app (Staff mode). You will "
                                "choose your own password the first time."));
        QCOMPARE(credentialsMessage({{QStringLiteral("login"), QStringLiteral("ravi@x.in")}}, QStringLiteral("Ravi"),
                                    QStringLiteral("Glow")),
                 QStringLiteral("Ravi, you have been added to Glow on Tavimo. Sign in with ravi@x.in and your existing "
                                "Tavimo password."));
    }
};

// The macro builds the application before the test object, so the fakes are constructed with an
// application in place. The moc include below is needed because a class with Q_OBJECT is defined
// in this source file.
QTEST_MAIN(TestShare)
#include "test_share.moc"
