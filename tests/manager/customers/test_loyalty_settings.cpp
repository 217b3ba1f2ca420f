// The "Loyalty & memberships" tab: the worked example's arithmetic, the loaded decimals' texts, the
// settings refused before anything is sent, the plan dialog's checks in order, and the tab against the
// stand-in service (loaded values, a save, a plan taken off sale).

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/customers/loyalty_program.h"
#include "manager/customers/loyalty_settings.h"
#include "manager/customers/membership_plans.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"

#include "support/screen_fixture.h"

#include <QJsonDocument>
#include <QTest>
#include <QLayout>
#include <QToolButton>

using namespace tavimo;
using namespace tavimo::test;

// Checks the loyalty tab at two levels: table-driven tests call the form helpers directly, and one
// test drives the whole tab against a running TestServer. The server is made once for the run,
// while init builds a new signed-in session before each test function or table row and cleanup
// drops it. Tests of the tab go through openTab, which fills top and waits for the loaders, and
// then reach the inputs by their visible labels. Nothing here resets the server between tests, so
// a test that counts requests must clear the log first.
class TestLoyaltySettings : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Declared before app because members are destroyed in reverse order: the session has to go
    // before the server it was built on.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedIn> app;
    QWidget* top = nullptr;

    // Puts the tab into a new window of the session and polls for up to 8 seconds until no loader
    // is busy. The result of the wait is dropped on purpose, so a caller has to check for the
    // content it needs.
    LoyaltySettings* openTab(bool dark = false) {
        top = app->window(dark, QSize(1100, 1000));
        auto* tab = new LoyaltySettings(app->scope());
        app->scope()->layout()->addWidget(tab);
        tab->show();
        (void)QTest::qWaitFor(
            [tab] {
                // The loaders are looked up afresh on each poll, so one that appears while another
                // is finishing is waited for as well.
                for (Loader* l : tab->findChildren<Loader*>())
                    if (l->isLoading())
                        return false;
                return true;
            },
            8000);
        return tab;
    }
    // Returns the first field whose label matches exactly, or null. The tab test therefore waits
    // for one field to exist before it reads any text through this helper.
    FormField* field(QWidget* root, const QString& label) {
        for (FormField* f : root->findChildren<FormField*>())
            if (f->label() == label)
                return f;
        return nullptr;
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<TestServer>();
    }
    void init() { app = std::make_unique<SignedIn>(*server); }
    void cleanup() {
        // The window came from the session, so the plain pointer is cleared before the session is
        // released.
        top = nullptr;
        app.reset();
    }

    void example_data() {
        QTest::addColumn<QString>("perUnit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("worth");
        QTest::newRow("1 and a quarter") << "1" << "0.25" << "1000" << "250";
        // The example spends 1000. Here 0.0015 x 1000 = 1.5, so the points are cut to 1, but the
        // worth comes from the uncut 1.5 and rounds to 2. Working from the cut points would give
        // 1.
        QTest::newRow("points down, worth from the product") << "0.0015" << "1" << "1" << "2";
        // As a double, 1.005 x 1000 lands just below 1005. Cutting gives 1004 points while
        // rounding gives a worth of 1005, so the two texts differ by one.
        QTest::newRow("just under 1005") << "1.005" << "1" << "1004" << "1005";
        QTest::newRow("letters count as 0") << "abc" << "1" << "0" << "0";
        // Blanks around a number are ignored, giving 2 x 1000 = 2000 points; a value that does not
        // read counts as 0, so the worth is 0.
        QTest::newRow("blanks around") << " 2 " << "x" << "2000" << "0";
    }
    void example() {
        QFETCH(QString, perUnit);
        QFETCH(QString, value);
        QFETCH(QString, points);
        QFETCH(QString, worth);
        const auto [p, w] = loyaltyExample(perUnit, value);
        QCOMPARE(p, points);
        QCOMPARE(w, worth);
    }

    // A whole number keeps one decimal, so 1 reads "1.0", while other values show just the digits
    // they need, so 0.25 gets no extra zero.
    void decimalTexts() {
        QCOMPARE(decimalText(1), QStringLiteral("1.0"));
        QCOMPARE(decimalText(1.00), QStringLiteral("1.0"));
        QCOMPARE(decimalText(0.25), QStringLiteral("0.25"));
        QCOMPARE(decimalText(50.0), QStringLiteral("50.0"));
        QCOMPARE(decimalText(0.1), QStringLiteral("0.1"));
    }

    // A minimum or an expiry that is not a whole number was saved as 0 or "never" without a word.
    void programChecks_data() {
        QTest::addColumn<QString>("least");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("body");
        // QJsonObject keeps its keys sorted, so the expected text is alphabetical. An empty expiry
        // becomes JSON null, the minimum goes as a number, and the percentage goes as typed, with
        // its leading blank.
        QTest::newRow("empty expiry is never") << "100" << "" << false
            << R"({"enabled":true,"expiryDays":null,"maxRedeemPercent":" 50","minRedeemPoints":100,"pointValue":"0.25","pointsPerUnit":"1"})";
        QTest::newRow("30 days") << "0" << "30" << false
            << R"({"enabled":true,"expiryDays":30,"maxRedeemPercent":" 50","minRedeemPoints":0,"pointValue":"0.25","pointsPerUnit":"1"})";
        QTest::newRow("'30 days' with the word") << "100" << "30 days" << true << "";
        QTest::newRow("letters for the minimum") << "lots" << "" << true << "";
    }
    void programChecks() {
        QFETCH(QString, least);
        QFETCH(QString, expiry);
        QFETCH(bool, refused);
        QFETCH(QString, body);
        const LoyaltyProgram::Form form{true, "1", "0.25", least, " 50", expiry};
        QCOMPARE(LoyaltyProgram::check(form).has_value(), refused);
        // Refused rows leave the body column empty, so the body is built and compared just for the
        // forms that pass the check.
        if (!refused)
            QCOMPARE(QString::fromUtf8(QJsonDocument(LoyaltyProgram::body(form)).toJson(QJsonDocument::Compact)), body);
    }

    void planChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("result");  // the message, or the price sent
        const QString name = "Give the membership a name, for example Gold.";
        const QString price = "Enter the price, for example 1500 (0 for free).";
        const QString days = "Valid for: enter the number of days, for example 30.";
        const QString discount = "Discount must be between 0 and 100 percent.";
        // Both the name and the price are wrong in this row, and the name's message is expected,
        // which fixes the order of the checks.
        QTest::newRow("one letter, empty price: the name first") << "G" << "" << "30" << "10" << name;
        // The grouping comma is dropped and two decimals are added, so "1,500" is sent as
        // "1500.00".
        QTest::newRow("grouped price") << "Gold" << "1,500" << "30" << "10" << "1500.00";
        QTest::newRow("free") << "Gold" << "0" << "30" << "10" << "0.00";
        QTest::newRow("negative") << "Gold" << "-5" << "30" << "10" << price;
        // The longest accepted validity is 3650 days; the next two rows show that one day more, or
        // a fraction of a day, is refused.
        QTest::newRow("3650 days") << "Gold" << "10" << "3650" << "10" << "10.00";
        QTest::newRow("3651 days") << "Gold" << "10" << "3651" << "10" << days;
        QTest::newRow("half a day") << "Gold" << "10" << "30.5" << "10" << days;
        QTest::newRow("0 %") << "Gold" << "10" << "30" << "0" << "10.00";
        QTest::newRow("100.5 %") << "Gold" << "10" << "30" << "100.5" << discount;
        QTest::newRow("-1 %") << "Gold" << "10" << "30" << "-1" << discount;
    }
    void planChecks() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, days);
        QFETCH(QString, discount);
        QFETCH(QString, result);
        const MembershipPlans::Form form{name, price, days, discount};
        const auto refusal = MembershipPlans::check(form);
        // One column serves both outcomes: a refusal that was not expected compares a message with
        // a price and fails, and so does a missing one.
        if (refusal)
            QCOMPARE(*refusal, result);
        else
            QCOMPARE(MembershipPlans::body(form).value("price").toString(), result);
    }

    void discountGoesAsTyped() {
        // The blanks go but the digits stay as text: "12.50" keeps its last zero, which a number
        // would lose.
        QCOMPARE(MembershipPlans::body({"Silver", "999", "30", " 12.50 "}).value("discountPercent").toVariant(),
                 QVariant(QStringLiteral("12.50")));
    }

    void tabAgainstTheService() {
        LoyaltySettings* tab = openTab();
        QTRY_VERIFY(field(tab, "Points per \u20B91 spent"));
        QCOMPARE(field(tab, "Points per \u20B91 spent")->text(), QStringLiteral("0.05"));
        QCOMPARE(field(tab, "Points expire after (days)")->text(), QStringLiteral("365"));
        // At 0.05 points per rupee, spending 1000 earns 50 points; a worth of 50 means that each
        // point counts for one rupee.
        QVERIFY(shown<QLabel>(tab, "example")->text().contains(QStringLiteral("earns 50 points, worth \u20B950")));
        QTRY_VERIFY(tab->findChild<QWidget*>("plan-1"));
        saveShot(top, "loyalty-settings-light");

        // A refused save sends nothing.
        server->clearRequests();
        field(tab, "Points expire after (days)")->setText("30 days");
        QVERIFY(click(shown<QAbstractButton>(tab, "saveLoyalty")));
        QCOMPARE(server->count("PUT", "/businesses/" + QString::number(server->salonId()) + "/loyalty"), 0);

        // Bridal is not on sale: "Sell again" puts it back.
        QWidget* bridal = nullptr;
        // The card is found by its visible text, not by its id. The request awaited below then has
        // to be for plan 3, which ties the text to the right plan.
        for (QWidget* card : tab->findChildren<QWidget*>())
            if (card->objectName().startsWith("plan-") && !shownTexts(card).filter("not on sale").isEmpty())
                bridal = card;
        QVERIFY(bridal);
        auto* status = bridal->findChild<QToolButton*>("planStatus");
        // The tooltip names what a click will do, so checking it first proves that the click puts
        // the plan back on sale.
        QCOMPARE(status->toolTip(), QStringLiteral("Sell again"));
        status->click();
        QTRY_COMPARE(server->count("PATCH", "/businesses/" + QString::number(server->salonId()) + "/membership-plans/3"), 1);
        top = nullptr;
        // This points top at the dark window, so the second picture is not taken of the light one.
        openTab(true);
        saveShot(top, "loyalty-settings-dark");
    }
};

QTEST_MAIN(TestLoyaltySettings)
#include "test_loyalty_settings.moc"
