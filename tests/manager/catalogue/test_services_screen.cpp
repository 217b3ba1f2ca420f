// The Services page and its dialogs against the stand-in service: the blocks as the salon's menu reads,
// the "New package" rule, the service dialog's starting values, body and field errors, and the package
// dialog's "customers save nothing" line and delete.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/catalogue/list_row.h"
#include "manager/catalogue/service_dialogs.h"
#include "manager/catalogue/services_screen.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"

#include "catalogue_fixture.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

using namespace tavimo;
using test::click;
using test::shown;

// Opens the services page, or one of its dialogs alone, against a test server that is made anew
// for each test and data row. openPage waits until the list has loaded; tests then find rows by
// title and dialogs by type, act on them, and read back the rows, the request body or the texts
// under the inputs. A Save that works makes the page load its list again and replace its rows, so
// row() is asked anew after a change instead of keeping the pointer.
class TestServicesScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // The client in app talks to this server, so cleanup resets app first and the server last.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    QWidget* top = nullptr;
    ServicesScreen* screen = nullptr;

    // When called a second time in a test, it adds another page to the same scope, and screen then
    // means the new one, so row() and rowTitles() search only there.
    void openPage(bool dark = false) {
        top = app->window(dark, QSize(1100, 900));
        screen = new ServicesScreen(app->scope());
        ManagerScope* scope = app->scope();
        if (!scope->layout())
            (new QVBoxLayout(scope))->setContentsMargins(0, 0, 0, 0);
        scope->layout()->addWidget(screen);
        screen->show();
        QTRY_VERIFY(screen->loader()->page());
        QTest::qWait(30);
    }
    // Joins title and subtitle into one text so that a single comparison covers both. The rows
    // come in the order in which the page holds them, and the tests rely on that when they read a
    // row by its position.
    QStringList rowTitles(const QString& objectName) const {
        QStringList out;
        for (ListRow* row : screen->findChildren<ListRow*>(objectName))
            out << row->titleLabel()->text() + " | " + row->subtitleLabel()->text();
        return out;
    }
    // The first row with this title, or null. Null is an ordinary answer here: tests wait on it
    // both for a row to appear after a Save and for one to go after a delete.
    ListRow* row(const QString& title) const {
        for (ListRow* r : screen->findChildren<ListRow*>())
            if (r->titleLabel()->text() == title)
                return r;
        return nullptr;
    }
    // Waits up to 3 seconds for a dialog of type T inside the window and gives null if none comes.
    // It does not ask whether the dialog is visible, only whether it exists.
    template <typename T> T* openDialog() {
        if (!QTest::qWaitFor([this] { return top->findChild<T*>() != nullptr; }, 3000))
            return nullptr;
        QTest::qWait(20);
        return top->findChild<T*>();
    }
    // Leaves the salon its first services by id, as many as keep says, and hands the others to
    // another business. The packages still name the services that have left. It has to run before
    // openPage, because the page reads the list when it loads.
    void moveServicesAway(int keep) {
        auto lock = server->server().store().lock();
        lock.db().run("UPDATE services SET business_id = ? WHERE business_id = ? AND id NOT IN "
                      "(SELECT id FROM services WHERE business_id = ? ORDER BY id LIMIT ?)",
                      server->pendingSalonId(), server->salonId(), server->salonId(), keep);
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    void init() {
        server = std::make_unique<test::TestServer>();
        app = std::make_unique<test::SignedIn>(*server);
    }
    // The same order as in a destructor: first the plain pointers, then the client, then the
    // server under it.
    void cleanup() {
        screen = nullptr;
        top = nullptr;
        app.reset();
        server.reset();
    }

    // Packages first, then services under the categories they name; offer prices over the struck price.
    void menuBlocks() {
        openPage();
        // The number includes services that are not active: the same 16 rows are counted below,
        // "inactive" ones among them.
        QCOMPARE(screen->scaffold()->subtitleLabel()->text(), QStringLiteral("16 services"));
        QVERIFY(screen->newPackageButton()->isEnabled());
        const QStringList packages = rowTitles("packageRow");
        // A package's subtitle is made of the names of its services, joined by " + "; one that is
        // not sold has that added at the end.
        QCOMPARE(packages.value(0), QStringLiteral("Groom ready | Haircut (men) + Beard trim"));
        QCOMPARE(packages.value(2), QString::fromUtf8("Bridal glow (old) | Classic facial + Party makeup \u00b7 not on sale"));
        const QStringList services = rowTitles("serviceRow");
        QCOMPARE(services.size(), 16);
        QVERIFY(services.contains(QString::fromUtf8("Hair spa | 60 min \u00b7 inactive \u00b7 0 staff")));
        QVERIFY(services.contains(QString::fromUtf8("Bridal makeup at home | 180 min \u00b7 home service \u00b7 0 staff")));
        ListRow* colour = row("Global hair colour");
        QVERIFY(colour);
        // When a service has an offer, "price" shows the offer and "regularPrice" the higher price
        // struck out. A service without an offer has no second label at all, as the check on
        // "Beard trim" shows.
        QCOMPARE(colour->findChild<QLabel*>("price")->text(), QString::fromUtf8("\u20b92,999"));
        QLabel* regular = colour->findChild<QLabel*>("regularPrice");
        QVERIFY(regular && regular->font().strikeOut());
        QCOMPARE(regular->text(), QString::fromUtf8("\u20b93,500"));
        QVERIFY(!row("Beard trim")->findChild<QLabel*>("regularPrice"));
        test::saveShot(top, "catalogue-services-light");
        openPage(true);
        test::saveShot(top, "catalogue-services-dark");
    }

    // The two rows stand on either side of the limit: a package needs at least two services to
    // choose from.
    void newPackageNeedsTwoServices_data() {
        QTest::addColumn<int>("services");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    void newPackageNeedsTwoServices() {
        QFETCH(int, services);
        QFETCH(bool, enabled);
        moveServicesAway(services);
        openPage();
        QCOMPARE(screen->newPackageButton()->isEnabled(), enabled);
        QCOMPARE(screen->scaffold()->subtitleLabel()->text(), QString::number(services) + " services");
        // A package naming a service that is gone shows "?" in its place.
        QVERIFY(rowTitles("packageRow").value(0).contains("?"));
    }

    // A new service starts as the form says; the body goes out as typed; the service's field texts show
    // under their inputs and a later failure without any clears them.
    void serviceDialog() {
        openPage();
        QVERIFY(click(shown<QPushButton>(screen, "addService")));
        auto* dialog = openDialog<ServiceDialog>();
        QVERIFY(dialog);
        JsonBody body = dialog->body();
        // Compares the keys as a list, so their order in the request counts as well as their
        // names.
        QCOMPARE(body.keys(), (QStringList{"name", "categoryId", "price", "discountedPrice", "durationMinutes", "taxRateId",
                                           "description", "homeService", "status"}));
        QCOMPARE(body.value("durationMinutes").toInt(), 30);
        QVERIFY(body.value("taxRateId").isNull());
        QCOMPARE(body.value("homeService").toBool(), false);
        QCOMPARE(body.value("status").toString(), QStringLiteral("active"));
        // A category is already chosen when the form opens, so the user does not have to pick one
        // before saving.
        QVERIFY(body.value("categoryId").toInteger() > 0);
        test::saveShot(top, "catalogue-service-dialog");

        // The price is passed on as typed, with its spaces and comma, and is left for the service
        // to read. The minutes are turned into a number here, and "45 min" is not one, so null is
        // sent.
        shown<QLineEdit>(dialog, "Price")->setText(" 1,250 ");
        shown<QLineEdit>(dialog, "Minutes")->setText("45 min");
        body = dialog->body();
        QCOMPARE(body.value("price").toString(), QStringLiteral(" 1,250 "));
        QVERIFY(body.value("discountedPrice").isNull());
        QVERIFY(body.value("durationMinutes").isNull());

        QVERIFY(click(dialog->saveButton()));
        QVERIFY(!dialog->saveButton()->isEnabled());  // one request at a time
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        // The errors are kept under the names of the body's keys. The name was left empty and the
        // minutes went out as null, so both have to be there.
        QVERIFY(dialog->fieldErrors().contains("name"));
        QVERIFY(dialog->fieldErrors().contains("durationMinutes"));
        QVERIFY(!dialog->findChild<FormField*>()->error().isEmpty());
        test::saveShot(top, "catalogue-service-dialog-errors");

        // No answer at all: the earlier field texts go.
        server->server().setHandlerHook([](const std::string& method, const std::string&) {
            // A POST is held for 700 ms while the client waits only 200 ms, so the Save ends
            // without any answer. Other requests are not slowed down.
            if (method == "POST")
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
        });
        app->state().api().setAnswerTimeout(200);
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        QVERIFY(dialog->fieldErrors().isEmpty());
        QVERIFY(dialog->findChild<FormField*>()->error().isEmpty());
        server->server().setHandlerHook({});
        // The hook and the short timeout both have to be undone before the next Save; otherwise
        // that one would get no answer either.
        app->state().api().setAnswerTimeout(20000);

        shown<QLineEdit>(dialog, "Name")->setText("Scalp detox");
        shown<QLineEdit>(dialog, "Minutes")->setText("45");
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(row("Scalp detox"));
        // Exactly one reload: the two Saves that failed must not have made the page fetch its list
        // again.
        QCOMPARE(screen->reloads(), 1);
    }

    // A service changed far down the list is still where it was once the list has reloaded: the page is
    // not built afresh at the top.
    void saveKeepsThePlace() {
        openPage();
        // A lower window, so that the list is longer than its view and there is a scroll position
        // to lose.
        top->resize(1100, 680);
        auto* list = screen->findChild<QScrollArea*>("servicesList");
        QVERIFY(list);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTest::qWait(20);
        // A QPointer turns null by itself when its row is deleted. That is how the test later
        // learns that the old rows have been replaced.
        QPointer<ListRow> changed = screen->findChildren<ListRow*>("serviceRow").last();
        QTRY_VERIFY2(test::seenByUser(changed), qPrintable(test::unseen(changed)));
        const QString title = changed->titleLabel()->text();
        // Taken in the window's coordinates, so it depends on the scroll position; a list that
        // jumped back to the top would give another point.
        const QPoint place = changed->mapTo(top, QPoint());

        QTest::mouseClick(changed, Qt::LeftButton);
        auto* dialog = openDialog<ServiceDialog>();
        QVERIFY(dialog);
        shown<QLineEdit>(dialog, "Price")->setText("1234");
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(!changed);  // the list holds the new rows
        ListRow* again = row(title);
        QVERIFY(again);
        // Waits because the new rows may still need a layout pass before they are back in place.
        QTRY_COMPARE(again->mapTo(top, QPoint()), place);
        QTRY_VERIFY2(test::seenByUser(again), qPrintable(test::unseen(again)));
        QStringList texts;
        for (QLabel* l : again->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.join(' ').contains("1,234"), qPrintable(texts.join(" | ")));
    }

    // Separately: the chosen services at their selling prices; a price equal to the sum warns, one
    // hundredth below does not. Saved, the page lists it with its services.
    void packageDialog() {
        openPage();
        QVERIFY(click(screen->newPackageButton()));
        auto* dialog = openDialog<PackageDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->separateLine()->text(), QString::fromUtf8("Separately: \u20b90"));
        for (Chip* chip : dialog->findChildren<Chip*>())
            if (chip->label() == "Haircut (men)" || chip->label() == "Global hair colour")
                QVERIFY(click(chip));
        // A chosen chip shows a check mark, not only its tint; one not chosen shows none.
        for (Chip* chip : dialog->findChildren<Chip*>())
            QCOMPARE(!chip->icon().isNull(), chip->isChecked());
        // In hundredths: 350.00 for the haircut and 2,999.00 for the colour make 3,349.00. With
        // the colour's regular price of 3,500 the sum would be higher.
        QCOMPARE(dialog->separateSum(), qint64(35000 + 299900));  // the colour at its offer price
        auto* price = shown<QLineEdit>(dialog, QString::fromUtf8("Package price (\u20b9)"));
        price->setText("3,349");
        // The typed 3,349 equals the sum, so the package saves nothing. At 3348.99 it is one
        // hundredth cheaper and the warning has to go.
        QVERIFY(dialog->savesNothing());
        QVERIFY(dialog->separateLine()->text().endsWith("customers save nothing."));
        price->setText("3348.99");
        QVERIFY(!dialog->savesNothing());
        price->setText("lots");
        // A price that cannot be read does not count as saving nothing, even though the body sends
        // it as "0".
        QVERIFY(!dialog->savesNothing());
        QCOMPARE(dialog->body().value("price").toString(), QStringLiteral("0"));
        // A new package is sent without a status; only the dialog opened on an existing one
        // includes it, as the edit below shows.
        QVERIFY(!dialog->body().contains("status"));
        QCOMPARE(dialog->body().keys(), (QStringList{"name", "price", "description", "serviceIds"}));
        price->setText("3000");
        // Refused without a name: said on red; the next Save that works takes that note back.
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(NoteHost::of(top)->currentIsError() && !NoteHost::of(top)->currentText().isEmpty());
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        // Typed with spaces around it; the row is then found under the trimmed name.
        shown<QLineEdit>(dialog, "Name (e.g. Bridal glow, Groom combo)")->setText(" Colour & cut ");
        test::saveShot(top, "catalogue-package-dialog");
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(row("Colour & cut"));
        QVERIFY(NoteHost::of(top)->currentText().isEmpty());
        QCOMPARE(row("Colour & cut")->subtitleLabel()->text(), QStringLiteral("Haircut (men) + Global hair colour"));

        // Edit it: "On sale" is sent; deleting asks first and the page reloads without it.
        emit row("Colour & cut")->clicked();
        auto* edit = openDialog<PackageDialog>();
        QVERIFY(edit);
        QCOMPARE(edit->body().value("status").toString(), QStringLiteral("active"));
        QVERIFY(click(shown<QPushButton>(edit, "delete")));
        QWidget* question = nullptr;
        // The assignment is part of the condition, so each try searches again and question keeps
        // the result of the one that succeeded.
        QTRY_VERIFY((question = top->findChild<QWidget*>("confirmDialog")) != nullptr);
        QVERIFY(click(shown<QPushButton>(question, "confirm")));
        QTRY_VERIFY(!row("Colour & cut"));
    }

    // Without any category the dialog says why it cannot save instead of sending a service that cannot
    // be right.
    void serviceDialogWithoutCategories() {
        top = app->window(false, QSize(1100, 900));
        // Receives the dialog's result when it closes; until then done stays false.
        test::Answer<bool> answer;
        test::answerInto(ServiceDialog::open(app->scope(), app->state(), std::nullopt, {}, {}), &answer);
        auto* dialog = openDialog<ServiceDialog>();
        QVERIFY(dialog);
        QVERIFY(!dialog->saveButton()->isEnabled());
        QVERIFY(shown<QLabel>(dialog, "noCategories"));
        QVERIFY(click(shown<QPushButton>(dialog, "cancel")));
        QTRY_VERIFY(answer.done);
        // Cancel gives a real answer of false, which is not the same as an optional left empty.
        QCOMPARE(answer.value, std::optional<bool>(false));
    }

    // A delete the service refuses is said, and the package stays.
    void refusedPackageDeleteIsSaid() {
        // A second sign-in on the same server, as a receptionist, whose delete the service
        // refuses. The test uses this session's own window and not top.
        test::SignedIn desk(*server, {.login = server->logins().receptionist});
        QWidget* window = desk.window(false, QSize(1100, 900));
        // The dialog is opened directly with a package record, so the record is fetched through
        // the interface first.
        const QJsonObject packages = test::run(desk.api().get(desk.state().b() + "/packages"));
        const QJsonObject package = packages.value("packages").toArray().at(0).toObject();
        test::Answer<bool> answer;
        test::answerInto(PackageDialog::open(desk.scope(), desk.state(), package, {}), &answer);
        PackageDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<PackageDialog*>()) != nullptr);
        QTest::qWait(20);
        QVERIFY(click(shown<QPushButton>(dialog, "delete")));
        QWidget* question = nullptr;
        QTRY_VERIFY((question = window->findChild<QWidget*>("confirmDialog")) != nullptr);
        QTest::qWait(20);
        QVERIFY(click(shown<QPushButton>(question, "confirm")));
        QTRY_VERIFY(!NoteHost::of(window)->currentText().isEmpty());
        QVERIFY(NoteHost::of(window)->currentIsError());
        // The dialog answers only when it closes, so an open answer means that the refused delete
        // has not ended it.
        QVERIFY(!answer.done);
        QVERIFY(window->findChild<PackageDialog*>());
    }
};

QTEST_MAIN(TestServicesScreen)
#include "test_services_screen.moc"
