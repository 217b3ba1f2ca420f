// The customer book against the stand-in service: the rows decoded off the UI thread (bad amounts, missing
// ids, replies that are not the list), the query from the search and the segment, the detail column's
// width, a new customer from the dialog to the opened detail, the chips and the loyalty card's checks, and
// what a receptionist is not offered.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/customers/customer_detail_panel.h"
#include "manager/customers/customer_list.h"
#include "manager/customers/customer_loyalty_card.h"
#include "manager/customers/customer_rows.h"
#include "manager/customers/customers_screen.h"
#include "manager/customers/new_customer_dialog.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/stat_tile.h"
#include "money/money.h"
#include "support/seen.h"

#include "support/paint_counter.h"
#include "support/screen_fixture.h"
#include "platform/network.h"

#include <QCheckBox>
#include <QJsonDocument>
#include "widgets/tavimo_select.h"
#include <QJsonArray>
#include <QLineEdit>
#include <QKeySequence>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

using namespace tavimo;
using namespace tavimo::test;

// Drives the real customers page in a window against an in-process test server, and checks the row
// decoder, the column fitting and the loyalty texts directly without a window. One server serves
// the whole run, while each test gets a fresh sign-in, so what a test writes to the server's store
// is still there for the tests after it. The page tests follow one path: open the page, wait until
// the list has loaded and decoded, click a row, wait for the detail, then compare widgets, the
// model and the requests the server recorded. Slots ending in _data supply the rows for the slot
// of the same name.
class TestCustomersScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Declared before the sign-in because members are destroyed in reverse order: the sign-in,
    // which was built on a reference to this server, goes first.
    std::unique_ptr<TestServer> server;
    // Rebuilt by init() before each test; a test that needs another login or options replaces it
    // itself.
    std::unique_ptr<SignedIn> app;
    // The window of the page under test, borrowed from the sign-in and not deleted here. Dialogs
    // are looked up from it, since they are not searched for under the page.
    QWidget* top = nullptr;

    // Opens the page in a window of fixed size and returns once the list has settled. Tests that
    // need another size, or that watch the moment before the list loads, build the page
    // themselves.
    CustomersScreen* openPage(bool dark = false) {
        top = app->window(dark, QSize(1400, 900));
        auto* page = new CustomersScreen(app->scope());
        app->scope()->layout()->addWidget(page);
        page->show();
        waitForList(page);
        return page;
    }
    // Null while the list area holds something other than a CustomerList, for example before the
    // first reply; waitForList() relies on that.
    static CustomerList* list(CustomersScreen* page) { return qobject_cast<CustomerList*>(page->list()->page()); }
    // The end of loading is not enough, because the rows are decoded after the reply is in. The
    // wait ends on an error, or when a CustomerList exists and has stopped decoding; only then are
    // row counts and row positions steady. A search that matches nobody passes too.
    static bool waitForList(CustomersScreen* page) {
        return QTest::qWaitFor(
            [page] {
                return !page->list()->isLoading() && (page->list()->hasError() || (list(page) && !list(page)->decoding()));
            },
            8000);
    }
    // The detail is null until a customer is chosen, and its panel exists before its content, so
    // the three conditions are tested in this order.
    static bool waitForDetail(CustomersScreen* page) {
        return QTest::qWaitFor(
            [page] { return page->detail() && !page->detail()->isLoading() && page->detail()->page(); }, 8000);
    }
    // The raw query strings of the list requests, in the order the server recorded them. The path
    // must end in "/customers", which leaves out requests below a single customer. A fetch without
    // filters counts as an empty string, so it still adds an entry.
    QStringList listQueries() const {
        QStringList out;
        for (const auto& r : server->requests())
            if (r.method == "GET" && r.path.endsWith("/customers"))
                out << r.query;
        return out;
    }

private slots:
    // Called by Qt Test once, before the first init(), which needs the server.
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<TestServer>();
    }
    void init() { app = std::make_unique<SignedIn>(*server, SignedIn::Options{.answerTimeout = 3000}); }
    // Qt Test calls this after a failed test as well. The window pointer is dropped before the
    // sign-in it came from.
    void cleanup() {
        top = nullptr;
        app.reset();
    }

    // The phone column is as wide as the widest phone the list holds, wherever in the batches it comes (the
    // list measures a phone whole only when its characters could make it wider); an e-mail is a name and
    // may give way.
    void phoneColumnFitsTheWidestPhone_data() {
        // Each inner list is one batch, appended on its own.
        QTest::addColumn<QList<QStringList>>("batches");
        QTest::addColumn<QString>("widest");
        // All four phones have 11 characters, so length alone cannot pick the widest. The zeros
        // come in the second batch, so the column has to grow after the first one was measured.
        QTest::newRow("same length, wider digits later")
            << QList<QStringList>{{"11111 11111", "11111 11112"}, {"11111 11113", "00000 00000"}} << "00000 00000";
        QTest::newRow("a longer phone in a later batch")
            << QList<QStringList>{{"98450 12345"}, {"98450 12346", "+91 98450 12347"}} << "+91 98450 12347";
        // The second phone has 12 characters against 11, in digits whose widths cannot be told
        // from those of 0 to 9.
        QTest::newRow("other scripts' digits")
            << QList<QStringList>{{"98450 12345"}, {"९८४५० १२३४५०"}}
            << "९८४५० १२३४५०";
        // The e-mail is much the longer text, yet the expected minimum is that of the phone beside
        // it.
        QTest::newRow("an e-mail gives way") << QList<QStringList>{{"98450 12345", "someone.with.a.long.name@example.com"}}
                                             << "98450 12345";
    }
    // Column 1 holds the contact. Its minimum after several appends must equal the width worked
    // out directly from the expected widest text and the column's heading.
    void phoneColumnFitsTheWidestPhone() {
        QFETCH(QList<QStringList>, batches);
        QFETCH(QString, widest);
        CustomerListModel model;
        qint64 id = 0;
        for (const QStringList& contacts : batches) {
            QList<CustomerRow> batch;
            for (const QString& contact : contacts)
                batch.append(CustomerRow{++id, QStringLiteral("Customer"), contact, 1, 0, 0, std::nullopt, false});
            // append() takes a vector of batches. Wrapping one batch at a time makes a separate
            // call for each, so a width found later has to be merged into the earlier result.
            std::vector<QList<CustomerRow>> one;
            one.push_back(batch);
            model.append(std::move(one));
        }
        const QFontMetrics body(ThemeData::font(TextRole::BodyMedium));
        QCOMPARE(model.columns().minimum(1), numberColumnWidth(ThemeData::font(TextRole::BodyMedium), {widest},
                                                               CustomerListModel::labels().at(1)));
        // Measured with plain font metrics, independently of numberColumnWidth(), so a mistake
        // shared by both sides of the comparison above would still show.
        QVERIFY(model.columns().minimum(1) >= body.horizontalAdvance(widest));
    }

    // The columns a list fits from the extremes its decoder gathered on the worker are the ones fitted from
    // every row on this thread, with the widest phone, name, visits and amounts only in a late batch.
    void columnsFromTheDecoderAreThoseOfTheRows() {
        // Fits the same 5000 rows in two ways: through a CustomerList that decodes the reply
        // itself, and by decoding here and appending the rows to a bare model. The minimums of six
        // columns and the floor of the name column must agree.
        QByteArray reply = "{\"customers\":[";
        for (int i = 1; i <= 5000; ++i) {
            // Row 4321 alone carries the long values, so a fit that looked only at the first rows
            // would miss them. The other phones all have 11 characters: the last four digits run
            // from 1001 at row 1 to 6000 at row 5000.
            const bool late = i == 4321;
            QJsonObject c{
                {"id", i},
                {"name", late ? "Bartholomew-Alexander Q" : "Asha Rao"},
                {"phone", late ? "+91 98450 123456 78" : "98450 1" + QString::number(1000 + i % 9000)},
                {"visitCount", late ? 12345 : i % 30},
                {"totalSpent", late ? "98765432.10" : "120.00"},
                {"balanceDue", late ? "-4321.99" : "0.00"},
                {"isVip", late}};
            if (i > 1)
                reply += ',';
            reply += QJsonDocument(c).toJson(QJsonDocument::Compact);
        }
        reply += "]}";
        CustomerList list(reply, QStringLiteral("INR"), {}, {}, {});
        // The list takes its rows in through the event loop, which this macro keeps turning until
        // decoding ends.
        QTRY_VERIFY_WITH_TIMEOUT(!list.decoding(), 10000);
        QCOMPARE(list.model()->rowCount(), 5000);
        CustomerListModel rows;
        std::vector<QList<CustomerRow>> batches;
        QVERIFY(decodeCustomerRows(reply,
                                   [&](QList<CustomerRow> batch) { batches.push_back(std::move(batch)); }));
        // With fewer batches the comparison would say little about merging the extremes of one
        // batch into those of another.
        QVERIFY(batches.size() >= 3);
        rows.append(std::move(batches));
        for (int column = 0; column < 6; ++column)
            QCOMPARE(list.model()->columns().minimum(column), rows.columns().minimum(column));
        QCOMPARE(list.model()->columns().nameFloor(0), rows.columns().nameFloor(0));
        QVERIFY(rows.columns().minimum(1) >
                CustomerListModel().columns().minimum(1));  // the late phone counted
    }

    void decoder_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("cell");  // "<row>:<what>=<value>"
        // The braces inside the name check that a row's end is not taken from a brace within a
        // string. The null phone makes the contact fall back to the e-mail.
        const QByteArray good = R"({"id":1,"name":"A {b}","isVip":true,"phone":null,"email":"a@x.in","visitCount":3,)"
                                R"("totalSpent":"1200.50","balanceDue":"0.01","lastVisitAt":null})";
        QTest::newRow("a row, e-mail for a missing phone") << QByteArray("{\"customers\":[" + good + "]}") << true << 1
                                                           << "0:contact=a@x.in";
        // Amounts are kept as whole hundredths: "1200.50" becomes 120050.
        QTest::newRow("amounts to hundredths") << QByteArray("{\"customers\":[" + good + "]}") << true << 1
                                               << "0:spent=120050";
        // "12,00" is no amount, so the optional stays empty while the row itself is kept.
        QTest::newRow("a bad amount is a dash, not a failure")
            << QByteArray(R"({"customers":[{"id":2,"name":"B","totalSpent":"12,00","balanceDue":"x"}]})") << true << 1
            << "0:spent=none";
        QTest::newRow("a row without an id is skipped")
            << QByteArray(R"({"customers":[{"name":"no id"},{"id":3,"name":"C"}]})") << true << 1 << "0:name=C";
        // 1e300 does not fit a 64-bit integer and 0.5 is not whole, so three of the four objects
        // are dropped and row 0 is the one with id 4.
        QTest::newRow("an id past any record's or with a fraction is no id")
            << QByteArray(R"({"customers":[{"id":1e300,"name":"huge"},{"id":0.5,"name":"half"},{"id":-1e300},)"
                          R"({"id":4,"name":"D"}]})")
            << true << 1 << "0:name=D";
        QTest::newRow("an empty book") << QByteArray(R"({ "customers" : [ ] })") << true << 0 << "";
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << false << 0 << "";
        // The first 40 bytes of the row end inside the "phone" key, so no row is complete and none
        // may be handed over.
        QTest::newRow("cut short") << QByteArray("{\"customers\":[" + good.left(40)) << false << 0 << "";
        // Valid JSON without a "customers" list is a failure, whereas an empty list is a success
        // with no rows.
        QTest::newRow("another shape") << QByteArray(R"({"items":[]})") << false << 0 << "";
    }
    // Joins the batches into one list, then checks the result, the row count and, where given, one
    // cell of one row.
    void decoder() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(int, rows);
        QFETCH(QString, cell);
        QList<CustomerRow> got;
        QString error;
        QCOMPARE(decodeCustomerRows(reply, [&got](QList<CustomerRow> batch) { got.append(batch); }, &error), ok);
        QCOMPARE(got.size(), rows);
        // The error text is filled exactly when decoding fails.
        QCOMPARE(error.isEmpty(), ok);
        // Cases without a cell expect no rows, so this return also keeps the index below within
        // the list.
        if (cell.isEmpty())
            return;
        const CustomerRow& row = got[cell.section(':', 0, 0).toInt()];
        const QString what = cell.section(':', 1).section('=', 0, 0), want = cell.section('=', 1);
        if (what == "contact")
            QCOMPARE(row.contact, want);
        else if (what == "name")
            QCOMPARE(row.name, want);
        else if (what == "spent")
            QCOMPARE(row.spent ? QString::number(*row.spent) : QStringLiteral("none"), want);
    }

    // The first rows are handed over at once, the rest in large batches.
    void decoderBatches() {
        QByteArray reply = "{\"customers\":[";
        for (int i = 1; i <= 250; ++i)
            reply += (i > 1 ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i) + ",\"name\":\"x\"}";
        reply += "]}";
        QList<int> sizes;
        // The last two arguments are the sizes of the first and of the later batches. 250 rows
        // give 10, then 100 twice, and the 40 left over.
        QVERIFY(decodeCustomerRows(reply, [&sizes](QList<CustomerRow> batch) { sizes << int(batch.size()); }, nullptr,
                                   10, 100));
        QCOMPARE(sizes, (QList<int>{10, 100, 100, 40}));
    }

    // 364 is 26% of 1400. The same share would be 260 at 1000 and 520 at 2000, where 320 and 420
    // are expected instead: the width is held at both ends.
    void detailWidth_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 1000 << 320;
        QTest::newRow("middle") << 1400 << 364;
        QTest::newRow("wide") << 2000 << 420;
    }
    void detailWidth() {
        QFETCH(int, window);
        QFETCH(int, width);
        QCOMPARE(CustomersScreen::detailWidth(window), width);
    }

    // Enter submits the text as typed; a segment goes as its value; empty values are left out.
    void queryFromSearchAndSegment() {
        // The server outlives the tests, so its record is emptied before the page makes its first
        // request.
        server->clearRequests();
        CustomersScreen* page = openPage();
        QCOMPARE(listQueries(), QStringList{""});
        auto* search = shown<QLineEdit>(page, "search");
        // Two spaces show that the text is not trimmed: they arrive as "q=++".
        QTest::keyClicks(search, "  ");
        QCOMPARE(listQueries().size(), 1);  // typing alone fetches nothing
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitForList(page));
        // Emitting the signal stands for the user picking the entry at index 2, which goes out as
        // "outstanding". The search text must stay in the query beside it.
        page->findChild<TavimoSelectBox*>("segment")->activated(2);
        QVERIFY(waitForList(page));
        QCOMPARE(listQueries(), (QStringList{"", "q=++", "q=++&segment=outstanding"}));
        search->setText("nobody by this name");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitForList(page));
        // The service matched nobody: the message for a filter, and no button.
        QVERIFY(shown(page, "noCustomers"));
        QVERIFY(!shownTexts(page).filter("Try another search or filter.").isEmpty());
        QVERIFY(!shown(page, "emptyNewCustomer"));
    }

    // Chooses a customer with a real mouse click, once in the light theme and once in the dark.
    void listAndDetail() {
        CustomersScreen* page = openPage();
        CustomerList* rows = list(page);
        QVERIFY(rows);
        QVERIFY(rows->model()->rowCount() >= 8);
        QVERIFY(shown(page, "Select a customer") || !shownTexts(page).filter("Select a customer").isEmpty());
        const QModelIndex first = rows->model()->index(0);
        // visualRect() is in the viewport's coordinates, so the click has to go to the viewport
        // and not to the view.
        QTest::mouseClick(rows->view()->viewport(), Qt::LeftButton, {}, rows->view()->visualRect(first).center());
        QVERIFY(waitForDetail(page));
        QCOMPARE(page->selected(), rows->model()->row(0).id);
        QVERIFY(shown(page, "statement") && shown(page, "bookings") && shown(page, "loyaltyCard"));
        saveShot(top, "customers-light");
        top = nullptr;
        CustomersScreen* dark = openPage(true);
        QTest::mouseClick(list(dark)->view()->viewport(), Qt::LeftButton, {},
                          list(dark)->view()->visualRect(list(dark)->model()->index(0)).center());
        QVERIFY(waitForDetail(dark));
        saveShot(top, "customers-dark");
    }

    // QJsonObject keeps its keys sorted, which is why the expected text has "email" first and can
    // be compared as a string. A blank phone and a refused consent leave no key at all.
    void newCustomerBody_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("body");
        QTest::newRow("name only, trimmed") << "  Asha  " << " " << "" << false << R"({"name":"Asha"})";
        QTest::newRow("everything") << "Asha" << " 98 " << " a@b.in " << true
                                    << R"({"email":"a@b.in","marketingOptIn":true,"name":"Asha","phone":"98"})";
    }
    void newCustomerBody() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(bool, consent);
        QFETCH(QString, body);
        // The namespace is needed: inside this class the plain name means the test slot, which
        // hides the free function.
        QCOMPARE(QString::fromUtf8(QJsonDocument(tavimo::newCustomerBody(name, phone, email, consent)).toJson(QJsonDocument::Compact)),
                 body);
    }

    // Refused first with the dialog's own check, then with the service's first field error; once added, the
    // book is fetched unfiltered and the detail opens on the new customer.
    void addCustomer() {
        CustomersScreen* page = openPage();
        // Starts from a filtered list, so that the return to an unfiltered one after the save can
        // be seen.
        page->findChild<TavimoSelectBox*>("segment")->activated(1);
        QVERIFY(waitForList(page));
        QVERIFY(click(shown<QAbstractButton>(page, "newCustomer")));
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = top->findChild<QWidget*>("newCustomerDialog")) && dialog->isVisible());
        // The name is still empty, so the dialog refuses by itself and its message can be read
        // without waiting.
        QVERIFY(click(shown<QAbstractButton>(dialog, "addCustomer")));
        QCOMPARE(shown<QLabel>(dialog, "error")->text(), QStringLiteral("Enter the customer's name."));
        saveShot(top, "customers-new-light");
        // Finds an input by the label the user reads. The cast on the last line gives both returns
        // the same type, as a lambda with a deduced type requires.
        const auto field = [dialog](const QString& label) {
            for (FormField* f : dialog->findChildren<FormField*>())
                if (f->label() == label)
                    return f->input();
            return static_cast<QLineEdit*>(nullptr);
        };
        // Sent as key presses because the capitals are put in while typing. The outer spaces stay
        // in the field and are gone from the saved name checked at the end.
        QTest::keyClicks(field("Name"), "  meena iyer ");  // each word capitalised as typed
        QCOMPARE(field("Name")->text(), QStringLiteral("  Meena Iyer "));
        field("Mobile number (optional)")->setText("98800 12345");  // Ananya Reddy's number
        QVERIFY(click(shown<QAbstractButton>(dialog, "addCustomer")));
        auto* error = dialog->findChild<QLabel*>("error");  // empty while the save runs
        // This refusal comes from the service, so the text has to be waited for.
        QTRY_COMPARE(error->text(), QStringLiteral("A customer with this number exists."));
        field("Mobile number (optional)")->setText("9123400001");
        // From here on the record holds only what the successful save sets off, which must include
        // exactly one fetch of the list.
        server->clearRequests();
        QVERIFY(click(shown<QAbstractButton>(dialog, "addCustomer")));
        // findChild() finds hidden widgets too, so this waits until the dialog is gone and not
        // merely closed.
        QTRY_VERIFY(!top->findChild<QWidget*>("newCustomerDialog"));
        QVERIFY(waitForList(page));
        QVERIFY(waitForDetail(page));
        QCOMPARE(page->segment(), QString());
        QCOMPARE(listQueries(), QStringList{""});
        QCOMPARE(shown<QLabel>(page, "customerName")->text(), QStringLiteral("Meena Iyer"));
    }

    // An empty refusal means the adjustment is accepted. The first three cases give a valid
    // reason, so their message can only come from the points.
    void adjustmentChecks_data() {
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal");
        const QString points = "Enter the points as a whole number, for example 50 or -20.";
        const QString reason = "Give a short reason (at least 3 letters).";
        QTest::newRow("zero") << "0" << "gift" << points;
        QTest::newRow("a fraction") << "2.5" << "gift" << points;
        QTest::newRow("words") << "ten" << "gift" << points;
        // Spaces around the points do no harm, so the check goes on to the reason. " ab " has four
        // characters but two once trimmed, below the minimum of three.
        QTest::newRow("short reason") << " -20 " << " ab " << reason;
        QTest::newRow("fine") << "-20" << "undo" << "";
    }
    void adjustmentChecks() {
        QFETCH(QString, points);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        QCOMPARE(CustomerLoyaltyCard::checkAdjustment(points, reason).value_or(QString()), refusal);
    }

    void loyaltyCardTexts() {
        QCOMPARE(CustomerLoyaltyCard::pointsLine(QJsonObject{{"points", 120}, {"lifetimePoints", 450}}, "\u20B930"),
                 QStringLiteral("120 points \u00B7 worth \u20B930 \u00B7 450 earned in total"));
        // The price "1500.00" is shown grouped and without its zero hundredths.
        QCOMPARE(CustomerLoyaltyCard::planOption(
                     QJsonObject{{"name", "Gold"}, {"discountPercent", "10"}, {"price", "1500.00"}, {"durationDays", 30}},
                     "INR"),
                 QStringLiteral("Gold \u00B7 10% off \u00B7 \u20B91,500 / 30 days"));
    }

    // The receptionist keeps the book (adds customers, marks VIPs, sets consent) and sells memberships, but
    // adjusts no points.
    void receptionistSeesLess() {
        // Replaces the sign-in made by init(); the new one is built before the old one is
        // destroyed.
        app = std::make_unique<SignedIn>(*server, SignedIn::Options{.login = server->logins().receptionist});
        CustomersScreen* page = openPage();
        QVERIFY(shown(page, "newCustomer"));
        QTest::mouseClick(list(page)->view()->viewport(), Qt::LeftButton, {},
                          list(page)->view()->visualRect(list(page)->model()->index(0)).center());
        QVERIFY(waitForDetail(page));
        // The points line is awaited first, so that the missing adjust button below means it is
        // not offered, not that the card has yet to load.
        QTRY_VERIFY(shown(page, "pointsLine"));
        QVERIFY(shown(page, "vipChip") && shown(page, "offersChip") && !shown(page, "adjustPoints"));
        QVERIFY(shown(page, "sellMembership"));
    }

    // A membership sold from the detail raises a bill to collect: the "Owes" tile and the customer's row in
    // the list show the new amount as soon as the sale is through, without choosing the customer again.
    void saleShowsWhatIsOwedAtOnce() {
        CustomersScreen* page = openPage();
        QListView* view = list(page)->view();
        const QRect rowRect = view->visualRect(list(page)->model()->index(0));
        const qint64 id = list(page)->model()->row(0).id;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowRect.center());
        QVERIFY(waitForDetail(page));
        // Searched afresh at each call, so no pointer is kept to a tile that may be replaced when
        // the detail is refreshed. Null when no such tile is visible.
        const auto owesTile = [page]() -> StatTile* {
            for (auto* w : page->detail()->findChildren<QWidget*>())
                if (auto* tile = dynamic_cast<StatTile*>(w); tile && tile->label() == QLatin1String("Owes") && tile->isVisible())
                    return tile;
            return nullptr;
        };
        QVERIFY(owesTile());
        const QString before = owesTile()->value();
        // Taken after the click, with the row already selected, so a later difference is not just
        // the selection's highlight.
        const QImage rowBefore = view->viewport()->grab(rowRect).toImage();
        QTRY_VERIFY(shown(page, "sellMembership"));
        QVERIFY(click(shown<QAbstractButton>(page, "sellMembership")));
        QPushButton* option = nullptr;
        // The lambda is called on the spot, and the macro evaluates the whole expression again
        // until a visible plan button turns up.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (auto* b : top->findChildren<QPushButton*>())
                if (b->objectName().startsWith("plan-") && b->isVisible())
                    option = b;
            return option != nullptr;
        }(), 5000);
        QVERIFY(click(option));
        // The tile may be missing for a moment, hence the null test before its value is read.
        QTRY_VERIFY_WITH_TIMEOUT(owesTile() && owesTile()->value() != before, 8000);
        QTRY_VERIFY2(seenByUser(owesTile()), qPrintable(unseen(owesTile())));
        const CustomerListModel* model = list(page)->model();
        // Row 0 must still be the same customer, or the two pictures of the row would compare
        // different people.
        QCOMPARE(model->row(0).id, id);
        // The amount is optional and has to be present before it is dereferenced below.
        QVERIFY(model->row(0).owed);
        QCOMPARE(Money(*model->row(0).owed, QStringLiteral("INR")).format(), owesTile()->value());
        QTRY_VERIFY(view->viewport()->grab(rowRect).toImage() != rowBefore);  // the row is painted anew
    }

    // The page is painted once before it asks for the book: the whole book keeps the service busy, and the
    // page's first frame (its widgets painted for the first time) is the one the user waits on. A search
    // asks at once: no frame is coming for a page already on screen.
    void bookIsAskedForAfterTheFirstFrame() {
        // Built by hand because openPage() returns only after the list has loaded, too late to see
        // when the request was made.
        top = app->window(false, QSize(1400, 900));
        // The replies the program's network manager holds for the book (it parents every reply it makes).
        const auto asked = [] {
            int n = 0;
            for (const QNetworkReply* reply : networkManager().findChildren<QNetworkReply*>())
                n += reply->url().path().endsWith(QLatin1String("/customers")) ? 1 : 0;
            return n;
        };
        // A baseline, because replies from earlier requests may still be held by the manager.
        const int before = asked();
        auto* page = new CustomersScreen(app->scope());
        // Attached before the page is shown, so the first paint is counted.
        PaintCounter painted(page);
        app->scope()->layout()->addWidget(page);
        page->show();
        // show() has returned but the event loop has not been waited on yet, so no request may
        // have gone out.
        QCOMPARE(asked(), before);
        QVERIFY(QTest::qWaitFor([&] { return asked() > before; }, 5000));
        QVERIFY(painted.paints > 0);
        QVERIFY(waitForList(page));

        auto* search = page->findChild<QLineEdit*>(QStringLiteral("search"));
        search->setText(QStringLiteral("ana"));
        const int searched = asked();
        QTest::keyClick(search, Qt::Key_Return);
        // Compared without a wait: the request has to be made while the key press is handled, and
        // only once.
        QCOMPARE(asked(), searched + 1);
        QVERIFY(waitForList(page));
    }

    // In the smallest window with a customer open, every name in sight shows its first word and the
    // initial of its last (two Divyas are told apart), the amounts stay whole, and "Owes" folded under
    // "Spent" keeps its heading there.
    void namesReadInTheSmallestWindow() {
        // The page's part of a 1100 × 680 window: what the side bar leaves.
        top = app->window(false, QSize(860, 680));
        auto* page = new CustomersScreen(app->scope());
        app->scope()->layout()->addWidget(page);
        page->show();
        QVERIFY(waitForList(page));
        QListView* view = list(page)->view();
        // Opening the detail takes width from the list, which is the tight case wanted here.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list(page)->model()->index(0)).center());
        QVERIFY(waitForDetail(page));
        const CustomerListModel* model = list(page)->model();
        // The shortened names are worked out here and not read off the screen, so the result holds
        // for the list only while its rows paint names in this same font.
        QFont nameFont = ThemeData::font(TextRole::BodyMedium);
        nameFont.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(nameFont);
        int checked = 0;
        // Every row is painted in the viewport's width, whichever the user scrolls to.
        const QRect rect(0, 0, view->viewport()->width(), CustomerRowDelegate::rowHeight);
        for (int i = 0; i < model->rowCount(); ++i) {
            const CustomerRow& row = model->row(i);
            // A VIP's name has 20 px less: a cell of 150 px leaves 130.
            const int width = model->columns().textCells(rect).at(0).width() - (row.vip ? 20 : 0);
            // This local hides the helper shown() for the rest of the loop body.
            const QString shown = metrics.elidedText(row.name, Qt::ElideRight, width);
            // The ellipsis is removed so that the rest can be matched as a prefix: a floor of
            // "Divya M…" is met by "Divya Me…" but not by "Divya…".
            const QString least = nameFloorText(row.name).remove(QChar(0x2026));
            QVERIFY2(shown == row.name || shown.startsWith(least),
                     qPrintable(QStringLiteral("%1 shows as \"%2\" in %3 px").arg(row.name, shown).arg(width)));
            ++checked;
        }
        // Keeps the loop from passing on a list with too few names to prove much.
        QVERIFY(checked >= 20);
        auto* header = [&]() -> TableHeader* {
            for (QWidget* w : list(page)->findChildren<QWidget*>())
                if (auto* h = dynamic_cast<TableHeader*>(w))
                    return h;
            return nullptr;
        }();
        QVERIFY(header);
        // The headings are compared only if the columns do fold at this width; the fifth label is
        // then empty because its text has moved under the fourth.
        if (model->columns().folds(view->viewport()->width())) {
            QVERIFY2(header->shownLabels().at(3).contains(QStringLiteral("Owes")), qPrintable(header->shownLabels().join('|')));
            QVERIFY(header->shownLabels().at(4).isEmpty());
        }
        saveShot(top, "customers-small-window");
    }

    // A plan named with "&" is offered under its name as written: the sign is no shortcut key of the option.
    void sellOptionsShowPlanNames() {
        {
            // The inner block releases the store's lock before the page opens and the service has
            // to answer it.
            auto lock = server->server().store().lock();
            lock.db().run("UPDATE membership_plans SET name = 'Bridal & Party' WHERE id = "
                          "(SELECT MIN(id) FROM membership_plans WHERE status = 'active')");
        }
        CustomersScreen* page = openPage();
        QTest::mouseClick(list(page)->view()->viewport(), Qt::LeftButton, {},
                          list(page)->view()->visualRect(list(page)->model()->index(0)).center());
        QVERIFY(waitForDetail(page));
        QTRY_VERIFY(shown(page, "sellMembership"));
        QVERIFY(click(shown<QAbstractButton>(page, "sellMembership")));
        QPushButton* option = nullptr;
        // Waits for the renamed plan in particular, as other plans may be offered beside it.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (auto* b : top->findChildren<QPushButton*>())
                if (b->objectName().startsWith("plan-") && b->isVisible() && b->text().startsWith("Bridal"))
                    option = b;
            return option != nullptr;
        }(), 5000);
        // Button text writes a literal "&" as "&&". The 17 characters compared run up to and
        // including the middle dot.
        QCOMPARE(option->text().left(17), QStringLiteral("Bridal && Party \u00B7"));
        QVERIFY(QKeySequence::mnemonic(option->text()).isEmpty());
        saveShot(top, "customers-sell-membership");
        // The store is shared with the other tests, so the plan is not left with the test's name.
        auto lock = server->server().store().lock();
        lock.db().run("UPDATE membership_plans SET name = 'Gold' WHERE name = 'Bridal & Party'");
    }
};

// Supplies main(). The .moc file has to be included after the class, because a Q_OBJECT class
// defined in a .cpp file gets its meta-object code from there.
QTEST_MAIN(TestCustomersScreen)
#include "test_customers_screen.moc"
