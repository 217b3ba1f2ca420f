// The "Branches" tab and the branch dialog on the in-process service: a new branch's defaults, a record's
// hours, the body for a new and an existing branch, the map pin, error routing, refused hours and the
// second save that edits the branch made by the first; the list without "branches.manage".

#include "manager/settings/branch_dialog.h"
#include "manager/settings/branches_tab.h"
#include "manager/settings/settings_layout.h"
#include "manager/settings/settings_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "settings_fixture.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/location_picker.h"
#include "widgets/switch_row.h"
#include "widgets/tile_map.h"

#include "devserver/dev_server.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Tests the branch dialog by filling its fields and then comparing three things: what it shows,
// the body it would send, and what the service holds after a save. The helpers here read one day
// row of the dialog or fetch a branch straight from the service. TestBranchDialog keeps a single
// sign-in for all its tests, so branches saved by one are still there for the next, and later
// tests count from what they find. TestBranchesReadOnly uses a scripted service instead, because
// it needs a member with fewer permissions. main runs both classes in one process.
QStringList dayTexts(BranchDialog* dialog, int index) {
    QStringList out;
    // Only direct children count, in the order they were added to the row. An open day reads as
    // "9:00 AM", "to", "8:00 PM" and a closed one as "Closed".
    for (QWidget* w : dialog->dayRow(index)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Skips the parts hidden in the day's present state, and the child that bears the row's
        // own accessible name, which says nothing about the hours.
        if (!w->isVisibleTo(dialog) || w->accessibleName() == dialog->dayRow(index)->accessibleName())
            continue;
        if (auto* b = qobject_cast<QPushButton*>(w))
            out << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
    }
    return out;
}

// Finds the day's switch by what is visible within the dialog. Returns null when the row shows
// none; the callers click the result without a check, so they rely on the row having one.
QCheckBox* daySwitch(BranchDialog* dialog, int index) {
    for (QCheckBox* c : dialog->dayRow(index)->findChildren<QCheckBox*>())
        if (c->isVisibleTo(dialog))
            return c;
    return nullptr;
}

// Asks the service and not the app's state, so a test can tell what was saved from what the app
// has reloaded. The first branch of that name wins. An empty object means there is none, and tests
// use that as their "not there yet" check.
QJsonObject branchNamed(tavimo::test::SignedIn& app, const QString& name) {
    const QJsonObject reply = run(app.api().get(app.state().b() + "/branches"));
    for (const QJsonValue& v : reply.value("branches").toArray())
        if (v.toObject().value("name").toString() == name)
            return v.toObject();
    return {};
}

}  // namespace

class TestBranchDialog : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Made in initTestCase, after the environment and the map endpoints are set. Its state and the
    // service's data last through all the tests of this class, which run in the order they are
    // declared.
    std::unique_ptr<test::SignedIn> app;

    // The dialog shown in the test window, as the tab opens it.
    BranchDialog* open(const QJsonObject& branch, bool dark = false) {
        // An empty record opens the dialog for a new branch, a filled one for editing. The dialog
        // appears in the window's host some time after the call, hence the wait.
        QWidget* window = app->window(dark, QSize(1100, 820));
        auto* scope = app->scope();
        auto* page = new QWidget(scope);
        scope->layout()->addWidget(page);
        BranchDialog::open(page, branch);
        DialogHost* host = DialogHost::of(window);
        if (!QTest::qWaitFor([&] { return host->hasDialogs(); }))
            return nullptr;
        // Gives null when the top dialog is of another type, just as a timeout does, so one check
        // by the caller covers both.
        return qobject_cast<BranchDialog*>(host->topContent());
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        // No traffic beyond this computer: the map asks a port nothing listens on.
        MapEndpoints::setCurrent(MapEndpoints{QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png"),
                                              QStringLiteral("http://127.0.0.1:9/places/search")});
        app = std::make_unique<test::SignedIn>();
    }
    void cleanupTestCase() {
        app.reset();
        // The endpoints are shared by the whole process, and another test class runs after this
        // one, so the setting is cleared.
        MapEndpoints::setCurrent(std::nullopt);
    }

    void newBranchDefaults() {
        BranchDialog* dialog = open({});
        QVERIFY(dialog);
        QCOMPARE(dialog->isNew(), true);
        QVERIFY(dialog->walkInRow()->isOn());
        QVERIFY(dialog->onlineRow()->isOn());
        // Index 0 is Monday, so this loop covers Monday to Saturday, and index 6 below is Sunday
        // with its shorter hours.
        for (int day = 0; day < 6; ++day)
            QCOMPARE(dayTexts(dialog, day), (QStringList{"9:00 AM", "to", "8:00 PM"}));
        QCOMPARE(dayTexts(dialog, 6), (QStringList{"10:00 AM", "to", "6:00 PM"}));
    }

    void hoursFromRecord() {
        const QJsonObject koramangala = branchNamed(*app, "Koramangala");
        QVERIFY(!koramangala.isEmpty());
        BranchDialog* dialog = open(koramangala);
        QVERIFY(dialog);
        QCOMPARE(dayTexts(dialog, 6), QStringList{"Closed"});
        QCOMPARE(dayTexts(dialog, 0), (QStringList{"9:00 AM", "to", "8:00 PM"}));
        // A day the record has closed opens with 9:00 AM to 8:00 PM, even a Sunday. The 10:00 AM
        // to 6:00 PM seen in newBranchDefaults is only for a new branch.
        daySwitch(dialog, 6)->click();
        QCOMPARE(dayTexts(dialog, 6), (QStringList{"9:00 AM", "to", "8:00 PM"}));
        daySwitch(dialog, 0)->click();
        QCOMPARE(dayTexts(dialog, 0), QStringList{"Closed"});
        // Closed days are left out of the body. With Sunday opened and Monday closed, six entries
        // remain. The first is Tuesday, whose weekday is 2 because the body counts from Monday as
        // 1, while the rows count from 0.
        QCOMPARE(dialog->hoursBody().size(), 6);
        QCOMPARE(dialog->hoursBody().at(0).toObject().value("weekday").toInt(), 2);
        QCOMPARE(dialog->field("name")->text(), QStringLiteral("Koramangala"));
        QCOMPARE(dialog->field("postcode")->text(), QStringLiteral("560034"));
        // A record's number is shown as it stands. Only a pin taken from the map is written with
        // six decimals, as mapPin shows.
        QCOMPARE(dialog->field("latitude")->text(), QStringLiteral("12.9352"));
    }

    void cardAndDialogReadSwitchesApart() {
        // No "walkInQueue" key: the card says off, the dialog starts on.
        const QJsonObject record{{"id", 5}, {"name", "Annex"}, {"addressLine1", "1 Lane"}, {"city", "Pune"},
                                 {"onlineBooking", true}};
        QCOMPARE(BranchesTab::subtitle(record), QStringLiteral("1 Lane, Pune · Walk-ins off · Online booking on"));
        BranchDialog* dialog = open(record);
        QVERIFY(dialog->walkInRow()->isOn());
    }

    void body_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QJsonObject>("expected");  // keys that must read so; null = sent as null
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("new: empty fields are not sent") << false << "" << "" << QJsonObject{{"name", "Annex"}}
                                                        << QStringList{"addressLine2", "phone", "latitude", "longitude"};
        // The record has "Floor 2" on its second address line and the test blanks it, so null must
        // go out to clear it. The two empty coordinates are left out altogether, not sent as null.
        QTest::newRow("edit: an emptied field goes as null") << true << "" << ""
                                                             << QJsonObject{{"addressLine2", QJsonValue::Null}}
                                                             << QStringList{"latitude", "longitude"};
        // Half a pin is no pin: with one coordinate empty, neither key is sent, though the
        // latitude is a good number.
        QTest::newRow("only the latitude: no pin") << true << "12.5" << "" << QJsonObject{} << QStringList{"latitude", "longitude"};
        // Both fields have text here, so both keys are sent. The one that does not parse goes as
        // null, and the other keeps its number.
        QTest::newRow("edit: a latitude that is no number") << true << "north" << "76.27"
                                                            << QJsonObject{{"latitude", QJsonValue::Null}, {"longitude", 76.27}}
                                                            << QStringList{};
        // The spaces and the trailing zeros go, since the coordinates are sent as numbers: "
        // 10.850000 " becomes 10.85.
        QTest::newRow("new: both numbers") << false << " 10.850000 " << "76.270000"
                                           << QJsonObject{{"latitude", 10.85}, {"longitude", 76.27}} << QStringList{};
    }
    void body() {
        QFETCH(bool, existing);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QJsonObject, expected);
        QFETCH(QStringList, absent);
        QJsonObject record;
        // The record has no "onlineBooking" key, yet the body below must send true, because the
        // dialog starts a switch without a value as on.
        if (existing)
            record = {{"id", 7}, {"name", "Annex"}, {"addressLine2", "Floor 2"}, {"walkInQueue", true}};
        BranchDialog* dialog = open(record);
        dialog->field("name")->setText(QStringLiteral("  Annex "));
        dialog->field("addressLine2")->setText(QStringLiteral("  "));
        dialog->field("latitude")->setText(latitude);
        dialog->field("longitude")->setText(longitude);
        // The body is only built here and never sent, so these rows add no branches for the later
        // tests to count.
        const QJsonObject body = dialog->body();
        QCOMPARE(body.value("name"), QJsonValue("Annex"));
        QCOMPARE(body.value("walkInQueue"), QJsonValue(true));
        QCOMPARE(body.value("onlineBooking"), QJsonValue(true));
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // A failure names the key. A key that is absent would read as undefined, which is not
            // the same as the null some rows expect.
            QVERIFY2(body.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(body.value(it.key()), it.value());
        }
        for (const QString& key : absent)
            QVERIFY2(!body.contains(key), qPrintable(key));
    }

    void mapPin() {
        BranchDialog* dialog = open({});
        dialog->field("addressLine1")->setText(QStringLiteral("42, 100 Feet Road"));
        // An area of spaces counts as empty and must leave no gap or stray comma in the map query.
        dialog->field("area")->setText(QStringLiteral("  "));
        dialog->field("city")->setText(QStringLiteral("Bengaluru"));
        QCOMPARE(dialog->mapQuery(), QStringLiteral("42, 100 Feet Road, Bengaluru"));
        dialog->findChild<QPushButton*>(QStringLiteral("pickOnMap"))->click();
        DialogHost* host = DialogHost::of(dialog);
        // The picker opens on top of the branch dialog in the same host, so two dialogs are
        // stacked and topContent is the picker.
        QTRY_COMPARE(host->count(), 2);
        auto* picker = dynamic_cast<LocationPickerPanel*>(host->topContent());
        QVERIFY(picker);
        QCOMPARE(picker->searchField()->text(), QStringLiteral("42, 100 Feet Road, Bengaluru"));
        // Ends the picker as if the member had chosen this point, so the test needs no tiles and
        // no search answer. The dialog writes the point into its two fields with six decimals.
        DialogHost::finish(picker, QVariant::fromValue(GeoPoint{10.85, 76.27}));
        QTRY_COMPARE(dialog->field("latitude")->text(), QStringLiteral("10.850000"));
        QCOMPARE(dialog->field("longitude")->text(), QStringLiteral("76.270000"));
    }

    void timePicker_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void timePicker() {
        QFETCH(bool, dark);
        BranchDialog* dialog = open({}, dark);
        QVERIFY(dialog);
        // Finds the opening time by its text among the row's visible buttons. A new branch's
        // Monday opens at 9:00 AM and closes at 8:00 PM, so only one button fits.
        QPushButton* opens = nullptr;
        for (QPushButton* b : dialog->dayRow(0)->findChildren<QPushButton*>())
            if (b->isVisibleTo(dialog) && b->text() == QStringLiteral("9:00 AM"))
                opens = b;
        QVERIFY(opens);
        opens->click();
        DialogHost* host = DialogHost::of(dialog);
        QTRY_COMPARE(host->count(), 2);
        // The day's opening time is chosen and in view (not the end of the list).
        auto* chosen = host->topContent()->findChild<QPushButton*>(QStringLiteral("time.09:00"));
        QVERIFY(chosen && chosen->isChecked());
        // Being checked is not enough: the button's visible region stays empty while the list is
        // scrolled elsewhere, so this waits until the time can be seen.
        QTRY_VERIFY(!chosen->visibleRegion().isEmpty());
        test::saveShot(dialog->window(), QStringLiteral("time-picker-%1").arg(dark ? "dark" : "light"));
        // An empty QVariant closes the picker without a choice, and the day must keep its hours.
        DialogHost::finish(host->topContent(), QVariant());
        QTRY_COMPARE(host->count(), 1);
        QCOMPARE(dayTexts(dialog, 0), (QStringList{"9:00 AM", "to", "8:00 PM"}));
    }

    // The development build's map: tiles drawn by tools/tiles and places, both from the local service, so
    // the picker needs nothing beyond this computer. The address typed in the dialog finds the branch.
    void locationPickerOnLocalTiles_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void locationPickerOnLocalTiles() {
        QFETCH(bool, dark);
        const QString tiles = QDir(test::dataDir()).filePath(QStringLiteral("tiles"));
        // The tiles are made by the build, so a build without that target fails here with the
        // reason and not later with a blank map.
        QVERIFY2(QFileInfo::exists(tiles + "/land.png"), "the build draws data/tiles (target tavimo_tiles)");
        devserver::Options options;
        options.tilesDir = tiles.toStdString();
        options.log = [](const std::string&) {};
        devserver::DevServer map(options);
        map.start();
        // The address comes from the running server, so this must follow start.
        const QString base = QString::fromStdString(map.origin());
        MapEndpoints::setCurrent(MapEndpoints{base + QStringLiteral("/tiles/{z}/{x}/{y}.png"), base + QStringLiteral("/places/search")});
        QTemporaryDir cache;  // nothing from an earlier run
        TileMap::setCacheDirectory(cache.path());
        // Runs however the test ends, including an early return from a failed check. Locals go in
        // reverse order, so the endpoints stop pointing at the local server before the server
        // itself is torn down.
        const auto restore = qScopeGuard([] {
            MapEndpoints::setCurrent(MapEndpoints{QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png"),
                                                  QStringLiteral("http://127.0.0.1:9/places/search")});
        });

        BranchDialog* dialog = open({}, dark);
        QVERIFY(dialog);
        dialog->field("addressLine1")->setText(QStringLiteral("17, 80 Feet Road"));
        dialog->field("area")->setText(QStringLiteral("Koramangala"));
        dialog->field("city")->setText(QStringLiteral("Bengaluru"));
        dialog->findChild<QPushButton*>(QStringLiteral("pickOnMap"))->click();
        DialogHost* host = DialogHost::of(dialog);
        QTRY_COMPARE(host->count(), 2);
        auto* picker = dynamic_cast<LocationPickerPanel*>(host->topContent());
        QVERIFY(picker);
        // The search runs at once and puts the pin on the branch's address.
        QTRY_VERIFY(picker->pin().has_value());
        // The typed address is found at the same latitude that the Koramangala record shows in
        // hoursFromRecord.
        QCOMPARE(picker->pin()->latitude, 12.9352);
        QCOMPARE(picker->pin()->longitude, 77.6245);
        QCOMPARE(picker->message(), QString());
        // Tiles arrive one by one, so the count is waited for. The failure count is read after
        // that, when the requests have had their chance to fail.
        QTRY_VERIFY_WITH_TIMEOUT(picker->map()->tilesShown() >= 12, 10000);
        QCOMPARE(picker->map()->tileFailures(), 0);
        QCOMPARE(MapEndpoints::current().credit(), QStringLiteral("Demo map"));
        QTest::qWait(200);  // the last tiles of the view
        test::saveShot(dialog->window(), QStringLiteral("location-picker-local-%1").arg(dark ? "dark" : "light"));
        // Closed without a choice, so the found pin is not written to the dialog. The second half
        // depends on that: it needs a dialog with no coordinates.
        DialogHost::finish(picker, QVariant());
        QTRY_COMPARE(host->count(), 1);

        // Without an address or a pin the picker starts over South India, drawn locally too.
        for (const char* key : {"addressLine1", "area", "city"})
            dialog->field(key)->setText(QString());
        dialog->findChild<QPushButton*>(QStringLiteral("pickOnMap"))->click();
        QTRY_COMPARE(host->count(), 2);
        // The first panel is finished, so the pointer has to be fetched again from the host.
        picker = dynamic_cast<LocationPickerPanel*>(host->topContent());
        QVERIFY(picker);
        QCOMPARE(picker->map()->zoom(), LocationPickerPanel::defaultZoom);
        QTRY_VERIFY_WITH_TIMEOUT(picker->map()->tilesShown() >= 6, 10000);
        QCOMPARE(picker->map()->tileFailures(), 0);
        QTest::qWait(200);
        test::saveShot(dialog->window(), QStringLiteral("location-picker-local-start-%1").arg(dark ? "dark" : "light"));
        DialogHost::finish(picker, QVariant());
        QTRY_COMPARE(host->count(), 1);
    }

    void errorRouting_data() {
        QTest::addColumn<QString>("key");      // the field to fill with a refused value
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("under");    // the field showing the error ("" for none)
        QTest::addColumn<bool>("redLine");
        QTest::newRow("city under its field") << "city" << QString(81, 'x') << "city" << false;
        // The test fills in a good name first, and this row overwrites it with nothing. In the
        // other rows the name stays good, so the value in the row is the only thing to refuse.
        QTest::newRow("empty name") << "name" << "" << "name" << false;
        QTest::newRow("policy: no input of its own, said in red") << "cancellationPolicy" << QString(1001, 'x') << ""
                                                                  << true;
    }
    void errorRouting() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, under);
        QFETCH(bool, redLine);
        BranchDialog* dialog = open({});
        dialog->field("name")->setText(QStringLiteral("Whitefield"));
        // The policy text has its own accessor and is not reached through field().
        if (key == "cancellationPolicy")
            dialog->policyField()->setText(value);
        else
            dialog->field(key)->setText(value);
        const int before = int(app->state().branches().size());
        run(dialog->save());
        QVERIFY(!dialog->busy());
        if (!under.isEmpty())
            QVERIFY(!dialog->field(under)->error().isEmpty());
        // Checked in both directions: the red line must show for an error without a field of its
        // own, and must stay hidden when the error is under a field.
        QCOMPARE(dialog->generalError()->isVisibleTo(dialog), redLine);
        QCOMPARE(dialog->isNew(), true);  // nothing was made
        QCOMPARE(int(app->state().branches().size()), before);
        // The picture's name is the row's tag up to the first colon, with dashes for spaces:
        // "policy: no input of its own, said in red" gives branch-dialog-error-policy.
        test::saveShot(dialog, QStringLiteral("branch-dialog-error-%1").arg(QString::fromLatin1(QTest::currentDataTag()).section(':', 0, 0).replace(' ', '-')));
    }

    void refusedHoursThenSecondSaveEdits() {
        BranchDialog* dialog = open({});
        dialog->field("name")->setText(QStringLiteral("Jayanagar"));
        // Monday opens at 20:00 and closes at 9:00. The branch itself is accepted and only its
        // hours are refused, which leaves the save half done.
        dialog->setDay(0, std::make_pair(QTime(20, 0), QTime(9, 0)));
        const int before = branchNamed(*app, "Jayanagar").isEmpty() ? 0 : 1;
        QCOMPARE(before, 0);
        run(dialog->save());
        QCOMPARE(dialog->generalError()->text(), QStringLiteral("Monday: the closing time must be after the opening time."));
        QVERIFY(dialog->generalError()->isVisibleTo(dialog));
        QVERIFY(!dialog->isNew());  // the branch exists now; the next save edits it
        const QJsonObject made = branchNamed(*app, "Jayanagar");
        // The dialog must have kept the id of the branch just made, since the next save uses it to
        // edit.
        QCOMPARE(made.value("id").toInteger(), *dialog->branchId());
        test::saveShot(dialog, QStringLiteral("branch-dialog-hours-refused"));

        dialog->setDay(0, std::make_pair(QTime(9, 0), QTime(20, 0)));
        dialog->field("city")->setText(QStringLiteral("Bengaluru"));
        // Fetched before the save, because a save that succeeds closes the dialog and the host
        // could no longer be reached through it.
        DialogHost* host = DialogHost::of(dialog);
        run(dialog->save());
        QTRY_VERIFY(!host->hasDialogs());
        // Counts on the service itself: a second create would leave two branches of this name, and
        // an edit leaves one.
        int count = 0;
        for (const QJsonValue& v : run(app->api().get(app->state().b() + "/branches")).value("branches").toArray())
            count += v.toObject().value("name").toString() == "Jayanagar";
        QCOMPARE(count, 1);
        QCOMPARE(branchNamed(*app, "Jayanagar").value("city").toString(), QStringLiteral("Bengaluru"));
        // All seven days are open in this dialog, so none is left out of the hours.
        QCOMPARE(branchNamed(*app, "Jayanagar").value("hours").toArray().size(), 7);
    }

    void tabListsAndAddsBranches() {
        run(app->state().reloadBusiness());  // the branches the tests before made
        QWidget* window = app->window(false, QSize(1200, 820));
        auto* scope = app->scope();
        auto* screen = new SettingsScreen(scope);
        scope->layout()->addWidget(screen);
        // Tab 3 is the branches tab. The cast below gives null, and the check after it fails, if
        // the order of the tabs changes.
        screen->select(3);
        auto* tab = qobject_cast<BranchesTab*>(screen->content());
        QVERIFY(tab);
        QTRY_VERIFY(tab->loader()->page());
        // Taken as the base for the counts below, because the number of branches depends on what
        // the earlier tests saved.
        const int cards = int(tab->findChildren<QWidget*>(QStringLiteral("branchCard")).size());
        QCOMPARE(cards, int(app->state().branches().size()));
        QVERIFY(tab->addButton());
        QTest::qWait(600);  // the cards' entrance
        test::saveShot(window, QStringLiteral("settings-branches-light"));
        tab->addButton()->click();
        DialogHost* host = DialogHost::of(window);
        QTRY_VERIFY(host->hasDialogs());
        auto* dialog = qobject_cast<BranchDialog*>(host->topContent());
        QVERIFY(dialog);
        test::saveShot(window, QStringLiteral("branch-dialog-new"));
        dialog->field("name")->setText(QStringLiteral("HSR Layout"));
        dialog->field("addressLine1")->setText(QStringLiteral("27th Main"));
        dialog->field("city")->setText(QStringLiteral("Bengaluru"));
        // Saves through the button as a member would. Nothing here can be awaited directly, so the
        // checks below retry, first on the app's state and then on the cards, which follow it.
        dialog->saveButton()->click();
        QTRY_COMPARE(int(app->state().branches().size()), cards + 1);  // the salon was reloaded
        QTRY_COMPARE(int(tab->findChildren<QWidget*>(QStringLiteral("branchCard")).size()), cards + 1);
        // The dark look of an existing branch's dialog.
        app->window(true, QSize(1100, 820));
        BranchDialog* edit = open(branchNamed(*app, "Indiranagar"), true);
        QVERIFY(edit);
        test::saveShot(edit->window(), QStringLiteral("branch-dialog-edit-dark"));
    }

    // A new branch whose hours are refused exists already: closing the dialog with Cancel shows it in the
    // tab and in the branch picker, so nobody adds it a second time.
    void cancelAfterCreateShowsTheBranch() {
        run(app->state().reloadBusiness());
        QWidget* window = app->window(false, QSize(1100, 680));
        auto* scope = app->scope();
        auto* screen = new SettingsScreen(scope);
        scope->layout()->addWidget(screen);
        screen->select(3);
        auto* tab = qobject_cast<BranchesTab*>(screen->content());
        QVERIFY(tab);
        QTRY_VERIFY(tab->loader()->page());
        // The base count is read after the reload, so the one branch added below is the only
        // difference.
        const int branches = int(app->state().branches().size());
        tab->addButton()->click();
        DialogHost* host = DialogHost::of(window);
        QTRY_VERIFY(host->hasDialogs());
        auto* dialog = qobject_cast<BranchDialog*>(host->topContent());
        QVERIFY(dialog);
        dialog->field("name")->setText(QStringLiteral("Whitefield"));
        // The same reversed Monday hours as in refusedHoursThenSecondSaveEdits, this time followed
        // by Cancel and not by a second save.
        dialog->setDay(0, std::make_pair(QTime(20, 0), QTime(9, 0)));
        dialog->saveButton()->click();
        // The click only starts the save. It is over when the dialog is no longer busy and the
        // refusal is shown; either sign alone could be read too early.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy() && dialog->generalError()->isVisibleTo(dialog), 5000);
        // The refusal is brought into view at the smallest window, where the form scrolls.
        QTRY_VERIFY(!dialog->generalError()->visibleRegion().isEmpty());
        test::saveShot(window, QStringLiteral("branch-dialog-refused-in-view"));
        // The service has the branch before Cancel is pressed. Closing the dialog must therefore
        // reload the app's state, which the count below waits for.
        QVERIFY(!branchNamed(*app, "Whitefield").isEmpty());
        QVERIFY(test::click(test::button(dialog, QStringLiteral("Cancel"))));
        QTRY_VERIFY(!host->hasDialogs());
        QTRY_COMPARE(int(app->state().branches().size()), branches + 1);
        QTRY_VERIFY(!test::shownTexts(tab).filter(QStringLiteral("Whitefield")).isEmpty());
    }
};

// Covers the tab for a member who may not manage branches. The scripted service lets the test
// choose the exact permissions, and no sign-in to the in-process service is needed.
class TestBranchesReadOnly : public QObject {
    Q_OBJECT
    test::FakePlugins plugins;

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    void noButtonsWithoutManage() {
        test::SettingsService service;
        // The member may manage the business but not its branches, so a tab that asked for the
        // wrong permission would show its buttons here.
        service.shell.contexts.insert(1, test::context(1, {"business.manage"}));
        // Answers only the branch list. Returning nothing for other calls leaves them to the
        // shell's own script.
        service.handler = [](const test::ScriptedServer::Request& r, const QByteArray& path)
            -> std::optional<test::ScriptedServer::Response> {
            if (r.method == "GET" && path == "/businesses/1/branches")
                return test::ScriptedServer::json(
                    200, "{\"branches\":[{\"id\":11,\"code\":\"B1\",\"name\":\"MG Road\",\"addressLine1\":\"1 MG Road\","
                         "\"city\":\"Bengaluru\",\"walkInQueue\":true,\"onlineBooking\":false}]}");
            return std::nullopt;
        };
        auto state = test::signedIn(service.shell);
        // Declared after the service and the state, so the window and the tab in it are destroyed
        // before what they use.
        test::SettingsWindow window(state.get(), [](QWidget* scope) { return new BranchesTab(scope); });
        auto* tab = static_cast<BranchesTab*>(window.view);
        QTRY_VERIFY(tab->loader()->page());
        // The add button must not exist at all; being hidden or disabled would not do. The same
        // holds for the cards' edit buttons.
        QVERIFY(!tab->addButton());
        QVERIFY(tab->findChildren<QPushButton*>(QStringLiteral("editBranch")).isEmpty());
        QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("branchSubtitle"))->text(),
                 QStringLiteral("1 MG Road, Bengaluru · Walk-ins on · Online booking off"));
    }
};

// Two test classes share this one QApplication, which QTEST_MAIN does not provide for. Each test
// object lives in its own block, so the first is gone before the second starts. The failures of
// both are added up, and the exit code is 0 only when neither class had one.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failed = 0;
    {
        TestBranchDialog dialog;
        failed += QTest::qExec(&dialog, argc, argv);
    }
    {
        TestBranchesReadOnly readOnly;
        failed += QTest::qExec(&readOnly, argc, argv);
    }
    return failed;
}
#include "test_branch_dialog.moc"
