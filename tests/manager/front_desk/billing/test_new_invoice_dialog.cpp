// The new-bill dialog against the stand-in service: today's completed bookings without a bill, the booking
// the caller names (also one not among them), the loyalty of the chosen booking's customer only, the body
// the fields make, a refused bill that keeps everything, and a bill that is made.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"

#include "support/screen_fixture.h"
#include "support/seen.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using namespace tavimo;
using namespace tavimo::test;

namespace {

// What one call of NewInvoiceDialog::open came to. A test waits for done and only then reads id:
// done with an empty id means the dialog closed without making a bill.
struct Opened {
    bool done = false;
    std::optional<qint64> id;
};

// Starts running as soon as it is called and writes its result when the dialog closes, long after
// the caller has moved on. So out has to outlive the dialog, which is why the tests pass a member
// and not a local.
QCoro::Task<void> openInto(QWidget* context, std::optional<qint64> booking, Opened* out, bool closeOnScrim = false) {
    out->id = co_await NewInvoiceDialog::open(context, booking, closeOnScrim);
    out->done = true;
}

// A click on the scrim beside the topmost dialog of `window`.
void clickOutside(QWidget* window) {
    // Picks a point 6 pixels in from the left edge at half height, where a centred dialog does not
    // reach. A QVERIFY that fails in here marks the test as failed but returns from this helper
    // only.
    DialogHost* host = DialogHost::of(window);
    QWidget* scrim = host->childAt(QPoint(6, host->height() / 2));
    QVERIFY(scrim);
    // mouseClick takes a position in the clicked widget's own coordinates, so the host's point is
    // translated first.
    const QPoint at = scrim->mapFrom(host, QPoint(6, host->height() / 2));
    QTest::mouseClick(scrim, Qt::LeftButton, {}, at);
}

}  // namespace

// One service runs for the whole class, while each test, and each data row, gets a fresh sign-in
// from init. Bills made and rows deleted in the service therefore stay for later tests, so the
// checks compare with what the service lists at that moment and not with fixed totals.
class TestNewInvoiceDialog : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Declared before app, so that it is destroyed after it and the signed-in client does not
    // outlive its service.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedIn> app;
    // Null until openDialog runs; cleanup uses this to tell whether there is a window with dialogs
    // to dismiss.
    QWidget* top = nullptr;
    // Shared by the dialogs a test opens one after another; openDialog resets it, so done speaks
    // of the latest opening.
    Opened opened;

    // Opens the dialog in a window of its own size and theme and returns it once its first load
    // has been waited for, or null when no dialog appeared. The wait ends after five seconds at
    // the latest and its result is not checked here, so the caller's own checks decide.
    NewInvoiceDialog* openDialog(std::optional<qint64> booking = std::nullopt, bool dark = false,
                                 bool closeOnScrim = false) {
        top = app->window(dark, QSize(1100, 900));
        opened = Opened();
        // The returned task is dropped on purpose: the coroutine has already run as far as the
        // open dialog and goes on by itself when that closes. This is also why the dialog can be
        // looked up on the very next line.
        openInto(app->scope(), booking, &opened, closeOnScrim);
        auto* dialog = top->findChild<NewInvoiceDialog*>();
        if (!dialog)
            return nullptr;
        // The spy can only be attached once the dialog exists, so this relies on loaded being
        // emitted from a later turn of the event loop and not during the opening.
        QSignalSpy loaded(dialog, &NewInvoiceDialog::loaded);
        loaded.wait(5000);
        return dialog;
    }
    // Today's completed bookings of the branch that have no bill, as the service lists them.
    QList<QJsonObject> billable() {
        // The same day is sent as both ends of the range. It is the local day, so it depends on
        // the time zone set in initTestCase.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QJsonObject reply = run(app->api().get(
            app->state().br() + "/bookings", Query{{"from", today}, {"to", today}, {"status", "completed"}}));
        QList<QJsonObject> out;
        // Only an explicit null counts as "no bill": a missing key reads as undefined, for which
        // isNull() is false, and such a booking would be left out.
        for (const QJsonValue& v : reply.value("bookings").toArray())
            if (v.toObject().value("invoiceId").isNull())
                out << v.toObject();
        return out;
    }
    // Asks the service anew at each call and returns the first match, or nothing when that
    // customer has no unbilled completed booking today.
    std::optional<QJsonObject> bookingOf(const QString& customer) {
        for (const QJsonObject& b : billable())
            if (b.value("customer").toObject().value("name").toString() == customer)
                return b;
        return std::nullopt;
    }

private slots:
    void initTestCase() {
        // The front desk's computer keeps the salon's time: "today" is the salon's business day.
        qputenv("TZ", "Asia/Kolkata");
        // The C library keeps the zone it has read, so it must be told that TZ changed. Both steps
        // come before the service starts, so that no date is worked out in another zone.
        tzset();
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<TestServer>();
    }
    void init() { app = std::make_unique<SignedIn>(*server, SignedIn::Options{.answerTimeout = 3000}); }
    void cleanup() {
        // The hook goes first: the one in the loyalty test refers to a local variable of that
        // test, which no longer exists by now.
        server->server().setHandlerHook({});
        // Dialogs can be stacked, such as a discard question over the bill, so they are dismissed
        // from the top until none is left. This runs after a failed test too, and before the app
        // they belong to is reset.
        if (top)
            if (DialogHost* host = DialogHost::of(top))
                while (QWidget* content = host->topContent())
                    DialogHost::dismiss(content);
        top = nullptr;
        app.reset();
    }

    // Opened for Ananya Reddy's completed booking: it is chosen, its services are listed and her loyalty is shown.
    void bookingOfTheCallerIsChosenWithItsLoyalty() {
        const std::optional<QJsonObject> booking = bookingOf(QStringLiteral("Ananya Reddy"));
        QVERIFY(booking);
        const qint64 id = booking->value("id").toInteger();
        NewInvoiceDialog* dialog = openDialog(id);
        QVERIFY(dialog);
        // The choice is checked twice, as the dialog's own state and as the value its select
        // shows, since the two could drift apart.
        QCOMPARE(dialog->chosenBooking(), std::optional<qint64>(id));
        QCOMPARE(dialog->bookingChoice()->value().toLongLong(), id);
        // Equal sizes show that a booking already in the list is not offered a second time as an
        // extra entry.
        QCOMPARE(dialog->bookings().size(), billable().size());
        // The loyalty arrives after the dialog's first load, so it is waited for; the short pause
        // after it lets the layout settle before the shown texts are read.
        QTRY_VERIFY(dialog->loyalty().has_value());
        QTest::qWait(50);
        const QStringList texts = shownTexts(dialog);
        QVERIFY2(texts.contains(QStringLiteral("Member: Gold \u00b7 10% off is applied automatically")),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("640 loyalty points (worth \u20b9640)")));
        QVERIFY(dialog->pointsField()->isVisible());
        QVERIFY(!allShown(dialog, QStringLiteral("bookingService")).isEmpty());
        saveShot(top, QStringLiteral("new_bill_booking_loyalty_light"));
        // This second opening is for the dark picture only; nothing is checked on it.
        openDialog(id, true);
        QTest::qWait(300);
        saveShot(top, QStringLiteral("new_bill_booking_loyalty_dark"));
    }

    // A booking that is not among today's completed unbilled ones is still offered by its id, and sent.
    void bookingNotAmongThemIsOfferedByItsId() {
        NewInvoiceDialog* dialog = openDialog(987654);
        QVERIFY(dialog);
        QComboBox* choice = dialog->bookingChoice()->input();
        // The extra entry is appended last, with only its id as a label, while the quick sale
        // stays first. The Home key below relies on that order.
        QCOMPARE(choice->itemText(choice->count() - 1), QStringLiteral("Booking #987654"));
        QCOMPARE(choice->itemText(0), QStringLiteral("None (quick sale)"));
        QCOMPARE(dialog->body().value("bookingId").toInteger(), 987654);
        QVERIFY(!dialog->loyalty());
        choice->setFocus();
        // Home selects the first entry through the select itself, as a user would, and not through
        // chooseBooking. A quick sale then leaves bookingId out of the body altogether.
        QTest::keyClick(choice, Qt::Key_Home);
        QCOMPARE(dialog->chosenBooking(), std::nullopt);
        QVERIFY(!dialog->body().contains("bookingId"));
        // Still offered after choosing another entry.
        QCOMPARE(choice->itemText(choice->count() - 1), QStringLiteral("Booking #987654"));
    }

    // What the fields and rows send.
    void createBody_data() {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("charge");   // description|price, "" for no row
        QTest::addColumn<QString>("payment");  // the CASH amount, "-" for no row
        QTest::addColumn<QJsonObject>("expected");  // the keys to compare (items checked by its JSON)
        QTest::newRow("nothing added")
            << "" << "" << "" << "" << "-"
            << QJsonObject{{"items", QJsonArray()}, {"payments", QJsonArray()}};
        // Grouping commas are dropped and two decimals added, so "1,500" is sent as "1500.00"; the
        // coupon loses the blanks around it.
        QTest::newRow("discount with grouping")
            << "1,500" << "  DIWALI " << "" << "" << "-"
            << QJsonObject{{"discount", "1500.00"}, {"couponCode", "DIWALI"}};
        // Text that is no amount sends the key with null. A missing key would read as undefined,
        // which is not equal to null, so this row tells the two apart.
        QTest::newRow("discount in letters") << "ten" << "" << "" << "" << "-"
                                             << QJsonObject{{"discount", QJsonValue()}};
        // An unreadable price turns into a bare "0", without the decimals a readable price gets,
        // and the row is still sent.
        QTest::newRow("charge with an unreadable price")
            << "" << "" << "" << "Home visit|abc" << "-"
            << QJsonObject{{"items", QJsonArray{QJsonObject{
                                         {"type", "charge"}, {"description", "Home visit"}, {"unitPrice", "0"}}}}};
        QTest::newRow("charge of blanks goes as typed")
            << "" << "" << "" << "   |250" << "-"
            << QJsonObject{{"items", QJsonArray{QJsonObject{
                                         {"type", "charge"}, {"description", "   "}, {"unitPrice", "250.00"}}}}};
        // The description decides whether a charge is sent: with none the row is dropped even
        // though it has a price of 250, while the three blanks above count as a description.
        QTest::newRow("empty charge left out") << "" << "" << "" << "|250" << "-"
                                               << QJsonObject{{"items", QJsonArray()}};
        // A typed 0 is an amount and is sent as "0.00"; only an empty field leaves the payment
        // out.
        QTest::newRow("payment of 0") << "" << "" << "" << "" << "0"
                                      << QJsonObject{{"payments", QJsonArray{QJsonObject{
                                                          {"method", "cash"}, {"amount", "0.00"}}}}};
        QTest::newRow("empty payment left out") << "" << "" << "" << "" << ""
                                                << QJsonObject{{"payments", QJsonArray()}};
        // The test for "no row" compares with "-" exactly, so "-200" does add a payment row.
        QTest::newRow("negative payment goes negative") << "" << "" << "" << "" << "-200"
                                                        << QJsonObject{{"payments", QJsonArray{QJsonObject{
                                                                            {"method", "cash"}, {"amount", "-200.00"}}}}};
    }
    void createBody() {
        QFETCH(QString, discount);
        QFETCH(QString, coupon);
        QFETCH(QString, quantity);
        QFETCH(QString, charge);
        QFETCH(QString, payment);
        QFETCH(QJsonObject, expected);
        NewInvoiceDialog* dialog = openDialog();
        QVERIFY(dialog);
        dialog->discountField()->setText(discount);
        dialog->couponField()->setText(coupon);
        if (!charge.isEmpty()) {
            dialog->addCharge();
            // "Home visit|abc" splits into "Home visit" and "abc"; "|250" gives an empty
            // description and the price 250.
            dialog->charges().last().description->setText(charge.section('|', 0, 0));
            dialog->charges().last().price->setText(charge.section('|', 1));
        }
        if (payment != QLatin1String("-")) {
            QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("add_cash"))));
            QCOMPARE(dialog->payments().last().amount->label(), QStringLiteral("CASH amount"));
            dialog->payments().last().amount->setText(payment);
        }
        const QJsonObject body = dialog->body().toObject();
        // Only the keys a row names are compared, so each row stays about one rule.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(body.value(it.key()), it.value());
        // The discount key may be missing only when the field was left empty.
        if (!body.contains("discount"))
            QVERIFY(discount.isEmpty());
        QVERIFY(!body.contains("bookingId"));
        QVERIFY(body.value("items").isArray() && body.value("payments").isArray());
    }

    // Product and package lines go as the catalogue sent them; the quantity trimmed, "1" when emptied.
    void productAndPackageLines() {
        NewInvoiceDialog* dialog = openDialog();
        const QJsonObject product{{"id", 31}, {"name", "Argan oil"}, {"sellingPrice", "650.00"}};
        // Adding the same product twice makes two rows, not one with a quantity of 2, so each can
        // be given its own quantity below.
        dialog->addProduct(product);
        dialog->addProduct(product);
        dialog->products()[0].quantity->setText(QStringLiteral(" 2 "));
        dialog->products()[1].quantity->setText(QString());
        dialog->addPackage(QJsonObject{{"id", 4}, {"name", "Groom ready"}, {"price", "500"}});
        dialog->addCharge();
        dialog->charges().last().description->setText(QStringLiteral("Home visit"));
        dialog->charges().last().price->setText(QStringLiteral("300"));
        const QJsonArray items = dialog->body().value("items").toArray();
        // One charge, two products and one package. The charge was added last but comes first in
        // the body, as the checks below show.
        QCOMPARE(items.size(), 4);
        // Each line's keys go in their own order: the kind first.
        const QByteArray sent = dialog->body().toJson();
        // The order of keys can only be seen in the text, because QJsonObject sorts its keys. The
        // catalogue's prices pass through unchanged, so the package keeps "500", while the typed
        // charge of 300 becomes "300.00".
        QVERIFY2(sent.contains(R"({"type":"product","productId":31,"description":"Argan oil","quantity":"2","unitPrice":"650.00"})"), sent);
        QVERIFY2(sent.contains(R"({"type":"package","packageId":4,"unitPrice":"500"})"), sent);
        QVERIFY2(sent.startsWith(R"({"items":[{"type":"charge","description":"Home visit","unitPrice":"300.00"})"), sent);
        QCOMPARE(items[0].toObject().value("type").toString(), QStringLiteral("charge"));
        QCOMPARE(items[1].toObject(), (QJsonObject{{"type", "product"}, {"productId", 31}, {"description", "Argan oil"},
                                                   {"quantity", "2"}, {"unitPrice", "650.00"}}));
        QCOMPARE(items[2].toObject().value("quantity").toString(), QStringLiteral("1"));
        QCOMPARE(items[3].toObject(), (QJsonObject{{"type", "package"}, {"packageId", 4}, {"unitPrice", "500"}}));
        QTest::qWait(50);
        saveShot(top, QStringLiteral("new_bill_rows_light"));
        dialog->removeProduct(0);
        QCOMPARE(dialog->body().value("items").toArray().size(), 3);
    }

    // Only the loyalty of the booking chosen last is kept, and points go only while their field is shown.
    void loyaltyOfTheBookingStillChosen() {
        const std::optional<QJsonObject> ananya = bookingOf(QStringLiteral("Ananya Reddy"));
        QVERIFY(ananya);
        NewInvoiceDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Ananya's loyalty answers late; meanwhile the desk goes back to a quick sale.
        std::atomic<bool> slow{true};
        // The hook runs on the service's side while the test goes on, hence the atomic flag.
        // Clearing the flag later ends the delay without replacing the hook.
        server->server().setHandlerHook([&slow](const std::string& method, const std::string& path) {
            if (method == "GET" && path.find("/loyalty") != std::string::npos && slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        QSignalSpy changes(dialog, &NewInvoiceDialog::loyaltyChanged);
        dialog->chooseBooking(ananya->value("id").toInteger());
        dialog->chooseBooking(std::nullopt);
        // Longer than the 400 ms delay, so the late answer has had time to arrive and be ignored
        // before the check.
        QTest::qWait(700);
        QVERIFY(!dialog->loyalty());
        slow = false;

        dialog->chooseBooking(ananya->value("id").toInteger());
        QTRY_VERIFY(dialog->loyalty().has_value());
        dialog->pointsField()->setText(QStringLiteral(" 40 "));
        // The points go as a JSON number with the blanks trimmed. "10.5" is no whole number, so
        // the key is left out.
        QCOMPARE(dialog->body().value("redeemPoints"), QJsonValue(40));
        dialog->pointsField()->setText(QStringLiteral("10.5"));
        QVERIFY(!dialog->body().contains("redeemPoints"));
        dialog->pointsField()->setText(QStringLiteral("50"));
        // Another booking hides the box: its text stays, but nothing hidden is spent.
        dialog->chooseBooking(std::nullopt);
        QVERIFY(!dialog->body().contains("redeemPoints"));
        QCOMPARE(dialog->pointsField()->text(), QStringLiteral("50"));
        dialog->chooseBooking(ananya->value("id").toInteger());
        QTRY_VERIFY(dialog->loyalty().has_value());
        QCOMPARE(dialog->body().value("redeemPoints"), QJsonValue(50));
    }

    // A refused bill shows the service's words and keeps everything typed; while it runs nothing closes it.
    void refusedBillKeepsEverything() {
        NewInvoiceDialog* dialog = openDialog();
        dialog->addCharge();
        dialog->charges().last().description->setText(QStringLiteral("Home visit"));
        dialog->charges().last().price->setText(QStringLiteral("300"));
        dialog->couponField()->setText(QStringLiteral("NOSUCH"));
        // Holds the answer back for 300 ms, so that the busy state can be checked and Escape
        // pressed before the refusal arrives.
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "POST" && path.find("/invoices") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        QSignalSpy ended(dialog, &NewInvoiceDialog::createEnded);
        QVERIFY(click(dialog->createButton()));
        QVERIFY(dialog->busy());
        QCOMPARE(dialog->createButton()->text(), QStringLiteral("Creating\u2026"));
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QTest::keyClick(dialog->couponField()->input(), Qt::Key_Escape);
        QVERIFY(ended.wait(5000));
        // Still open after both the Escape pressed while busy and the refusal; the service's words
        // appear in the window's note and at the coupon field.
        QVERIFY(!opened.done);
        QCOMPARE(NoteHost::of(top)->currentText(), QStringLiteral("No offer has the code NOSUCH."));
        QCOMPARE(dialog->couponField()->error(), QStringLiteral("No offer has the code NOSUCH."));
        QCOMPARE(dialog->couponField()->text(), QStringLiteral("NOSUCH"));
        QCOMPARE(dialog->charges().size(), 1);
        QVERIFY(dialog->createButton()->isEnabled());
    }

    // A click outside (opened from Billing) and Escape (opened anywhere) close an untouched bill at once,
    // but ask before they throw away rows the desk typed ("Keep editing" keeps them).
    void closingAsksBeforeDiscarding_data() {
        // There is no row for a click outside from the queue, since only the opening from Billing
        // asks for closing on the scrim.
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("fromBilling");
        QTest::newRow("click outside") << false << true;
        QTest::newRow("Escape, from Billing") << true << true;
        QTest::newRow("Escape, from the queue") << true << false;
    }
    void closingAsksBeforeDiscarding() {
        QFETCH(bool, escape);
        QFETCH(bool, fromBilling);
        const auto close = [&](NewInvoiceDialog* dialog) {
            if (!escape)
                return clickOutside(top);
            QWidget* focus = QApplication::focusWidget();
            // The key goes to the focused field when that is inside the dialog, as from a real
            // keyboard, and otherwise to the dialog itself.
            QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
        };
        NewInvoiceDialog* dialog = openDialog(std::nullopt, false, fromBilling);
        QVERIFY(dialog);
        close(dialog);
        QTRY_VERIFY(opened.done);
        QVERIFY(!opened.id);

        dialog = openDialog(std::nullopt, false, fromBilling);
        QVERIFY(dialog);
        dialog->addCharge();
        dialog->charges().last().description->setText(QStringLiteral("Home visit"));
        close(dialog);
        QWidget* question = nullptr;
        // The lookup is part of the condition, so each retry searches again and question ends up
        // pointing at the dialog that is really shown.
        QTRY_VERIFY((question = top->findChild<QWidget*>("confirmDialog")) != nullptr && seenByUser(question));
        saveShot(top, "new-bill-discard-question");
        QVERIFY(click(button(question, QStringLiteral("Keep editing"))));
        // The question may be deleted or merely hidden once answered; either counts as gone.
        QTRY_VERIFY(!top->findChild<QWidget*>("confirmDialog") || !top->findChild<QWidget*>("confirmDialog")->isVisible());
        QTest::qWait(50);
        QVERIFY(!opened.done);
        QCOMPARE(dialog->charges().last().description->text(), QStringLiteral("Home visit"));
        QTRY_VERIFY2(seenByUser(dialog->charges().last().description), qPrintable(unseen(dialog->charges().last().description)));
        // Closing again must ask again: "Keep editing" answers for that one attempt only.
        close(dialog);
        QTRY_VERIFY((question = top->findChild<QWidget*>("confirmDialog")) != nullptr && seenByUser(question));
        QVERIFY(click(button(question, QStringLiteral("Discard"))));
        QTRY_VERIFY(opened.done);
        QVERIFY(!opened.id);
    }

    // A quick sale with a charge and cash is made once and the dialog closes with its id.
    void quickSaleIsMade() {
        NewInvoiceDialog* dialog = openDialog();
        // Counted beforehand because the service is shared; adding exactly one also shows that the
        // click did not make the bill twice.
        const std::int64_t before = count(*server, "SELECT COUNT(*) FROM invoices");
        dialog->addCharge();
        dialog->charges().last().description->setText(QStringLiteral("Hair spa add-on"));
        dialog->charges().last().price->setText(QStringLiteral("450"));
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("add_upi"))));
        // Pays the 450 charge in full, which is why the bill read back from the service is "paid".
        dialog->payments().last().amount->setText(QStringLiteral("450"));
        QVERIFY(click(dialog->createButton()));
        QTRY_VERIFY(opened.done);
        QVERIFY(opened.id);
        QCOMPARE(count(*server, "SELECT COUNT(*) FROM invoices"), before + 1);
        const QJsonObject bill =
            run(app->api().get(app->state().b() + "/invoices/" + QString::number(*opened.id))).value("invoice").toObject();
        QCOMPARE(bill.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(bill.value("chargesTotal").toString(), QStringLiteral("450.00"));
        // The note at the foot of the window names the new bill.
        QCOMPARE(NoteHost::of(top)->currentText(), QStringLiteral("Bill ") + bill.value("number").toString() +
                                                       QStringLiteral(" created."));
    }

    // A customer with neither points nor a membership gets no loyalty box (it showed empty).
    void noLoyaltyNoBox() {
        // Takes the last booking and needs at least two, so that it is not Ananya Reddy's: her
        // points and membership, which other tests read, must stay as they are.
        QList<QJsonObject> bookings = billable();
        QVERIFY(bookings.size() >= 2);
        const QJsonObject booking = bookings.last();
        const qint64 customer = booking.value("customer").toObject().value("id").toInteger();
        QVERIFY(booking.value("customer").toObject().value("name").toString() != QStringLiteral("Ananya Reddy"));
        {
            // The inner block releases the store's lock before the dialog sends its requests to
            // the same service.
            auto lock = server->server().store().lock();
            lock.db().run("DELETE FROM loyalty_points WHERE customer_id = ?", customer);
            lock.db().run("UPDATE customer_memberships SET status = 'cancelled' WHERE customer_id = ?", customer);
        }
        NewInvoiceDialog* dialog = openDialog(booking.value("id").toInteger());
        QVERIFY(dialog);
        // The loyalty has a value even with nothing in it, so the box must be hidden because of
        // its content and not because the answer is still awaited.
        QTRY_VERIFY(dialog->loyalty().has_value());
        QTest::qWait(50);
        QWidget* box = dialog->findChild<QWidget*>(QStringLiteral("loyalty"));
        QVERIFY(box);
        QVERIFY2(!seenByUser(box, false), "an empty loyalty box is shown");
        QVERIFY(!dialog->pointsField()->isVisible());
    }

    // In the smallest window "+ CASH" adds its amount field where the user sees it: the body scrolls to it,
    // and what is typed goes into it.
    void addedPaymentIsInView() {
        NewInvoiceDialog* dialog = openDialog();
        QVERIFY(dialog);
        top->resize(1100, 680);
        // Five charge rows in the lowered window make the body longer than its view, so the new
        // payment field would land out of sight without scrolling.
        for (int i = 0; i < 5; ++i)
            dialog->addCharge();
        QTest::qWait(50);
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("add_cash"))));
        FormField* amount = dialog->payments().last().amount;
        QTest::qWait(100);  // where the field ends up once the dialog has grown around it
        QVERIFY2(seenWhole(amount->input()), qPrintable(unseen(amount->input())));
        saveShot(top, QStringLiteral("new_bill_cash_in_view"));
        // Typed into whatever has the focus, not into the field directly, so the text arrives only
        // if "+ CASH" moved the focus there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("300"));
        QCOMPARE(amount->text(), QStringLiteral("300"));
    }
};

// Runs the tests in the order they are declared, so what one changes in the shared service is seen
// by those after it.
QTEST_MAIN(TestNewInvoiceDialog)
#include "test_new_invoice_dialog.moc"
