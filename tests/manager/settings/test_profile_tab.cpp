// The "Salon" tab: the body it saves, where the service's errors show, a reload that fails after the save,
// and the read-only form without "business.manage".

#include "manager/settings/profile_tab.h"
#include "manager/widgets/form_field.h"
#include "manager/settings/settings_layout.h"
#include "manager/settings/settings_screen.h"
#include "platform/reduce_motion.h"
#include "settings_fixture.h"
#include "support/fake_plugins.h"
#include "widgets/assets.h"
#include "widgets/brand.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace tavimo;
using tavimo::test::context;
using tavimo::test::run;

// Runs the profile tab against a scripted service, with real requests passing between them. Each
// test goes through open(), which puts one business context on the service, signs a ManagerState
// in against it and builds the tab in a window; the test then saves and looks at the requests that
// were made and the note the window shows. The three pointers depend on one another: the window
// uses the state and the state talks to the service, so they are built in the order service,
// state, window and taken down in reverse.
class TestProfileTab : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::SettingsService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;

    // The context has to be on the service before signedIn(), because the business is loaded
    // during sign-in, and the window comes last since it is handed the bare state pointer. The
    // cast holds because the lambda builds a ProfileTab and nothing else. Don't use the returned
    // tab after cleanup() has reset the window.
    ProfileTab* open(const QJsonObject& business, const QStringList& permissions = {"business.manage"}) {
        service->shell.contexts.insert(1, context(1, permissions, business));
        state = test::signedIn(service->shell);
        window = std::make_unique<test::SettingsWindow>(state.get(), [](QWidget* scope) { return new ProfileTab(scope); });
        return static_cast<ProfileTab*>(window->view);
    }
    // There is no "name" here: context() supplies "Glow Studio", which is why the first row of
    // body_data() can expect it.
    static QJsonObject salon() {
        return {{"phone", "+91 98450 12345"}, {"email", "hello@glow.test"}, {"legalName", "Glow Pvt Ltd"},
                {"taxId", "29AAKCG1234F1Z5"}, {"description", "Hair and nails."}, {"marketplaceVisible", true}};
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        // The images are taken without waiting for any animation, so motion is reduced for the
        // whole class.
        ReduceMotion::setOverride(true);
    }
    // Qt Test calls this before each data row too, so request counts, handler and failContext
    // start afresh for every row.
    void init() { service = std::make_unique<test::SettingsService>(); }
    void cleanup() {
        // The window goes first because its view still points at the state. The service stays
        // until the next init() replaces it.
        window.reset();
        state.reset();
    }

    void body_data() {
        QTest::addColumn<QJsonObject>("business");
        QTest::addColumn<QString>("field");  // the input to change ("" for none)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonObject>("expected");  // the keys of the body that must read so
        QTest::newRow("as it was") << salon() << "" << ""
                                   << QJsonObject{{"name", "Glow Studio"}, {"phone", "+91 98450 12345"}, {"taxId", "29AAKCG1234F1Z5"},
                                                  {"description", "Hair and nails."}, {"marketplaceVisible", true}};
        // Two spaces are typed: trimming leaves nothing, and an empty phone is sent as null rather
        // than as "". The name in the next row is the exception and stays text.
        QTest::newRow("cleared phone") << salon() << "Phone" << "  " << QJsonObject{{"phone", QJsonValue::Null}};
        QTest::newRow("empty name goes as text") << salon() << "Salon name" << "" << QJsonObject{{"name", ""}};
        QTest::newRow("trimmed") << salon() << "Email" << "  new@glow.test " << QJsonObject{{"email", "new@glow.test"}};
        // A record without "marketplaceVisible" counts as listed, so saving it untouched sends
        // true; absent texts are sent as null.
        QTest::newRow("no listing key: listed") << QJsonObject{} << "" << ""
                                                << QJsonObject{{"marketplaceVisible", true}, {"phone", QJsonValue::Null},
                                                               {"legalName", QJsonValue::Null}};
        QTest::newRow("listing off") << QJsonObject{{"marketplaceVisible", false}} << "" << ""
                                     << QJsonObject{{"marketplaceVisible", false}};
    }
    void body() {
        QFETCH(QJsonObject, business);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QJsonObject, expected);
        ProfileTab* tab = open(business);
        if (!field.isEmpty()) {
            QLineEdit* input = nullptr;  // by its label, as a screen reader finds it
            for (QLineEdit* e : tab->findChildren<QLineEdit*>())
                if (e->accessibleName() == field)
                    input = e;
            // Ends the row with a failure when no label matches, for instance after a label was
            // reworded, before the null pointer is used.
            QVERIFY(input);
            input->setText(typed);
        }
        // Opening the tab has already fetched the business, so only the difference from this count
        // says anything about the save.
        const int reloads = service->count("GET", "/businesses/1");
        tab->saveButton()->click();
        // The click only starts the save, so the note is polled for while the event loop runs; the
        // checks below need the finished request.
        QTRY_COMPARE(window->note(), QStringLiteral("Saved"));
        const QJsonObject sent = service->lastBody("PATCH", "/businesses/1");
        // An absent key reads as Undefined, which is not equal to Null, so the rows expecting null
        // also demand that the key is really sent.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(sent.value(it.key()), it.value());
        // The whole form goes out on each save, whichever field changed. A key added to or dropped
        // from the body must be matched here.
        QCOMPARE(sent.keys().size(), 7);
        QCOMPARE(service->count("GET", "/businesses/1"), reloads + 1);
        QVERIFY(!tab->busy());
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("note");
        QTest::newRow("name under its field") << QByteArray("{\"name\":\"Enter the salon's name.\"}")
                                              << "Enter the salon's name." << "";
        QTest::newRow("tax id only: said in a note") << QByteArray("{\"taxId\":\"That GSTIN does not look right.\"}")
                                                     << "" << "GSTIN / tax id: That GSTIN does not look right.";
        // With two errors each goes to its own place: the name's under its input, the
        // description's into the note with its label in front.
        QTest::newRow("both") << QByteArray("{\"name\":\"Too long.\",\"description\":\"At most 1000 characters.\"}")
                              << "Too long." << "About the salon: At most 1000 characters.";
        QTest::newRow("no fields: the message") << QByteArray() << "" << "Check the highlighted fields.";
    }
    void errors() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, nameError);
        QFETCH(QString, note);
        ProfileTab* tab = open(salon());
        // Left over from an earlier try. The rows with an empty nameError pass only if the save
        // clears it.
        tab->nameField()->setError(QStringLiteral("an old error"));
        // Set after open(), so sign-in isn't affected. The fields are captured by value because
        // the service keeps the handler after this function has returned.
        service->handler = [fields](const test::ScriptedServer::Request& r, const QByteArray&)
            -> std::optional<test::ScriptedServer::Response> {
            if (r.method == "PATCH")
                return test::SettingsService::error(422, fields);
            return std::nullopt;
        };
        tab->nameField()->input()->setText(QStringLiteral("Typed name"));
        const int reloads = service->count("GET", "/businesses/1");
        run(tab->save());
        QCOMPARE(tab->nameField()->error(), nameError);
        QCOMPARE(window->note(), note);
        if (!note.isEmpty())
            QVERIFY(window->noteIsError());
        QCOMPARE(tab->nameField()->text(), QStringLiteral("Typed name"));  // kept for another try
        // A refused save must not fetch the business again, as that could overwrite what was
        // typed.
        QCOMPARE(service->count("GET", "/businesses/1"), reloads);
        QVERIFY(!tab->busy());
        QVERIFY(!tab->saveButton()->isLoading());
        // The tag is cut at its first colon and its spaces become hyphens: "tax id only: said in a
        // note" gives "profile-error-tax-id-only".
        window->shot(QStringLiteral("profile-error-%1").arg(QString::fromLatin1(QTest::currentDataTag()).section(':', 0, 0).replace(' ', '-')));
    }

    void failedReloadIsNoSave() {
        ProfileTab* tab = open(salon());
        // Must come after open(), which needs the context to load. From here the PATCH still
        // succeeds and only the fetch that follows it fails, so the user sees the loading error
        // instead of "Saved".
        service->failContext = true;
        run(tab->save());
        QCOMPARE(service->count("PATCH", "/businesses/1"), 1);
        QCOMPARE(window->note(), QStringLiteral("The salon could not be loaded."));
        QVERIFY(window->noteIsError());
    }

    // A value longer than its input shows from its start, for every field filled from the record.
    void longValuesShowTheirStart() {
        QJsonObject business = salon();
        business.insert("legalName", "Glow and Grace Hair, Skin and Nail Studio Private Limited (Indiranagar)");
        business.insert("taxId", "29AAKCG1234F1Z5 (registered 2019, Karnataka)");
        ProfileTab* tab = open(business);
        for (FormField* field : tab->findChildren<FormField*>()) {
            // QLineEdit::setText() leaves the cursor at the end, which scrolls a long value to its
            // tail, so the tab has to move it back to 0 after filling a field.
            QVERIFY2(field->input()->cursorPosition() == 0, qPrintable(field->label()));
            QVERIFY(!field->input()->hasSelectedText());
        }
        QCOMPARE(tab->taxField()->text(), business.value("taxId").toString());
        window->shot(QStringLiteral("profile-long-values"));
    }

    void readOnly() {
        ProfileTab* tab = open(salon(), {"queue.manage"});
        // Without the permission there is no button at all, so saveButton() returns null and
        // callers must check it. The values are still filled in, only disabled.
        QVERIFY(!tab->saveButton());
        QVERIFY(!tab->nameField()->input()->isEnabled());
        QVERIFY(!tab->descriptionField()->input()->isEnabled());
        QVERIFY(!tab->listingSwitch()->isEnabled());
        QCOMPARE(tab->taxField()->text(), QStringLiteral("29AAKCG1234F1Z5"));
    }

    void shots() {
        // Nothing is compared here; the loop just saves an image of the whole settings page in
        // each theme.
        for (bool dark : {false, true}) {
            service->shell.contexts.insert(1, context(1, {"business.manage"}, salon()));
            state = test::signedIn(service->shell);
            window = std::make_unique<test::SettingsWindow>(
                state.get(), [](QWidget* scope) { return new SettingsScreen(scope); }, dark, QSize(1200, 800));
            window->shot(dark ? QStringLiteral("settings-salon-dark") : QStringLiteral("settings-salon-light"));
        }
    }
};

// Q_OBJECT is used in a .cpp, so the generated moc code has to be included below or the class
// would not link.
QTEST_MAIN(TestProfileTab)
#include "test_profile_tab.moc"
