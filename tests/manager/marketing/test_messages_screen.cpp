// The WhatsApp page against scripted answers: the tabs by permission; what a settings record shows (the
// error banner, the test-mode note, the shared number's text, the own number's buttons, the test button);
// the tiles' texts and the win-back days; the radio kept after a cancelled connection and the connection
// body without an empty secret; the test number's digits; the campaign rows; the audience, variables and
// send time the campaign dialog sends, and a count taken again when the audience changed since the last
// one. Pictures with TAVIMO_SHOTS.

#include "format/format.h"
#include "manager/app_state.h"
#include "manager/marketing/automatic_tab.h"
#include "manager/marketing/automatic_tiles.h"
#include "manager/marketing/campaign_dialog.h"
#include "manager/marketing/campaigns_tab.h"
#include "manager/marketing/messages_screen.h"
#include "manager/marketing/whatsapp_number.h"
#include "manager/settings/settings_fixture.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace tavimo;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object and no
// error, so a typing mistake in a literal shows later as a failed comparison.
QJsonObject parse(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// The tests reach the automations by position: 0 is the booking message, with counts, and 1 is the
// win-back, switched off and with an empty "last30Days". Keep that order when adding entries.
const QByteArray kSettings = R"({"enabled":true,"mode":"tavimo","tavimoNumberAvailable":true,"tavimoNumber":"+91 80000 00000",
 "own":{"displayPhone":null,"verifiedAt":null,"phoneNumberId":null,"wabaId":null,"tokenSet":false},
 "webhookUrl":"http:\/\/127.0.0.1:1\/webhooks\/whatsapp\/1","webhookVerifyToken":"verify123","ready":true,"testMode":true,"lastError":null,
 "automations":[
  {"event":"booking_confirmed","label":"Booking confirmed","on":true,"template":"booking_confirmed","defaultTemplate":"booking_confirmed","lang":"en","variables":["customer\u0027s first name","date and time"],"last30Days":{"sent":3,"delivered":5,"failed":2}},
  {"event":"winback","label":"We miss you","on":false,"template":"winback_offer","defaultTemplate":"winback_offer","lang":"en","variables":[],"last30Days":{}}],
 "winbackDays":45,
 "recent":[{"customer":"Ananya Reddy","event":"bill_receipt","status":"delivered","at":"2026-12-16T09:15:00.000Z","error":null},
  {"customer":null,"event":"test","status":"queued","at":"2026-12-16T09:10:00.000Z","error":null},
  {"customer":"Rahul Verma","event":"booking_confirmed","status":"failed","at":"2026-12-16T08:00:00.000Z","error":"This number is not on WhatsApp."}]})";

// Here too the order matters: row 0 is being sent, row 1 is scheduled, row 2 is finished. The four
// delivery counts of a row add up to its recipients, e.g. 40 + 100 + 76 + 4 = 220.
const QByteArray kCampaigns = R"({"ready":true,"campaigns":[
 {"id":4,"name":"Weekend spa offer","status":"sending","scheduledAt":null,"recipients":220,"template":"festival_offer","delivery":{"sent":40,"delivered":100,"queued":76,"failed":4}},
 {"id":3,"name":"Bridal season preview","status":"scheduled","scheduledAt":"2026-12-19T04:30:00.000Z","recipients":14,"template":"festival_offer","delivery":{"sent":0,"delivered":0,"queued":14,"failed":0}},
 {"id":1,"name":"Diwali glow-up","status":"sent","scheduledAt":null,"recipients":42,"template":"festival_offer","delivery":{"sent":10,"delivered":30,"queued":0,"failed":2}}]})";

}  // namespace

class TestMessagesScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // The state is built on the service's shell and the window on the state, so members are
    // declared in that order and destroyed in the reverse one.
    std::unique_ptr<test::SettingsService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;
    // The handler reads this record and the campaign list at the moment of each request. A test
    // changes them before open() to affect the first load; a later change would show at the next
    // reload.
    QJsonObject settings;
    QByteArray campaigns = kCampaigns;

    // Builds a fresh service, sign-in and window, and returns once the first load is over. The
    // window keeps the screen, so the pointer is good until the next open() or cleanup().
    MessagesScreen* open(QStringList permissions = test::allPermissions(), bool dark = false) {
        // The window goes first and the service last, because each is built on the one released
        // after it.
        window.reset();
        state.reset();
        service.reset();
        QTest::qWait(20);  // what the old window left to delete later
        service = std::make_unique<test::SettingsService>();
        // The permissions have to be in place before signedIn() runs below.
        service->shell.contexts.insert(1, test::context(1, permissions));
        service->handler = [this](const test::ScriptedServer::Request& r,
                                  const QByteArray& path) -> std::optional<test::ScriptedServer::Response> {
            // The record is turned into JSON anew for each request, so a reload gets whatever
            // `settings` holds by then.
            if (path.endsWith("/whatsapp") && r.method == "GET")
                return test::ScriptedServer::json(200, QJsonDocument(settings).toJson(QJsonDocument::Compact));
            if (path.endsWith("/campaigns") && r.method == "GET")
                return test::ScriptedServer::json(200, campaigns);
            if (path.endsWith("/campaigns/preview")) {
                // The count is the days asked for, or 120: easy to tell apart.
                const QJsonObject audience = parse(r.body).value("audience").toObject();
                // An audience with "days":90 gives 90 recipients and {"segment":"all"} gives 120,
                // so a text with a count in it tells which audience was asked about.
                const int n = audience.contains("days") ? audience.value("days").toInt() : 120;
                return test::ScriptedServer::json(
                    200, QByteArray(R"({"recipients":)") + QByteArray::number(n) +
                             R"(,"sample":["Asha","Ravi","Meera"],"withoutMarketingConsent":40})");
            }
            // Writes are accepted but change nothing here: a reload returns the same record, and
            // the tests check the requests instead. The preview must be matched above this, since
            // its POST path also contains "/campaigns" and would get an answer without
            // "recipients".
            if (r.method != "GET" && (path.contains("/whatsapp") || path.contains("/campaigns")))
                return test::ScriptedServer::json(200, "{}");
            return std::nullopt;
        };
        state = test::signedIn(service->shell);
        window = std::make_unique<test::SettingsWindow>(
            state.get(), [](QWidget* scope) { return new MessagesScreen(scope); }, dark, QSize(1100, 860));
        // The cast is sound because the factory just above makes nothing but a MessagesScreen.
        auto* screen = static_cast<MessagesScreen*>(window->view);
        settle(screen);
        return screen;
    }
    // Waits until no loader under the screen is busy. The loaders are looked up on every poll, as
    // a tab may add its own. A loader that has not started counts as finished, so after a change
    // the tests first wait for the new GET to be counted and then settle. A timeout is not
    // reported here; the test's next check has to fail.
    void settle(QWidget* screen) {
        (void)QTest::qWaitFor(
            [screen] {
                for (Loader* l : screen->findChildren<Loader*>())
                    if (l->isLoading())
                        return false;
                return true;
            },
            5000);
        // A last turn of the event loop lets views marked for later deletion go, so that
        // findChildren() does not count them.
        QTest::qWait(30);
    }
    // Gives the topmost dialog when several are stacked, and null when none is open.
    QWidget* dialog() { return DialogHost::of(window->view)->topContent(); }
    // Waiting for "closed" means that no dialog is left at all: a confirmation that closes but
    // leaves a form beneath it does not count.
    bool waitDialog(bool open) {
        return QTest::qWaitFor([&] { return (dialog() != nullptr) == open; }, 3000);
    }
    // The label must match in full. Some labels depend on the record, such as "Access token" and
    // "Access token (leave empty to keep)", and a label that is absent gives null.
    FormField* field(QWidget* root, const QString& label) {
        for (FormField* f : root->findChildren<FormField*>())
            if (f->label() == label)
                return f;
        return nullptr;
    }
    // Needs the "campaigns.send" permission, since without it there is no button 1 to click.
    void showCampaigns(MessagesScreen* screen) {
        QTest::mouseClick(static_cast<QWidget*>(screen->tabs()->button(1)), Qt::LeftButton);
        settle(screen);
    }
    // Searches from the newest request back. The path is compared by its end, so "/campaigns" does
    // not match "/campaigns/preview". The pointer leads into the server's own list, so use it
    // before another request can arrive.
    const test::ScriptedServer::Request* last(const QByteArray& method, const QByteArray& pathEnd) {
        const auto& all = service->shell.server.requests;
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->method == method && it->path.endsWith(pathEnd))
                return &*it;
        return nullptr;
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        NoteHost::setDuration(60000);
    }
    // Runs before every test function and every data row, so a record changed by one of them does
    // not reach the next.
    void init() { settings = parse(kSettings); campaigns = kCampaigns; }
    // Also runs after a failed test, and keeps the same order of release as open().
    void cleanup() {
        window.reset();
        state.reset();
        service.reset();
    }

    // "Campaigns" only for "campaigns.send". (One page a test: a second sign-in in the same test finds no
    // salon.)
    void tabs_data() {
        // The row name becomes part of the picture's file name, so each row leaves a picture of
        // its own.
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << true << false;
        QTest::newRow("dark") << true << true;
        QTest::newRow("without campaigns.send") << false << false;
    }
    void tabs() {
        QFETCH(bool, send);
        QFETCH(bool, dark);
        QStringList permissions = test::allPermissions();
        if (!send)
            permissions.removeAll("campaigns.send");
        MessagesScreen* screen = open(permissions, dark);
        QCOMPARE(screen->tabs()->count(), send ? 2 : 1);
        if (send)
            QCOMPARE(screen->tabs()->button(1)->text(), QString("Campaigns"));
        window->shot(QString("whatsapp_automatic_") + QTest::currentDataTag());
    }

    // What a record shows at the top and in the sending number section.
    void record_data() {
        // "change" holds the top-level keys to replace in the settings record. The texts in
        // "shown" and "hidden" are compared whole, not as parts of a longer text.
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<bool>("testEnabled");
        QTest::newRow("demo") << QByteArray("{}")
            << QStringList{"Test server: messages are written to a log instead of being sent.",
                           "Nothing to set up. Messages come from +91 80000 00000 and name your salon."}
            << QStringList{"Change connection", "Copy webhook URL"} << true;
        QTest::newRow("no number text, not ready, an error")
            << QByteArray(R"({"tavimoNumber":"","ready":false,"testMode":false,"lastError":"The token has expired."})")
            << QStringList{"The token has expired.", "Nothing to set up. Messages come from Tavimo and name your salon."}
            << QStringList{"Test server: messages are written to a log instead of being sent."} << false;
        QTest::newRow("shared not available")
            << QByteArray(R"({"tavimoNumberAvailable":false})")
            << QStringList{"Not available yet: connect your own number below, or ask Pendrix Labs."} << QStringList{} << true;
        // The check time is 05:00 UTC, which is still 1 December in zones up to five hours behind
        // UTC, so the expected date does not hang on a zone further east.
        QTest::newRow("own, connected")
            << QByteArray(R"({"mode":"own","own":{"displayPhone":"+91 98765 43210","verifiedAt":"2026-12-01T05:00:00.000Z","phoneNumberId":"1098765432","wabaId":"","tokenSet":true}})")
            << QStringList{"Connected: +91 98765 43210 \u00b7 checked 1 Dec 2026", "Change connection", "Copy webhook URL"}
            << QStringList{} << true;
    }
    void record() {
        QFETCH(QByteArray, change);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(bool, testEnabled);
        const QJsonObject extra = parse(change);
        // The merge goes one level deep: a row that gives "own" replaces that whole object, so it
        // has to list all the fields the page needs.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            settings.insert(it.key(), it.value());
        MessagesScreen* screen = open();
        QStringList all = test::shownTexts(screen);
        // Button texts are gathered separately, and only from visible buttons: one that exists but
        // is hidden must count as not shown for the "hidden" list to mean anything.
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
            if (b->isVisible())
                all << b->text();
        for (const QString& t : shown)
            QVERIFY2(all.contains(t), qPrintable(t));
        for (const QString& t : hidden)
            QVERIFY2(!all.contains(t), qPrintable(t));
        QCOMPARE(test::button(screen, "Send a test message")->isEnabled(), testEnabled);
        // Blanks become underscores and commas are dropped: "shared not available" gives
        // whatsapp_record_shared_not_available.
        window->shot("whatsapp_record_" + QString(QTest::currentDataTag()).replace(' ', '_').replace(',', ""));
    }

    void tileTexts() {
        const QJsonObject booking = settings.value("automations").toArray().at(0).toObject();
        const QJsonObject winback = settings.value("automations").toArray().at(1).toObject();
        // A delivered message is no longer in "sent", so the line adds the two: 3 + 5 = 8.
        QCOMPARE(AutoTile::countsLine(booking), QString("Last 30 days: 8 sent, 2 failed"));
        // With no counts at all the line is empty rather than a row of zeros.
        QCOMPARE(AutoTile::countsLine(winback), QString());
        // One count is enough for a line, and the missing ones are taken as 0. The failed part,
        // unlike the sent one, is left out when there is no such count, as the next check shows.
        QCOMPARE(AutoTile::countsLine(parse(R"({"last30Days":{"failed":1}})")), QString("Last 30 days: 0 sent, 1 failed"));
        QCOMPARE(AutoTile::countsLine(parse(R"({"last30Days":{"sent":3,"delivered":5}})")), QString("Last 30 days: 8 sent"));
        QCOMPARE(AutoTile::templateLine(winback), QString("Template winback_offer (en) \u00b7 variables: "));
        QCOMPARE(AutoTile::templateLine(booking),
                 QString("Template booking_confirmed (en) \u00b7 variables: {{1}} customer's first name, {{2}} date and time"));
        QCOMPARE(AutoTile::title(winback, 45), QString("We miss you (after 45 days without a visit)"));
        QCOMPARE(recentGlyph("queued"), QString("schedule"));
        // Both ends belong to the range, 14 and 365; one step outside is refused, and so are
        // fractions, signs and words.
        for (const char* ok : {"14", "365", "45"})
            QVERIFY(AutoTile::readDays(ok));
        for (const char* bad : {"13", "366", "30.5", "", "-20", "forty"})
            QVERIFY2(!AutoTile::readDays(bad), bad);
    }

    // The switch sends its one key and the record is loaded again.
    void tileChanges() {
        MessagesScreen* screen = open();
        QList<AutoTile*> tiles = screen->findChildren<AutoTile*>();
        QCOMPARE(tiles.size(), 2);
        QTest::mouseClick(tiles[1]->toggle(), Qt::LeftButton);
        // The click merely starts the request, so the test waits for it to arrive before reading
        // its body.
        QVERIFY(QTest::qWaitFor([&] { return service->count("PUT", "/whatsapp") == 1; }, 3000));
        QCOMPARE(service->lastBody("PUT", "/whatsapp"),
                 parse(R"({"automations":{"winback":{"on":true}}})"));
        // Each accepted change loads the record again.
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/whatsapp") == 2; }, 3000));
        settle(screen);
        // The template dialog left empty sends the default template; the tiles built again meanwhile
        // take nothing of the dialog with them.
        tiles = screen->findChildren<AutoTile*>();
        // The tiles were looked up again just above because the reload built new ones; the
        // pointers from before it must not be used.
        QVERIFY(test::click(test::button(tiles[1], "Template name")));
        QVERIFY(waitDialog(true));
        window->shot("whatsapp_template_dialog");
        QVERIFY(test::click(test::button(dialog(), "Save")));
        QVERIFY(waitDialog(false));
        QCOMPARE(service->lastBody("PUT", "/whatsapp"), parse(R"({"automations":{"winback":{"template":"winback_offer"}}})"));
        // The third load: one on opening, one after the switch, one after the template.
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/whatsapp") == 3; }, 3000));
        settle(screen);
    }

    // A change of the app state draws the tab again from the record it holds, without asking the service.
    void followsAppState() {
        MessagesScreen* screen = open();
        auto* tab = screen->findChild<AutomaticTab*>();
        QVERIFY(tab && tab->loader()->page());
        // A guarded pointer, as the old page may be deleted at any time after the change. It then
        // reads as null, and the comparison below still holds because the new page is checked to
        // be there first.
        QPointer<QWidget> before = tab->loader()->page();
        // Selecting the branch that is already selected keeps the data the same, so the redraw is
        // the one thing to observe.
        state->selectBranch(*state->branchId());  // any change of the state notifies
        QVERIFY(tab->loader()->page() && tab->loader()->page() != before.data());
        QTest::qWait(30);  // the old views are deleted later
        // Old tiles still waiting for deletion would be counted as well, hence the wait before
        // this check.
        QCOMPARE(screen->findChildren<AutoTile*>().size(), 2);
        QCOMPARE(service->count("GET", "/whatsapp"), 1);
    }

    // Choosing the own number and cancelling sends nothing and keeps the shared one chosen; connecting
    // sends no empty secret.
    void ownNumber() {
        MessagesScreen* screen = open();
        auto* number = screen->findChild<SendingNumber*>();
        QTest::mouseClick(number->modes()->button(1), Qt::LeftButton);
        QVERIFY(waitDialog(true));
        // The plain label, without "leave empty to keep", because the record says no token is set.
        QVERIFY(field(dialog(), "Access token"));
        QCOMPARE(field(dialog(), "Phone number ID")->text(), QString());
        window->shot("whatsapp_connect_dialog");
        QVERIFY(test::click(test::button(dialog(), "Cancel")));
        QVERIFY(waitDialog(false));
        // Gives a PUT sent by mistake the time to arrive; without it the count of 0 could pass too
        // early.
        QTest::qWait(30);
        QCOMPARE(service->count("PUT", "/whatsapp"), 0);
        QVERIFY(number->modes()->button(0)->isChecked());
    }
    void connectionBody() {
        settings.insert("mode", "own");
        // With "tokenSet" true the dialog offers to keep the token, which changes the label looked
        // up below.
        settings.insert("own", parse(R"({"displayPhone":"+91 98765 43210","verifiedAt":null,"phoneNumberId":"1098765432","wabaId":"55","tokenSet":true})"));
        MessagesScreen* screen = open();
        QVERIFY(test::click(test::button(screen, "Change connection")));
        QVERIFY(waitDialog(true));
        FormField* token = field(dialog(), "Access token (leave empty to keep)");
        QVERIFY(token);
        QCOMPARE(token->input()->echoMode(), QLineEdit::Password);
        QVERIFY(token->input()->inputMethodHints() & Qt::ImhSensitiveData);
        QCOMPARE(field(dialog(), "Phone number ID")->text(), QString("1098765432"));
        // Blanks in place of the stored "55": the field is trimmed and sent as "", which differs
        // from leaving the key out.
        field(dialog(), "WhatsApp Business Account ID (optional)")->input()->setText("  ");
        field(dialog(), "App secret (for delivery receipts and STOP replies)")->input()->setText(" s3cret-value ");
        QVERIFY(test::click(test::button(dialog(), "Check and connect")));
        QVERIFY(waitDialog(false));
        // The token left empty is absent from the body, while the emptied account ID is present as
        // "". The app secret goes without the blanks around it.
        QCOMPARE(service->lastBody("PUT", "/whatsapp"),
                 parse(R"({"mode":"own","enabled":true,"phoneNumberId":"1098765432","wabaId":"","appSecret":"s3cret-value"})"));
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/whatsapp") == 2; }, 3000));
        settle(screen);
    }

    void testNumber_data() {
        // Only digits count towards the limit of 8: "+91 9876 54" has 2 + 4 + 2 = 8, while "+91
        // 98765" has 2 + 5 = 7.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("8 digits with blanks and a plus") << "+91 9876 54" << true;
        QTest::newRow("8 digits with dashes") << "98-76-54-32" << true;
        QTest::newRow("7 digits") << "+91 98765" << false;
    }
    void testNumber() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // The function returns the problem, so an empty result means the number is accepted.
        QCOMPARE(!SendingNumber::testNumberProblem(typed).has_value(), accepted);
    }

    void campaignRows() {
        const QJsonArray list = parse(kCampaigns).value("campaigns").toArray();
        // "40 sent" is 10 + 30, as delivered messages were sent too, and the delivered ones are
        // then named again. Nothing is queued, so no waiting part appears.
        QCOMPARE(campaigns::subtitle(list.at(2).toObject()),
                 QString("Sent \u00b7 42 customers \u00b7 40 sent \u00b7 30 delivered \u00b7 2 failed \u00b7 template festival_offer"));
        QVERIFY(!campaigns::cancellable(list.at(2).toObject()));
        QVERIFY(campaigns::subtitle(list.at(1).toObject()).startsWith("Scheduled \u00b7 sends "));
        // The start and the end are checked apart because the send time stands between them.
        // Counts of 0 are left out, so 14 waiting is the sole delivery figure.
        QVERIFY(campaigns::subtitle(list.at(1).toObject()).endsWith(" \u00b7 14 customers \u00b7 14 waiting \u00b7 template festival_offer"));
        QVERIFY(campaigns::cancellable(list.at(1).toObject()));
        QVERIFY(campaigns::cancellable(list.at(0).toObject()));

        MessagesScreen* screen = open();
        showCampaigns(screen);
        window->shot("whatsapp_campaigns_light");
        auto* tab = screen->findChild<CampaignsTab*>();
        QListView* view = tab->list();
        QVERIFY(view);
        // "Cancel" on the scheduled row asks first, then cancels and loads the list again.
        auto* delegate = static_cast<CampaignDelegate*>(view->itemDelegate());
        const QRect row = view->visualRect(view->model()->index(1, 0));
        // "Cancel" is drawn by the delegate and is no widget of its own, so the click goes to the
        // viewport at the place the delegate works out. The object passed must be the campaign of
        // that same row.
        const QRect cancel = delegate->cancelRect(row, list.at(1).toObject());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cancel.center());
        QVERIFY(waitDialog(true));
        QVERIFY(test::shownTexts(dialog()).contains("Cancel Bridal season preview?"));
        window->shot("whatsapp_cancel_campaign");
        // Its buttons: "Cancel", which keeps the campaign, and the red "Cancel campaign".
        QVERIFY(!test::button(dialog(), "Keep it"));
        QVERIFY(test::click(test::button(dialog(), "Cancel")));
        QVERIFY(waitDialog(false));
        QCOMPARE(service->count("POST", "/campaigns/3/cancel"), 0);
        // The same point can be clicked again because keeping the campaign did not load the list
        // anew.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cancel.center());
        QVERIFY(waitDialog(true));
        QVERIFY(test::click(test::button(dialog(), "Cancel campaign")));
        QVERIFY(QTest::qWaitFor([&] { return service->count("POST", "/campaigns/3/cancel") == 1; }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/campaigns") == 2; }, 3000));

        // The same "Cancel" from the keyboard: the list takes the focus, Right rings it, Enter asks.
        QVERIFY(QTest::qWaitFor([&] { return (view = tab->list()) != nullptr; }, 3000));
        // A widget reports focus only in an active window, so the window is activated before the
        // focus is set and checked.
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        // Row 0 is the campaign being sent, which can be cancelled, so Right has a "Cancel" to
        // ring.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(waitDialog(true));
        QVERIFY(test::shownTexts(dialog()).filter(QRegularExpression("^Cancel .*\\?$")).size() == 1);
        QVERIFY(test::click(test::button(dialog(), "Cancel")));
        QVERIFY(waitDialog(false));
    }
    void campaignsNotReady() {
        // Set before open(), since the list is loaded from this text.
        campaigns = R"({"ready":false,"campaigns":[]})";
        MessagesScreen* screen = open(test::allPermissions(), true);
        showCampaigns(screen);
        QVERIFY(test::shownTexts(screen).contains("Turn on WhatsApp in Automatic messages first."));
        QVERIFY(test::shownTexts(screen).contains("No campaigns yet"));
        QVERIFY(!test::button(screen, "New campaign")->isEnabled());
        window->shot("whatsapp_campaigns_empty_dark");
    }

    void audience_data() {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("branchOnly");
        QTest::addColumn<QByteArray>("expected");
        // Each segment takes just its own fields: "recent" sends the days and ignores the tag "x".
        QTest::newRow("recent, 60 left") << "recent" << "60" << "x" << false << QByteArray(R"({"segment":"recent","days":60})");
        // Days that cannot be read fall back to 60: "6o" ends in a letter, not a zero.
        QTest::newRow("inactive, not a number") << "inactive" << "6o" << "" << false << QByteArray(R"({"segment":"inactive","days":60})");
        QTest::newRow("inactive 90") << "inactive" << " 90 " << "" << false << QByteArray(R"({"segment":"inactive","days":90})");
        // A blank tag is still sent, as "", so the key is there whenever the segment is "tag".
        QTest::newRow("empty tag") << "tag" << "60" << "  " << false << QByteArray(R"({"segment":"tag","tag":""})");
        QTest::newRow("tag kept aside") << "all" << "60" << "bridal" << false << QByteArray(R"({"segment":"all"})");
        QTest::newRow("this branch") << "vip" << "60" << "" << true << QByteArray(R"({"segment":"vip","branchId":11})");
    }
    void audience() {
        QFETCH(QString, segment);
        QFETCH(QString, days);
        QFETCH(QString, tag);
        QFETCH(bool, branchOnly);
        QFETCH(QByteArray, expected);
        QCOMPARE(CampaignDialog::audience(segment, days, tag, branchOnly ? std::optional<qint64>(11) : std::nullopt),
                 parse(expected));
    }

    void params() {
        // The result holds either the list of values or an error text. std::get throws when the
        // other one is there, which fails the test.
        QCOMPARE(std::get<QJsonArray>(CampaignDialog::params(" 20% off ", "")), QJsonArray{"20% off"});
        QCOMPARE(std::get<QJsonArray>(CampaignDialog::params("", "")), QJsonArray{});
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(std::get<QJsonArray>(CampaignDialog::params("a", " b ")), (QJsonArray{"a", "b"}));
        // The list has no place for a gap: "till Sunday" alone would move up into the position of
        // {{2}}, so it is refused.
        QCOMPARE(std::get<QString>(CampaignDialog::params("", "till Sunday")),
                 QString("Fill {{2}} first: {{3}} comes after it."));
        // 10:00 in a zone five and a half hours ahead goes out as 04:30 UTC.
        QCOMPARE(Fmt::toApi(QDateTime(QDate(2026, 12, 19), QTime(10, 0), QTimeZone(19800))),
                 QString("2026-12-19T04:30:00.000Z"));
        // Without a count the text speaks of customers in general instead of naming a number.
        QCOMPARE(CampaignDialog::confirmText(std::nullopt), QString("Your customers will get this WhatsApp message."));
    }

    // Days typed without Enter: the confirmation counts the audience that is sent, not the old one; the
    // campaign goes with a request key and no send time.
    void staleCount() {
        MessagesScreen* screen = open();
        showCampaigns(screen);
        QVERIFY(test::click(test::button(screen, "New campaign")));
        QVERIFY(waitDialog(true));
        auto* form = static_cast<CampaignDialog*>(dialog());
        // The form asks for its first count by itself on opening.
        QVERIFY(QTest::qWaitFor([&] { return form->preview().has_value(); }, 3000));
        QVERIFY(test::shownTexts(form).contains(
            "120 customers will get it (Asha, Ravi, Meera\u2026). 40 customers have not agreed to offers and are left out."));
        auto* segment = form->findChild<FormDropDown*>();
        segment->input()->setCurrentIndex(2);  // inactive
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the test emits it.
        emit segment->input()->activated(2);
        QVERIFY(QTest::qWaitFor([&] { return service->count("POST", "/campaigns/preview") == 2; }, 3000));
        // The 60 comes from the days field, which has not been touched yet.
        QVERIFY(QTest::qWaitFor([&] { return form->preview()->value("recipients").toInt() == 60; }, 3000));
        // setText() does not finish the edit as Enter would, so the form still holds the count for
        // 60 days while the field says 90.
        field(form, "No visit in the last \u2026 days")->input()->setText("90");
        field(form, "Campaign name (only you see it)")->input()->setText(" Come back ");
        field(form, "Approved template name (e.g. festival_offer)")->input()->setText("winback_offer");
        field(form, "{{3}} (optional, e.g. till Sunday)")->input()->setText("till Sunday");
        window->shot("whatsapp_campaign_dialog");
        // {{3}} alone is refused before anything is sent.
        QVERIFY(test::click(test::button(form, "Send campaign")));
        QTest::qWait(50);
        QCOMPARE(field(form, "{{3}} (optional, e.g. till Sunday)")->error(), QString("Fill {{2}} first: {{3}} comes after it."));
        // Still the two earlier counts: the check of the fields comes before the new count.
        QCOMPARE(service->count("POST", "/campaigns/preview"), 2);
        field(form, "{{2}} (e.g. 20% off hair spa)")->input()->setText("15% off");
        QVERIFY(test::click(test::button(form, "Send campaign")));
        // The confirmation opens on top of the form, so the top dialog changes while the form
        // stays alive beneath it.
        QVERIFY(QTest::qWaitFor([&] { return dialog() != form; }, 3000));
        QVERIFY(test::shownTexts(dialog()).contains("90 customers will get this WhatsApp message."));
        // The third count was taken on sending, for 90 days, and its answer is the number in the
        // confirmation.
        QCOMPARE(service->count("POST", "/campaigns/preview"), 3);
        window->shot("whatsapp_campaign_confirm");
        QVERIFY(test::click(test::button(dialog(), "Send")));
        QVERIFY(waitDialog(false));
        // The name is trimmed, and the days are the 90 typed last. A campaign sent at once has no
        // send time in its body.
        QCOMPARE(service->lastBody("POST", "/campaigns"),
                 parse(R"({"name":"Come back","template":"winback_offer","lang":"en","params":["15% off","till Sunday"],"audience":{"segment":"inactive","days":90}})"));
        // The body check above has shown that this request exists, so the pointer is not null
        // here.
        QCOMPARE(last("POST", "/campaigns")->headers.value("idempotency-key").size(), 24);
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/campaigns") == 2; }, 3000));
    }
};

QTEST_MAIN(TestMessagesScreen)
#include "test_messages_screen.moc"
