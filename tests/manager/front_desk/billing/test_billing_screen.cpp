// The Billing page and its invoice panel against the stand-in service: the list call for every filter and
// search, one request per keystroke with only the last answer shown, the selection through fetches, what
// the panel offers for each kind of bill, the card machine seam, a first load that fails, and a payment
// whose answer was lost that is not taken twice.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/billing_screen.h"
#include "manager/front_desk/billing/bills_list.h"
#include "manager/front_desk/billing/invoice_panel.h"
#include "manager/front_desk/billing/payment_dialogs.h"
#include "manager/front_desk/payments/terminal_charge_launch.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"

#include "support/screen_fixture.h"
#include "support/seen.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tavimo;
using namespace tavimo::test;

namespace {

// A whole bill as the service sends it, for the panel's own views; `change` edits it for one case.
QJsonObject sampleInvoice() {
    // The amounts agree with each other: 1 x 500 + 2 x 250 = 1000, less 400 paid leaves 600, and
    // the 18% tax contained in 1000 is 1000 x 18 / 118 = 152.54. Cases that change one amount
    // leave the others as they are.
    return QJsonObject{
        {"id", 1},
        {"number", "INV/B1/25-26/0001"},
        {"status", "partially_paid"},
        {"date", "2025-06-01"},
        {"customer", QJsonObject{{"name", "Ananya Reddy"}, {"phone", "9845011111"}}},
        {"bookingRef", "BK-1001"},
        {"branch", QJsonObject{{"id", 1}, {"name", "Indiranagar"}, {"address", "100 Feet Rd"}, {"phone", "080"}}},
        {"business", QJsonObject{{"name", "Glow"}, {"legalName", QJsonValue()}, {"taxId", QJsonValue()}}},
        {"items", QJsonArray{QJsonObject{{"description", "Haircut"},
                                         {"quantity", "1.000"},
                                         {"unitPrice", "500.00"},
                                         {"discount", QJsonValue()},
                                         {"lineTotal", "500.00"},
                                         {"employeeName", "Farhan Ali"}},
                             QJsonObject{{"description", "Shampoo"},
                                         {"quantity", "2.000"},
                                         {"unitPrice", "250.00"},
                                         {"discount", QJsonValue()},
                                         {"lineTotal", "500.00"},
                                         {"employeeName", QJsonValue()}}}},
        {"subtotal", "1000.00"},
        {"couponDiscount", "0.00"},
        {"discountTotal", "0.00"},
        {"chargesTotal", "0.00"},
        {"total", "1000.00"},
        {"paid", "400.00"},
        {"balance", "600.00"},
        {"taxBreakdown", QJsonArray{QJsonObject{{"name", "GST 18% (incl.)"}, {"amount", "152.54"}}}},
        {"notes", QJsonValue()},
        {"payments", QJsonArray{QJsonObject{{"id", 7},
                                            {"kind", "cash"},
                                            {"method", "cash"},
                                            {"methodName", "Cash"},
                                            {"amount", "400.00"},
                                            {"status", "completed"},
                                            {"receivedAt", "2025-06-01T06:30:00.000Z"},
                                            {"reference", QJsonValue()},
                                            {"voidReason", QJsonValue()},
                                            {"online", false}}}},
        {"refunds", QJsonArray()},
    };
}

// Reads the entries from the menus of the visible payment lines without opening them. The entries
// of all lines end up in one list, so a test that compares it should use a bill with a single
// payment.
QStringList menuEntries(QWidget* root) {
    QStringList entries;
    for (QToolButton* more : allShown<QToolButton>(root, QStringLiteral("paymentMenu")))
        for (QAction* action : more->menu()->actions())
            entries << action->text();
    return entries;
}

// The card machine dialog's answer: the bill as the machine's charge left it.
QCoro::Task<std::optional<QJsonObject>> settledCharge(QJsonObject invoice) {
    // Finishes at once with a bill, as if the dialog had closed after a charge; an empty optional
    // would mean that no bill came back.
    co_return invoice;
}

}  // namespace

// Tests the page as a whole through openPage and the panel alone through panelFor, both inside a
// signed-in window on a shared server. Page tests read the server's request log to see what was
// asked for. Panel tests often load a real bill and then replace it through _apply, so that a case
// depends on its own JSON and not on the stored data. Hooks on the server delay or fail chosen
// calls.
class TestBillingScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Made once and shared by the tests. It stands before app so that the session, built on it, is
    // destroyed first.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedIn> app;
    QWidget* top = nullptr;

    // The branch all expected queries, list keys and bill lookups are based on; 0 if the server
    // has no branches.
    qint64 indiranagar() const { return server->branchIds().value(0); }

    BillingScreen* openPage(bool dark = false) {
        top = app->window(dark, QSize(1280, 860));
        auto* page = new BillingScreen(app->scope());
        app->scope()->layout()->addWidget(page);
        page->show();
        waitForList(page);
        return page;
    }
    // Both conditions are needed. During the typing pause no request is out yet, so isLoading()
    // alone would be satisfied by the old list.
    static bool waitForList(BillingScreen* page) {
        return QTest::qWaitFor([page] { return !page->searchPending() && !page->list()->isLoading(); }, 8000);
    }
    // Null when the loader shows something other than a list of bills. Tests call it again after a
    // fetch, because the earlier list may have been replaced.
    static BillsList* bills(BillingScreen* page) { return qobject_cast<BillsList*>(page->list()->page()); }
    // Ends on any view but Loading, a failure included, so a test that needs the bill must check
    // the view itself.
    static bool waitForBill(InvoicePanel* panel) {
        return QTest::qWaitFor([panel] { return panel->view() != InvoicePanel::View::Loading; }, 8000);
    }
    // Picks out the list calls by the end of the path; a request for one bill has its id after
    // "/invoices" and does not count.
    QStringList listQueries() const {
        QStringList out;
        for (const auto& r : server->requests())
            if (r.method == "GET" && r.path.endsWith("/invoices"))
                out << r.query;
        return out;
    }
    // A panel for a real bill of the branch, shown in the test window.
    InvoicePanel* panelFor(qint64 invoiceId, std::function<void()> onChanged = {}) {
        top = app->window(false, QSize(520, 900));
        auto* panel = new InvoicePanel(invoiceId, std::move(onChanged), app->scope());
        app->scope()->layout()->addWidget(panel);
        panel->show();
        waitForBill(panel);
        return panel;
    }
    // Reads the server's database directly, under its lock, and returns the lowest matching id in
    // the branch, or 0 if there is none. The condition is pasted into the SQL text, so pass
    // literals written in the tests; "1 = 1" takes the first bill.
    qint64 billWith(const char* where) {
        auto lock = server->server().store().lock();
        return lock.db()
            .integer(std::string("SELECT id FROM invoices WHERE branch_id = ? AND ") + where + " ORDER BY id LIMIT 1",
                     indiranagar())
            .value_or(0);
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<TestServer>();
    }
    // The waits in the helpers run for 8 seconds, so a call that gets no answer within 3 fails
    // inside them.
    void init() { app = std::make_unique<SignedIn>(*server, SignedIn::Options{.answerTimeout = 3000}); }
    void cleanup() {
        // The hook and the opener are set outside the session and can refer to a finished test's
        // locals, so both are emptied before the next test runs.
        server->server().setCommittedHook({});
        setTerminalChargeOpener({});
        top = nullptr;
        app.reset();
    }

    // Every filter with and without a search gives its own query; a search of blanks goes as typed.
    void filterAndSearchMakeTheQuery_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        QTest::newRow("all") << "all" << "" << "branchId=%1";
        QTest::newRow("outstanding") << "outstanding" << "" << "branchId=%1&outstanding=1";
        QTest::newRow("paid") << "paid" << "" << "branchId=%1&status=paid";
        QTest::newRow("all, a name") << "all" << "Ananya" << "branchId=%1&q=Ananya";
        // A search of two blanks is not trimmed away: each blank is encoded as "+", which gives
        // "q=++".
        QTest::newRow("paid, blanks") << "paid" << "  " << "branchId=%1&status=paid&q=++";
        QTest::newRow("outstanding, digits") << "outstanding" << "98450" << "branchId=%1&outstanding=1&q=98450";
    }
    void filterAndSearchMakeTheQuery() {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QString, query);
        // Cleared before the page opens, because in the row for "all" without a search the page's
        // first load is the request looked for.
        server->clearRequests();
        BillingScreen* page = openPage();
        // Buttons are taken by position: 0 is all, 1 is outstanding and 2 is paid. The page
        // already starts on all, so that row needs no click.
        if (filter != QLatin1String("all"))
            QTest::mouseClick(page->filterChoice()->button(filter == QLatin1String("paid") ? 2 : 1), Qt::LeftButton);
        page->searchField()->setText(search);
        QVERIFY(waitForList(page));
        // The service answers requests side by side and logs each as it ends, so the filter's request and
        // the search's may end in either order; the page's key says which answer it shows.
        QVERIFY2(listQueries().contains(query.arg(indiranagar())), qPrintable(listQueries().join(" | ")));
        // The key joins filter, search, a number that is 0 here, and the branch, so it tells which
        // of several answers is on screen.
        QCOMPARE(page->listKey(), filter + "-" + search + "-0-" + QString::number(indiranagar()));
    }

    // Typing waits for a pause: three quick keystrokes are one request, for the last text, and what it
    // shows matches it; a pause between keys searches for what was typed by then.
    void typingSearchesOnceItPauses() {
        BillingScreen* page = openPage();
        server->clearRequests();
        QTest::keyClicks(page->searchField(), QStringLiteral("ana"));
        // Right after the last key the pause is still running: a search is pending, but search()
        // still gives the old, empty text.
        QVERIFY(page->searchPending());
        QCOMPARE(page->search(), QString());
        QVERIFY(waitForList(page));
        const QString branch = QString::number(indiranagar());
        // Comparing the whole list proves that "a" and "an" were never asked for, since either
        // would add an entry.
        QCOMPARE(listQueries(), QStringList{"branchId=" + branch + "&q=ana"});
        QCOMPARE(page->list()->key().toString(), "all-ana-0-" + branch);
        BillsList* list = bills(page);
        QVERIFY(list);
        // A row may match by customer or by bill number, so the two texts are joined before
        // looking for the letters.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row);
            const QString text = index.data(BillsModel::CustomerRole).toString() +
                                 index.data(BillsModel::NumberRole).toString();
            QVERIFY2(text.contains(QStringLiteral("ana"), Qt::CaseInsensitive), qPrintable(text));
        }
        server->clearRequests();
        // Waiting between the two keys turns them into two searches: "ana" becomes "an" and then
        // "a", each with its own request.
        QTest::keyClick(page->searchField(), Qt::Key_Backspace);
        QVERIFY(waitForList(page));
        QTest::keyClick(page->searchField(), Qt::Key_Backspace);
        QVERIFY(waitForList(page));
        QTRY_COMPARE(listQueries().size(), 2);
        QVERIFY2(listQueries().contains("branchId=" + branch + "&q=an"), qPrintable(listQueries().join(" | ")));
        QCOMPARE(page->search(), QStringLiteral("a"));
    }

    // Every bill number is painted whole, also when the number with most characters is not the widest
    // (a search can leave such a list); at any width the list is given.
    void billNumbersAreWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow, folded") << 420;
        QTest::newRow("with the panel open") << 640;
        QTest::newRow("wide") << 1000;
    }
    void billNumbersAreWhole() {
        QFETCH(int, width);
        const QStringList numbers{"INV/B1/26-27/1111", "INV/MW/26-27/0808", "INV/B1/26-27/14"};
        QJsonArray invoices;
        for (int i = 0; i < numbers.size(); ++i)
            invoices << QJsonObject{{"id", i + 1},           {"number", numbers[i]},   {"date", "2026-12-17"},
                                    {"customerName", "Ananya Reddy"}, {"total", "1250.00"}, {"balance", "0.00"},
                                    {"status", "paid"}};
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Built straight from JSON, without the page or the service, so the numbers and the width
        // are exactly those of the row; the selection callback does nothing.
        auto* list = new BillsList(invoices, "INR", std::nullopt, [](qint64) {}, &window);
        layout->addWidget(list);
        window.resize(width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The measuring font has to equal the one the numbers are painted in, or a number could
        // seem to fit while it is cut on screen.
        QFont strong = ThemeData::font(TextRole::BodyMedium);
        strong.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(strong);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row);
            const QRect cell = list->model()->columns().textCells(list->view()->visualRect(index)).value(0);
            const QString number = index.data(BillsModel::NumberRole).toString();
            // elidedText gives the text back unchanged just when it fits, so equality means that
            // the whole number is visible. On failure the message names the cell's width and the
            // width needed.
            QVERIFY2(metrics.elidedText(number, Qt::ElideRight, cell.width()) == number,
                     qPrintable(QStringLiteral("%1 in %2 px of %3").arg(number).arg(cell.width())
                                    .arg(metrics.horizontalAdvance(number))));
        }
        QTRY_VERIFY2(seenByUser(list->view()->viewport()), qPrintable(unseen(list->view()->viewport())));
    }

    // With a bill's panel open beside the list in the smallest window, the customer's name gives way last:
    // every row shows at least the name's first word, while numbers and amounts stay whole.
    void namesGiveWayLast_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void namesGiveWayLast() {
        QFETCH(bool, dark);
        BillingScreen* page = openPage(dark);
        // The window is shrunk after the page has loaded in the normal size, so the layout has to
        // adapt as it does when a user resizes it.
        top->resize(844, 600);  // the page beside the side bar of a 1100 x 680 window
        BillsList* list = bills(page);
        QVERIFY(list);
        page->select(list->model()->index(0).data(BillsModel::IdRole).toLongLong());
        QVERIFY(waitForBill(page->panel()));
        list = bills(page);
        // The layout settles through the event loop, so the widths are measured only once the list
        // has really become narrower.
        QTRY_VERIFY(list->view()->viewport()->width() < 600);  // the panel took its share
        QTRY_VERIFY2(seenByUser(list->view()->viewport()), qPrintable(unseen(list->view()->viewport())));
        const QFont body = ThemeData::font(TextRole::BodyMedium);
        const QFontMetrics metrics(body);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row);
            // Rows are painted across the viewport, in the header's columns.
            QRect rect = list->view()->visualRect(index);
            rect.setWidth(list->view()->viewport()->width());
            // Rows scrolled out of view are not painted and are left out.
            if (!list->view()->viewport()->rect().intersects(rect))
                continue;
            const QString name = index.data(BillsModel::CustomerRole).toString();
            // Cell 2 holds the customer's name, as cell 0 holds the number. The elided text is
            // worked out with the same width, so "Ananya Reddy" may lose its end but has to keep
            // "Ananya".
            const QString shown = metrics.elidedText(name, Qt::ElideRight, list->model()->columns().textCells(rect).value(2).width());
            const QString first = name.section(QLatin1Char(' '), 0, 0);
            QVERIFY2(shown.startsWith(first), qPrintable(QStringLiteral("\"%1\" shown as \"%2\"").arg(name, shown)));
        }
        saveShot(top, QStringLiteral("billing_small_panel_") + (dark ? "dark" : "light"));
    }

    // A chosen bill keeps its panel through another filter and search, also when the new list lacks it;
    // the arrow keys move the choice.
    void selectionSurvivesFetches() {
        BillingScreen* page = openPage();
        saveShot(top, QStringLiteral("billing_no_selection_light"));
        QVERIFY(shown(page, QStringLiteral("noSelection")));
        BillsList* list = bills(page);
        // Rows 1 and 2 are used below, so the list must be long enough; the null check has to come
        // first.
        QVERIFY(list && list->model()->rowCount() > 3);
        QListView* view = list->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(1)).center());
        const qint64 chosen = list->model()->index(1).data(BillsModel::IdRole).toLongLong();
        QCOMPARE(page->selected(), std::optional<qint64>(chosen));
        // A guarded pointer turns null if the panel is deleted, so the comparison after the search
        // proves that the very same panel stayed and was not rebuilt.
        QPointer<InvoicePanel> panel = page->panel();
        QVERIFY(panel && panel->invoiceId() == chosen);
        QVERIFY(waitForBill(panel));

        page->searchField()->setText(QStringLiteral("no such bill anywhere"));
        QVERIFY(waitForList(page));
        QVERIFY(shown(page, QStringLiteral("noInvoices")));
        QCOMPARE(page->panel(), panel.data());
        saveShot(top, QStringLiteral("billing_empty_list_light"));

        page->searchField()->clear();
        QVERIFY(waitForList(page));
        // Fetched again because the empty search replaced the list; the earlier pointer must not
        // be used from here on.
        list = bills(page);
        // The bill chosen before the search is marked again in the new list. The arrow key below
        // depends on that, since it moves on from the current row.
        QCOMPARE(list->view()->currentIndex().row(), 1);
        list->view()->setFocus();
        QTest::keyClick(list->view(), Qt::Key_Down);
        const qint64 next = list->model()->index(2).data(BillsModel::IdRole).toLongLong();
        QCOMPARE(page->selected(), std::optional<qint64>(next));
        QVERIFY(page->panel() && page->panel()->invoiceId() == next);
    }

    // Screens of the page with the panel for bills in four states, light and dark.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures() {
        QFETCH(bool, dark);
        // The run is skipped unless the variable is set, as this test exists for its pictures and
        // needs no time in a normal run.
        if (qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            QSKIP("pictures only under TAVIMO_SHOTS");
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QList<std::pair<QString, const char*>> kinds{
            {"paid", "status = 'paid' AND customer_id IS NOT NULL"},
            {"partial", "status = 'partially_paid'"},
            {"cancelled", "status = 'cancelled'"}};
        BillingScreen* page = openPage(dark);
        for (const auto& [name, where] : kinds) {
            const qint64 id = billWith(where);
            // An id of 0 means that no stored bill fits; the condition is printed, so the missing
            // kind is named.
            QVERIFY2(id, where);
            page->select(id);
            QVERIFY(waitForBill(page->panel()));
            QTest::qWait(50);
            saveShot(top, "billing_" + name + "_" + mode);
        }
        // A charge waiting on a card machine, as the service sends it.
        QJsonObject bill = page->panel()->invoice().value();
        bill.insert("status", "unpaid");
        bill.insert("balance", "1200.00");
        bill.insert("terminalCharges", QJsonArray{QJsonObject{{"id", 5}, {"status", "pending"}, {"amount", "1200.00"},
                                                              {"message", QJsonValue()}}});
        page->panel()->_apply(QJsonObject{{"invoice", bill}});
        // Applying a reply also tells the page, which may load its list again, so the picture
        // waits for that to settle.
        QVERIFY(waitForList(page));
        QTest::qWait(50);
        saveShot(top, "billing_pending_charge_" + mode);
    }

    // What the panel offers for each kind of bill and user.
    void panelOffers_data() {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("receptionist");
        QTest::addColumn<QStringList>("buttons");  // shown among Take payment, Card machine, Open, Cancel invoice
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("amberBalance");
        const QStringList all{"takePayment", "cardMachine", "cancelInvoice"};
        const QStringList both{"Refund\u2026", "Void (entered by mistake)"};
        // With nothing left to pay, both ways of paying disappear, but the bill can still be
        // cancelled and its payment refunded or voided.
        QTest::newRow("balance 0.00") << QJsonObject{{"balance", "0.00"}, {"status", "paid"}} << false
                                      << QStringList{"cancelInvoice"} << both << false;
        QTest::newRow("balance 0.01") << QJsonObject{{"balance", "0.01"}} << false << all << both << true;
        // The balance is still 600 here, so it stays amber, while each button goes; the menu of
        // the existing payment is kept.
        QTest::newRow("cancelled") << QJsonObject{{"status", "cancelled"}} << false << QStringList{} << both << true;
        // While a charge is pending, "openCharge" takes the place of "cardMachine", so a second
        // charge cannot be started from the panel. In the next row the charge needs attention and
        // the card machine is offered again.
        QTest::newRow("pending charge")
            << QJsonObject{{"terminalCharges", QJsonArray{QJsonObject{
                                                   {"id", 9}, {"status", "pending"}, {"amount", "600.00"},
                                                   {"message", QJsonValue()}}}}}
            << false << QStringList{"takePayment", "openCharge", "cancelInvoice"} << both << true;
        QTest::newRow("charge needs attention")
            << QJsonObject{{"terminalCharges", QJsonArray{QJsonObject{{"id", 9},
                                                                      {"status", "needs_attention"},
                                                                      {"amount", "600.00"},
                                                                      {"message", "Card declined"}}}}}
            << false << all << both << true;
        // The bill is the unchanged sample and just the user differs: the receptionist can take
        // payments but is offered neither cancelling nor the payment menu.
        QTest::newRow("no billing.void") << QJsonObject{} << true << QStringList{"takePayment", "cardMachine"}
                                         << QStringList{} << true;
        QJsonObject online = sampleInvoice().value("payments").toArray().at(0).toObject();
        online.insert("online", true);
        // An online payment can be refunded but not voided, so one entry is left in its menu.
        QTest::newRow("online payment") << QJsonObject{{"payments", QJsonArray{online}}} << false << all
                                        << QStringList{"Refund\u2026"} << true;
        QJsonObject voided = sampleInvoice().value("payments").toArray().at(0).toObject();
        voided.insert("status", "voided");
        voided.insert("voidReason", "wrong amount");
        QTest::newRow("voided payment") << QJsonObject{{"payments", QJsonArray{voided}}} << false << all
                                        << QStringList{} << true;
    }
    void panelOffers() {
        QFETCH(QJsonObject, change);
        QFETCH(bool, receptionist);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, menu);
        QFETCH(bool, amberBalance);
        // The session has to be swapped before the panel is built, because the panel takes its
        // scope from it.
        if (receptionist)
            app = std::make_unique<SignedIn>(*server, SignedIn::Options{.login = server->logins().receptionist});
        // Any stored bill will do: it gets the panel past its first load, and _apply then replaces
        // it with the case's own bill.
        InvoicePanel* panel = panelFor(billWith("1 = 1"));
        QCOMPARE(panel->view(), InvoicePanel::View::Bill);
        QJsonObject bill = sampleInvoice();
        for (auto it = change.begin(); it != change.end(); ++it)
            bill.insert(it.key(), it.value());
        panel->_apply(QJsonObject{{"invoice", bill}});

        QStringList seen;
        // The order of these names sets the order of the result, so the expected lists in the
        // table have to follow it.
        for (const char* name : {"takePayment", "cardMachine", "openCharge", "cancelInvoice"})
            if (shown(panel, QString::fromLatin1(name)))
                seen << name;
        QCOMPARE(seen, buttons);
        QCOMPARE(menuEntries(panel), menu);
        bool amber = false;
        // The balance row is found by its accessible name, and the colour is read from the style
        // sheets of its labels. Without such a row the flag stays false, which would fail the rows
        // that expect amber.
        for (QWidget* row : allShown(panel, QStringLiteral("totalRow")))
            if (row->accessibleName().startsWith(QStringLiteral("Balance due")))
                for (QLabel* l : row->findChildren<QLabel*>())
                    amber = amber || l->styleSheet().contains(QStringLiteral("#ffd97706"));
        QCOMPARE(amber, amberBalance);
        if (QTest::currentDataTag() == QLatin1String("voided payment")) {
            QWidget* line = shown(panel, QStringLiteral("paymentLine"));
            QVERIFY(line->accessibleName().endsWith(QStringLiteral(" \u00b7 voided: wrong amount")));
            QVERIFY(line->property("voided").toBool());
        }
        // The quantity arrives as "2.000" and is shown with one decimal, as "2.0".
        if (QTest::currentDataTag() == QLatin1String("balance 0.01"))
            QVERIFY(shownTexts(panel).contains(QStringLiteral("Shampoo \u00d7 2.0")));
    }

    // A way of paying reads and looks the same wherever the bill shows it: a UPI refund says "UPI" as its
    // payment does, and a UPI payment carries the UPI icon, not a card's.
    void methodsReadAlike() {
        InvoicePanel* panel = panelFor(billWith("1 = 1"));
        QJsonObject bill = sampleInvoice();
        QJsonArray payments = bill.value("payments").toArray();
        QJsonObject upi = payments.first().toObject();
        // The second payment is a copy of the cash one, so amount and status stay the same and the
        // two lines differ just in their method.
        upi.insert("id", 8);
        upi.insert("kind", "upi");
        upi.insert("method", "upi");
        upi.insert("methodName", "UPI");
        payments.append(upi);
        bill.insert("payments", payments);
        // A refund carries only the code "upi" and no display name, so the panel has to find the
        // name "UPI" by itself.
        bill.insert("refunds", QJsonArray{QJsonObject{{"id", 3}, {"amount", "100.00"}, {"method", "upi"},
                                                     {"reason", "Unhappy with the colour"}, {"status", "completed"}}});
        panel->_apply(QJsonObject{{"invoice", bill}});
        QTest::qWait(20);
        const QStringList texts = shownTexts(panel);
        QVERIFY2(texts.contains(QString::fromUtf8("Refund \u20b9100 \u00b7 UPI")), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains(QString::fromUtf8("UPI \u00b7 \u20b9400")));
        const QList<QWidget*> lines = allShown(panel, QStringLiteral("paymentLine"));
        QCOMPARE(lines.size(), 2);
        // Takes the first label that has a picture; a line without one gives a null image, which
        // fails the comparison.
        const auto icon = [](QWidget* line) {
            for (QLabel* l : line->findChildren<QLabel*>())
                if (!l->pixmap().isNull())
                    return l->pixmap().toImage();
            return QImage();
        };
        const QColor ink = ThemeScope::of(panel).colors.onSurfaceVariant;
        // The expected icons are drawn in the same colour and size as in the panel, since the
        // images are compared pixel by pixel.
        QCOMPARE(icon(lines[0]), Icons::pixmap("payments", ink, 20).toImage());
        QCOMPARE(icon(lines[1]), Icons::pixmap("qr_code_2", ink, 20).toImage());
        QTRY_VERIFY2(seenByUser(lines[1]), qPrintable(unseen(lines[1])));
    }

    // A reply without a bill leaves the bill shown and still tells the page.
    void applyWithoutInvoice() {
        int changed = 0;
        InvoicePanel* panel = panelFor(billWith("1 = 1"), [&changed] { ++changed; });
        // A copy taken before the reply, so the comparison would notice any field that the reply
        // changed.
        const QJsonObject before = panel->invoice().value();
        panel->_apply(QJsonObject{{"ok", true}});
        QCOMPARE(panel->invoice().value(), before);
        QCOMPARE(changed, 1);
    }

    // The card machine: the bill it ends with is shown, the bill is loaded again, then the page is told;
    // after a failed load the dialog's bill stays and the page is not told.
    void cardMachineSeam() {
        int changed = 0;
        // The bill must still be owed and not cancelled, or the panel would not offer the card
        // machine.
        const qint64 id = billWith("balance > 0 AND status <> 'cancelled'");
        InvoicePanel* panel = panelFor(id, [&changed] { ++changed; });
        QJsonObject fromMachine = panel->invoice().value();
        fromMachine.insert("number", "FROM-THE-MACHINE");
        QList<std::tuple<qint64, qint64, qint64, std::optional<qint64>>> calls;
        auto* seen = &calls;
        // Stands in for the dialog: it notes what the panel passed and answers with a prepared
        // bill. That bill is captured by value because the opener is used twice.
        setTerminalChargeOpener([seen, fromMachine](QWidget*, qint64 invoice, Money due, qint64 branch,
                                                    std::optional<qint64> charge) {
            seen->append({invoice, due.minor(), branch, charge});
            return settledCharge(fromMachine);
        });
        // The load after the dialog is held back, so the dialog's bill can be seen first.
        std::atomic<bool> holdLoad{true};
        // The hook delays each request for a single bill by 400 ms, which is the time in which the
        // machine's bill can be seen. It runs on the server's side while the test goes on, so the
        // flag is atomic.
        server->server().setHandlerHook([&holdLoad](const std::string& method, const std::string& path) {
            if (method == "GET" && path.find("/invoices/") != std::string::npos && holdLoad)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        // Created after the first load has ended, so what it records are the loads that follow the
        // dialog.
        QSignalSpy loads(panel, &InvoicePanel::loadEnded);
        QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("cardMachine"))));
        QTRY_COMPARE(panel->invoice()->value("number").toString(), QStringLiteral("FROM-THE-MACHINE"));
        QVERIFY(loads.wait(5000));
        // The number on screen is no longer the machine's, so the service's copy has replaced the
        // dialog's bill.
        QVERIFY(panel->invoice()->value("number").toString() != QLatin1String("FROM-THE-MACHINE"));
        QTRY_COMPARE(changed, 1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(std::get<0>(calls[0]), id);
        QCOMPARE(std::get<2>(calls[0]), indiranagar());
        // No charge id was passed, so the panel asked for a new charge, not for one already
        // waiting.
        QCOMPARE(std::get<3>(calls[0]), std::nullopt);
        holdLoad = false;
        // The hook refers to a local of this test, so it is removed before that goes out of scope.
        server->server().setHandlerHook({});

        // The load after the dialog fails: the dialog's bill stays, the page hears nothing.
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "GET" && path.find("/invoices/") != std::string::npos)
                throw std::runtime_error("down");
        });
        QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("cardMachine"))));
        QVERIFY(loads.wait(5000));
        QCOMPARE(panel->invoice()->value("number").toString(), QStringLiteral("FROM-THE-MACHINE"));
        // Gives a notice that should not come the time to arrive; without the pause the count
        // below would pass too early.
        QTest::qWait(50);
        QCOMPARE(changed, 1);
        server->server().setHandlerHook({});
    }

    // A first load that fails, and a bill with an amount that does not read, say so and offer "Try again".
    void firstLoadFailureOffersTryAgain() {
        std::atomic<int> refused{1};
        server->server().setHandlerHook([&refused](const std::string& method, const std::string& path) {
            // The counter is reached just for bill requests, because && stops at the first false
            // part. It starts at 1: the first load sees 1 and fails, the next sees 0 and goes
            // through.
            if (method == "GET" && path.find("/invoices/") != std::string::npos && refused-- > 0)
                throw std::runtime_error("down");
        });
        InvoicePanel* panel = panelFor(billWith("1 = 1"));
        QCOMPARE(panel->view(), InvoicePanel::View::Failure);
        QVERIFY(!panel->invoice());
        QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("tryAgain"))));
        QTRY_COMPARE(panel->view(), InvoicePanel::View::Bill);
        server->server().setHandlerHook({});

        QJsonObject bad = sampleInvoice();
        // The grouping is broken, so the amount does not read. The panel has to give up the whole
        // bill instead of showing a wrong total.
        bad.insert("total", "12,00.5");
        panel->_apply(QJsonObject{{"invoice", bad}});
        QCOMPARE(panel->view(), InvoicePanel::View::Failure);
        QVERIFY(shown<QPushButton>(panel, QStringLiteral("tryAgain")));
    }

    // A payment whose answer never came is sent again under the same key: the service takes it once.
    void lostAnswerIsNotPaidTwice() {
        int changed = 0;
        // The bill has to owe more than the 100 paid below, otherwise the dialog would refuse the
        // amount and nothing would be sent.
        const qint64 id = billWith("balance > 10000 AND status <> 'cancelled'");
        InvoicePanel* panel = panelFor(id, [&changed] { ++changed; });
        const std::int64_t before = count(*server, "SELECT COUNT(*) FROM payments");
        // The first payment is done, but its answer comes after the client stopped waiting.
        std::atomic<bool> late{true};
        server->server().setCommittedHook([&late](const std::string& method, const std::string& path) {
            // exchange(false) returns true just once, so the first payment alone is answered late
            // and the repeat gets its answer at once.
            if (method == "POST" && path.find("/payments") != std::string::npos && late.exchange(false))
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
        });
        // Shorter than the 900 ms the answer is held back, so the client gives up although the
        // service has already stored the payment.
        app->state().api().setAnswerTimeout(300);
        QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("takePayment"))));
        PaymentDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = top->findChild<PaymentDialog*>()));
        QTest::qWait(50);
        saveShot(top, QStringLiteral("billing_payment_dialog_light"));
        dialog->amountField()->setText(QStringLiteral("100"));
        QSignalSpy submitted(dialog, &MoneyActionDialog::submitted);
        QVERIFY(click(dialog->confirmButton()));
        QVERIFY(submitted.wait(8000));
        // The dialog stays open with an error, which lets the user confirm again. The page has not
        // been told, as the outcome is unknown to the client.
        QVERIFY(!dialog->error().isEmpty());
        QCOMPARE(changed, 0);
        // The 300 ms timeout and these 700 ms make 1000, past the 900 ms delay, so the first
        // request is over before the second starts.
        QTest::qWait(700);  // the late answer has gone out
        app->state().api().setAnswerTimeout(3000);
        QVERIFY(click(dialog->confirmButton()));
        QTRY_VERIFY(!top->findChild<PaymentDialog*>());
        // Two requests went out, but the table grew by one row: the service recognised the repeat
        // by its key.
        QCOMPARE(count(*server, "SELECT COUNT(*) FROM payments"), before + 1);
        QCOMPARE(changed, 1);
        QStringList keys;
        for (const auto& r : server->requests())
            if (r.method == "POST" && r.path.endsWith("/payments"))
                keys << r.idempotencyKey;
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], keys[1]);
    }

    // A refund of a fully paid bill gives money back and asks for none: the panel shows less paid, no balance
    // due and no "Take payment".
    void refundOfAPaidBillAsksForNothing() {
        int changed = 0;
        // The payment must be completed, taken at the desk and larger than the 200 refunded below.
        // Bills that already have a refund are left out, so the count of 1 afterwards belongs to
        // this test.
        const qint64 id = billWith("status = 'paid' AND total > 20000 AND EXISTS (SELECT 1 FROM payments p WHERE "
                                   "p.invoice_id = invoices.id AND p.status = 'completed' AND p.online = 0 AND "
                                   "p.amount > 20000) AND NOT EXISTS (SELECT 1 FROM refunds r WHERE r.invoice_id = "
                                   "invoices.id)");
        QVERIFY(id > 0);
        InvoicePanel* panel = panelFor(id, [&changed] { ++changed; });
        QVERIFY(!shown(panel, QStringLiteral("takePayment")));
        QJsonObject payment;
        // Applies the same conditions as the query to the loaded bill; if several payments fit,
        // the last one is used.
        for (const QJsonValue& value : panel->invoice()->value("payments").toArray())
            if (value.toObject().value("status") == "completed" && !value.toObject().value("online").toBool())
                payment = value.toObject();
        panel->refund(payment);
        RefundDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = top->findChild<RefundDialog*>()));
        dialog->amountField()->setText(QStringLiteral("200"));
        dialog->reasonField()->setText(QStringLiteral("Unhappy with the colour"));
        QVERIFY(click(dialog->confirmButton()));
        QTRY_VERIFY(!top->findChild<RefundDialog*>());
        // The refund shows up once the panel has the new bill, so this wait has to come before the
        // status and the balance are read.
        QTRY_COMPARE(panel->invoice()->value("refunds").toArray().size(), 1);
        // Returning money does not reopen the bill: it stays paid with a balance of 0.00, which is
        // why neither way of paying is offered.
        QCOMPARE(panel->invoice()->value("status").toString(), QString("paid"));
        QCOMPARE(panel->invoice()->value("balance").toString(), QString("0.00"));
        QVERIFY(!shown(panel, QStringLiteral("takePayment")));
        QVERIFY(!shown(panel, QStringLiteral("cardMachine")));
        bool noBalance = false;
        // The balance row has to remain and read zero; a panel that merely hid the row would fail
        // here.
        for (QWidget* row : allShown(panel, QStringLiteral("totalRow")))
            noBalance = noBalance || row->accessibleName() == QString::fromUtf8("Balance due: \u20b90");
        QVERIFY2(noBalance, qPrintable(shownTexts(panel).join(" | ")));
        saveShot(top, QStringLiteral("billing_refunded_paid_bill_light"));
    }

    // A void reason of two letters or of blanks is refused in the form and nothing is sent.
    void shortVoidReasonSendsNothing() {
        InvoicePanel* panel = panelFor(billWith("status = 'partially_paid'"));
        server->clearRequests();
        panel->voidPayment(json0(panel));
        DialogFrame* form = nullptr;
        QTRY_VERIFY((form = top->findChild<DialogFrame*>(QStringLiteral("saveDialog"))));
        auto* field = form->findChild<QLineEdit*>();
        // Both texts are tried in the same form, so the second also shows that it can still be
        // used after a refusal.
        for (const QString& text : {QStringLiteral("ab"), QStringLiteral("   ")}) {
            field->setText(text);
            QVERIFY(click(form->findChild<QPushButton*>(QStringLiteral("confirm"))));
            QTest::qWait(50);
            QVERIFY(top->findChild<DialogFrame*>(QStringLiteral("saveDialog")));
        }
        for (const auto& r : server->requests())
            QVERIFY2(r.method != QLatin1String("POST"), qPrintable(r.path));
        // The last text tried was blanks, which may count as too short or as not filled in, so
        // either message is accepted.
        QVERIFY(shownTexts(form).contains(QStringLiteral("Give a short reason (at least 3 letters).")) ||
                shownTexts(form).contains(QStringLiteral("Please fill this in.")));
        DialogHost::dismiss(form);
    }

private:
    // The first payment of the bill shown. The panel must have loaded its bill; a bill without
    // payments gives an empty object.
    static QJsonObject json0(InvoicePanel* panel) {
        return panel->invoice()->value("payments").toArray().at(0).toObject();
    }
};

QTEST_MAIN(TestBillingScreen)
#include "test_billing_screen.moc"
