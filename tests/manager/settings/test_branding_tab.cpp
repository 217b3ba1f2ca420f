// The "Branding" tab: typed and preset colours and which swatch is marked, saving none, the logo file's size
// limit and unreadable files, upload then remove (also refused), and failures said in a note.

#include "manager/settings/brand_swatch.h"
#include "manager/settings/branding_tab.h"
#include "manager/settings/settings_screen.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "settings_fixture.h"
#include "support/fake_plugins.h"
#include "widgets/assets.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/salon_avatar.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tavimo;
using tavimo::test::context;
using tavimo::test::run;
using Response = tavimo::test::ScriptedServer::Response;
using Request = tavimo::test::ScriptedServer::Request;

namespace {

// Gives a position in swatches(), which is what the "marked" column of typedColour_data() holds;
// -1 stands for no mark at all.
int markedSwatch(BrandingTab* tab) {
    for (int i = 0; i < tab->swatches().size(); ++i)
        if (tab->swatches().at(i)->marked())
            return i;
    return -1;
}

// isVisibleTo(root) asks whether the button would show if root did, so one hidden by a parent
// inside root is passed over. A null result means "not there yet" to the caller that polls with
// it.
QPushButton* buttonIn(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

}  // namespace

// Each test function calls open() to put a business into the scripted service, sign in and build a
// window around one tab; it then drives the tab and checks the window's note and the requests the
// service recorded.
class TestBrandingTab : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::SettingsService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;
    QTemporaryDir files;

    // The business must be in context 1 before signedIn() gets the shell, because the tab reads
    // its starting colour and logo from the state made there.
    BrandingTab* open(const QJsonObject& business, bool dark = false) {
        service->shell.contexts.insert(1, context(1, {"business.manage"}, business));
        state = test::signedIn(service->shell);
        window = std::make_unique<test::SettingsWindow>(
            state.get(), [](QWidget* scope) { return new BrandingTab(scope); }, dark);
        // The static cast holds because the factory passed to the window just above creates a
        // BrandingTab and nothing else.
        return static_cast<BrandingTab*>(window->view);
    }
    // With size -1 the file holds just the given bytes; from 0 up it is cut or stretched to that
    // length. The QFile closes on return, so the content is on disk before the tab opens the path.
    QString file(const QString& name, const QByteArray& bytes, qint64 size = -1) {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        if (size >= 0)
            f.resize(size);  // sparse: no disk used
        return f.fileName();
    }
    static QByteArray png(int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The service keeps the logo on the context the reload reads.
    void serveLogo(int removeStatus = 200) {
        // Any path but the logo's gets nullopt, so this handler speaks for the logo requests
        // alone. removeStatus affects DELETE only: an upload succeeds even after serveLogo(403).
        service->handler = [this, removeStatus](const Request& r, const QByteArray& path) -> std::optional<Response> {
            if (!path.endsWith("/branding/logo"))
                return std::nullopt;
            QJsonObject context = service->shell.contexts.value(1);
            QJsonObject business = context.value("business").toObject();
            if (r.method == "DELETE") {
                // Returning here, before the context is written back, is what keeps the logo in
                // place after a refusal.
                if (removeStatus != 200)
                    return test::SettingsService::error(removeStatus, {}, "You don't have permission to do that.");
                business.insert("logoUrl", QJsonValue::Null);
            } else {
                business.insert("logoUrl", "http://127.0.0.1:9/files/logos/1-1.png");
            }
            // The JSON objects taken out above are copies, so the changed business has to go back
            // into the context and the context back into the map; without both steps the next
            // reload would show the old logo.
            context.insert("business", business);
            service->shell.contexts.insert(1, context);
            return test::ScriptedServer::json(200, "{}");
        };
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        QVERIFY(files.isValid());
    }
    // Qt Test calls this before every data row as well as every plain test, so request counts
    // start from nothing. The plugins live as long as the class, hence the reset: a path left by
    // an earlier row would otherwise be picked again.
    void init() {
        service = std::make_unique<test::SettingsService>();
        plugins.files.answer.reset();
    }
    // The window was built on a raw pointer to the state, so it has to go first.
    void cleanup() {
        window.reset();
        state.reset();
    }

    void typedColour_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("marked");
        QTest::newRow("a preset in lower case: chosen as typed, no swatch") << "#e8205e" << "#e8205e" << -1;
        // Typing passes through "#E82", a valid short form for QColor. Had the tab accepted it,
        // the choice would have moved off #8E24AA, so this row also shows that three digits are
        // not enough.
        QTest::newRow("five digits: the last choice stands") << "#E8205" << "#8E24AA" << 4;
        QTest::newRow("no hash: the last choice stands") << "E8205E" << "#8E24AA" << 4;
        // The choice is the trimmed text and marks swatch 7, while the field itself keeps its
        // blanks.
        QTest::newRow("blanks around a preset") << "  #1E88E5 " << "#1E88E5" << 7;
        QTest::newRow("any colour") << "#123abc" << "#123abc" << -1;
    }
    void typedColour() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(int, marked);
        BrandingTab* tab = open({{"brandColor", "#8E24AA"}});
        QCOMPARE(markedSwatch(tab), 4);
        QCOMPARE(tab->hexField()->text(), QStringLiteral("#8E24AA"));
        // Emptying the field must not drop the choice: the two rows that end on #8E24AA type
        // nothing the tab accepts afterwards. keyClicks() then sends one key at a time, so each
        // half-typed colour is seen too.
        tab->hexField()->input()->clear();
        QTest::keyClicks(tab->hexField()->input(), typed);
        QCOMPARE(tab->colour(), std::optional<QString>(chosen));
        QCOMPARE(markedSwatch(tab), marked);
        QCOMPARE(tab->hexField()->text(), typed);  // the field keeps what was typed
        tab->saveButton()->click();
        QTRY_COMPARE(window->note(), QStringLiteral("Brand colour saved"));
        // The whole body is compared, so an extra key sent along with the colour would fail.
        // Waiting for the note first makes sure the request has been answered.
        QCOMPARE(service->lastBody("PATCH", "/businesses/1"), (QJsonObject{{"brandColor", chosen}}));
    }

    void swatchAndNoColour() {
        BrandingTab* tab = open({});
        QCOMPARE(tab->hexField()->text(), QString());
        QCOMPARE(markedSwatch(tab), -1);
        // With no colour chosen the avatar falls back to #E8205E, the same value as swatch 0, yet
        // no swatch is marked: the fallback does not count as a choice.
        QCOMPARE(static_cast<SalonAvatar*>(tab->findChild<QWidget*>(QStringLiteral("logoAvatar")))->brand(), QColor(0xE8, 0x20, 0x5E));
        window->shot(QStringLiteral("branding-no-colour"));
        // Saved without a choice: no colour.
        run(tab->saveColour());
        // No colour is sent as an explicit null rather than by leaving the key out.
        QCOMPARE(service->lastBody("PATCH", "/businesses/1"), (QJsonObject{{"brandColor", QJsonValue::Null}}));
        // A swatch chooses its text, and the avatars follow at once, before any save.
        tab->swatches().at(2)->click();
        QCOMPARE(tab->colour(), std::optional<QString>(QStringLiteral("#FF8A1F")));
        QCOMPARE(tab->hexField()->text(), QStringLiteral("#FF8A1F"));
        QCOMPARE(markedSwatch(tab), 2);
        QCOMPARE(static_cast<SalonAvatar*>(tab->findChild<QWidget*>(QStringLiteral("logoAvatar")))->brand(), QColor(0xFF, 0x8A, 0x1F));
        // (SalonAvatar has no meta object of its own: found by name.)
        auto* preview = static_cast<SalonAvatar*>(tab->preview()->findChild<QWidget*>(QStringLiteral("previewAvatar")));
        QVERIFY(preview);
        QCOMPARE(preview->brand(), QColor(0xFF, 0x8A, 0x1F));
    }

    void saveFailure() {
        BrandingTab* tab = open({{"brandColor", "#8E24AA"}});
        // The refusal carries both a message for the field and a general one; the note is expected
        // to show the general one, "Check the colour."
        service->handler = [](const Request& r, const QByteArray&) -> std::optional<Response> {
            if (r.method == "PATCH")
                return test::SettingsService::error(422, "{\"brandColor\":\"Choose a colour.\"}", "Check the colour.");
            return std::nullopt;
        };
        tab->swatches().at(0)->click();
        run(tab->saveColour());
        QCOMPARE(window->note(), QStringLiteral("Check the colour."));
        QVERIFY(window->noteIsError());
        QCOMPARE(tab->colour(), std::optional<QString>(QStringLiteral("#E8205E")));  // kept for another try
        QVERIFY(!tab->saving());
    }

    // The size column doubles as a switch: -2 picks a folder and makes no file, -1 leaves the text
    // at its own length, and any other value stretches the file to that many bytes.
    void logoFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("note");
        const qint64 limit = BrandingTab::maxLogoBytes;
        // The limit itself is allowed, so the file gets past the size check and fails on its
        // content, which is text. One byte more, in the next row, stops at the size.
        QTest::newRow("at the limit: on to the picture check") << "big.png" << limit
                                                               << "That picture could not be opened. Try a PNG or JPG.";
        QTest::newRow("one byte over") << "bigger.png" << limit + 1 << "Choose a picture under 12 MB.";
        QTest::newRow("text named .png") << "logo.png" << qint64(-1) << "That picture could not be opened. Try a PNG or JPG.";
        QTest::newRow("a folder") << "" << qint64(-2) << "That picture could not be opened. Try a PNG or JPG.";
    }
    void logoFile() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, note);
        BrandingTab* tab = open({});
        if (size == -2)
            plugins.files.answer = files.path();
        else
            plugins.files.answer = file(name, "just some text, no picture", size);
        run(tab->pickLogo());
        QCOMPARE(window->note(), note);
        // An unsuitable file gives a plain note, not an error, unlike a save the service refuses.
        // The two checks below make sure that nothing was sent and no dialog was left open.
        QVERIFY(!window->noteIsError());
        QCOMPARE(service->count("POST", "/branding/logo"), 0);
        QVERIFY(!DialogHost::of(window->window.get())->hasDialogs());
    }

    // init() has cleared the plugin's answer, which stands for a picker closed without a file;
    // even a note would be wrong here.
    void cancelledPickerDoesNothing() {
        BrandingTab* tab = open({});
        run(tab->pickLogo());
        QCOMPARE(window->note(), QString());
    }

    void uploadThenRemove() {
        BrandingTab* tab = open({{"brandColor", "#00897B"}});
        serveLogo();
        QCOMPARE(tab->uploadButton()->text(), QStringLiteral("Upload logo"));
        // removeButton() is null while there is no logo, so it has to be asked for again after
        // each change instead of being kept.
        QVERIFY(!tab->removeButton());
        plugins.files.answer = file("logo.png", png(600));
        tab->uploadButton()->click();
        DialogHost* host = DialogHost::of(window->window.get());
        QTRY_VERIFY(host->hasDialogs());
        QPushButton* use = nullptr;
        // The macro evaluates its expression repeatedly, so the button is looked up anew on each
        // try; the null test comes first and guards isEnabled().
        QTRY_VERIFY((use = buttonIn(host->topContent(), QStringLiteral("Use this"))) && use->isEnabled());
        use->click();
        QTRY_COMPARE(window->note(),
                     QStringLiteral("Logo updated. It appears in the app, on your web page, receipts and QR posters."));
        // With this option a character outside the base64 alphabet fails the decoding instead of
        // being skipped, so a "data:" prefix in front of the picture would be caught.
        const QByteArray sent = QByteArray::fromBase64(
            service->lastBody("POST", "/branding/logo").value("data").toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        QImage uploaded;
        QVERIFY(uploaded.loadFromData(sent, "PNG"));
        // The 600 pixel picture must arrive scaled to 512 by 512.
        QCOMPARE(uploaded.size(), QSize(512, 512));
        // The label changes once the reloaded context holds a logo, which may be after the note
        // appears, so it is waited for.
        QTRY_COMPARE(tab->uploadButton()->text(), QStringLiteral("Change logo"));
        QVERIFY(tab->removeButton());
        QVERIFY(!tab->uploading());

        // A refused removal says so and keeps the logo.
        serveLogo(403);
        run(tab->removeLogo());
        QCOMPARE(window->note().isEmpty(), false);
        QTRY_COMPARE(window->note(), QStringLiteral("You don't have permission to do that."));
        QVERIFY(window->noteIsError());
        QCOMPARE(tab->uploadButton()->text(), QStringLiteral("Change logo"));

        serveLogo();
        tab->removeButton()->click();
        QTRY_COMPARE(tab->uploadButton()->text(), QStringLiteral("Upload logo"));
        QVERIFY(!tab->removeButton());
        // The refused attempt counts as well: one DELETE answered with 403 and one with 200.
        QCOMPARE(service->count("DELETE", "/branding/logo"), 2);
    }

    void shots() {
        for (bool dark : {false, true}) {
            service->shell.contexts.insert(1, context(1, {"business.manage"}, {{"brandColor", "#5E35B1"}}));
            state = test::signedIn(service->shell);
            window = std::make_unique<test::SettingsWindow>(
                state.get(),
                [](QWidget* scope) {
                    // Here the factory builds the whole settings screen, and select(1) moves it to
                    // the section the pictures are named after.
                    auto* screen = new SettingsScreen(scope);
                    screen->select(1);
                    return screen;
                },
                dark, QSize(1200, 860));
            window->shot(dark ? QStringLiteral("settings-branding-dark") : QStringLiteral("settings-branding-light"));
        }
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestBrandingTab)
#include "test_branding_tab.moc"
