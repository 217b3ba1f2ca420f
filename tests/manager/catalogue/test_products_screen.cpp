// The "Products & stock" page against the stand-in service: quantities as every view writes them, the
// bodies of the stock dialogs, the Stock tab's identity (the same search fetches nothing), adjusting from a
// row, the product's history, the product form's new category made once, and purchases with their total
// and one key per press.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/product_detail.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/catalogue/products_screen.h"
#include "manager/catalogue/purchases_tab.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/catalogue/stock_tab.h"
#include "manager/catalogue/suppliers_tab.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/fault_proxy.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"
#include "widgets/stat_tile.h"

#include "catalogue_fixture.h"

#include <QApplication>
#include <QJsonObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

using namespace tavimo;
using test::click;
using test::shown;

// Runs the page in a window against a test server that is made anew for each test and each data
// row, so stock or purchases changed by one test never reach another. openPage builds the page and
// waitForTab brings its current tab to rest; a test then acts through the widgets and checks the
// outcome on the widgets, in the server's request log or by SQL on its store. A reload replaces
// the tab's widgets, so a test looks them up again after waitForTab instead of keeping old
// pointers. The functions that write quantities and request bodies are checked without opening a
// page.
class TestProductsScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // app is built from *server, so the server has to be made first and has to outlive it; cleanup
    // resets the two in the opposite order.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    // top and screen own nothing. They are set by openPage, and cleanup clears them before app
    // goes, so that neither is left pointing at a destroyed widget.
    QWidget* top = nullptr;
    ProductsScreen* screen = nullptr;

    // Can be called more than once in a test: top and screen then point at the newest page, and
    // helpers such as stock() and find() follow them. A wait that times out in here marks the test
    // as failed but returns from the helper alone, so the calling test still runs on.
    void openPage(bool dark = false) {
        top = app->window(dark, QSize(1200, 900));
        screen = new ProductsScreen(app->scope());
        ManagerScope* scope = app->scope();
        // A second openPage in the same test finds the layout of the first. Qt does not let a
        // widget take another layout while it has one, so one is made only when it is missing.
        if (!scope->layout())
            (new QVBoxLayout(scope))->setContentsMargins(0, 0, 0, 0);
        scope->layout()->addWidget(screen);
        screen->show();
        // Drops what was logged up to here, such as requests made while signing in or by an
        // earlier page, so that productQueries() starts from this page.
        server->clearRequests();
        waitForTab();
    }
    // The order of the waits matters. Straight after a submitted search the old tab is still in
    // place with its page loaded, so without the first pause the loader check would pass on the
    // old tab.
    void waitForTab() {
        QTest::qWait(20);  // a submitted search or filter builds the new tab on the next turn of the loop
        // The whole condition is evaluated again at each try, so it follows body() when the tab is
        // swapped during the wait. The order of the terms guards a missing body and a body that
        // has no loader yet.
        QTRY_VERIFY(screen->body() && screen->body()->findChild<Loader*>() &&
                    screen->body()->findChild<Loader*>()->page());
        // stock() is null on the other tabs, which lets them through at once. On the Stock tab a
        // loaded page is not enough: its model may still be waiting for the worker.
        QTRY_VERIFY(!stock() || !stock()->decoding());  // the stock rows are decoded on a worker
        QTest::qWait(30);
    }
    // Null when another tab is shown. It asks the screen each time, so the result is good only
    // until the next reload.
    StockTab* stock() const { return qobject_cast<StockTab*>(screen->body()); }
    // The query strings of the product list's GETs in the order of the log, so last() is the
    // latest fetch. endsWith leaves out longer paths about one product, such as one ending in
    // "/minimum".
    QStringList productQueries() const {
        QStringList out;
        for (const auto& r : server->requests())
            if (r.method == "GET" && r.path.endsWith("/products"))
                out << r.query;
        return out;
    }
    // Waits up to 4 seconds for a visible T, lets the window settle, then looks it up again
    // instead of keeping the first pointer, which may have gone in the meantime. An empty name
    // accepts any T. The result is null on a timeout, so callers check it before use.
    template <typename T> T* dialogOf(const QString& name = {}) {
        if (!QTest::qWaitFor([&] { return find<T>(name) != nullptr; }, 4000))
            return nullptr;
        QTest::qWait(30);
        return find<T>(name);
    }
    // The product form's dialog once its lists are in and its inputs show.
    QWidget* productForm() {
        QWidget* form = dialogOf<QWidget>("productDialog");
        // The dialog appears before its inputs do, so finding it is not enough: "productForm" is
        // there only after the lists have been read. Each of the two waits has its own 4 seconds,
        // and null comes back if either runs out.
        if (!form || !QTest::qWaitFor([form] { return form->findChild<QWidget*>("productForm") != nullptr; }, 4000))
            return nullptr;
        QTest::qWait(30);
        return form;
    }
    // The first visible match in the window. Hidden widgets are passed over, so a dialog that is
    // already hidden but not yet deleted counts as gone; the tests rely on this when they wait for
    // !find<T>(name).
    template <typename T> T* find(const QString& name) const {
        for (T* w : top->findChildren<T*>())
            if ((name.isEmpty() || w->objectName() == name) && w->isVisible())
                return w;
        return nullptr;
    }
    // Reads the server's own store under its lock, which is held until the function returns. A
    // query that yields no value gives -1, which no COUNT(*) can equal, so a failed read cannot
    // pass for an empty table.
    std::int64_t count(const char* sql) {
        auto lock = server->server().store().lock();
        return lock.db().integer(sql).value_or(-1);
    }

private slots:
    // Runs once, before the first test. cleanup does not undo these settings, so the asset
    // directory and the reduced motion hold for all the tests below.
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // Qt Test calls this before each test function and again for each row of its data table. A
    // test that needs another connection replaces app itself, as productFormShowsItsLoading does.
    void init() {
        server = std::make_unique<test::TestServer>();
        app = std::make_unique<test::SignedIn>(*server);
    }
    // The pointers go first, then the client, then the server it talks to. app may already be null
    // here, when a test had to reset it earlier; resetting it again does nothing.
    void cleanup() {
        screen = nullptr;
        top = nullptr;
        app.reset();
        server.reset();
    }

    // Trailing zeros after the point are dropped, and the point with them when nothing is left:
    // 12.500 reads 12.5 and 3.000 reads 3. The row "40" guards the other side: a zero that belongs
    // to a whole number must stay.
    void quantities_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12.500") << "12.500" << "12.5";
        QTest::newRow("3.000") << "3.000" << "3";
        QTest::newRow("0.000") << "0.000" << "0";
        QTest::newRow("40") << "40" << "40";
        QTest::newRow("-2.000") << "-2.000" << "-2";
        // QString() is null and not merely empty, and the test turns exactly that into a JSON
        // null. A quantity that is absent from a record is therefore written as 0.
        QTest::newRow("null") << QString() << "0";
    }
    void quantities() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // Inside this function the fetched column named shown hides the helper test::shown.
        QCOMPARE(_qty(value.isNull() ? QJsonValue() : QJsonValue(value)), shown);
    }

    // The mode decides both the key and the sign. A count goes out as countedQuantity; service use
    // goes out as a negative quantity with its type; a correction sends the signed text as it was
    // typed and has no type. A blank reason gets a default in the first two modes and stays an
    // empty string in the third.
    void adjustmentBodies_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("body");
        QTest::newRow("count") << "count" << "7" << "" << R"({"productId":5,"reason":"Stock count","countedQuantity":"7"})";
        QTest::newRow("use") << "service_use" << " 2 " << "" << R"({"productId":5,"reason":"Used in services","quantity":"-2","type":"service_use"})";
        // The minus sign is added only when it is missing: " 2 " becomes "-2", while "-2" stays as
        // it is and does not become "--2".
        QTest::newRow("use, signed") << "service_use" << "-2" << "x" << R"({"productId":5,"reason":"x","quantity":"-2","type":"service_use"})";
        // An empty quantity is not caught when the body is built: the sign is put before nothing
        // and "-" goes out.
        QTest::newRow("use, empty") << "service_use" << "" << "" << R"({"productId":5,"reason":"Used in services","quantity":"-","type":"service_use"})";
        QTest::newRow("correction") << "adjustment" << "+5" << " " << R"({"productId":5,"reason":"","quantity":"+5"})";
    }
    void adjustmentBodies() {
        QFETCH(QString, mode);
        QFETCH(QString, quantity);
        QFETCH(QString, reason);
        QFETCH(QString, body);
        // Compares the serialized text and not the parsed object, so the order of the keys is
        // checked along with their values.
        QCOMPARE(QString::fromUtf8(adjustmentBody(mode, 5, quantity, reason).toJson()), body);
    }

    // Covers the clean-up between the inputs and the request: texts are trimmed, a blank unit
    // falls back to "pcs", and prices are rewritten as plain decimals. Keys that can be blank
    // differ in how they say so: as an empty string, as null, or by being left out.
    void productAndSupplierBodies() {
        ProductInputs in;
        in.name = " Argan oil ";
        in.unit = " ";
        in.sellingPrice = "1,250.5";
        in.purchasePrice = "abc";
        in.openingStock = "  ";
        JsonBody body = productBody(in, true, 3, "INR");
        QCOMPARE(body.value("unit").toString(), QStringLiteral("pcs"));
        QCOMPARE(body.value("sku").toString(), QString(""));
        // toString() gives an empty text for a JSON null as well, so the comparison above cannot
        // tell the two apart. This line makes sure that a blank code is sent as a string.
        QVERIFY(body.value("sku").isString());
        // The grouping comma goes and two decimals are written: "1,250.5" becomes "1250.50". A
        // price that cannot be read, such as "abc", becomes "0" instead of being passed on.
        QCOMPARE(body.value("sellingPrice").toString(), QStringLiteral("1250.50"));
        QCOMPARE(body.value("purchasePrice").toString(), QStringLiteral("0"));
        // Only spaces were typed, so the key is left out altogether; it is not sent with a
        // quantity of zero.
        QVERIFY(!body.contains("openingStock"));
        in.openingStock = " 4 ";
        QCOMPARE(productBody(in, true, 3, "INR").value("openingStock").toObject(),
                 (QJsonObject{{"branchId", 3}, {"quantity", "4"}}));
        // The quantity is still " 4 " here. With the second argument false the opening stock is
        // not sent, whatever was typed.
        QVERIFY(!productBody(in, false, 3, "INR").contains("openingStock"));
        // The bytes sent: the keys in the service's order, the opening stock's too.
        QCOMPARE(productBody(in, true, 3, "INR").toJson(),
                 QByteArray(R"({"name":"Argan oil","sku":"","barcode":"","unit":"pcs","sellingPrice":"1250.50",)"
                            R"("purchasePrice":"0","categoryId":null,"supplierId":null,"retail":true,)"
                            R"("openingStock":{"branchId":3,"quantity":"4"}})"));
        // A blank phone and a blank e-mail are treated differently: the phone goes as null and the
        // e-mail as an empty string. The byte comparison below also fixes the order of the keys.
        const JsonBody supplier = supplierBody(" Kaveri ", "", " ", "", "", "");
        QVERIFY(supplier.value("phone").isNull());
        QCOMPARE(supplier.value("email").toString(), QString(""));
        QVERIFY(supplier.value("email").isString());
        QCOMPARE(supplier.toJson(),
                 QByteArray(R"({"name":"Kaveri","contactName":"","phone":null,"email":"","taxId":"","address":""})"));
    }

    // What passes is digits with at most one point and at least one digit, so ".5" and "5." are
    // fine and "." is not. The rule is narrower than Qt's own number parsing, which would take
    // "-1" and "1e3".
    void minimumChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("2.5") << "2.5" << true;
        QTest::newRow("2.50") << "2.50" << true;
        QTest::newRow(".5") << ".5" << true;
        QTest::newRow("5.") << "5." << true;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("a dot alone") << "." << false;
        QTest::newRow("1e3") << "1e3" << false;
    }
    void minimumChecks() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // An empty optional means that the text is accepted; otherwise it holds the message for
        // the user, which is the same for each refused row.
        const std::optional<QString> problem = minimumProblem(typed);
        QCOMPARE(!problem.has_value(), accepted);
        if (problem)
            QCOMPARE(*problem, QStringLiteral("Enter a number, for example 5 (0 for no alert)."));
    }

    // The tiles and table of the branch; a submitted search and the filter change the identity, the same
    // search again fetches nothing, and changing tabs keeps both.
    void stockTabIdentity() {
        openPage();
        // The start of each expected query. The search and the filter are appended after it, in
        // that order.
        const QString branch = "branchId=" + QString::number(*app->state().branchId());
        QCOMPARE(stock()->model()->records().size(), 40);
        QList<StatTile*> tiles;  // StatTile has no meta-object of its own: find it by its C++ type
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (auto* tile = dynamic_cast<StatTile*>(w))
                tiles << tile;
        // The tiles are taken in the order in which the page holds them: first the number of
        // products, then those running low. The 6 is the same number that the low-stock filter
        // returns further down, once the search is cleared.
        QCOMPARE(tiles.value(0)->value(), QStringLiteral("40"));
        QCOMPARE(tiles.value(1)->value(), QStringLiteral("6"));
        QCOMPARE(tiles.value(1)->accent(), QColor(0xFFD97706));
        test::saveShot(top, "catalogue-stock-light");

        auto* search = shown<QLineEdit>(screen, "stockSearch");
        // The spaces are there on purpose. They must be gone both from the query, which ends in
        // q=argan, and from the field of the new tab, which reads "argan".
        search->setText("  argan ");
        QTest::keyClick(search, Qt::Key_Return);
        waitForTab();
        QCOMPARE(productQueries().last(), branch + "&q=argan");
        QCOMPARE(stock()->model()->records().size(), 3);
        // Looked up again because the search built a new tab; the pointer in search belongs to the
        // old one.
        QCOMPARE(shown<QLineEdit>(screen, "stockSearch")->text(), QStringLiteral("argan"));
        // That nothing is fetched leaves no event to wait for. The count is taken before the
        // second Enter and compared after a fixed pause that gives a stray request time to arrive.
        const int fetched = int(productQueries().size());
        QTest::keyClick(shown<QLineEdit>(screen, "stockSearch"), Qt::Key_Return);
        QTest::qWait(100);
        QCOMPARE(int(productQueries().size()), fetched);

        QVERIFY(click(shown<Chip>(screen, "lowOnly")));
        waitForTab();
        QCOMPARE(productQueries().last(), branch + "&q=argan&lowOnly=1");
        // Goes to another tab and back, which builds the Stock tab anew. The search and the filter
        // survive because the screen holds them and not the tab, and the chip has to come up
        // checked to match.
        screen->setTab("suppliers");
        waitForTab();
        test::saveShot(top, "catalogue-suppliers-light");
        screen->setTab("stock");
        waitForTab();
        QCOMPARE(screen->search(), QStringLiteral("argan"));
        QVERIFY(screen->lowOnly());
        QVERIFY(shown<Chip>(screen, "lowOnly")->isChecked());

        // A search of spaces alone counts as no search: q leaves the query entirely, while the
        // filter, which was not touched, stays. The list then holds the 6 low products of the
        // whole branch.
        shown<QLineEdit>(screen, "stockSearch")->setText("   ");
        QTest::keyClick(shown<QLineEdit>(screen, "stockSearch"), Qt::Key_Return);
        waitForTab();
        QCOMPARE(productQueries().last(), branch + "&lowOnly=1");
        QCOMPARE(stock()->model()->records().size(), 6);
        screen->setTab("purchases");
        waitForTab();
        auto* tree = screen->body()->findChild<QTreeView*>("purchases");
        QVERIFY(tree);
        tree->expand(tree->model()->index(0, 0));
        QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 3);  // two lines and "Edit purchase"
        test::saveShot(top, "catalogue-purchases-light");
        // Puts a second page into the same scope. From here top and screen mean the dark one.
        openPage(true);
        test::saveShot(top, "catalogue-stock-dark");
    }

    // Nothing found: the empty state says what the filter means.
    void emptyStates() {
        openPage();
        screen->setSearch("no such thing");
        waitForTab();
        QVERIFY(screen->findChild<QLabel*>() != nullptr);
        // Reads the current body at each call, because each change of search or filter builds a
        // new one. Hidden labels are left out, so a text counts only when the user could read it.
        const auto titles = [this] {
            QStringList out;
            for (QLabel* label : screen->body()->findChildren<QLabel*>())
                if (label->isVisible())
                    out << label->text();
            return out;
        };
        QVERIFY2(titles().contains("No products yet"), qPrintable(titles().join('|')));
        // The search from above still applies, so the list is empty for two reasons. The wording
        // about low stock is the one that has to win.
        screen->setLowOnly(true);
        waitForTab();
        QVERIFY2(titles().contains("Nothing is running low"), qPrintable(titles().join('|')));
        QVERIFY(titles().contains("Set a minimum on a product to be told when it runs low."));
    }

    // The supplier form and a product's minimum, light and dark: a new minimum is sent as typed and the
    // history shows it after the save.
    void supplierAndMinimumDialogs_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void supplierAndMinimumDialogs() {
        QFETCH(bool, dark);
        const QString mode = dark ? "dark" : "light";
        openPage(dark);
        screen->setTab("suppliers");
        waitForTab();
        QVERIFY(click(shown<QPushButton>(screen, "tabAction")));
        QWidget* supplier = dialogOf<QWidget>("supplierDialog");
        QVERIFY(supplier);
        test::saveShot(top, "catalogue-supplier-dialog-" + mode);
        QVERIFY(DialogHost::dismiss(supplier));
        // A dismissed dialog may take a few turns of the event loop to go, so the test waits for
        // it before it changes tabs.
        QTRY_VERIFY(!find<QWidget>("supplierDialog"));

        screen->setTab("stock");
        waitForTab();
        const qint64 id = json::id(stock()->model()->record(0).value("id")).value_or(-1);
        ProductDialog::open(screen, app->state(), id);
        ProductDialog* detail = dialogOf<ProductDialog>();
        QVERIFY(detail);
        // The dialog opens before its product has been fetched; its tiles exist only once the
        // loader shows the page.
        QTRY_VERIFY(detail->loader()->page());
        if (dark)
            test::saveShot(top, "catalogue-product-detail-dark");
        // Found by name as a plain QWidget, since findChild cannot search for StatTile by type;
        // where its value is needed, it is cast with dynamic_cast.
        auto* tile = detail->findChild<QWidget*>("minimumTile");
        QVERIFY(tile);
        // "Minimum (tap to change)" keeps to one line in the 680-wide dialog: the tile is no taller than
        // the others.
        for (QWidget* w : detail->findChildren<QWidget*>())
            if (auto* other = dynamic_cast<StatTile*>(w); other && other != tile)
                QCOMPARE(tile->heightForWidth(tile->width()), other->heightForWidth(other->width()));
        QTest::mouseClick(tile, Qt::LeftButton);
        QWidget* ask = dialogOf<QWidget>("saveDialog");
        QVERIFY(ask);
        auto* field = ask->findChild<FormField*>("askField")->input();
        // The field may start with the present minimum. Selecting its text first makes the typed 9
        // replace it; otherwise the digit would be added to what is there.
        field->selectAll();
        QTest::keyClicks(field, "9");
        test::saveShot(top, "catalogue-minimum-dialog-" + mode);
        // Cleared just before the press, so the PUT counted below can only come from this Save.
        server->clearRequests();
        QVERIFY(click(shown<QPushButton>(ask, "confirm")));
        QTRY_VERIFY(!find<QWidget>("saveDialog"));
        QTRY_COMPARE(server->count("PUT", "/businesses/" + QString::number(server->salonId()) + "/branches/" +
                                              QString::number(*app->state().branchId()) + "/products/" +
                                              QString::number(id) + "/minimum"),
                     1);
        // The tile is rebuilt when the detail reloads after the save, so it is looked up at each
        // try. While there is no page the result is an empty text, which differs from "9" and
        // keeps the wait going.
        const auto minimum = [&] {
            auto* shownTile = detail->loader()->page() ? dynamic_cast<StatTile*>(detail->findChild<QWidget*>("minimumTile"))
                                                       : nullptr;
            return shownTile ? shownTile->value() : QString();
        };
        QTRY_COMPARE(minimum(), QStringLiteral("9"));
        QVERIFY(DialogHost::dismiss(detail));
        QTRY_VERIFY(!find<ProductDialog>({}));
    }

    // "Adjust" in a row opens the adjustment; a count saves once and the tab reloads with the new stock.
    // A click elsewhere on the row opens the product's history.
    void adjustAndHistory() {
        openPage();
        QListView* table = stock()->table();
        // Stays -1 when the product is not in the list, and the check after the loop then stops
        // the test before a wrong row is clicked.
        int row = -1;
        for (int i = 0; i < stock()->model()->records().size(); ++i)
            if (stock()->model()->record(i).value("name").toString() == "Beard oil 30 ml")
                row = i;
        QVERIFY(row >= 0);
        // The row may be below the visible part of the list. Its rectangle would then lie outside
        // the viewport and the click would miss it, so it is scrolled into view before the
        // rectangle is read.
        table->scrollTo(stock()->model()->index(row));
        QTest::qWait(30);
        const QRect rect = table->visualRect(stock()->model()->index(row));
        // "Adjust" is not a child widget that could be looked up, so its place inside the row
        // comes from the delegate. The click goes to the viewport, which is where an item view
        // takes its mouse events.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, StockDelegate::adjustRect(rect).center());
        QWidget* adjust = dialogOf<QWidget>("adjustDialog");
        QVERIFY(adjust);
        // The counted quantity has to have the focus when the dialog opens, so that the user can
        // type at once. The cast only gives both sides of the comparison the same type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shown<QLineEdit>(adjust, "Counted quantity")));
        QTest::keyClicks(shown<QLineEdit>(adjust, "Counted quantity"), "7");
        test::saveShot(top, "catalogue-adjust");
        QVERIFY(click(shown<QPushButton>(adjust, "confirm")));
        QTRY_VERIFY(!find<QWidget>("adjustDialog"));
        // The typed 7 comes back from the service with three decimals, as "7.000". The row number
        // still holds because an adjustment does not move the product in the list.
        QTRY_COMPARE(stock()->model()->record(row).value("stock").toString(), QStringLiteral("7.000"));

        table = stock()->table();  // the reload built the table afresh
        table->scrollTo(stock()->model()->index(row));
        QTest::qWait(30);
        const QRect again = table->visualRect(stock()->model()->index(row));
        // A point 40 pixels from the left edge, at half the row's height, lies outside the
        // "Adjust" area, so the same row now opens the product.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(again.left() + 40, again.center().y()));
        ProductDialog* detail = dialogOf<ProductDialog>();
        QVERIFY(detail);
        QTRY_VERIFY(detail->loader()->page());
        auto* movements = detail->findChild<QListView*>("movements");
        QVERIFY(movements);
        // The newest movement comes first, so row 0 is the count that was just saved. No reason
        // was typed, which is why the default "Stock count" has to appear in it.
        const QString first = movements->model()->index(0, 0).data().toString();
        QVERIFY2(first.startsWith("Count \u00b7 "), qPrintable(first));
        QVERIFY2(first.contains("Stock count"), qPrintable(first));
        test::saveShot(top, "catalogue-product-detail");

        // Deleted meanwhile elsewhere: the refused delete is said and the history stays open.
        {
            // The inner block gives the lock back before the click below, so that the server can
            // use its store to answer the delete.
            auto lock = server->server().store().lock();
            lock.db().run("UPDATE products SET deleted_at = 1 WHERE name = 'Beard oil 30 ml'");
        }
        QVERIFY(click(shown<QPushButton>(detail, "delete")));
        QWidget* question = dialogOf<QWidget>("confirmDialog");
        QVERIFY(question);
        QVERIFY(click(shown<QPushButton>(question, "confirm")));
        QTRY_VERIFY(!NoteHost::of(top)->currentText().isEmpty());
        QVERIFY(NoteHost::of(top)->currentIsError());
        // The refusal must not close the dialog. This is checked after the note has appeared, when
        // the answer has already been dealt with.
        QVERIFY(find<ProductDialog>({}));
    }

    // From the keyboard: the arrows move along the rows, Enter opens the product, Right then Enter adjusts it.
    void stockRowsByKeyboard() {
        openPage();
        QListView* table = stock()->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        // Sets the starting row explicitly, so that one press of Down has to end on row 1 whatever
        // was current before.
        table->setCurrentIndex(stock()->model()->index(0));
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 1);
        // Kept as text, because the model it is read from is replaced when the tab reloads. The
        // adjustment's title is compared with it at the end, which proves that Enter acted on the
        // second row.
        const QString second = stock()->model()->record(1).value("name").toString();
        QTest::keyClick(table, Qt::Key_Return);
        ProductDialog* detail = dialogOf<ProductDialog>();
        QVERIFY(detail);
        QTRY_VERIFY(detail->loader()->page());
        QVERIFY(DialogHost::dismiss(detail));
        QTRY_VERIFY(!find<ProductDialog>({}));
        waitForTab();  // closing the detail reloads the tab

        // The reload made a new table, so the focus and the current row have to be set again.
        table = stock()->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        table->setCurrentIndex(stock()->model()->index(1));
        // Right keeps the current row and moves on to its "Adjust". Enter then opens the
        // adjustment, where without this key it opened the product.
        QTest::keyClick(table, Qt::Key_Right);
        test::saveShot(top, "catalogue-stock-keyboard-adjust");
        QTest::keyClick(table, Qt::Key_Return);
        QWidget* adjust = dialogOf<QWidget>("adjustDialog");
        QVERIFY(adjust);
        QCOMPARE(qobject_cast<DialogFrame*>(adjust)->titleLabel()->text(), second);
        QVERIFY(DialogHost::dismiss(adjust));
    }

    // A Save that made the new category and then failed keeps it chosen and clears its name, so the next
    // Save makes no second one.
    void productFormMakesTheCategoryOnce() {
        openPage();
        QVERIFY(click(screen->action()));
        QWidget* form = productForm();
        QVERIFY(form);
        QTest::keyClicks(shown<QLineEdit>(form, "or a new category"), "Gift sets");
        test::saveShot(top, "catalogue-product-form");
        QVERIFY(click(shown<QPushButton>(form, "confirm")));  // no name: refused after the category was made
        // Save is enabled again once the attempt has ended, so the store and the form are read
        // only after that.
        QTRY_VERIFY(shown<QPushButton>(form, "confirm")->isEnabled());
        QCOMPARE(count("SELECT COUNT(*) FROM product_categories WHERE name = 'Gift sets'"), std::int64_t(1));
        // The cleared name is what prevents the duplicate: the next Save finds no new category to
        // make and uses the one chosen in the drop-down.
        QVERIFY(shown<QLineEdit>(form, "or a new category")->text().isEmpty());
        FormDropDown* category = nullptr;
        for (FormDropDown* d : form->findChildren<FormDropDown*>())
            if (d->label() == "Category")
                category = d;
        QVERIFY(category);
        QCOMPARE(category->currentText(), QStringLiteral("Gift sets"));
        QVERIFY(NoteHost::of(top)->currentIsError());  // the refusal is said on red
        QTest::keyClicks(shown<QLineEdit>(form, "Name (e.g. Argan shampoo 250 ml)"), "Festive box");
        QVERIFY(click(shown<QPushButton>(form, "confirm")));
        QTRY_VERIFY(!find<QWidget>("productDialog"));
        // Saved: the red note of the failed Save does not stay to say otherwise.
        QVERIFY(!NoteHost::of(top)->currentIsError() || NoteHost::of(top)->currentText().isEmpty());
        QCOMPARE(count("SELECT COUNT(*) FROM product_categories WHERE name = 'Gift sets'"), std::int64_t(1));
        // One category alone would not show where the product went. The join checks that the
        // product was saved into the category made by the failed attempt.
        QCOMPARE(count("SELECT COUNT(*) FROM products p JOIN product_categories c ON c.id = p.category_id "
                       "WHERE p.name = 'Festive box' AND c.name = 'Gift sets'"),
                 std::int64_t(1));
    }

    // "New product" opens its dialog at once, with the loader while the product list is fetched and read on
    // a worker, Save disabled; the inputs come with the categories. A list that cannot be read says so in the
    // dialog, and "Try again" brings the form.
    void productFormShowsItsLoading() {
        // Stands between the client and the server so that a single request can be made to fail.
        // It is local to this test, so the client that uses it must be gone before the function
        // ends.
        test::FaultProxy proxy(server->port());
        test::SignedIn::Options through;
        through.baseUrl = proxy.baseUrl();
        // Replaces the client that init() signed in, which talks to the server directly.
        app = std::make_unique<test::SignedIn>(*server, through);
        openPage();
        // Added only after openPage, because the Stock tab fetches products too and would have
        // used up the one failure. It strikes once, so "Try again" gets through without the rule
        // being taken away.
        proxy.addRule({"GET", "/products", test::Fault::BadGateway, 1});
        QVERIFY(click(screen->action()));
        // Uses find and not dialogOf, so there is no waiting: the dialog must already be there
        // when the click returns.
        auto* dialog = find<DialogFrame>("productDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("New product"));
        auto* loader = dialog->findChild<Loader*>("productFormLoader");
        QVERIFY(loader);
        QCOMPARE(loader->view(), Loader::View::Spinner);
        QVERIFY(!shown<QPushButton>(dialog, "confirm")->isEnabled());
        test::saveShot(top, "catalogue-product-form-loading");
        QTRY_COMPARE(loader->view(), Loader::View::Failure);
        QVERIFY(!shown<QPushButton>(dialog, "confirm")->isEnabled());
        test::saveShot(top, "catalogue-product-form-failed");
        QPushButton* again = nullptr;
        // Looks for the button by the loader's own text constant, so a change of its wording does
        // not break the test.
        for (QPushButton* b : loader->findChildren<QPushButton*>())
            if (b->text() == Loader::tryAgainText && b->isVisible())
                again = b;
        QVERIFY(click(again));
        QTRY_COMPARE(loader->view(), Loader::View::Page);
        // Save follows the loader: it is disabled during the spinner and the failure, and enabled
        // once the page with the inputs is shown.
        QVERIFY(shown<QPushButton>(dialog, "confirm")->isEnabled());
        QTRY_VERIFY(shown<QLineEdit>(dialog, "Name (e.g. Argan shampoo 250 ml)")->hasFocus());
        test::saveShot(top, "catalogue-product-form-loaded");
        QVERIFY(DialogHost::dismiss(dialog));
        // cleanup would do this too late, since it runs after the proxy has been destroyed. The
        // two pointers are cleared first because their widgets go with app.
        screen = nullptr;
        top = nullptr;
        app.reset();  // before the proxy it talks through
    }

    // A refused product or supplier save shows the service's texts under the inputs they are about, and
    // the note names the first problem; nothing is made.
    void refusedSavesShowTheServiceTexts_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label"); // the input typed into and refused
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // The name and the typed text are both empty, so the name field is left untouched and is
        // itself the input that gets refused.
        QTest::newRow("product without a name") << "productDialog" << "" << "Name (e.g. Argan shampoo 250 ml)" << ""
                                                << "Enter the product name.";
        QTest::newRow("product with an unreadable opening stock")
            << "productDialog" << "Rose water" << "Opening stock at Indiranagar (optional)" << "lots"
            << "Enter a quantity, for example 2.";
        QTest::newRow("supplier with a bad e-mail") << "supplierDialog" << "Leaf Traders" << "Email" << "leaf"
                                                    << "Enter a valid e-mail address.";
        QTest::newRow("supplier with a bad phone") << "supplierDialog" << "Leaf Traders" << "Phone" << "12"
                                                   << "Enter a valid phone number.";
    }
    void refusedSavesShowTheServiceTexts() {
        QFETCH(QString, dialog);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        openPage();
        if (dialog == "supplierDialog") {
            screen->setTab("suppliers");
            waitForTab();
            QVERIFY(click(shown<QPushButton>(screen, "tabAction")));
        } else {
            QVERIFY(click(screen->action()));
        }
        // The product form needs the longer wait, because its inputs come only with its lists. The
        // supplier dialog can be used as soon as it shows.
        QWidget* form = dialog == "productDialog" ? productForm() : dialogOf<QWidget>(dialog);
        QVERIFY(form);
        const QString nameLabel = dialog == "supplierDialog" ? "Name" : "Name (e.g. Argan shampoo 250 ml)";
        QTest::keyClicks(shown<QLineEdit>(form, nameLabel), name);
        if (!typed.isEmpty())
            QTest::keyClicks(shown<QLineEdit>(form, label), typed);
        // Counts the table that the dialog would write to. The same query after the refusal must
        // give the same number, whatever the store held at the start.
        const std::int64_t before = count(dialog == "supplierDialog" ? "SELECT COUNT(*) FROM suppliers" : "SELECT COUNT(*) FROM products");
        QVERIFY(click(shown<QPushButton>(form, "confirm")));
        // The error text belongs to the field around the input and not to the line edit. The cast
        // gives null if the parent is something else, and the check below reports that.
        auto* field = qobject_cast<LabelledField*>(shown<QLineEdit>(form, label)->parentWidget());
        QVERIFY(field);
        QTRY_COMPARE(field->error(), text);
        // Compared without waiting: by the time the field shows its error, the note must already
        // carry the same text.
        QCOMPARE(NoteHost::of(top)->currentText(), text);
        QCOMPARE(count(dialog == "supplierDialog" ? "SELECT COUNT(*) FROM suppliers" : "SELECT COUNT(*) FROM products"), before);
        if (QTest::currentDataTag() == QByteArray("supplier with a bad e-mail"))
            test::saveShot(top, "catalogue-supplier-refused");
        QVERIFY(DialogHost::dismiss(form));
        QTRY_VERIFY(!find<QWidget>(dialog));
    }

    // The total shown: each line's cost × quantity rounded to the hundredth; what goes out by method; a
    // fresh key for every press.
    void purchaseDialog() {
        openPage();
        screen->setTab("purchases");
        waitForTab();
        QVERIFY(click(screen->action()));
        auto* dialog = dialogOf<PurchaseDialog>();
        QVERIFY(dialog);
        // A purchase without any line cannot be saved, so the button starts disabled.
        QVERIFY(!dialog->saveButton()->isEnabled());
        // The line takes its cost from the product's purchasePrice, so the usual price does not
        // have to be typed again.
        dialog->addLine(QJsonObject{{"id", 1}, {"name", "Argan shampoo 250 ml"}, {"purchasePrice", "280.00"}});
        QCOMPARE(dialog->lines().value(0).cost, QStringLiteral("280.00"));
        dialog->setLine(0, "0.333", "12.50");
        // The total is counted in hundredths: 0.333 × 12.50 = 4.1625, which is rounded to 4.16 and
        // gives 416.
        QCOMPARE(dialog->total(), qint64(416));
        QCOMPARE(dialog->totalLabel()->text(), QString::fromUtf8("Total \u20b94.16"));
        // This choice exists only in the dialog. The body splits it into the payment method "cash"
        // and a fromCashRegister flag set to true.
        dialog->setMethod("cash_drawer");
        JsonBody body = dialog->body();
        QCOMPARE(body.toJson(), QByteArray(R"({"supplierId":null,"items":[{"productId":1,"quantity":"0.333","unitCost":"12.50"}],)"
                                           R"("recordExpense":true,"paymentMethod":"cash","fromCashRegister":true})"));
        // No reference was entered, and the key is left out instead of being sent empty.
        QVERIFY(!body.contains("reference"));
        QCOMPARE(body.value("paymentMethod").toString(), QStringLiteral("cash"));
        QCOMPARE(body.value("fromCashRegister").toBool(), true);
        QCOMPARE(body.value("recordExpense").toBool(), true);
        // The drawer is still the chosen method, but without an expense nothing is taken from it,
        // so the flag has to turn false.
        dialog->setExpense(false);
        QCOMPARE(dialog->body().value("fromCashRegister").toBool(), false);
        // Text that cannot be read adds nothing to the total. The cost is sent as "0", but the
        // quantity goes out just as it was typed, which is what gets the two Saves below refused.
        dialog->setLine(0, "x", "abc");
        QCOMPARE(dialog->total(), qint64(0));
        QCOMPARE(dialog->body().value("items").toArray().at(0).toObject().value("unitCost").toString(), QStringLiteral("0"));
        QCOMPARE(dialog->body().value("items").toArray().at(0).toObject().value("quantity").toString(), QStringLiteral("x"));
        QTRY_COMPARE(shown<QWidget>(dialog, "purchaseLine") != nullptr, true);
        // The fields start filled, so their columns are named above them, each over its field.
        QLabel* qtyLabel = shown<QLabel>(dialog, "qtyLabel");
        QLabel* costLabel = shown<QLabel>(dialog, "costLabel");
        QVERIFY(qtyLabel && costLabel);
        QCOMPARE(qtyLabel->text(), QStringLiteral("Qty"));
        QCOMPARE(costLabel->text(), QString::fromUtf8("Cost each (\u20b9)"));
        QWidget* line = shown<QWidget>(dialog, "purchaseLine");
        QLineEdit* qty = shown<QLineEdit>(line, "Qty");
        QLineEdit* cost = shown<QLineEdit>(line, QString::fromUtf8("Cost each (\u20b9)"));
        QVERIFY(qty && cost);
        // The headings and the fields need not share a parent, so their positions are compared in
        // the dialog's coordinates.
        QCOMPARE(qtyLabel->mapTo(dialog, QPoint()).x(), qty->mapTo(dialog, QPoint()).x());
        QCOMPARE(costLabel->mapTo(dialog, QPoint()).x(), cost->mapTo(dialog, QPoint()).x());
        QVERIFY(qtyLabel->mapTo(dialog, QPoint()).y() < qty->mapTo(dialog, QPoint()).y());
        test::saveShot(top, "catalogue-purchase-dialog");

        // Refused twice: each press had its own key. A line's text names its product.
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        QVERIFY2(NoteHost::of(top)->currentText().startsWith("Argan shampoo 250 ml: "),
                 qPrintable(NoteHost::of(top)->currentText()));
        // Read after the first attempt has ended and before the second press replaces it.
        const QString firstKey = dialog->lastKey();
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        QVERIFY(!dialog->lastKey().isEmpty());
        QVERIFY(dialog->lastKey() != firstKey);

        // Taken after the two refusals, so the count at the end shows that the one good press made
        // exactly one purchase.
        const std::int64_t before = count("SELECT COUNT(*) FROM purchases");
        // Mends the quantity that was refused, so this press is expected to succeed and close the
        // dialog.
        dialog->setLine(0, "2", "280");
        dialog->setExpense(true);
        dialog->setMethod("upi");
        QVERIFY(click(dialog->saveButton()));
        QTRY_VERIFY(!find<PurchaseDialog>({}));
        QCOMPARE(count("SELECT COUNT(*) FROM purchases"), before + 1);
        waitForTab();
        auto* tree = screen->body()->findChild<QTreeView*>("purchases");
        QVERIFY(tree);
        // The new purchase is at the top of the list. No supplier was chosen, there is one line,
        // and the expense was switched on again, and each of these shows in the row's text.
        QVERIFY(tree->model()->index(0, 0).data().toString().startsWith("No supplier\n"));
        QVERIFY(tree->model()->index(0, 0).data().toString().contains(" \u00b7 1 product \u00b7 in Expenses"));
    }
};

QTEST_MAIN(TestProductsScreen)
#include "test_products_screen.moc"
