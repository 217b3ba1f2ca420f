// The Offers page and the offer dialog: what a card says (value, detail line, share text) from a table of
// offers, the buttons an offer's status leaves, the page against the stand-in service in both themes with
// pause, resume, end (declined, done, refused), share and a new offer; the dialog's bodies from what was
// typed and chosen, what it shows for an offer to edit, and the limits it refuses before sending.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/offer_dialog.h"
#include "manager/marketing/offers_card.h"
#include "manager/marketing/offers_screen.h"
#include "manager/marketing/offers_text.h"
#include "manager/widgets/form_field.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "widgets/assets.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <QToolButton>
#include <QUrlQuery>

using namespace tavimo;
using namespace tavimo::test;

namespace {

// Chooses an entry as the user does (setCurrentIndex alone is no choice of the user's).
void choose(FormDropDown* field, int index) {
    // The index is set before the signal goes out, so a slot that reads the field's current index
    // already finds the new entry.
    field->input()->setCurrentIndex(index);
    emit field->input()->activated(index);
}

// Single quotes stand for double ones so the tables stay readable, which means no value in them
// may hold an apostrophe. Text that does not parse gives an empty object, so a slip in a row shows
// up as missing keys and not as a parse error.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(QString(text).replace('\'', '"').toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so two equal objects give the same text whatever order they
// were filled in, and a failed QCOMPARE prints both bodies.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Where a dialog's result lands once its coroutine ends. It is written through a pointer, so it
// has to outlive the dialog; the tests that keep one on the stack finish with close().
struct Opened {
    bool done = false;
    std::optional<bool> answer;
};

// The offer is taken by value so that it lives in the coroutine's frame across the wait. The
// answer is stored before done is set, so whoever sees done as true can read the answer.
QCoro::Task<void> openInto(QWidget* context, std::optional<QJsonObject> offer, Opened* out) {
    out->answer = co_await OfferDialog::open(context, std::move(offer));
    out->done = true;
}

// WCAG's contrast ratio of two colours.
double contrast(QRgb a, QRgb b) {
    // Relative luminance: each channel is made linear, then weighted, green the most. Black gives
    // 0 and white gives 1.
    const auto luminance = [](QRgb c) {
        // An 8-bit channel scaled to 0..1 and freed of its gamma. Very dark values take the
        // straight part of the curve: 10 / 255 = 0.0392 is still on it, 11 / 255 = 0.0431 takes
        // the power.
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a painted label: its ground (the commonest colour inside it) against the ink that
// stands out most from it.
double paintedContrast(const QImage& image) {
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb ground = 0;
    int most = 0;
    // The ground is the colour with the highest count. This works only while the label has more
    // background than ink inside the sampled area.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    // Starts at 1, the ratio of a colour with itself, so an empty or one-coloured image gives 1
    // and fails a readability limit. Smoothed edge pixels lie between ground and ink, so taking
    // the maximum finds the full ink.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(ground, it.key()));
    return best;
}

}  // namespace

// One service serves the whole run while each test gets its own signed-in app. Qt Test runs the
// slots in the order they are declared, and what one test writes to the store is there for the
// next, so moving a test can change what it finds.
class TestOffersScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Declared before the app, so members are destroyed in the right order: the app goes first,
    // then the service it talks to.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedIn> app;

    // Shows the page in a window of its own and waits up to 8 seconds for the loader to reach its
    // page view. The result of the wait is dropped, so after a timeout it is the caller's next
    // check that fails. The window comes back through top because dialogs and notes are looked up
    // from there.
    OffersScreen* openPage(QWidget*& top, bool dark = false) {
        top = app->window(dark, QSize(1200, 900));
        auto* page = new OffersScreen(app->scope());
        app->scope()->layout()->addWidget(page);
        page->show();
        (void)QTest::qWaitFor([page] { return page->loader()->view() == Loader::View::Page; }, 8000);
        return page;
    }
    // Finds a card by its object name, null when there is none. The tests ask again at each step
    // and keep no pointer, since a reload may replace the cards.
    OfferCard* cardOf(QWidget* page, const QString& code) {
        return page->findChild<OfferCard*>(QStringLiteral("offer-") + code);
    }
    // Null when the card shows no such button, which the tests also use to prove that a button is
    // gone.
    QAbstractButton* action(QWidget* card, const QString& name) { return shown<QToolButton>(card, name); }
    // Opens the dialog without the page and waits up to 3 seconds for it to appear; null after
    // that, so callers check it first. The search starts at the window because the dialog need not
    // sit below the scope that opened it.
    OfferDialog* openDialog(std::optional<QJsonObject> offer, Opened* opened) {
        app->window(false, QSize(1100, 1000));
        openInto(app->scope(), std::move(offer), opened);
        OfferDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = app->scope()->window()->findChild<OfferDialog*>()) != nullptr; }, 3000);
        return dialog;
    }
    // Waits for the coroutine to finish after the dismissal. Without the wait it could still write
    // to the caller's Opened after the test had returned.
    void close(OfferDialog* dialog, Opened& opened) {
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }
    // Reads the service's store directly, so a test checks what was saved and not what the page
    // claims. The lock lasts for this one call, which lets the service work between two polls of a
    // QTRY check. An unknown code gives an empty string.
    QString status(const char* code) {
        auto lock = server->server().store().lock();
        auto row = lock.db().query("SELECT status FROM offers WHERE code = ?", std::string(code));
        return row.step() ? QString::fromStdString(row.text(0)) : QString();
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        // Notes stay up for a minute, far longer than the waits of up to 5 seconds, so a message
        // cannot vanish before it is read.
        NoteHost::setDuration(60000);
        server = std::make_unique<TestServer>();
    }
    // The app is new for each test and each data row, but the service and its data carry over.
    void init() { app = std::make_unique<SignedIn>(*server); }
    // Runs after a failed test too, so a clock fixed by one row never leaks into the next. The app
    // goes first, while the clock it was using still stands.
    void cleanup() {
        app.reset();
        Clock::reset();
    }

    // The offers carry amounts both as text and as plain numbers, because both forms have to read
    // the same on the card. Absent and null limits are mixed for the same reason.
    void texts_data() {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("link");  // the salon's own link, "" for none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("share");
        const QString dates = "'startsOn':'2025-01-01','endsOn':'2025-01-31'";
        // Parts that limit nothing leave no trace: a minimum of 0.00, null limits, no weekdays and
        // the audience "all" give a detail line of dates alone. The percent 12.40 is shown as 12,
        // and without a link the sentence drops its "at".
        QTest::newRow("bare percent, no links")
            << "{'name':'Spring','code':'SPRING','type':'percent','value':'12.40','minAmount':'0.00','maxDiscount':null,"
               "'weekdays':[],'audience':'all','appliesTo':'all','perCustomerLimit':null,'usageLimit':null," + dates + "}"
            << "" << "12% off" << "1 Jan 2025 \u2013 31 Jan 2025"
            << "Spring: 12% off at Glow & Grace Salon! Use code SPRING when you book. Valid till 31 Jan 2025.";
        // The offer's own link wins over the salon's, which is also given here. Weekdays count
        // from Monday as 1, so 6 and 7 read as Sat, Sun, and whole amounts lose their decimals:
        // 1000.00 becomes 1,000.
        QTest::newRow("every part, the offer's own link")
            << "{'name':'Diwali','code':'DIWALI20','type':'percent','value':15,'minAmount':'1000.00',"
               "'maxDiscount':'500.00','weekdays':[6,7],'audience':'vip','appliesTo':'services','perCustomerLimit':1,"
               "'usageLimit':100,'salonLink':'https://s.example/o'," + dates + "}"
            << "https://s.example" << "15% off"
            << "1 Jan 2025 \u2013 31 Jan 2025 \u00B7 selected services \u00B7 VIP customers \u00B7 min \u20B91,000 \u00B7 up to "
               "\u20B9500 \u00B7 Sat, Sun \u00B7 1\u00D7 per customer \u00B7 first 100 uses"
            << "Diwali: 15% off at Glow & Grace Salon! Use code DIWALI20 when you book at https://s.example/o. Valid "
               "till 31 Jan 2025.";
        // A null link on the offer falls back to the salon's. The minimum 1500.50 keeps its
        // decimals since they are not zero, and the limits are missing altogether here where the
        // first row has them as null.
        QTest::newRow("fixed, first visit, categories, the salon's link")
            << "{'name':'First','code':'FIRST','type':'fixed','value':'200.00','minAmount':'1500.50','maxDiscount':null,"
               "'weekdays':[1],'audience':'first_visit','appliesTo':'categories','salonLink':null," + dates + "}"
            << "https://s.example" << "\u20B9200 off"
            << "1 Jan 2025 \u2013 31 Jan 2025 \u00B7 selected categories \u00B7 first visit only \u00B7 min \u20B91,500.50 "
               "\u00B7 Mon"
            << "First: \u20B9200 off at Glow & Grace Salon! Use code FIRST when you book at https://s.example. Valid "
               "till 31 Jan 2025.";
    }
    void texts() {
        QFETCH(QString, offer);
        QFETCH(QString, link);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        QFETCH(QString, share);
        const QJsonObject record = json(offer);
        QJsonObject salon{{"name", "Glow & Grace Salon"}};
        // The key is added only when there is a link, so the first row tests a salon without the
        // key and not one with an empty link.
        if (!link.isEmpty())
            salon.insert("link", link);
        QCOMPARE(offerText::value(record, "INR"), value);
        QCOMPARE(offerText::detail(record, "INR"), detail);
        QCOMPARE(offerText::share(record, salon, "INR"), share);
    }

    // Ended leaves only "Share on WhatsApp"; active pauses; anything else resumes.
    // The state pill's colour: green, violet and amber for the three states a salon acts on, the theme's
    // outline colour for "expired", "ended" and any other word, in both themes.
    void stateColours_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("colour");  // a colour, or "outline"
        QTest::newRow("live") << "live" << "#16a34a";
        QTest::newRow("upcoming") << "upcoming" << "#6a4dff";
        QTest::newRow("paused") << "paused" << "#d97706";
        QTest::newRow("expired") << "expired" << "outline";
        QTest::newRow("ended") << "ended" << "outline";
        // A word the app does not know must still get a colour and falls to the quiet one.
        QTest::newRow("a later word") << "archived" << "outline";
    }
    void stateColours() {
        QFETCH(QString, state);
        QFETCH(QString, colour);
        for (const ThemeData& theme : {TavimoTheme::light(std::nullopt), TavimoTheme::dark(std::nullopt)}) {
            // Resolved inside the loop, since the outline colour belongs to the theme under test
            // while the other three are fixed.
            const QColor expected = colour == "outline" ? theme.colors.outline : QColor(colour);
            QCOMPARE(OfferCard::stateColour(state, theme), expected);
        }
    }

    // The record's state is "live" in all four rows, so the buttons must follow from the status
    // alone.
    void cardButtons_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("active") << "active" << QStringList{"Share on WhatsApp", "Edit", "Pause", "End offer"};
        QTest::newRow("paused") << "paused" << QStringList{"Share on WhatsApp", "Edit", "Resume", "End offer"};
        QTest::newRow("a status of the future") << "draft" << QStringList{"Share on WhatsApp", "Edit", "Resume", "End offer"};
        QTest::newRow("ended") << "ended" << QStringList{"Share on WhatsApp"};
    }
    void cardButtons() {
        QFETCH(QString, status);
        QFETCH(QStringList, buttons);
        app->window();
        // The card is built from a short record with no dates, limits or audience, so it also has
        // to cope with keys that are missing.
        auto* card = new OfferCard(json("{'name':'X','code':'X','type':'percent','value':'10','status':'" + status +
                                        "','state':'live','usedCount':2,'discountGiven':'1250.00'}"),
                                   "INR", app->scope());
        app->scope()->layout()->addWidget(card);
        card->show();
        // The list keeps the order of the card's children, so the comparison checks the order of
        // the buttons as well as their names. Hidden buttons may exist and are passed over.
        QStringList seen;
        for (QToolButton* b : card->findChildren<QToolButton*>())
            if (b->isVisible())
                seen << b->accessibleName();
        QCOMPARE(seen, buttons);
        QCOMPARE(shown<QLabel>(card, QStringLiteral("offerUsage"))->text(), QStringLiteral("Used 2\u00D7 \u00B7 \u20B91,250 given"));
    }

    // The demo's six offers in a grid, in both themes; the pill names each state.
    void page() {
        for (bool dark : {false, true}) {
            QWidget* top = nullptr;
            OffersScreen* page = openPage(top, dark);
            // Six holds because newOffer(), which adds a seventh to the same store, is declared
            // further down.
            QCOMPARE(page->findChildren<OfferCard*>().size(), qsizetype(6));
            QCOMPARE(shown<QLabel>(cardOf(page, "NEWYEAR25"), "offerState")->text(), QStringLiteral("Upcoming"));
            QCOMPARE(shown<QLabel>(cardOf(page, "MONSOON"), "offerState")->text(), QStringLiteral("Paused"));
            QCOMPARE(shown<QLabel>(cardOf(page, "DIWALI20"), "offerValue")->text(), QStringLiteral("20% off"));
            // The quiet states' pill reads at 4.5 : 1 at least, as painted on its card.
            int quiet = 0;
            for (OfferCard* card : page->findChildren<OfferCard*>()) {
                QLabel* pill = shown<QLabel>(card, "offerState");
                if (pill->text() != QLatin1String("Expired") && pill->text() != QLatin1String("Ended"))
                    continue;
                ++quiet;
                // Grabbed from the window and not from the pill, so the card behind a see-through
                // pill is in the picture. The inset keeps the pill's rim and corners out of the
                // count: a pill of 60 by 20 is sampled over 48 by 16.
                const QImage image = top->grab(QRect(pill->mapTo(top, QPoint(0, 0)), pill->size()).adjusted(6, 2, -6, -2)).toImage();
                const double ratio = paintedContrast(image);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 %2: %3 : 1").arg(dark ? "dark" : "light", pill->text()).arg(ratio)));
            }
            // Without this the contrast check would pass unnoticed if no card were expired or
            // ended.
            QVERIFY(quiet > 0);
            // Three columns at this width, the cards never wider than 420 px nor narrower than they need.
            const QRect a = cardOf(page, "DIWALI20")->geometry();
            QVERIFY2(a.width() <= 420 && a.width() > 300, qPrintable(QString::number(a.width())));
            QTest::qWait(50);
            saveShot(top, dark ? QStringLiteral("offers-dark") : QStringLiteral("offers"));
        }
    }

    // Pause and resume from the card; ending asks first, declined sends nothing, confirmed ends it; an end
    // the service refuses is said.
    void pauseResumeEnd() {
        QWidget* top = nullptr;
        OffersScreen* page = openPage(top);
        QVERIFY(click(action(cardOf(page, "WEEKDAY15"), "Pause")));
        QTRY_COMPARE_WITH_TIMEOUT(status("WEEKDAY15"), QStringLiteral("paused"), 5000);
        // The store changes before the page has caught up, so the card is waited for separately.
        // It is tested for null first because the lookup of the button needs a card.
        QTRY_VERIFY_WITH_TIMEOUT(cardOf(page, "WEEKDAY15") && action(cardOf(page, "WEEKDAY15"), "Resume"), 5000);
        QVERIFY(click(action(cardOf(page, "WEEKDAY15"), "Resume")));
        QTRY_COMPARE_WITH_TIMEOUT(status("WEEKDAY15"), QStringLiteral("active"), 5000);

        QTRY_VERIFY_WITH_TIMEOUT(cardOf(page, "FIRSTVISIT") && action(cardOf(page, "FIRSTVISIT"), "End offer"), 5000);
        QVERIFY(click(action(cardOf(page, "FIRSTVISIT"), "End offer")));
        QTRY_VERIFY(DialogHost::of(top)->topContent());
        QVERIFY(shownTexts(DialogHost::of(top)->topContent()).contains(QStringLiteral("End First visit?")));
        saveShot(top, QStringLiteral("offers-end-confirm"));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Cancel"))));
        QTRY_VERIFY(!DialogHost::of(top)->hasDialogs());
        // Gives a request sent by mistake time to reach the store; checked at once, the status
        // would still be active either way.
        QTest::qWait(100);
        QCOMPARE(status("FIRSTVISIT"), QStringLiteral("active"));

        QVERIFY(click(action(cardOf(page, "FIRSTVISIT"), "End offer")));
        QTRY_VERIFY(DialogHost::of(top)->topContent());
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("End offer"))));
        QTRY_COMPARE_WITH_TIMEOUT(status("FIRSTVISIT"), QStringLiteral("ended"), 5000);
        // Once ended, the card loses its Edit button, which shows that the page has taken in the
        // change and not only the store.
        QTRY_VERIFY_WITH_TIMEOUT(cardOf(page, "FIRSTVISIT") && !action(cardOf(page, "FIRSTVISIT"), "Edit"), 5000);

        // The offer went meanwhile (another device): the end is refused and the page says why.
        {
            // The row is moved to another salon while the page still shows its card, so the
            // service no longer finds it for this one. The braces release the lock before the
            // click, as the service needs the store to answer.
            auto lock = server->server().store().lock();
            lock.db().run("UPDATE offers SET business_id = ? WHERE code = 'NEWYEAR25'", server->pendingSalonId());
        }
        QVERIFY(click(action(cardOf(page, "NEWYEAR25"), "End offer")));
        QTRY_VERIFY(DialogHost::of(top)->topContent());
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("End offer"))));
        QTRY_COMPARE_WITH_TIMEOUT(NoteHost::of(top)->currentText(), QStringLiteral("This offer was not found."), 5000);
        QVERIFY(NoteHost::of(top)->currentIsError());
        // Gives the offer back to its salon, because the store outlives this test.
        auto lock = server->server().store().lock();
        lock.db().run("UPDATE offers SET business_id = ? WHERE code = 'NEWYEAR25'", server->salonId());
    }

    // Share opens WhatsApp with the sentence and no chat chosen.
    void share() {
        QWidget* top = nullptr;
        OffersScreen* page = openPage(top);
        // Emptied first, so the count of one below belongs to this click alone.
        plugins.urls.opened.clear();
        QVERIFY(click(action(cardOf(page, "DIWALI20"), "Share on WhatsApp")));
        QCOMPARE(plugins.urls.opened.size(), qsizetype(1));
        const QUrl url = plugins.urls.opened.first();
        // An empty path after the host means no phone number, which is how the link leaves the
        // chat to be picked.
        QCOMPARE(url.host() + url.path(), QStringLiteral("wa.me/"));
        // Full decoding is needed because the sentence holds a percent sign, which travels as %25.
        const QString text = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded);
        // Only the start is compared, since the rest of the link depends on where the service
        // runs.
        QVERIFY2(text.startsWith("Diwali special: 20% off at Glow & Grace Salon! Use code DIWALI20 when you book at http"),
                 qPrintable(text));
    }

    // What the dialog sends, from what was typed and chosen.
    void bodies_data() {
        QTest::addColumn<QString>("record");  // "" for a new offer
        QTest::addColumn<QString>("steps");   // what the user does, separated by ";"
        QTest::addColumn<QString>("expect");  // keys of the body, compact JSON merged over the untouched one
        QTest::newRow("untouched new") << "" << "" << "{}";
        QTest::newRow("fixed 1,500") << "" << "type=fixed;value=1,500" << "{'type':'fixed','value':'1500.00'}";
        // A value that is no amount passes through as typed and is not among the things the dialog
        // refuses itself; bodies() checks that refusal() stays empty for it.
        QTest::newRow("fixed as typed when not an amount") << "" << "type=fixed;value=2 hundred"
                                                           << "{'type':'fixed','value':'2 hundred'}";
        // Spaces are trimmed and a percent stays as written, while the cap is an amount and is
        // brought to two decimals: 1,000 becomes 1000.00.
        QTest::newRow("percent 12.5 as typed") << "" << "value= 12.5 ;max=1,000" << "{'value':'12.5','maxDiscount':'1000.00'}";
        // The cap is typed while the type is percent and its field then goes with the switch to
        // fixed. The body must follow what is on show, so the 300 is sent as null.
        QTest::newRow("hidden cap not sent") << "" << "max=300;type=fixed;value=100"
                                             << "{'type':'fixed','value':'100.00','maxDiscount':null}";
        // Clicked in the order 7, 1 but sent sorted, so the body does not depend on the order of
        // the clicks.
        QTest::newRow("Sun then Mon") << "" << "day=Sun;day=Mon" << "{'weekdays':[1,7]}";
        // An empty targetIds is sent with "services", whereas a body for the whole booking has no
        // such key; the next row checks that it goes again after a chip was chosen.
        QTest::newRow("services, none chosen") << "" << "on=services" << "{'appliesTo':'services','targetIds':[]}";
        QTest::newRow("chips chosen, then the whole booking") << "" << "on=services;chip=0;on=all" << "{}";
        QTest::newRow("limits and minimum") << "" << "min=1,000;per= 2 ;total=500;vip;hide"
                                            << "{'minAmount':'1000.00','perCustomerLimit':2,'usageLimit':500,"
                                               "'audience':'vip','showInMarketplace':false}";
        // An edit leaves out the type, written here as null to have it removed from the expected
        // body. The scope stays "categories" and the record's targetIds are not sent back, so
        // saving other fields does not touch the chosen categories.
        QTest::newRow("categories kept, no type")
            << "{'id':5,'name':'Cat','code':'CAT','type':'percent','value':'20.00','appliesTo':'categories',"
               "'targetIds':[3],'minAmount':'0.00','maxDiscount':null,'startsOn':'2025-01-01','endsOn':'2025-02-01'}"
            << "" << "{'type':null,'name':'Cat','code':'CAT','value':'20','appliesTo':'categories',"
                     "'startsOn':'2025-01-01','endsOn':'2025-02-01'}";
    }
    void bodies() {
        QFETCH(QString, record);
        QFETCH(QString, steps);
        QFETCH(QString, expect);
        // Set before the dialog opens, because its first dates come from the clock: start on 10
        // March, end 14 days later on 24 March.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(11, 0)));
        Opened opened;
        OfferDialog* dialog = openDialog(record.isEmpty() ? std::nullopt : std::optional(json(record)), &opened);
        QVERIFY(dialog);
        for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
            // Everything after the first "=" is kept, spaces included, so "value= 12.5 " hands the
            // dialog " 12.5 " and the trimming is the dialog's own. A step without "=" has an
            // empty argument.
            const QString what = step.section('=', 0, 0), arg = step.section('=', 1);
            if (what == "type")
                dialog->setType(arg);
            else if (what == "value")
                dialog->valueField()->setText(arg);
            else if (what == "max")
                dialog->maxDiscountField()->setText(arg);
            else if (what == "min")
                dialog->minimumField()->setText(arg);
            else if (what == "per")
                dialog->perCustomerField()->setText(arg);
            else if (what == "total")
                dialog->totalUsesField()->setText(arg);
            else if (what == "day")
                QVERIFY(click(button(dialog, arg)));
            else if (what == "on") {
                choose(dialog->appliesToField(), arg == "services" ? 1 : 0);
            } else if (what == "chip") {
                // The chips are not there as soon as "services" is chosen, so the click has to
                // wait for the first of them.
                QTRY_VERIFY_WITH_TIMEOUT(!allShown<Chip>(dialog->serviceChips(), "serviceChip").isEmpty(), 5000);
                QVERIFY(click(allShown<Chip>(dialog->serviceChips(), "serviceChip").at(arg.toInt())));
            } else if (what == "vip")
                choose(dialog->audienceField(), 2);
            else if (what == "hide")
                shown<QAbstractButton>(dialog, "marketplace")->click();
        }
        // The body of an untouched new offer; each row names only what differs from it. The
        // minimum is "0" when its field is empty, while the other limits are null.
        QJsonObject expected = json("{'name':'','code':'','type':'percent','value':'','maxDiscount':null,'minAmount':'0',"
                                    "'startsOn':'2025-03-10','endsOn':'2025-03-24','weekdays':[],'audience':'all',"
                                    "'appliesTo':'all','perCustomerLimit':null,'usageLimit':null,"
                                    "'showInMarketplace':true}");
        const QJsonObject changes = json(expect);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Only for the type does null mean that the key is absent. For the others, such as
            // maxDiscount, null is a value that must be sent.
            if (it.key() == "type" && it.value().isNull())
                expected.remove("type");
            else
                expected.insert(it.key(), it.value());
        }
        QVERIFY(!dialog->refusal());
        QCOMPARE(compact(dialog->requestBody()), compact(expected));
        close(dialog, opened);
    }

    // An offer to edit shows its values as people write them; its type cannot change.
    void prefill_data() {
        // A minimum of 0.00 is shown as an empty field, any other amount with two decimals.
        // Percents lose trailing zeros: 20.00 shows as 20 and 12.50 as 12.5.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("label");
        QTest::newRow("percent 20.00") << "{'type':'percent','value':'20.00','minAmount':'0.00'}" << "20" << "" << "Percent";
        QTest::newRow("percent 12.50 keeps its half") << "{'type':'percent','value':'12.50','minAmount':'500.00'}"
                                                      << "12.5" << "500.00" << "Percent";
        QTest::newRow("fixed 300") << "{'type':'fixed','value':300,'minAmount':'0.00'}" << "300.00" << "" << "Amount (\u20B9)";
    }
    void prefill() {
        QFETCH(QString, record);
        QFETCH(QString, value);
        QFETCH(QString, minimum);
        QFETCH(QString, label);
        QJsonObject offer = json(record);
        // The id and name are the same for all rows, so the table holds only what matters to the
        // fields; the name ends up in the dialog's title.
        offer.insert("id", 1);
        offer.insert("name", "Old");
        Opened opened;
        OfferDialog* dialog = openDialog(offer, &opened);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit Old"));
        QCOMPARE(dialog->valueField()->text(), value);
        QCOMPARE(dialog->valueField()->label(), label);
        QCOMPARE(dialog->minimumField()->text(), minimum);
        QVERIFY(!dialog->findChild<SegmentedChoice*>("offerType")->isEnabled());
        // The cap belongs to percent offers only, so its field is hidden for a fixed amount.
        QCOMPARE(dialog->maxDiscountField()->isVisible(), dialog->type() == "percent");
        close(dialog, opened);
    }

    // A limit that is not a whole number, or an amount that is not one, is refused naming its field, and
    // nothing is sent.
    void refusedBeforeSending_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("2.5 times") << "per" << "2.5"
                                   << "Times per customer: enter a whole number, for example 1, or leave it empty.";
        QTest::newRow("a word for the total") << "total" << "many"
                                              << "Total uses: enter a whole number, for example 100, or leave it empty.";
        QTest::newRow("a minimum that is no amount") << "min" << "1k"
                                                     << "Minimum bill: enter an amount, for example 1000, or leave it empty.";
        QTest::newRow("a cap that is no amount") << "max" << "lots"
                                                 << "Max discount: enter an amount, for example 500, or leave it empty.";
    }
    void refusedBeforeSending() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Opened opened;
        OfferDialog* dialog = openDialog(std::nullopt, &opened);
        QVERIFY(dialog);
        // Any key other than "per", "total" and "min" ends at the cap, so a new kind of row needs
        // its own branch here.
        FormField* input = field == "per"     ? dialog->perCustomerField()
                           : field == "total" ? dialog->totalUsesField()
                           : field == "min"   ? dialog->minimumField()
                                              : dialog->maxDiscountField();
        input->setText(typed);
        // The other required fields are filled in properly, so the refusal can only come from the
        // one under test.
        dialog->nameField()->setText("Refused");
        dialog->codeField()->setText("REFUSED1");
        dialog->valueField()->setText("10");
        // Clears what opening the dialog has sent, so the count of posts covers this save alone.
        server->clearRequests();
        QVERIFY(click(button(dialog, OfferDialog::saveLabel)));
        QTRY_COMPARE(NoteHost::of(dialog)->currentText(), message);
        // The same sentence appears twice, as a note and at the field, so the user sees which one
        // to correct.
        QCOMPARE(input->error(), message);
        QCOMPARE(server->count("POST", app->state().b() + "/offers"), 0);
        // The coroutine is still waiting, which means the refusal has left the dialog open.
        QVERIFY(!opened.done);
        close(dialog, opened);
    }

    // A new offer from the page: saved, the page fetches afresh and shows it; a refusal keeps the dialog.
    void newOffer() {
        QWidget* top = nullptr;
        OffersScreen* page = openPage(top);
        // Counted and not assumed, since earlier tests share the store.
        const int before = int(page->findChildren<OfferCard*>().size());
        QVERIFY(click(shown<QPushButton>(page, "newOffer")));
        OfferDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = top->findChild<OfferDialog*>()));
        dialog->nameField()->setText("Wedding season");
        // Clashes with the demo's DIWALI20 although it is written in small letters, so the first
        // save is refused by the service.
        dialog->codeField()->setText("diwali20");
        dialog->valueField()->setText("10");
        QVERIFY(click(button(dialog, "Sat")));
        choose(dialog->appliesToField(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!allShown<Chip>(dialog->serviceChips(), "serviceChip").isEmpty(), 5000);
        QVERIFY(click(allShown<Chip>(dialog->serviceChips(), "serviceChip").first()));
        QTest::qWait(30);
        saveShot(top, "offer-dialog");

        QVERIFY(click(button(dialog, OfferDialog::saveLabel)));
        QTRY_COMPARE_WITH_TIMEOUT(NoteHost::of(top)->currentText(), QStringLiteral("Another offer already uses the code DIWALI20."), 5000);
        QVERIFY(top->findChild<OfferDialog*>());
        dialog->codeField()->setText("");
        // Typed key by key and not set, because this check is about what the field does with a
        // user's typing.
        QTest::keyClicks(dialog->codeField()->input(), "wedding10");  // capitals as typed
        QCOMPARE(dialog->codeField()->text(), QStringLiteral("WEDDING10"));
        // The button may still be disabled from the save just refused, and a click on it then
        // would do nothing.
        QTRY_VERIFY(button(dialog, OfferDialog::saveLabel)->isEnabled());
        QVERIFY(click(button(dialog, OfferDialog::saveLabel)));
        QTRY_VERIFY_WITH_TIMEOUT(!top->findChild<OfferDialog*>(), 5000);
        // The key reads 1 after two saves, so only the successful one made the page load afresh.
        QCOMPARE(page->loaderKey(), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<OfferCard*>().size(), qsizetype(before + 1), 5000);
        QVERIFY(cardOf(page, "WEDDING10"));
        // Checks the stored row itself: Saturday is kept as the JSON text [6], and the scope is
        // the one chosen in the dialog.
        QCOMPARE(count(*server, "SELECT COUNT(*) FROM offers WHERE code = 'WEDDING10' AND applies_to = 'services' "
                                "AND weekdays = '[6]'"),
                 std::int64_t(1));
    }

    // Dark theme of the dialog for an offer to edit.
    void editDialogDark() {
        QWidget* top = nullptr;
        OffersScreen* page = openPage(top, true);
        QVERIFY(click(action(cardOf(page, "DIWALI20"), "Edit")));
        OfferDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = top->findChild<OfferDialog*>()));
        // Opened from a real card, the record goes through the same rules as in prefill(): the
        // percent without decimals, the cap with two.
        QCOMPARE(dialog->valueField()->text(), QStringLiteral("20"));
        QCOMPARE(dialog->maxDiscountField()->text(), QStringLiteral("500.00"));
        QTest::qWait(50);
        saveShot(top, "offer-dialog-edit-dark");
        // No wait is needed after this, unlike in close(): the page opened the dialog, so no local
        // of this test is written to when it ends.
        DialogHost::dismiss(dialog);
    }
};

// Starts a QApplication, which the widgets need, and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOffersScreen)
#include "test_offers_screen.moc"
