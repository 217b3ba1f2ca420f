// The tiles at the foot of the side bar: notices (polling, marking read, silent failures), the sync
// status with its offline-drafts dialog, and the account menu.

#include "manager/shell/account_menu.h"
#include "manager/shell/notices_panel.h"
#include "manager/shell/sync_status.h"
#include "offline/outbox.h"
#include "platform/reduce_motion.h"
#include "shell_fixture.h"
#include "support/fake_plugins.h"
#include "support/paint_counter.h"
#include "support/seen.h"
#include "theme/theme_preference.h"
#include "platform/settings.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/sign_out.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace tavimo;
using tavimo::test::context;
using tavimo::test::run;
using tavimo::test::ScriptedServer;
using tavimo::test::seenByUser;
using tavimo::test::unseen;

namespace {

// Builds one notice as the service would send it. Body and time are the same for all, so tests
// tell notices apart by event, read flag and title.
QJsonObject notice(const char* event, bool read, const char* title) {
    return QJsonObject{{"event", event}, {"read", read}, {"title", title}, {"body", "Body"},
                       {"at", "2025-01-05T08:30:00Z"}};
}

// Serves both as the target of ordinary drafts and as the filter in sentKeys(), so the two cannot
// drift apart.
const QByteArray kWalkIns = "/businesses/1/branches/11/walk-ins";

}  // namespace

// Tests the side bar tiles in a shell window against a scripted service, which init() makes anew
// for each test so that request counts start at zero. A test first sets what the service will
// answer, then calls open(), since the tiles load as soon as the shell exists. Drafts go into the
// outbox through draft() and leave it by a flush, either called directly or started from the
// dialog's sync button. Settings and the poll interval are shared by the whole process, so init()
// puts back the ones that would upset the next test.
class TestShellTiles : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::ShellService> service;
    // Talks to the service's server and is used by the window's widgets. That fixes the order of
    // teardown: window first, then state, and the service last.
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::ShellWindow> window;
    // Read by the handler at each request, so a test can change it halfway and the next request
    // follows the new value. "/refused" requests are answered whatever it says.
    bool walkInsAnswer = true;  // false: the service never answers a walk-in
    // Milliseconds by which the handler holds back the body of an accepted request; long enough a
    // delay lets a test look at the shell while a sync is running.
    int walkInDelay = 0;

    Shell* open() {
        state = test::signedIn(*service);
        // The theme choice is kept in the settings and init() does not clear it, so it is set here
        // before the window is built. Otherwise a test could start in the theme left by an earlier
        // one.
        state->theme().set(ThemeMode::Light);
        window = std::make_unique<test::ShellWindow>(state.get());
        return window->shell;
    }

    // A walk-in kept offline under `key`; "/refused" ones the service will refuse.
    void draft(const QString& label, const QString& key, bool refused = false) {
        // The path alone decides the draft's fate: the handler answers 422 for "/refused" and 200
        // for the walk-ins path. The key later travels as the idempotency-key header, so a draft
        // added under "keymeera" shows up as "keymeera" in sentKeys().
        run(state->outbox().add(refused ? QStringLiteral("/businesses/1/refused") : QString::fromLatin1(kWalkIns),
                                QJsonObject{{"customerName", label}}, label, key));
    }

    // Looks up the dialog on every call and gives null when none is open, so it can be polled for
    // opening and for closing alike.
    QWidget* topDialog() { return DialogHost::of(window->shell)->topContent(); }

    // Lists the keys of walk-in requests in the order they arrived. Refused drafts go to another
    // path and do not appear here; tests count those separately.
    QStringList sentKeys() const {
        QStringList keys;
        for (const ScriptedServer::Request& r : service->server.requests)
            if (r.method == "POST" && r.path.endsWith(kWalkIns))
                keys << QString::fromLatin1(r.headers.value("idempotency-key"));
        return keys;
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    void init() {
        // The stored values and the outbox outlive a ManagerState, so both are emptied before a
        // new one is made. Drafts left by one test would otherwise show on the sync tile of the
        // next.
        plugins.storage.values.clear();
        Settings::instance().remove(Settings::outboxKey);
        // The interval is static: without this, a test that polls every 40 ms would leave all
        // later ones polling at that pace.
        NoticesTile::setPollInterval(NoticesTile::defaultInterval);
        walkInsAnswer = true;
        walkInDelay = 0;
        service = std::make_unique<test::ShellService>();
        service->contexts.insert(1, context(1, {"reports.view"}));
        // The "/refused" answer carries a general message and a message for one field, so that a
        // test can tell which of the two the drafts dialog shows. The switches are read through
        // `this` when a request comes in, not when the handler is installed.
        service->handler = [this](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/refused"))
                return ScriptedServer::json(422, "{\"error\":{\"code\":\"validation_failed\",\"message\":"
                                                 "\"Check the highlighted fields.\",\"fields\":{\"serviceIds\":"
                                                 "\"Pick a service.\"}}}");
            ScriptedServer::Response response = ScriptedServer::json(200, "{\"ok\":true}");
            response.neverAnswer = !walkInsAnswer;
            response.bodyDelayMs = walkInDelay;
            return response;
        };
    }
    void cleanup() {
        // Widgets hold on to the state, so the window has to go first. The service stays until the
        // next init() replaces it and is still there while the state shuts down.
        window.reset();
        state.reset();
    }

    // ---- notices

    void noticesTile_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("badge");  // -1 none
        // Without an "unread" key the count is taken as zero: plain title and no badge, while the
        // subtitle still shows the first notice.
        QTest::newRow("no unread key")
            << QJsonObject{{"notices", QJsonArray{notice("stock.low", true, "Shampoo is low")}}} << "Notices"
            << "Shampoo is low" << -1;
        QTest::newRow("empty") << QJsonObject{} << "Notices" << "Alerts such as low stock show here" << -1;
        QTest::newRow("one") << QJsonObject{{"unread", 1}, {"notices", QJsonArray{notice("review.new", false, "New review")}}}
                             << "1 new notice" << "New review" << 1;
        // The title and badge come from the "unread" number and the subtitle from the first notice
        // in the list, so "Wax is low" is not seen on the tile.
        QTest::newRow("two") << QJsonObject{{"unread", 2},
                                            {"notices", QJsonArray{notice("booking.online", false, "Online booking"),
                                                                   notice("stock.low", false, "Wax is low")}}}
                             << "2 new notices" << "Online booking" << 2;
    }
    void noticesTile() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, badge);
        // Must be in place before open(), because the first load starts with the shell and the
        // test waits for that one answer.
        service->notices = reply;
        NoticesTile* tile = open()->noticesTile();
        QTRY_VERIFY(tile->reply());
        QCOMPARE(tile->title(), title);
        QCOMPARE(tile->subtitle(), subtitle);
        // The data table cannot hold an empty optional, so -1 stands for it: -1 becomes nullopt
        // and 2 becomes an optional holding 2.
        QCOMPARE(tile->badge(), badge < 0 ? std::nullopt : std::optional<int>(badge));
        QCOMPARE(tile->leadingColour(), badge > 0 ? QColor(0xFFFFAA55) : tokens::withOpacity(QColor(Qt::white), 0.8));
    }

    void noticesPollWhileTheTileLives() {
        // At 40 ms per poll, three requests come well within the time a QTRY macro waits.
        NoticesTile::setPollInterval(std::chrono::milliseconds(40));
        Shell* shell = open();
        QTRY_VERIFY(service->count("GET", "/businesses/1/notices") >= 3);
        // Another business: a fresh tile polls it; the old one stops.
        service->contexts.insert(2, context(2, {"reports.view"}));
        run(state->openBusiness(2));
        QCOMPARE(shell->noticesTile()->businessId().value_or(-1), 2);
        QTRY_VERIFY(service->count("GET", "/businesses/2/notices") >= 1);
        // Taken only after the new business has been polled, when the switch is complete. Waiting
        // for further polls of business 2 then gives an old timer that was still running time to
        // show itself.
        const int before = service->count("GET", "/businesses/1/notices");
        QTRY_VERIFY(service->count("GET", "/businesses/2/notices") >= 3);
        QCOMPARE(service->count("GET", "/businesses/1/notices"), before);
    }

    void noticesMarkedReadOnClose_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("readCalls");
        QTest::newRow("two unread") << 2 << 1;
        // Listed notices alone do not cause a call: with nothing unread, closing the panel sends
        // no POST.
        QTest::newRow("none unread, notices listed") << 0 << 0;
    }
    void noticesMarkedReadOnClose() {
        QFETCH(int, unread);
        QFETCH(int, readCalls);
        // The read flags follow the count, so the answer agrees with itself: with 2 unread both
        // notices are unread, with 0 both are read.
        service->notices = QJsonObject{{"unread", unread},
                                       {"notices", QJsonArray{notice("stock.low", unread == 0, "Wax is low"),
                                                              notice("review.new", unread == 0, "New review")}}};
        // What the service lists once the read call has been made. The tile gets back to "Notices"
        // by loading this answer.
        service->noticesAfterRead = QJsonObject{
            {"unread", 0}, {"notices", QJsonArray{notice("stock.low", true, "Wax is low"), notice("review.new", true, "New review")}}};
        NoticesTile* tile = open()->noticesTile();
        QTRY_VERIFY(tile->reply());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->objectName(), QStringLiteral("noticesDialog"));
        auto* list = topDialog()->findChild<QListView*>(QStringLiteral("noticesList"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 2);
        // Row 0 is "stock.low" and row 1 is not, so the stock flag follows the event whatever the
        // read flag says.
        QCOMPARE(list->model()->index(0, 0).data(NoticesModel::StockRole).toBool(), true);
        QCOMPARE(list->model()->index(1, 0).data(NoticesModel::StockRole).toBool(), false);
        QCOMPARE(list->model()->index(0, 0).data(NoticesModel::UnreadRole).toBool(), unread > 0);
        QVERIFY(service->count("POST", "/notices/read") == 0);  // not while it is open
        // Leaving by the cancel button counts as having seen the notices, just like finishing the
        // dialog with true in the other tests.
        QTest::mouseClick(topDialog()->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        QTRY_VERIFY(!topDialog());
        QTest::qWait(100);  // time for a call that must not come; one that must may take longer on a busy machine
        QTRY_COMPARE(service->count("POST", "/notices/read"), readCalls);
        // The tile reloads after the read call: on a busy machine its answer may come a while later.
        QTRY_COMPARE(tile->title(), QStringLiteral("Notices"));
        QVERIFY(!tile->badge());
    }

    // The tile polls all day: an answer like the last one changes nothing it shows and so paints nothing,
    // while a new one repaints it.
    void unchangedNoticesPaintNothing_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("nothing new") << QJsonObject{};
        QTest::newRow("one unread")
            << QJsonObject{{"unread", 1}, {"notices", QJsonArray{notice("stock.low", false, "Wax is low")}}};
    }
    void unchangedNoticesPaintNothing() {
        QFETCH(QJsonObject, reply);
        service->notices = reply;
        NoticesTile::setPollInterval(std::chrono::milliseconds(40));
        NoticesTile* tile = open()->noticesTile();
        QTRY_VERIFY(tile->reply());
        QTest::qWait(60);  // the first answer's own paint
        // Installed after the first answer has been painted, so it starts from zero and counts
        // only what later polls cause.
        test::PaintCounter counter(tile);
        const int before = service->count("GET", "/notices");
        QTRY_VERIFY(service->count("GET", "/notices") >= before + 3);
        // A repaint is queued by Qt rather than done at once; this pause lets one caused by the
        // last answer happen before the count is read.
        QTest::qWait(20);
        QCOMPARE(counter.paints, 0);

        // The counterpart to the zero above: a changed answer must paint, which also proves that
        // the counter sees this tile's paints.
        service->notices = QJsonObject{{"unread", 2},
                                       {"notices", QJsonArray{notice("booking.online", false, "Online booking"),
                                                              notice("stock.low", false, "Wax is low")}}};
        QTRY_COMPARE(tile->title(), QStringLiteral("2 new notices"));
        QTRY_VERIFY(counter.paints > 0);
    }

    void noticesFailQuietly() {
        service->notices = QJsonObject{{"unread", 1}, {"notices", QJsonArray{notice("stock.low", false, "Wax is low")}}};
        NoticesTile::setPollInterval(std::chrono::milliseconds(40));
        NoticesTile* tile = open()->noticesTile();
        // A good answer has to be on show first, or there would be no earlier title for the
        // failing polls to leave alone.
        QTRY_COMPARE(tile->title(), QStringLiteral("1 new notice"));
        service->noticesStatus = 500;
        const int before = service->count("GET", "/notices");
        // Waiting for two requests instead of one gives the tile time to deal with the first
        // failure before its title is checked.
        QTRY_VERIFY(service->count("GET", "/notices") >= before + 2);
        QCOMPARE(tile->title(), QStringLiteral("1 new notice"));
        // Marking read fails too: still unread, and nothing is said at any time.
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        DialogHost::finish(topDialog(), true);
        // One call exactly: a failed read call is not sent again while the test waits, and the
        // next polls do not repeat it.
        QTRY_COMPARE(service->count("POST", "/notices/read"), 1);
        QTest::qWait(60);
        QCOMPARE(tile->title(), QStringLiteral("1 new notice"));
        QCOMPARE(NoteHost::of(window->shell)->currentText(), QString());
    }

    // A line break in a text from the service never makes a second line: the tile reads as if it were a
    // space.
    void tileTextsStayOnOneLine_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("subtitle") << QStringLiteral("Notices") << QStringLiteral("Wax is\nrunning low");
        QTest::newRow("title") << QStringLiteral("Asha\nRao") << QStringLiteral("Owner");
    }
    void tileTextsStayOnOneLine() {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // Draws a tile with the given texts into an image. The fixed size and icon leave the texts
        // as the only possible difference, so two equal images mean that the texts were laid out
        // alike. The tile needs no window, since grab() renders it unshown.
        auto picture = [](const QString& t, const QString& s) {
            SideBarTile tile;
            tile.resize(230, 50);
            tile.setTitle(t);
            tile.setSubtitle(s);
            tile.setLeadingIcon(QStringLiteral("notifications"), Qt::white);
            return tile.grab().toImage();
        };
        const QString space = QStringLiteral(" ");
        // Compares "Asha\nRao" with "Asha Rao", for example, pixel by pixel. replace() changes the
        // string it is called on, hence the temporary copies.
        QCOMPARE(picture(title, subtitle), picture(QString(title).replace(QLatin1Char('\n'), space),
                                                   QString(subtitle).replace(QLatin1Char('\n'), space)));
    }

    // ---- sync status and drafts

    void syncTile_data() {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("nothing") << 0 << 0 << "All changes saved" << "cloud_done" << QColor(0xFF16A34A);
        QTest::newRow("one waiting") << 1 << 0 << "1 not yet synced" << "cloud_upload" << QColor(0xFFD97706);
        // A failure outranks waiting drafts: of three drafts the title counts only the failed one,
        // and icon and colour follow it too.
        QTest::newRow("two waiting, one failed") << 2 << 1 << "1 need attention" << "error" << QColor(0xFFDC2626);
    }
    void syncTile() {
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        Shell* shell = open();
        walkInsAnswer = false;  // the waiting ones stay waiting through the flush below
        for (int i = 0; i < refused; ++i)
            draft(QStringLiteral("Walk-in: Refused %1").arg(i), QStringLiteral("refused%1").arg(i), true);
        for (int i = 0; i < waiting; ++i)
            draft(QStringLiteral("Walk-in: Guest %1").arg(i), QStringLiteral("wait%1").arg(i));
        // A draft counts as failed only after the service has refused it, so a flush is needed.
        // With two waiting and one refused, the refused one was added first and gets its 422; the
        // run then meets a walk-in that is never answered, and both walk-ins stay waiting. Without
        // refused drafts no flush is made.
        if (refused)
            run(state->outbox().flush());
        SyncStatusTile* tile = shell->syncTile();
        QCOMPARE(tile->title(), title);
        QCOMPARE(tile->leadingIcon(), icon);
        QCOMPARE(tile->leadingColour(), colour);
        QCOMPARE(tile->isClickable(), waiting + refused > 0);
        QCOMPARE(tile->subtitle(), waiting + refused > 0 ? QStringLiteral("Drafts are not confirmed until synced") : QString());
        // The click is sent even when the tile is not clickable, to show that it then opens
        // nothing. There is no event to wait for in that case, hence the short fixed pause.
        QTest::mouseClick(tile, Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(topDialog() != nullptr, waiting + refused > 0);
    }

    void syncNowSendsInOrderWithStoredKeys() {
        Shell* shell = open();
        draft(QStringLiteral("Walk-in: Meera"), QStringLiteral("keymeera"));
        // Placed between two good drafts, so that Kiran's arrival at the service proves a refusal
        // does not stop the run.
        draft(QStringLiteral("Walk-in: Refused"), QStringLiteral("keyrefused"), true);
        draft(QStringLiteral("Walk-in: Kiran"), QStringLiteral("keykiran"));
        // Keeps the run going long enough for the second press and the spinner check to fall
        // inside it.
        walkInDelay = 80;
        QTest::mouseClick(shell->syncTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        auto* dialog = static_cast<OutboxDialog*>(topDialog());
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("draftRow")).size(), 3);
        // Pressed twice quickly: one run.
        QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
        // The button is disabled within the first click itself, before any answer, and Qt ignores
        // clicks on a disabled button. That is what keeps a quick second press from starting
        // another run.
        QVERIFY(!dialog->syncButton()->isEnabled());
        QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
        QVERIFY(dynamic_cast<TavimoSpinner*>(shell->syncTile()->leadingView()));
        QTRY_VERIFY(!state->outbox().flushing());
        // Each key appears once and in the order the drafts were added. A second run at the same
        // time would have repeated keys, and keys made up at sending time would not match.
        QCOMPARE(sentKeys(), (QStringList{"keymeera", "keykiran"}));
        QCOMPARE(service->count("POST", "/refused"), 1);
        // The refused one stays, red, with the service's words; the dialog stays open.
        QTRY_COMPARE(dialog->findChildren<QWidget*>(QStringLiteral("draftRow")).size(), 1);
        QTRY_VERIFY2(seenByUser(dialog->findChild<QWidget*>(QStringLiteral("draftRow"))),
                     qPrintable(unseen(dialog->findChild<QWidget*>(QStringLiteral("draftRow")))));
        // The answer held both "Check the highlighted fields." and a text for one field; the row
        // shows the field's text, which says what to change.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("draftSubtitle"))->text(), QStringLiteral("Pick a service."));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("failedMark")));
        QCOMPARE(shell->syncTile()->title(), QStringLiteral("1 need attention"));
        QVERIFY(dialog->syncButton()->isEnabled());
        // Discard takes it away at once, without a question.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("discardDraft")), Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("draftsEmpty")));
        QTRY_VERIFY2(seenByUser(dialog->findChild<QLabel*>(QStringLiteral("draftsEmpty"))),
                     qPrintable(unseen(dialog->findChild<QLabel*>(QStringLiteral("draftsEmpty")))));
        QVERIFY(state->outbox().items().isEmpty());
        QCOMPARE(shell->syncTile()->title(), QStringLiteral("All changes saved"));
        // Emptying the list leaves the same dialog open; it is not closed or replaced by a new
        // one.
        QCOMPARE(topDialog(), dialog);
    }

    // Once "Sync now" has sent every draft the dialog says so where the drafts were; a later empty list
    // (nothing was sent) says only that nothing waits.
    void syncThatSendsEverySaysSo() {
        Shell* shell = open();
        draft(QStringLiteral("Walk-in: Meera"), QStringLiteral("keymeera"));
        QTest::mouseClick(shell->syncTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        auto* dialog = static_cast<OutboxDialog*>(topDialog());
        QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
        QTRY_VERIFY(!state->outbox().flushing());
        QLabel* empty = nullptr;
        // The label is looked up again on each try, because it appears only once the list has been
        // redrawn. The null check comes first so that text() is not called before then.
        QTRY_VERIFY((empty = dialog->findChild<QLabel*>(QStringLiteral("draftsEmpty"))) != nullptr &&
                    empty->text() == QStringLiteral("All drafts were sent."));
        QTRY_VERIFY2(seenByUser(empty), qPrintable(unseen(empty)));
        QCOMPARE(shell->syncTile()->title(), QStringLiteral("All changes saved"));
    }

    // With two drafts, discarding one leaves the other in sight (the list once went blank).
    void discardingOneShowsTheOther() {
        Shell* shell = open();
        draft(QStringLiteral("Walk-in: Meera"), QStringLiteral("keymeera"));
        draft(QStringLiteral("Walk-in: Kiran"), QStringLiteral("keykiran"));
        QTest::mouseClick(shell->syncTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        auto* dialog = static_cast<OutboxDialog*>(topDialog());
        QTRY_COMPARE(dialog->findChildren<QWidget*>(QStringLiteral("draftRow")).size(), 2);
        // Both rows have a discard button of this name and findChild() returns one of them. The
        // checks below therefore ask only that one draft is left, not which.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("discardDraft")), Qt::LeftButton);
        QTRY_COMPARE(dialog->findChildren<QWidget*>(QStringLiteral("draftRow")).size(), 1);
        QWidget* left = dialog->findChild<QWidget*>(QStringLiteral("draftRow"));
        // Finding the row in the widget tree does not prove that it can be seen, so visibility is
        // checked on its own.
        QTRY_VERIFY2(seenByUser(left), qPrintable(unseen(left)));
        QCOMPARE(state->outbox().items().size(), 1);
        test::saveShot(window->frame.get(), QStringLiteral("offline-drafts-after-discard"));
    }

    void syncWithoutAnAnswerKeepsTheDrafts() {
        Shell* shell = open();
        draft(QStringLiteral("Walk-in: Meera"), QStringLiteral("keymeera"));
        draft(QStringLiteral("Walk-in: Kiran"), QStringLiteral("keykiran"));
        // Switched off only after both drafts are stored; the first walk-in sent from here on gets
        // no answer.
        walkInsAnswer = false;
        QTest::mouseClick(shell->syncTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        auto* dialog = static_cast<OutboxDialog*>(topDialog());
        QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
        // The run ends when the client gives up on the first request, so this wait lasts as long
        // as its answer timeout.
        QTRY_VERIFY(!state->outbox().flushing());
        QCOMPARE(sentKeys(), QStringList{"keymeera"});  // the run stops at the first without an answer
        // The dialog says the run failed and still lists what waits.
        auto* problem = dialog->findChild<ErrorBox*>(QStringLiteral("syncProblem"));
        QTRY_VERIFY(problem && problem->isVisible());
        QVERIFY2(problem->text().contains(QStringLiteral("Could not reach Tavimo")), qPrintable(problem->text()));
        QTRY_COMPARE(dialog->findChildren<QWidget*>(QStringLiteral("draftRow")).size(), 2);
        for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("draftRow")))
            QTRY_VERIFY2(seenByUser(row), qPrintable(unseen(row)));
        QTRY_VERIFY2(seenByUser(problem), qPrintable(unseen(problem)));
        // Unlike a refusal, a missing answer does not mark a draft as failed. Meera's was sent and
        // still counts as waiting, since the service may or may not have taken it; the stored
        // idempotency key lets a later attempt be recognised as the same request.
        QCOMPARE(state->outbox().pending(), 2);
        QCOMPARE(shell->syncTile()->title(), QStringLiteral("2 not yet synced"));
        QCOMPARE(shell->syncTile()->leadingIcon(), QStringLiteral("cloud_upload"));
    }

    // After a sign-out, the next user neither sees nor sends the drafts of the one before; they come back
    // for their own user.
    void draftsStayWithTheirUser() {
        open();
        draft(QStringLiteral("Walk-in: Meera"), QStringLiteral("keymeera"));
        QCOMPARE(window->shell->syncTile()->title(), QStringLiteral("1 not yet synced"));
        run(state->signOut());
        window.reset();

        // Only the id and name change. Drafts are kept apart by user, so the next sign-in as 6
        // must not see those of user 5.
        service->user.insert(QStringLiteral("id"), 6);
        service->user.insert(QStringLiteral("name"), QStringLiteral("Ravi"));
        run(state->api().signIn(QStringLiteral("/auth/login"), QJsonObject()));
        run(state->afterSignIn());
        window = std::make_unique<test::ShellWindow>(state.get());
        QCOMPARE(window->shell->syncTile()->title(), QStringLiteral("All changes saved"));
        QVERIFY(state->outbox().items().isEmpty());
        // flush() gives the number of drafts sent. Zero, with no walk-in request at the service,
        // shows that the other user's draft is left out of sending and not just hidden from the
        // list.
        QCOMPARE(run(state->outbox().flush()), 0);
        QVERIFY(sentKeys().isEmpty());

        // A restart under the second user's stored session still hides them.
        auto restarted = std::make_unique<ManagerState>(service->server.baseUrl());
        restarted->api().setAnswerTimeout(2000);
        // A second ManagerState has nothing in memory, so the user and drafts it finds come from
        // what the first one stored.
        run(restarted->start());
        QCOMPARE(restarted->session().userId().value_or(-1), 6);
        QVERIFY(restarted->outbox().items().isEmpty());
        restarted.reset();

        run(state->signOut());
        window.reset();
        service->user.insert(QStringLiteral("id"), 5);
        run(state->api().signIn(QStringLiteral("/auth/login"), QJsonObject()));
        run(state->afterSignIn());
        window = std::make_unique<test::ShellWindow>(state.get());
        // The draft was never sent or dropped, only held back, so it counts as waiting again once
        // its own user is signed in.
        QCOMPARE(window->shell->syncTile()->title(), QStringLiteral("1 not yet synced"));
    }

    // ---- account

    void accountTile_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("detail");
        // The role is turned into words, "front_desk" to "Front desk", and the separator appears
        // only when there is something on both sides of it. The other rows leave out one part or
        // both.
        QTest::newRow("role and e-mail") << "front_desk" << "asha@glow.test" << "Front desk · account & theme"
                                         << "Front desk · asha@glow.test";
        QTest::newRow("no e-mail") << "owner" << QString() << "Owner · account & theme" << "Owner";
        QTest::newRow("no role") << QString() << "asha@glow.test" << "Account & theme" << "asha@glow.test";
        QTest::newRow("neither") << QString() << QString() << "Account & theme" << QString();
    }
    void accountTile() {
        QFETCH(QString, role);
        QFETCH(QString, email);
        QFETCH(QString, subtitle);
        QFETCH(QString, detail);
        QJsonObject ctx = context(1, {"reports.view"});
        // The key is taken out altogether, not set to an empty text, so the tile is tested with a
        // context that has no role at all.
        if (role.isEmpty())
            ctx.remove(QStringLiteral("myRole"));
        else
            ctx.insert(QStringLiteral("myRole"), role);
        service->contexts.insert(1, ctx);
        if (email.isEmpty())
            service->user.remove(QStringLiteral("email"));
        AccountTile* tile = open()->accountTile();
        QCOMPARE(tile->title(), QStringLiteral("Asha Rao"));
        QCOMPARE(tile->subtitle(), subtitle);
        QCOMPARE(tile->headerDetail(), detail);
        // A subtitle cut for the narrow side bar shows whole above the hint.
        QVERIFY(tile->toolTip().endsWith(QStringLiteral("Account and theme")));
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(tile->menu());
        auto* detailLabel = tile->menu()->findChild<QLabel*>(QStringLiteral("accountDetail"));
        // The menu may leave the label out when there is no detail to show, so a missing label is
        // compared as an empty text.
        QCOMPARE(detailLabel ? detailLabel->text() : QString(), detail);
        tile->menu()->close();
    }

    void themeChoice() {
        AccountTile* tile = open()->accountTile();
        // Opens the menu again and maps its entries by text; actions without a text, such as
        // separators, are skipped. It is called afresh after a choice so that check marks and
        // actions come from the menu as it is now.
        auto entries = [&] {
            tile->openMenu();
            QHash<QString, QAction*> out;
            for (QAction* a : tile->menu()->actions())
                if (!a->text().isEmpty())
                    out.insert(a->text(), a);
            return out;
        };
        auto actions = entries();
        QVERIFY(actions.contains(QStringLiteral("My profile")));
        QVERIFY(actions.contains(QStringLiteral("Change password")));
        QVERIFY(actions.contains(QStringLiteral("Sign out")));
        QVERIFY(actions.value(QStringLiteral("Light"))->isChecked());
        QVERIFY(!actions.value(QStringLiteral("Dark"))->isChecked());
        // Created once the state is signed in and the menu open, so it counts only the signals
        // that the theme entries cause.
        QSignalSpy changed(state.get(), &ManagerState::changed);
        actions.value(QStringLiteral("Light"))->trigger();  // the checked one again: nothing
        QCOMPARE(changed.count(), 0);
        actions.value(QStringLiteral("Dark"))->trigger();
        QCOMPARE(state->theme().mode(), ThemeMode::Dark);
        // The choice is written to the settings as soon as it is made, in time for the next start
        // to pick it up.
        QCOMPARE(Settings::instance().text(Settings::themeKey).value_or(QString()), QStringLiteral("dark"));
        QCOMPARE(changed.count(), 1);
        actions = entries();
        QVERIFY(actions.value(QStringLiteral("Dark"))->isChecked());
        actions.value(QStringLiteral("Follow Windows"))->trigger();
        QCOMPARE(state->theme().mode(), ThemeMode::System);
        // The account entries open the account dialogs.
        for (const QString& entry : {QStringLiteral("My profile"), QStringLiteral("Change password")}) {
            // The menu is reopened for each entry, because triggering one leads to a dialog that
            // has to be closed before the next.
            entries().value(entry)->trigger();
            QTRY_VERIFY(topDialog());
            DialogHost::dismiss(topDialog());
            QTRY_VERIFY(!topDialog());
        }
    }

    void signOut_data() {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("note");
        QTest::newRow("two waiting drafts") << 2 << 0 << true;
        // The warning is about drafts that could still be synced. A refused draft alone does not
        // bring it up, although it too is stored.
        QTest::newRow("only failed drafts") << 0 << 1 << false;
        QTest::newRow("no drafts") << 0 << 0 << false;
    }
    void signOut() {
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(bool, note);
        AccountTile* tile = open()->accountTile();
        for (int i = 0; i < refused; ++i)
            draft(QStringLiteral("Walk-in: Refused"), QStringLiteral("refused%1").arg(i), true);
        if (refused)
            run(state->outbox().flush());
        // The waiting drafts come after the flush. Here the service answers walk-ins, so a flush
        // made later would send them and leave nothing waiting to warn about.
        for (int i = 0; i < waiting; ++i)
            draft(QStringLiteral("Walk-in: Guest"), QStringLiteral("wait%1").arg(i));
        const QString expected = SignOutPanel::message(note ? AccountTile::unsyncedNote : QString());

        // "Stay": still signed in.
        auto first = tile->signOut();
        // signOut() hands back a task that stays unfinished until a button is pressed. The panel
        // is therefore awaited and clicked first, and only then is the task run to its end;
        // running it earlier would wait for a click that never comes.
        QTRY_VERIFY(dynamic_cast<SignOutPanel*>(topDialog()));
        auto* panel = dynamic_cast<SignOutPanel*>(topDialog());
        QCOMPARE(panel->messageLabel()->text(), expected);
        QTest::mouseClick(panel->stayButton(), Qt::LeftButton);
        run(std::move(first));
        QVERIFY(state->session().refreshToken());
        QVERIFY(state->businessContext());

        // "Sign out": signed out; the drafts stay stored.
        auto second = tile->signOut();
        QTRY_VERIFY(dynamic_cast<SignOutPanel*>(topDialog()));
        QTest::mouseClick(dynamic_cast<SignOutPanel*>(topDialog())->signOutButton(), Qt::LeftButton);
        run(std::move(second));
        QVERIFY(!state->session().refreshToken());
        QVERIFY(!state->businessContext());
        // Reads the stored text directly, because nobody is signed in any more to whom the outbox
        // could show drafts. All drafts here have labels starting with "Walk-in", so finding that
        // word means at least one is still stored.
        QVERIFY(Settings::instance().text(Settings::outboxKey).value_or(QString()).contains(QStringLiteral("Walk-in")) ==
                (waiting + refused > 0));
    }

    // Pictures for review (TAVIMO_SHOTS): the notices panel, the drafts dialog and the account menu.
    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shots() {
        QFETCH(bool, dark);
        const QString mode = dark ? QStringLiteral("-dark") : QString();
        service->notices = QJsonObject{
            {"unread", 2},
            {"notices", QJsonArray{notice("stock.low", false, "Keratin shampoo is running low"),
                                   notice("booking.online", false, "New online booking for Saturday"),
                                   notice("review.new", true, "Priya left a 5-star review")}}};
        QJsonObject ctx = context(1, {"reports.view", "queue.manage"}, {{"brandColor", "#0A7E8C"}});
        service->contexts.insert(1, ctx);
        // Does by hand what open() does, because open() forces the light theme and these pictures
        // need both.
        state = test::signedIn(*service);
        state->theme().set(dark ? ThemeMode::Dark : ThemeMode::Light);
        window = std::make_unique<test::ShellWindow>(state.get(), dark);
        Shell* shell = window->shell;
        draft(QStringLiteral("Walk-in: Refused guest"), QStringLiteral("refusedshot"), true);
        // Flushed while the refused draft is the only one. The two added afterwards stay waiting,
        // so the dialog is pictured with both kinds of row.
        run(state->outbox().flush());
        draft(QStringLiteral("Walk-in: Meera Nair"), QStringLiteral("shotmeera"));
        draft(QStringLiteral("Walk-in: Kiran"), QStringLiteral("shotkiran"));
        // The notices must have arrived before the first picture, or it would show the tile
        // without its badge.
        QTRY_COMPARE(shell->noticesTile()->title(), QStringLiteral("2 new notices"));
        test::saveShot(window->frame.get(), QStringLiteral("tiles") + mode);

        QTest::mouseClick(shell->noticesTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        // The dialog exists before it has been fully laid out and painted; the pause lets it
        // settle before the picture is taken.
        QTest::qWait(200);
        test::saveShot(window->frame.get(), QStringLiteral("notices-panel") + mode);
        DialogHost::finish(topDialog(), true);
        QTRY_VERIFY(!topDialog());

        QTest::mouseClick(shell->syncTile(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        QTest::qWait(200);
        test::saveShot(window->frame.get(), QStringLiteral("drafts-dialog") + mode);
        DialogHost::finish(topDialog(), true);
        QTRY_VERIFY(!topDialog());

        shell->accountTile()->openMenu();
        QMenu* menu = shell->accountTile()->menu();
        QTRY_VERIFY(menu->isVisible());
        test::saveShot(menu, QStringLiteral("account-menu") + mode);
        menu->close();
        // The dark choice would otherwise stay in the settings, which init() does not clear of it.
        state->theme().set(ThemeMode::Light);
    }
};

QTEST_MAIN(TestShellTiles)
#include "test_shell_tiles.moc"
