// The payment and refund dialogs: what each typed amount and reason gives (an error under the amount, or
// the body handed on), that a running save holds the dialog open, and the key a creating call is sent
// with across tries: kept after no answer for the same body, new after a definite answer or a new body.

#include "api/api_client.h"
#include "api/request_key.h"
#include "manager/front_desk/billing/payment_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "api/session.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"

#include "support/screen_fixture.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace tavimo;
using namespace tavimo::test;

namespace {

// Shared with the task: a dialog a test leaves open closes when its window goes, after the test has
// returned, and its answer must not land in that test's finished frame.
struct Opened {
    // Set after answer, so a test that has seen done may read answer; until then the false in
    // answer means nothing.
    bool done = false;
    bool answer = false;
};

// A QCoro task starts running at the call, up to its first suspension, so the dialog can be looked
// up as soon as this returns. The task itself is dropped by the callers; its frame holds its own
// share of out, which keeps the result alive for as long as the dialog is open.
QCoro::Task<void> openPayment(QWidget* context, Money balance, SaveBody save, std::shared_ptr<Opened> out) {
    out->answer = co_await PaymentDialog::open(context, balance, QStringLiteral("INR"), std::move(save));
    out->done = true;
}

QCoro::Task<void> openRefund(QWidget* context, Money max, SaveBody save, std::shared_ptr<Opened> out) {
    out->answer = co_await RefundDialog::open(context, max, std::move(save));
    out->done = true;
}

// Turns any exception into a flag, so a test can compare failure with its table. The body is taken
// by value because the frame must own it while suspended. The key is shared, since it has to
// remember the first try when the second is made, and failed must outlive the call.
QCoro::Task<void> post(ApiClient* api, QJsonObject body, std::shared_ptr<RequestKey> key, bool* failed) {
    try {
        co_await postKeyed(*api, QStringLiteral("/businesses/1/invoices/4/payments"), body, key);
        *failed = false;
    } catch (...) {
        *failed = true;
    }
}

// A save that waits until `release`, then fails with a field error on its first call.
QCoro::Task<void> heldSave(bool* release, int* calls) {
    ++*calls;
    // Awaiting a short timer hands control back to the event loop, so the test can press keys and
    // click while the save is still running. A plain sleep here would block the very input being
    // tested.
    while (!*release) {
        QTimer tick;
        tick.start(20);
        co_await tick;
    }
    // Just the first call fails. On the second, release is already true, so the loop is skipped
    // and the save ends normally, which lets the dialog close.
    if (*calls == 1)
        throw ApiException(422, "validation_failed", "Check.", [] {
            FieldErrors f;
            f.insert("amount", "More than the balance due.");
            return f;
        }());
}

}  // namespace

// Opens the real dialogs in a bare themed window and works their controls. No service stands
// behind them: the save handed to a dialog either records the body or waits for the test's signal.
// The request key test needs no window and talks to a scripted HTTP server instead, through a real
// ApiClient.
class TestBillingDialogs : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Dropping the window also ends any dialog still open in it, and the waiting task then writes
    // to its shared Opened, not to the test's frame.
    std::unique_ptr<QWidget> top;
    QList<JsonBody> sent;  // as sent, in order

    // The lambda is not a coroutine itself; it just starts the member coroutine. A coroutine
    // lambda would read its captures from the closure, which may be gone by the time it resumes.
    SaveBody recorder() {
        return [this](JsonBody body) { return record(std::move(body)); };
    }
    // Never suspends, so a dialog using it sees its save succeed at once.
    QCoro::Task<void> record(JsonBody body) {
        sent << body;
        co_return;
    }
    void window(bool dark = false) {
        top = std::make_unique<QWidget>();
        top->resize(900, 700);
        ThemeScope::apply(top.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        // The list is a member and outlives a test, so it is emptied with each new window;
        // otherwise the size and emptiness checks would count earlier saves.
        sent.clear();
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
    }
    void cleanup() { top.reset(); }

    // Typed amounts against a balance of ₹2,000; the reference goes whenever it is not empty.
    void paymentChecks_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sentAmount");
        QTest::newRow("the whole balance") << "2000.00" << "cash" << "" << "2000.00";
        // The balance is Money(200000) in hundredths. This amount is 200001, one over, so it is
        // refused, while the row above sits exactly on the limit and passes.
        QTest::newRow("a hundredth more") << "2000.01" << "cash" << "More than the balance due" << "";
        QTest::newRow("grouped") << "1,250.50" << "upi" << "" << "1250.50";
        // A third decimal is refused, not rounded, with the same message as zero, a negative
        // amount or letters.
        QTest::newRow("three decimals") << "12.345" << "cash" << "Enter an amount" << "";
        QTest::newRow("negative") << "-5" << "card" << "Enter an amount" << "";
        QTest::newRow("zero") << "0" << "cash" << "Enter an amount" << "";
        QTest::newRow("letters") << "abc" << "bank_transfer" << "Enter an amount" << "";
    }
    void paymentChecks() {
        QFETCH(QString, amount);
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(QString, sentAmount);
        window();
        auto opened = std::make_shared<Opened>();
        openPayment(top.get(), Money(200000), recorder(), opened);
        auto* dialog = top->findChild<PaymentDialog*>();
        QVERIFY(dialog);
        // The field starts with the whole balance as plain digits, while the helper line shows the
        // same sum grouped, as "₹2,000".
        QCOMPARE(dialog->amountField()->text(), QStringLiteral("2000.00"));
        QCOMPARE(dialog->amountField()->helper(),
                 QStringLiteral("Balance due \u20b92,000 \u00b7 less is a partial payment"));
        // The position in this list is used as the button's index, so the order here must match
        // the order of the buttons in the dialog.
        const int index = QStringList{"cash", "upi", "card", "bank_transfer"}.indexOf(method);
        QTest::mouseClick(dialog->methodChoice()->button(index), Qt::LeftButton);
        QCOMPARE(dialog->referenceField()->isVisible(), method != QLatin1String("cash"));
        dialog->amountField()->setText(amount);
        QVERIFY(click(dialog->confirmButton()));
        if (!error.isEmpty()) {
            QCOMPARE(dialog->amountField()->error(), error);
            QVERIFY(sent.isEmpty());
            // A refused amount must leave the dialog waiting as well as send nothing. It is still
            // open when the test returns, and cleanup closes it.
            QVERIFY(!opened->done);
            return;
        }
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->answer);
        QCOMPARE(sent.size(), 1);
        // The text comparison also fixes the order of the keys, method before amount, and proves
        // that an empty reference is left out even for methods that show the field.
        QCOMPARE(QString::fromUtf8(sent[0].toJson()), QStringLiteral(R"({"method":"%1","amount":"%2"})").arg(method, sentAmount));
    }

    // A reference typed under UPI stays when Cash is chosen, and goes with the cash payment as typed.
    void referenceStaysAcrossMethods() {
        window();
        auto opened = std::make_shared<Opened>();
        openPayment(top.get(), Money(50000), recorder(), opened);
        auto* dialog = top->findChild<PaymentDialog*>();
        QTest::mouseClick(dialog->methodChoice()->button(1), Qt::LeftButton);
        dialog->referenceField()->setText(QStringLiteral(" 8107 "));
        QTest::qWait(50);
        saveShot(top.get(), QStringLiteral("billing_payment_upi_light"));
        QTest::mouseClick(dialog->methodChoice()->button(0), Qt::LeftButton);
        // Hiding the field must not clear it: the body checked below still carries the text typed
        // under UPI, blanks included.
        QVERIFY(!dialog->referenceField()->isVisible());
        QVERIFY(click(dialog->confirmButton()));
        QTRY_VERIFY(opened->done);
        // value(0) yields a default body when nothing was recorded, so a missing save fails the
        // comparison instead of reading past the end.
        QCOMPARE(sent.value(0).toJson(), QByteArray(R"({"method":"cash","amount":"500.00","reference":" 8107 "})"));
    }

    // Both dialogs in the dark theme, as the desk sees them at night: a UPI payment with its reference,
    // and a refund whose reason is too short.
    void darkPictures() {
        window(true);
        auto payment = std::make_shared<Opened>();
        openPayment(top.get(), Money(50000), recorder(), payment);
        auto* pay = top->findChild<PaymentDialog*>();
        QVERIFY(pay);
        QTest::mouseClick(pay->methodChoice()->button(1), Qt::LeftButton);
        pay->referenceField()->setText(QStringLiteral("8107"));
        QTest::qWait(50);
        saveShot(top.get(), QStringLiteral("billing_payment_upi_dark"));
        QVERIFY(DialogHost::dismiss(pay));
        // The dismissed payment has to finish before the refund dialog opens, so that just one
        // dialog is in the window for the second picture.
        QTRY_VERIFY(payment->done);

        auto refund = std::make_shared<Opened>();
        openRefund(top.get(), Money(50000), recorder(), refund);
        auto* back = top->findChild<RefundDialog*>();
        QVERIFY(back);
        back->reasonField()->setText(QStringLiteral("ab"));
        QVERIFY(click(back->confirmButton()));
        QCOMPARE(back->amountField()->error(), QStringLiteral("Give a reason (at least 3 letters)"));
        QTest::qWait(50);
        saveShot(top.get(), QStringLiteral("billing_refund_dialog_dark"));
        // Covers both dialogs: dismissing the payment saved nothing, and the refund with a
        // two-letter reason was refused before its save was called.
        QVERIFY(sent.isEmpty());
    }

    // Refunds against a payment of ₹500; every message stands under the amount.
    void refundChecks_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");
        QTest::newRow("the whole payment") << "500" << "Customer unhappy" << "";
        QTest::newRow("part") << "120.50" << "  Overcharged  " << "";
        // The limit is 50000 hundredths and this is 50001; the row with "500" shows that the limit
        // itself is allowed.
        QTest::newRow("above the payment") << "500.01" << "Overcharged" << "Enter an amount up to \u20b9500";
        QTest::newRow("zero") << "0" << "Overcharged" << "Enter an amount up to \u20b9500";
        QTest::newRow("two letters") << "100" << "ab" << "Give a reason (at least 3 letters)";
        // The length is counted after trimming: six characters typed, but only two letters remain.
        QTest::newRow("blanks around two") << "100" << "  ab  " << "Give a reason (at least 3 letters)";
    }
    void refundChecks() {
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(QString, error);
        window();
        auto opened = std::make_shared<Opened>();
        openRefund(top.get(), Money(50000), recorder(), opened);
        auto* dialog = top->findChild<RefundDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->amountField()->text(), QStringLiteral("500.00"));
        QCOMPARE(dialog->amountField()->label(), QStringLiteral("Amount (up to \u20b9500)"));
        dialog->amountField()->setText(amount);
        dialog->reasonField()->setText(reason);
        // One row is enough for the picture. It is taken after the fields are filled and before
        // the click, so it shows the typed values without an error.
        if (QTest::currentDataTag() == QLatin1String("two letters"))
        {
            QTest::qWait(50);
            saveShot(top.get(), QStringLiteral("billing_refund_dialog_light"));
        }
        QVERIFY(click(dialog->confirmButton()));
        if (!error.isEmpty()) {
            QCOMPARE(dialog->amountField()->error(), error);
            QVERIFY(sent.isEmpty());
            return;
        }
        QTRY_VERIFY(opened->done);
        // A refund's reason is sent trimmed, so "  Overcharged  " goes as "Overcharged"; a
        // payment's reference keeps its blanks.
        QCOMPARE(sent.value(0).value("reason").toString(), reason.trimmed());
        // The expected text is made by the same parser the input type offers, so "500" is compared
        // in its API form. Just the accepted rows get here, so the amount always reads.
        QCOMPARE(sent.value(0).value("amount").toString(), Money::tryParseInput(amount)->toApi());
    }

    // While the save runs, neither Escape nor "Cancel" closes the dialog; a failure stays in it.
    void runningSaveHoldsTheDialog() {
        window();
        bool release = false;
        int calls = 0;
        // The save holds pointers to this function's locals, so each call has to end before the
        // test returns; the waits below see to that.
        SaveBody slow = [&release, &calls](JsonBody) { return heldSave(&release, &calls); };
        auto opened = std::make_shared<Opened>();
        openPayment(top.get(), Money(100000), slow, opened);
        auto* dialog = top->findChild<PaymentDialog*>();
        QVERIFY(click(dialog->confirmButton()));
        QVERIFY(dialog->busy());
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Please wait\u2026"));
        QVERIFY(!dialog->cancelButton()->isEnabled());
        // The key goes to whichever widget has focus, as a real key press would, and to the window
        // itself when none has.
        QTest::keyClick(top->focusWidget() ? top->focusWidget() : top.get(), Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(!opened->done);
        release = true;
        QTRY_VERIFY(!dialog->busy());
        // The text set for the "amount" field is shown, not the general message "Check." that came
        // with the same exception.
        QCOMPARE(dialog->amountField()->error(), QStringLiteral("More than the balance due."));
        QCOMPARE(dialog->amountField()->text(), QStringLiteral("1000.00"));
        QVERIFY(!opened->done);
        QVERIFY(click(dialog->confirmButton()));
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->answer);
        // Exactly two: the failed try and the repeat. Escape during the first one started no
        // further save.
        QCOMPARE(calls, 2);
    }

    // The key of a creating call across two tries of a body.
    void keyAcrossTries_data() {
        // The table separates unknown outcomes from definite ones. After no answer, a 503 or a 409
        // "in_progress", the first call may still take effect, so the same body keeps its key. A
        // 422 or a 200 settles the matter, and the next call gets a new key even for the same
        // body.
        QTest::addColumn<int>("firstStatus");  // 0: no answer in time
        QTest::addColumn<bool>("sameBody");
        QTest::addColumn<bool>("sameKey");
        QTest::newRow("no answer, same body") << 0 << true << true;
        QTest::newRow("503, same body") << 503 << true << true;
        QTest::newRow("in progress, same body") << 409 << true << true;
        QTest::newRow("no answer, new amount") << 0 << false << false;
        QTest::newRow("422, same body") << 422 << true << false;
        QTest::newRow("200, same body") << 200 << true << false;
    }
    void keyAcrossTries() {
        QFETCH(int, firstStatus);
        QFETCH(bool, sameBody);
        QFETCH(bool, sameKey);
        ScriptedServer scripted;
        int seen = 0;
        scripted.setHandler([&](const ScriptedServer::Request&) {
            ScriptedServer::Response r;
            // Just the first request follows the table; later ones succeed, so any difference in
            // the second try comes from the client's key.
            if (seen++ == 0) {
                if (firstStatus == 0)
                    r.neverAnswer = true;
                else if (firstStatus == 409)
                    r = ScriptedServer::json(409, R"({"error":{"code":"in_progress","message":"Still running."}})");
                else
                    r = ScriptedServer::json(firstStatus, firstStatus == 200 ? QByteArray(R"({"invoice":{}})")
                                                                             : R"({"error":{"code":"x","message":"No."}})");
                return r;
            }
            return ScriptedServer::json(200, R"({"invoice":{}})");
        });
        Session session(QStringLiteral("manager"));
        run(session.apply(QJsonObject{{"accessToken", "acc-1"}, {"refreshToken", "ref-1"}, {"expiresIn", 900},
                                      {"user", QJsonObject{{"id", 7}, {"name", "Asha"}}}}));
        QNetworkAccessManager network;
        ApiClient api(&session, QStringLiteral("manager"), scripted.baseUrl(), &network);
        // Keeps the row without an answer short: the client gives up after 300 ms.
        api.setAnswerTimeout(300);
        // One object serves both tries, because it carries the key and whether the last outcome is
        // still unknown. A new one for the second try would always make a new key.
        auto key = std::make_shared<RequestKey>();
        const QJsonObject body{{"method", "cash"}, {"amount", "100.00"}};
        bool failed = false;
        run(post(&api, body, key, &failed));
        QCOMPARE(failed, firstStatus != 200);
        QCOMPARE(key->uncertain(), firstStatus == 0 || firstStatus == 503 || firstStatus == 409);
        const QJsonObject again = sameBody ? body : QJsonObject{{"method", "cash"}, {"amount", "90.00"}};
        run(post(&api, again, key, &failed));
        QVERIFY(!failed);
        // Exactly two requests also shows that the client did not repeat a failed call by itself.
        QCOMPARE(scripted.requests.size(), 2);
        const QByteArray first = scripted.requests[0].headers.value("idempotency-key");
        const QByteArray second = scripted.requests[1].headers.value("idempotency-key");
        // A missing header would read as an empty value, so the length check keeps two absent keys
        // from counting as equal.
        QCOMPARE(first.size(), 24);
        QCOMPARE(first == second, sameKey);
    }
};

QTEST_MAIN(TestBillingDialogs)
#include "test_billing_dialogs.moc"
