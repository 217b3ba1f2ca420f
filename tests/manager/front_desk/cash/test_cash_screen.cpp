// The cash register page: reading typed amounts, pre-filling fields, the live balance line and the checks
// of cash in / out (tables); the page's states from scripted replies; a day against the stand-in service
// (cash in, close with a count); a refused close that shows only its error. Pictures with TAVIMO_SHOTS.

#include "manager/app_state.h"
#include "manager/front_desk/cash/cash_actions.h"
#include "manager/front_desk/cash/cash_lists.h"
#include "manager/front_desk/cash/cash_screen.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_fixture.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/page.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"
#include "widgets/stat_tile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <ctime>

using namespace tavimo;

namespace {

// Hidden buttons are passed over, so a null result means no such button is on view right now. The
// accessible name is matched as well as the text, so a button can be found by either.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

// The tests index this list by position (t[0] is the opening cash, t[3] the expected cash), so the
// order made below is part of what they check. Hidden tiles are left out, which lets the size of
// the list stand for the number of tiles on view.
QList<StatTile*> tiles(QWidget* root) {
    QList<StatTile*> out;
    // StatTile has no meta-object of its own, so findChildren cannot tell it from other widgets.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<StatTile*>(w); t && t->isVisible())
            out << t;
    // In reading order: rows from the top, each from the left.
    std::sort(out.begin(), out.end(), [](StatTile* a, StatTile* b) {
        // Positions are taken relative to the window because pos() alone is relative to each
        // tile's own parent and could not be compared between parents.
        const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
        // Tiles count as one row only when their tops are exactly equal. A tile one pixel lower
        // sorts after the whole row above it, however far left it stands.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

// Null both when there is no host and when the host shows nothing, so callers can poll it until a
// dialog opens and pass the result on to click().
QWidget* dialog(QWidget* any) {
    DialogHost* host = DialogHost::of(any);
    return host ? host->topContent() : nullptr;
}

// Clicks the shown button with this text; false when there is none.
bool click(QWidget* root, const QString& text) {
    // A null root is allowed: click(dialog(page), ...) with no dialog open then gives a warning
    // and false, which the caller's QVERIFY reports, instead of a crash.
    QPushButton* b = root ? button(root, text) : nullptr;
    if (!b) {
        qWarning() << "no button" << text;
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Unlike button(), this does not look at visibility and matches the label exactly. Callers use the
// result without a null check, so a renamed label crashes the test rather than failing a
// comparison.
FormField* field(QWidget* root, const QString& label) {
    for (FormField* f : root->findChildren<FormField*>())
        if (f->label() == label)
            return f;
    return nullptr;
}

// The amounts agree with each other: 2000 opening + 1500 sales - 200 refunds - 150 expenses + 300
// in and out = 3450 expected. Refunds arrive negative and expenses positive, which is what the 350
// in openDay depends on. Change one amount and the expected balance has to follow. The history
// holds one counted day and one still open with no count.
QJsonObject openRegister(const QJsonArray& movements = {}) {
    return {{"register", QJsonObject{{"openedAt", "2026-12-16T04:00:00.000Z"}, {"businessDate", "2026-12-16"},
                                     {"openingBalance", "2000.00"}, {"cashSales", "1500.00"},
                                     {"cashRefunds", "-200.00"}, {"cashExpenses", "150.00"}, {"cashInOut", "300.00"},
                                     {"expectedBalance", "3450.00"}, {"countedClosing", QJsonValue()},
                                     {"difference", QJsonValue()}, {"movements", movements}}},
            {"isOpen", true},
            {"history", QJsonArray{QJsonObject{{"status", "closed"}, {"businessDate", "2026-12-15"},
                                               {"tillName", "Main drawer"}, {"openingBalance", "2000.00"},
                                               {"countedClosing", "1850.00"}, {"difference", "-150.00"}},
                                   QJsonObject{{"status", "open"}, {"businessDate", "2026-12-14"},
                                               {"tillName", "Main drawer"}, {"countedClosing", QJsonValue()},
                                               {"difference", QJsonValue()}}}},
            {"suggestedOpening", "1850.00"}};
}

// Only the difference varies. The count stays 3000.00 and the expected balance 3450.00, so the
// difference passed in need not equal their own difference of -450. closedDay uses this to tell
// the difference sent by the service from the one worked out in the dialog. With the history
// removed, the page has no past days to list.
QJsonObject closedRegister(const QString& difference) {
    QJsonObject reply = openRegister();
    QJsonObject reg = reply["register"].toObject();
    reg["countedClosing"] = "3000.00";
    reg["difference"] = difference;
    reply["register"] = reg;
    reply["isOpen"] = false;
    reply.remove("history");
    return reply;
}

}  // namespace

// Three kinds of test share this class: tables over the cash functions that need no window, pages
// fed by a scripted reply through openScripted(), and one run against the shared test server. The
// scripted objects live for one test row, the server for the whole run.
class TestCashScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Shared by the whole run: what one test changes in it, the next test sees.
    std::unique_ptr<test::TestServer> server;
    // This and the next two are built in this order by openScripted() and taken down in reverse by
    // cleanup(), as the state is signed in through the service's shell and the window holds a raw
    // pointer to the state.
    std::unique_ptr<test::SettingsService> scripted;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;
    // What the handler sends for the register. It is a member because the handler reads it at each
    // request, long after openScripted() has returned.
    QJsonObject reply;

    // Builds service, signed-in state and window around one fixed register reply, then waits until
    // the page has stopped loading. A page that failed to load also counts as finished, which
    // malformedAmount needs.
    CashScreen* openScripted(const QJsonObject& answer, bool dark = false) {
        reply = answer;
        scripted = std::make_unique<test::SettingsService>();
        scripted->shell.contexts.insert(1, test::context(1, test::allPermissions()));
        // Answers two paths and returns nothing for the rest. A path ending in
        // "/cash-register/close" does not end in "/cash-register", so the two tests cannot both
        // match. Each request to close is refused with 409, whatever its method, which is how
        // closedDay gets its error.
        scripted->handler = [this](const test::ScriptedServer::Request& r,
                                   const QByteArray& path) -> std::optional<test::ScriptedServer::Response> {
            if (r.method == "GET" && path.endsWith("/cash-register"))
                return test::ScriptedServer::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
            if (path.endsWith("/cash-register/close"))
                return test::SettingsService::error(409, {}, "The register is already closed.");
            return std::nullopt;
        };
        state = test::signedIn(scripted->shell);
        window = std::make_unique<test::SettingsWindow>(
            state.get(), [](QWidget* scope) { return new CashScreen(scope); }, dark, QSize(1200, 860));
        auto* page = static_cast<CashScreen*>(window->view);
        // A timeout only warns, and the page is returned all the same; the checks in the calling
        // test are then what fails.
        if (!QTest::qWaitFor([page] { return !page->loader()->isLoading(); }, 10000))
            qWarning("the register did not load");
        return page;
    }

private slots:
    void initTestCase() {
        // The zone is set before any window or server exists, and tzset() makes the C library read
        // it again. Without this, the local times made from the replies' UTC instants would depend
        // on the machine: 04:00Z is 09:30 here.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        // A minute is longer than the waits in these tests, so a note is still there when its text
        // is compared.
        NoteHost::setDuration(60000);
        server = std::make_unique<test::TestServer>();
    }
    // Runs after each test function and each table row. The order matters: the window uses the
    // state, and the state was signed in through the scripted service, so each goes before what it
    // stands on. Tests that never called openScripted() reset null pointers, which does nothing.
    void cleanup() {
        window.reset();
        state.reset();
        scripted.reset();
    }
    void cleanupTestCase() { server.reset(); }

    // The expected text is the form sent to the service, with two decimals. One decimal is filled
    // up (1250.5 reads as 1250.50), but a third is refused rather than rounded, and a point needs
    // digits on both sides.
    void parse_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("read");  // "" = no amount
        QTest::newRow("rupee sign and grouping") << QString::fromUtf8("\u20b9 1,250.5") << "1250.50";
        QTest::newRow("whole") << "2500" << "2500.00";
        QTest::newRow("minus dropped") << "-500" << "500.00";
        QTest::newRow("three decimals") << "500.999" << "";
        QTest::newRow("trailing point") << "5." << "";
        QTest::newRow("leading point") << ".5" << "";
        QTest::newRow("letters only") << "abc" << "";
        QTest::newRow("empty") << "" << "";
    }
    void parse() {
        QFETCH(QString, typed);
        QFETCH(QString, read);
        const std::optional<Money> amount = cash::parse(typed);
        // No amount is compared as an empty text, which stays distinct from a real zero, since
        // that would read "0.00".
        QCOMPARE(amount ? amount->toApi() : QString(), read);
    }

    // The text put into a field beforehand: whole rupees lose their ".00", paise keep both digits,
    // and zero leaves the field empty just as a missing amount does.
    void plain_data() {
        QTest::addColumn<QString>("amount");  // "none" = no amount
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << "none" << "";
        QTest::newRow("whole") << "2500.00" << "2500";
        QTest::newRow("paise") << "120.50" << "120.50";
        QTest::newRow("zero") << "0.00" << "";
        QTest::newRow("suggested") << "3500.00" << "3500";
    }
    void plain() {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        // The table can hold only texts, so the word "none" stands for the missing optional.
        QCOMPARE(cash::plain(amount == "none" ? std::nullopt : std::optional(amount)), text);
    }

    // The expected cash is always 2,000.00. Typing 1950 gives 195000 - 200000 = -5000 paise, shown
    // as 50 short; 2,000.75 gives 75 paise over. The sign becomes a word, not a minus.
    void balanceLine_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("currency");  // of the expected cash
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << "1950" << "INR" << QString::fromUtf8("\u20b950 short");
        QTest::newRow("balanced") << "2000" << "INR" << "Balanced";
        QTest::newRow("over by paise") << "2,000.75" << "INR" << QString::fromUtf8("\u20b90.75 over");
        QTest::newRow("empty counts as 0") << "0" << "INR" << QString::fromUtf8("\u20b92,000 short");
        // Typed amounts are rupees: a dollar salon's equal count still balances.
        QTest::newRow("another currency") << "2000" << "USD" << "Balanced";
    }
    void balanceLine() {
        QFETCH(QString, typed);
        QFETCH(QString, currency);
        QFETCH(QString, line);
        // Money takes minor units, so 200000 is 2,000.00. The parsed amount is used unchecked, so
        // each row must type something cash::parse() can read; that is why the row for an empty
        // field types "0".
        QCOMPARE(cash::balanceLine(*cash::parse(typed), Money(200000, currency)), line);
    }

    // The limit is in paise and applies only to cash taken out. It is inclusive: with 200000,
    // taking out 2000 passes and 2000.01 is refused. The qint64() casts are needed because Qt Test
    // requires each value to have exactly its column's type.
    void entryChecks_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("out");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("reasonError");
        const QString above = "Enter an amount above 0, for example 500.";
        const QString why = "Say what this is for (at least 3 letters).";
        const QString drawer = QString::fromUtf8("The drawer should only have \u20b92,000. Take out \u20b92,000 or less.");
        QTest::newRow("no amount") << "" << "Bank deposit" << false << qint64(200000) << above << "";
        QTest::newRow("zero") << "0" << "Bank deposit" << true << qint64(200000) << above << "";
        QTest::newRow("out equal to the drawer") << "2000" << "Bank" << true << qint64(200000) << "" << "";
        QTest::newRow("out a paisa more") << "2000.01" << "Bank" << true << qint64(200000) << drawer << "";
        QTest::newRow("in has no limit") << "50000" << "Float" << false << qint64(200000) << "" << "";
        // A drawer that should hold less than nothing offers no negative limit.
        QTest::newRow("drawer below nothing") << "1" << "Bank" << true << qint64(-23000)
                                              << "The drawer should have no cash left. Nothing can be taken out of it."
                                              << "";
        // Editing a pay-out of 500 with 2,000 expected allows 2,500 out.
        QTest::newRow("edit limit") << "2500" << "Bank" << true << qint64(250000) << "" << "";
        // Spaces around the reason do not count: " ab " is four characters long but only two
        // letters, one too few.
        QTest::newRow("two letters") << "100" << " ab " << false << qint64(200000) << "" << why;
        // Both fields are checked even when the first is wrong, so the user sees the two errors
        // together.
        QTest::newRow("both wrong") << "abc" << "x" << true << qint64(200000) << above << why;
    }
    void entryChecks() {
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(bool, out);
        QFETCH(qint64, limit);
        QFETCH(QString, amountError);
        QFETCH(QString, reasonError);
        const cash::EntryErrors errors = cash::checkEntry(amount, reason, out, Money(limit));
        QCOMPARE(errors.amount, amountError);
        QCOMPARE(errors.reason, reasonError);
    }

    // No register yet: the empty state and "Open register" twice; the subtitle reads "Closed".
    void noRegister() {
        // A null register with isOpen false is how the reply says that no register exists; a
        // closed one still sends its register object, as closedRegister() does.
        CashScreen* page = openScripted({{"register", QJsonValue()}, {"isOpen", false}});
        QCOMPARE(page->scaffold()->subtitleLabel()->text(), QString("Closed"));
        auto* empty = page->findChild<EmptyState*>("noRegister");
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->titleLabel()->text(), QString("No register yet"));
        int opens = 0;
        // Both buttons carry the same object name, so they are counted and not looked up once.
        // Adding isVisible() leaves hidden ones out of the count.
        for (QPushButton* b : page->findChildren<QPushButton*>("openRegister"))
            opens += b->isVisible();
        QCOMPARE(opens, 2);
        window->shot("cash_no_register_light");
    }

    // Open: four tiles, the opening one correctable, refunds and expenses added by their size; the
    // movements and past days listed.
    void openDay_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void openDay() {
        QFETCH(bool, dark);
        // One row of each kind: a pay-in that may be edited and undone, a pay-out already undone
        // that is still listed with its reason, and a cash sale with a negative id that allows
        // neither. Pay-outs carry a negative amount.
        const QJsonArray movements{
            QJsonObject{{"id", 1}, {"type", "pay_in"}, {"amount", "500.00"}, {"note", "Change from bank"},
                        {"at", "2026-12-16T04:30:00.000Z"}, {"voided", false}, {"canEdit", true}, {"canVoid", true}},
            QJsonObject{{"id", 2}, {"type", "pay_out"}, {"amount", "-200.00"}, {"note", "Tips paid"},
                        {"at", "2026-12-16T05:30:00.000Z"}, {"voided", true}, {"voidReason", "Entered twice"},
                        {"canEdit", false}, {"canVoid", false}},
            QJsonObject{{"id", -1}, {"type", "cash_sale"}, {"amount", "1500.00"}, {"note", "INV/B1/26-27/0042"},
                        {"at", "2026-12-16T06:30:00.000Z"}, {"voided", false}, {"canEdit", false}, {"canVoid", false}}};
        CashScreen* page = openScripted(openRegister(movements), dark);
        QVERIFY(page->scaffold()->subtitleLabel()->text().startsWith("Open since "));
        QVERIFY(button(page, "Cash in / out"));
        QVERIFY(button(page, "Close & count"));
        const QList<StatTile*> t = tiles(page);
        QCOMPARE(t.size(), 4);
        QCOMPARE(t[0]->label(), QString("Opening"));
        QVERIFY(t[0]->action());
        QCOMPARE(t[0]->action()->accessibleName(), QString("Correct opening cash"));
        // Refunds of -200.00 and expenses of 150.00 show as 200 + 150 = 350. Adding them with
        // their signs would give -50.
        QCOMPARE(t[2]->value(), QString::fromUtf8("\u20b9350"));
        QCOMPARE(t[3]->label(), QString("Expected in drawer"));
        auto* list = page->findChild<QListView*>("movements");
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 3);
        // The row's words are read from the model through the accessible text, as a list row has
        // no labels of its own to search.
        QVERIFY(list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString().contains("Undone: Entered twice"));
        // Only the first row has buttons.
        auto* delegate = static_cast<cash::MovementDelegate*>(list->itemDelegate());
        const QRect row1 = list->visualRect(list->model()->index(0, 0));
        // The buttons are areas worked out by the delegate, not widgets, so the test asks for
        // their rectangles. The hand-made row serves only to get the geometry; its amount and note
        // are empty.
        QVERIFY(!delegate->editRect(row1, cash::MovementRow{1, "pay_in", Money(), {}, {}, false, {}, true, true, {}}).isNull());
        auto* past = page->findChild<QListView*>("pastDays");
        QCOMPARE(past->model()->rowCount(), 2);
        QVERIFY(past->model()->index(1, 0).data(Qt::AccessibleTextRole).toString().contains("still open"));
        QVERIFY(past->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains(QString::fromUtf8("-\u20b9150 short")));
        window->shot(dark ? "cash_open_dark" : "cash_open_light");

        // Undo from the row's bin asks first, naming the entry.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          delegate->undoRect(row1, cash::MovementRow{1, "pay_in", Money(), {}, {}, false, {}, true, true, {}}).center());
        QVERIFY(QTest::qWaitFor([&] { return dialog(page) != nullptr; }, 3000));
        QVERIFY(dialog(page)->findChildren<QLabel*>().size() > 0);
        // The expected text has the amount and note of the reply's first movement, which the
        // hand-made row lacks, so it proves that the click reached the list's real row.
        bool named = false;
        for (QLabel* l : dialog(page)->findChildren<QLabel*>())
            named = named || l->text().startsWith(QString::fromUtf8("Pay in of \u20b9500 (Change from bank) will be removed"));
        QVERIFY(named);
        window->shot(dark ? "cash_undo_dark" : "cash_undo_light");
        // The undo is not confirmed: the scripted handler has no answer of its own for it.
        DialogHost::dismiss(dialog(page));
    }

    // Closed: five tiles with the count's difference; no correction of the opening; the note offers to
    // reopen.
    void closedDay_data() {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("even");
        QTest::newRow("balanced") << "0.00" << "Balanced" << true;
        QTest::newRow("short") << "-150.00" << QString::fromUtf8("-\u20b9150 short") << false;
        QTest::newRow("over") << "20.00" << QString::fromUtf8("\u20b920 over") << false;
    }
    void closedDay() {
        QFETCH(QString, difference);
        QFETCH(QString, caption);
        QFETCH(bool, even);
        CashScreen* page = openScripted(closedRegister(difference));
        QCOMPARE(page->scaffold()->subtitleLabel()->text(), QString("Closed"));
        const QList<StatTile*> t = tiles(page);
        QCOMPARE(t.size(), 5);
        QVERIFY(!t[0]->action());
        QCOMPARE(t[3]->label(), QString("Expected at close"));
        QCOMPARE(t[4]->caption(), caption);
        // Green is for a difference of exactly zero; too much cash is red just like too little.
        QCOMPARE(t[4]->accent(), QColor::fromRgba(even ? 0xFF16A34A : 0xFFDC2626));
        QVERIFY(t[4]->action());
        QVERIFY(button(page, "Reopen to correct"));
        QVERIFY(page->findChild<QLabel*>("noMovements"));
        // The list is still there without the reply's "history", only with no rows.
        QCOMPARE(page->findChild<QListView*>("pastDays")->model()->rowCount(), 0);
        if (!even)
            window->shot("cash_closed_" + QString(QTest::currentDataTag()) + "_light");

        // A refused close-count correction shows only the error; the page stays.
        const int before = page->reloadCounter();
        // The reload counter was read before this click, so that a reload caused by the refused
        // save would show in the last check.
        QTest::mouseClick(t[4]->action(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog(page) != nullptr; }, 3000));
        FormField* count = field(dialog(page), "Cash counted in the drawer");
        QCOMPARE(count->text(), QString("3000"));
        // Worked out from the field and the expected cash, 3000 - 3450 = -450, and not taken from
        // the reply's difference, which differs from it in all three rows.
        QCOMPARE(dialog(page)->findChild<QLabel*>("liveLine")->text(), QString::fromUtf8("\u20b9450 short"));
        QVERIFY(click(dialog(page), "Save"));
        QVERIFY(QTest::qWaitFor([&] { return !window->note().isEmpty(); }, 5000));
        QCOMPARE(window->note(), QString("The register is already closed."));
        QVERIFY(window->noteIsError());
        // Compared only once the note is up, when the refusal has already been handled; earlier it
        // would prove nothing.
        QCOMPARE(page->reloadCounter(), before);
    }

    // A closed day's tiles are whole at every width: beside the side bar of the smallest window they wrap
    // onto a second row, equal in width and height, no word of a label broken; at 1440 x 900 they stand in
    // one row; the note's "Reopen to correct" stays in view.
    void closedDayTilesWhole_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("smallest window, light") << QSize(830, 600) << false;
        QTest::newRow("smallest window, dark") << QSize(830, 600) << true;
        QTest::newRow("1440 x 900") << QSize(1170, 820) << false;
    }
    void closedDayTilesWhole() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        reply = closedRegister("-150.00");
        CashScreen* page = openScripted(reply, dark);
        window->window->resize(size);
        // The event loop needs a turn after the resize to lay the tiles out again; measured at
        // once they could still have their old places.
        QTest::qWait(50);
        const QList<StatTile*> t = tiles(page);
        QCOMPARE(t.size(), 5);
        for (StatTile* tile : t) {
            QVERIFY2(test::seenWhole(tile), qPrintable(tile->label() + ": " + test::unseen(tile)));
            // Being in view is not enough: a tile can be fully visible and yet too narrow for its
            // words, so its width is checked against the width it needs.
            QVERIFY2(tile->width() >= tile->wholeWidth(),
                     qPrintable(QStringLiteral("%1 in %2 px of %3").arg(tile->label()).arg(tile->width())
                                    .arg(tile->wholeWidth())));
            QCOMPARE(tile->size(), t[0]->size());
        }
        // The list is in reading order, so if the first and last tiles share a top, those between
        // them do too.
        const bool oneRow = t.first()->y() == t.last()->y();
        // The 1000 only separates the two widths in the table, 830 and 1170; it is not the width
        // at which the page itself starts to wrap.
        QCOMPARE(oneRow, size.width() > 1000);
        QPushButton* reopen = button(page, "Reopen to correct");
        QVERIFY(reopen);
        QVERIFY2(test::seenWhole(reopen), qPrintable(test::unseen(reopen)));
        window->shot(QStringLiteral("cash_closed_%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));
    }

    // An amount the page cannot read fails the page, not the program.
    void malformedAmount() {
        QJsonObject bad = openRegister();
        QJsonObject reg = bad["register"].toObject();
        // A comma is fine in what a user types, as the parse table shows, but not in an amount
        // from the service.
        reg["cashSales"] = "12,00.0";
        bad["register"] = reg;
        CashScreen* page = openScripted(bad);
        QCOMPARE(page->loader()->view(), Loader::View::Failure);
    }

    // The demo's drawer: cash in with the dialog, then close with an empty field (0) against the service.
    void dayAgainstTheService() {
        test::SignedIn app(*server);
        app.window(false, QSize(1200, 860));
        auto* page = new CashScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        page->show();
        QVERIFY(QTest::qWaitFor([page] { return !page->loader()->isLoading(); }, 10000));
        QCOMPARE(page->loader()->view(), Loader::View::Page);
        // The number of demo rows is not fixed here, so the later check is for one more than this.
        const int rows = page->findChild<QListView*>("movements")->model()->rowCount();

        QVERIFY(click(page, "Cash in / out"));
        QVERIFY(QTest::qWaitFor([&] { return dialog(page) != nullptr; }, 3000));
        QWidget* entry = dialog(page);
        auto* direction = entry->findChild<SegmentedChoice*>("direction");
        // The second choice is taking cash out; the button's text follows it, which the next check
        // reads.
        QTest::mouseClick(direction->button(1), Qt::LeftButton);
        QCOMPARE(button(entry, "Take out") != nullptr, true);
        // A ready-made reason: pressing it fills the Reason field, so nothing has to be typed
        // there.
        QVERIFY(click(entry, "Supplies"));
        QCOMPARE(field(entry, "Reason")->text(), QString("Supplies"));
        // Far above any demo drawer, so the dialog must refuse it and stay open with the error at
        // the field. Only the start of the message is compared, as the rest names the drawer's own
        // amount.
        field(entry, "Amount")->input()->setText("99999999");
        QVERIFY(click(entry, "Take out"));
        QVERIFY(field(entry, "Amount")->error().startsWith("The drawer should only have "));
        QTest::qWait(100);  // the dialog follows its grown content on the next turn
        test::saveShot(page->window(), "cash_entry_light");
        field(entry, "Amount")->input()->setText("250");
        QVERIFY(click(entry, "Take out"));
        // Both parts are needed: the counter shows that the save caused a reload, and the end of
        // loading that the new rows can be counted.
        QVERIFY(QTest::qWaitFor([&] { return page->reloadCounter() == 1 && !page->loader()->isLoading(); }, 10000));
        QCOMPARE(NoteHost::of(page)->currentText(), QString("Saved. You can edit or undo it from the list."));
        QCOMPARE(page->findChild<QListView*>("movements")->model()->rowCount(), rows + 1);

        QVERIFY(click(page, "Close & count"));
        QVERIFY(QTest::qWaitFor([&] { return dialog(page) != nullptr; }, 3000));
        QWidget* close = dialog(page);
        // Nothing has been typed yet, so the empty field counts as 0 against the cash expected in
        // the drawer.
        QVERIFY(close->findChild<QLabel*>("liveLine")->text().endsWith(" short"));
        test::saveShot(page->window(), "cash_close_prompt_light");
        // Text that is no amount is not treated like an empty field: the live line goes away and
        // closing is refused with an error, while the cleared field further down closes the
        // register with a count of 0.
        field(close, "Cash counted in the drawer")->input()->setText("abc");
        QVERIFY(!close->findChild<QLabel*>("liveLine")->isVisible());
        QVERIFY(click(close, "Close register"));
        QCOMPARE(field(close, "Cash counted in the drawer")->error(),
                 QString("Enter the amount, for example 500 (or 0 for an empty drawer)."));
        field(close, "Cash counted in the drawer")->input()->clear();
        QVERIFY(click(close, "Close register"));
        QVERIFY(QTest::qWaitFor([&] { return page->reloadCounter() == 2 && !page->loader()->isLoading(); }, 10000));
        QCOMPARE(page->scaffold()->subtitleLabel()->text(), QString("Closed"));
        QCOMPARE(tiles(page).size(), 5);
        // The fifth tile shows the count, here the 0 from the empty field.
        QCOMPARE(tiles(page)[4]->value(), QString::fromUtf8("\u20b90"));
        test::saveShot(page->window(), "cash_closed_demo_light");
        // Reopen leaves the drawer as the demo had it for the other tests.
        QVERIFY(click(page, "Reopen to correct"));
        QVERIFY(QTest::qWaitFor([&] { return dialog(page) != nullptr; }, 3000));
        QVERIFY(click(dialog(page), "Reopen"));
        QVERIFY(QTest::qWaitFor([&] { return page->reloadCounter() == 3 && !page->loader()->isLoading(); }, 10000));
        QVERIFY(button(page, "Close & count"));
    }
};

// Makes a main() that creates the application and runs the private slots. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCashScreen)
#include "test_cash_screen.moc"
