// The shell: which destinations a role sees and how they are numbered, keys, the kept selection, the page
// identity across branches, walk-ins, banners and the salon's brand.

#include "desktop/shell_layout.h"
#include "manager/shell/notices_panel.h"
#include "manager/settings/settings_screen.h"
#include "manager/shell/shell_banners.h"
#include "manager/shell/shell_workspace.h"
#include "platform/reduce_motion.h"
#include "shell_fixture.h"
#include "support/fake_plugins.h"
#include "widgets/brand.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace tavimo;
using tavimo::test::context;
using tavimo::test::run;

namespace {

// Keeps the order of the side bar, so comparing its result checks where each destination stands as
// well as which ones are there.
QStringList labelsOf(const QList<SideNavItem*>& items) {
    QStringList out;
    for (SideNavItem* item : items)
        out << item->label();
    return out;
}

// Finds the groups at whatever depth they sit under the shell and drops the hidden ones, so a
// group without visible destinations can exist and still not count. isVisibleTo() asks whether the
// group would show if the shell did, so the answer does not depend on the window being on screen.
QStringList groupsOf(const Shell* shell) {
    QStringList out;
    for (const SideNavGroup* g : shell->findChildren<SideNavGroup*>())
        if (g->isVisibleTo(shell))
            out << g->title();
    return out;
}

// A walk-in opener that counts its calls and answers `answer`: -1 none, 0 false, 1 true.
QCoro::Task<std::optional<bool>> countWalkIn(int* calls, int answer) {
    // The count goes up before the answer is worked out, so a cancelled call counts too. `calls`
    // is a plain pointer: the counter has to live as long as the opener can be called.
    ++*calls;
    co_return answer < 0 ? std::nullopt : std::optional<bool>(answer == 1);
}

}  // namespace

// Each test, and each row of a test with data, gets a fresh fake service from init(), then signs
// in against it and puts a shell window over the resulting state. What the service should answer
// is set before signing in, because that is when business 1 is first fetched. Later changes reach
// the shell through the state: opening a salon, reloading it or choosing a branch. The results are
// read back from the side bar, the page key and the fake plugins.
class TestShell : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // The order of these three matters: members are destroyed in reverse, so the window goes
    // before the state it points to, and the state before the service it was signed in against.
    std::unique_ptr<test::ShellService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::ShellWindow> window;

    // Signs in to business 1 with the given permissions and `extra` merged into the context, and
    // returns the shell, which belongs to `window`. Call it with no window open: it replaces
    // `state` first, and an earlier window would still hold the pointer to the old one.
    Shell* open(const QStringList& permissions, const QJsonObject& extra = {}) {
        service->contexts.insert(1, context(1, permissions, extra));
        state = test::signedIn(*service);
        // The context has to be in the service by now, since signing in loads it.
        state->theme().set(ThemeMode::Light);
        window = std::make_unique<test::ShellWindow>(state.get());
        return window->shell;
    }

    // Sends the key where a real key press would go: to the widget that has the focus, or to the
    // shell when nothing has it. The shell must therefore catch its shortcuts from its children as
    // well.
    void press(Shell* shell, Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
        QTest::keyClick(target, k, mods);
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        // Without motion a page switch is finished as soon as it is made, so the tests can compare
        // right after it. crossFade() turns motion on for its own run.
        ReduceMotion::setOverride(true);
    }
    // Runs before every data row too. The plugins live as long as the whole test object, so stored
    // values have to be emptied here or one row would start with what the last one saved.
    void init() {
        plugins.storage.values.clear();
        service = std::make_unique<test::ShellService>();
        Shell::setWalkInOpener({});
    }
    // Runs even when a check has failed and left the test early, which is why the shell's static
    // settings are put back here and not at the end of the tests that change them.
    void cleanup() {
        // The window first: it was given a bare pointer to the state.
        window.reset();
        state.reset();
        Shell::setWalkInOpener({});
        Shell::setFirstPageAfterFrame(false);
    }

    // As the program starts it, the shell's first frame is painted before its first page is built: that
    // frame shows the side bar with its destinations and no page, and the page comes right after it.
    void firstPageAfterTheFrame() {
        // Put together by hand instead of through open(), because the event filter below has to be
        // in place before the window is shown; otherwise the first paint would already be over.
        service->contexts.insert(1, context(1, {"reports.view", "bookings.view"}));
        state = test::signedIn(*service);
        Shell::setFirstPageAfterFrame(true);
        auto* scope = new ManagerScope(state.get());
        TavimoWindowFrame frame(QStringLiteral("Manager"), scope);
        auto* shell = new Shell(scope);
        scope->layout()->addWidget(shell);
        // The constructor alone must fill the side bar but build no page.
        QVERIFY(!shell->currentPage());
        QCOMPARE(shell->navItems().size(), 4);  // Dashboard, Live queue, Bookings, Reports

        // Notes whether a page existed at the first paint and ignores the later ones. `pageThen`
        // stays empty until something is painted, so the comparison with `false` further down
        // fails both when the page came too early and when the side bar was never painted at all.
        struct FirstPaint : QObject {
            Shell* shell = nullptr;
            std::optional<bool> pageThen;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && !pageThen)
                    pageThen = shell->currentPage() != nullptr;
                // Lets the event through, so the side bar still paints as usual.
                return false;
            }
        } firstPaint;
        firstPaint.shell = shell;
        auto* sideBar = shell->findChild<QWidget*>(QStringLiteral("sideBar"));
        QVERIFY(sideBar);
        sideBar->installEventFilter(&firstPaint);
        frame.resize(1280, 800);
        frame.show();
        // The page is built from the event loop, so the test has to let it turn.
        QTRY_VERIFY(shell->currentPage());
        QCOMPARE(firstPaint.pageThen, std::optional<bool>(false));
        // A page key is the destination's label and the branch's id: Dashboard at branch 11.
        QCOMPARE(shell->pageKey(), QStringLiteral("Dashboard-11"));
        // A shell made with it off has its page at once.
        Shell::setFirstPageAfterFrame(false);
        // No event is processed between these two lines, so the page has to come from the
        // constructor itself.
        auto* second = new Shell(scope);
        QVERIFY(second->currentPage());
        sideBar->removeEventFilter(&firstPaint);
    }

    // The labels are listed in side bar order, which is also the order of their numbers. The
    // groups follow from them: a group is expected only if at least one of its destinations is.
    void destinations_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("groups");
        const QStringList all = test::allPermissions();
        QTest::newRow("reports only") << QStringList{"reports.view"} << QStringList{"Dashboard", "Reports"}
                                      << QStringList{"Today", "Salon"};
        // Settings has no permission of its own. It shows when at least one of its tabs does, and
        // "queue.manage" opens the QR codes tab, as settingsTabs_data() lists.
        QTest::newRow("reports and queue: settings by its tab test")
            << QStringList{"reports.view", "queue.manage"} << QStringList{"Dashboard", "Reports", "Settings"}
            << QStringList{"Today", "Salon"};
        QTest::newRow("one permission, two destinations")
            << QStringList{"bookings.view", "customers.view", "employees.view"}
            << QStringList{"Live queue", "Bookings", "Customers", "Staff", "Attendance", "Reviews"}
            << QStringList{"Today", "People"};
        QTest::newRow("branches.manage: settings alone") << QStringList{"branches.manage"} << QStringList{"Settings"}
                                                         << QStringList{"Salon"};
        // A role with no destination still gets a working shell: an empty side bar, position 0, an
        // empty page key and a page widget that is not null.
        QTest::newRow("nothing") << QStringList{"staff.self"} << QStringList{} << QStringList{};
        // Eighteen destinations, so this row also covers the nine that come after the last
        // shortcut.
        QTest::newRow("everything")
            << all
            << QStringList{"Dashboard", "Live queue", "Bookings", "Billing", "Cash register", "Expenses", "Customers",
                           "Staff", "Attendance", "Payroll", "Reviews", "WhatsApp", "Team & roles", "Services",
                           "Products & stock", "Offers", "Reports", "Settings"}
            << QStringList{"Today", "Money", "People", "Salon"};
    }
    void destinations() {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, groups);
        Shell* shell = open(permissions);
        QCOMPARE(labelsOf(shell->navItems()), labels);
        QCOMPARE(groupsOf(shell), groups);
        // The first nine carry their shortcut, the rest none; only the selected one shows it at rest.
        for (int i = 0; i < shell->navItems().size(); ++i) {
            SideNavItem* item = shell->navItems().at(i);
            // Positions count from 0 and the keys from 1: position 0 reads "Ctrl 1", position 8
            // "Ctrl 9", and position 9 has no hint.
            QCOMPARE(item->hint(), i < 9 ? std::optional<QString>(QStringLiteral("Ctrl %1").arg(i + 1)) : std::nullopt);
            QCOMPARE(item->hintShown(), i == 0);
        }
        QCOMPARE(shell->selectedPosition(), 0);
        QVERIFY(shell->currentPage());
        // With no destinations the key is empty, not "-11".
        QCOMPARE(shell->pageKey(), labels.isEmpty() ? QString() : labels.first() + QStringLiteral("-11"));
        // The button exists for each role in the table and is only hidden without "queue.manage",
        // so walkInButton() can be used without a null check.
        QCOMPARE(shell->walkInButton()->isVisibleTo(shell), permissions.contains(QStringLiteral("queue.manage")));
    }

    // Uses the second destination, since the first is selected and shows its hint anyway.
    void hintShowsOnHover() {
        Shell* shell = open({"reports.view", "bookings.view"});
        SideNavItem* second = shell->navItems().at(1);
        QVERIFY(!second->hintShown());
        QTest::mouseMove(second);
        // The hover arrives through the event loop, so it is waited for before the hint is
        // checked.
        QTRY_VERIFY(second->isHovered());
        QVERIFY(second->hintShown());
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(shell->selectedPosition(), 1);
    }

    // The rows with two permissions show that tabs keep one fixed order instead of being appended:
    // "Loyalty & memberships" goes between "Branches" and "Online payments".
    void settingsTabs_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("queue.manage") << QStringList{"queue.manage"} << QStringList{"QR codes & links"};
        QTest::newRow("branches.manage") << QStringList{"branches.manage"} << QStringList{"Branches"};
        QTest::newRow("branches and loyalty") << QStringList{"branches.manage", "loyalty.manage"}
                                              << QStringList{"Branches", "Loyalty & memberships"};
        // "business.manage" also covers the QR codes and the branches, which have permissions of
        // their own, but not the loyalty tab, which needs "loyalty.manage".
        QTest::newRow("business.manage")
            << QStringList{"business.manage"}
            << QStringList{"Salon", "Branding", "QR codes & links", "Branches", "Online payments", "Card machines"};
        QTest::newRow("business and loyalty")
            << QStringList{"business.manage", "loyalty.manage"}
            << QStringList{"Salon", "Branding", "QR codes & links", "Branches", "Loyalty & memberships",
                           "Online payments", "Card machines"};
        // An empty list is what keeps Settings out of the side bar.
        QTest::newRow("none of them") << QStringList{"reports.view", "cash.manage"} << QStringList{};
    }
    // tabsFor() needs only the signed-in state, so no window is made.
    void settingsTabs() {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tabs);
        service->contexts.insert(1, context(1, permissions));
        state = test::signedIn(*service);
        QStringList labels;
        for (const SettingsTab& tab : SettingsScreen::tabsFor(*state))
            labels << tab.label;
        QCOMPARE(labels, tabs);
    }

    // "reports.view" shows two destinations, Dashboard at 0 and Reports at 1, so Ctrl+2 selects
    // position 1. In the other rows the expected 0 means that nothing happened.
    void shortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("selected");
        QTest::newRow("Ctrl+2") << int(Qt::Key_2) << int(Qt::ControlModifier) << 1;
        // A number past the last visible destination is ignored, not taken as the last one.
        QTest::newRow("Ctrl+3, two visible") << int(Qt::Key_3) << int(Qt::ControlModifier) << 0;
        // Ctrl has to be the only modifier; with Shift, Alt or Meta held as well the key is not
        // the shell's.
        QTest::newRow("Ctrl+Shift+2") << int(Qt::Key_2) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
        QTest::newRow("Ctrl+Alt+2") << int(Qt::Key_2) << int(Qt::ControlModifier | Qt::AltModifier) << 0;
        QTest::newRow("Ctrl+Meta+2") << int(Qt::Key_2) << int(Qt::ControlModifier | Qt::MetaModifier) << 0;
        QTest::newRow("2 alone") << int(Qt::Key_2) << int(Qt::NoModifier) << 0;
    }
    void shortcuts() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, selected);
        Shell* shell = open({"reports.view"});
        QCOMPARE(shell->navItems().size(), 2);
        press(shell, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shell->selectedPosition(), selected);
        QCOMPARE(shell->navItems().at(selected)->isSelected(), true);
    }

    // Starts from position 8 so that Ctrl+0 can be told apart from both likely mistakes: going to
    // the tenth destination would give 9, going to the first would give 0.
    void tenthHasNoShortcut() {
        Shell* shell = open(test::allPermissions());
        press(shell, Qt::Key_9);
        QCOMPARE(shell->selectedPosition(), 8);
        QCOMPARE(shell->pageKey(), QStringLiteral("Attendance-11"));
        press(shell, Qt::Key_0);
        QCOMPARE(shell->selectedPosition(), 8);
    }

    void keysWaitWhileADialogHasTheFocus() {
        int opened = 0;
        // Answers "none", so a walk-in that does open is counted but leaves the selection alone.
        Shell::setWalkInOpener([&opened](QWidget*) { return countWalkIn(&opened, -1); });
        Shell* shell = open({"reports.view", "bookings.view", "queue.manage"});
        auto* field = new QLineEdit();
        // open() does not block. It returns a task that ends once finish() has closed the dialog,
        // so the test can type while the dialog is up and wait for the task afterwards.
        auto answer = DialogHost::of(shell)->open(field);
        // The keys below prove something only once the field really has the focus.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(shell->selectedPosition(), 0);
        QCOMPARE(opened, 0);
        DialogHost::finish(field, true);
        run(std::move(answer));
        // The focus has to be back in the shell first, since press() follows it. The same two keys
        // then work, which shows that the dialog held them back and not a missing permission.
        QTRY_VERIFY(shell->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == shell);
        press(shell, Qt::Key_2);
        QCOMPARE(shell->selectedPosition(), 1);
        press(shell, Qt::Key_N);
        QCOMPARE(opened, 1);
    }

    // `answer` is what the opener would say, `opened` how many times the key should have called
    // it.
    void walkIn_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<int>("answer");  // -1 cancelled, 0 kept as a draft, 1 added
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("selected");
        // The opener would answer "added" here, so the unchanged page shows that it was never
        // asked.
        QTest::newRow("no queue.manage: nothing opens")
            << QStringList{"reports.view", "bookings.view"} << 1 << 0 << QStringLiteral("Dashboard");
        QTest::newRow("added: the live queue")
            << QStringList{"reports.view", "bookings.view", "queue.manage"} << 1 << 1 << QStringLiteral("Live queue");
        // Live queue stands at position 0 in this row and Bookings at 1. The shell must look for
        // the queue itself: a jump to a fixed position 1, right for the row above, would land on
        // Bookings.
        QTest::newRow("added, no dashboard: still the live queue")
            << QStringList{"bookings.view", "queue.manage"} << 1 << 1 << QStringLiteral("Live queue");
        // "Kept as a draft" is a present `false`, unlike the empty answer of a cancelled walk-in;
        // neither may move the selection.
        QTest::newRow("kept as a draft: no change")
            << QStringList{"reports.view", "bookings.view", "queue.manage"} << 0 << 1 << QStringLiteral("Dashboard");
        QTest::newRow("cancelled: no change")
            << QStringList{"reports.view", "bookings.view", "queue.manage"} << -1 << 1 << QStringLiteral("Dashboard");
    }
    void walkIn() {
        QFETCH(QStringList, permissions);
        QFETCH(int, answer);
        QFETCH(int, opened);
        QFETCH(QString, selected);
        int calls = 0;
        Shell::setWalkInOpener([&calls, answer](QWidget*) { return countWalkIn(&calls, answer); });
        Shell* shell = open(permissions);
        QVERIFY(!shell->navItems().isEmpty());
        press(shell, Qt::Key_N);
        QTRY_COMPARE(calls, opened);
        // The answer is dealt with in a task, so the page may change a little after the call was
        // counted.
        QTRY_COMPARE(shell->pageKey(), selected + QStringLiteral("-11"));
        // The button does the same as the key.
        if (shell->walkInButton()->isVisibleTo(shell)) {
            // Aims at the middle of the body the button reports, which need not be the middle of
            // the whole widget.
            QTest::mouseClick(shell->walkInButton(), Qt::LeftButton, {}, shell->walkInButton()->bodyRect().center().toPoint());
            // One call from the key and one from the click, so 2. Without "queue.manage" the
            // button is hidden and this part is skipped.
            QTRY_COMPARE(calls, opened + 1);
        }
    }

    void selectionIsKeptAsAPosition() {
        Shell* shell = open(test::allPermissions());
        // With all destinations visible, counting from 0, position 7 is Staff.
        shell->select(7);
        QCOMPARE(shell->pageKey(), QStringLiteral("Staff-11"));
        // Eight or more visible: position 7 stays, even though it is another destination now.
        QStringList eight{"reports.view", "bookings.view", "cash.manage", "expenses.manage", "customers.view"};
        // These five permissions show exactly eight destinations, so 7 is the last valid position,
        // the edge of the rule.
        service->contexts.insert(2, context(2, eight));
        run(state->openBusiness(2));
        QCOMPARE(shell->navItems().size(), 8);
        QCOMPARE(shell->selectedPosition(), 7);
        // Both salons have a branch 11, so only the label in the key tells the new page from the
        // old one.
        QCOMPARE(shell->pageKey(), QStringLiteral("Reports-11"));
        // Fewer than eight: back to the first.
        service->contexts.insert(3, context(3, {"reports.view", "bookings.view", "cash.manage"}));
        // Five destinations end at position 4. A position that no longer exists goes to 0 and is
        // not cut down to the last one.
        run(state->openBusiness(3));
        QCOMPARE(shell->navItems().size(), 5);
        QCOMPARE(shell->selectedPosition(), 0);
        QCOMPARE(shell->pageKey(), QStringLiteral("Dashboard-11"));
        QVERIFY(shell->navItems().first()->isSelected());
    }

    void pageFollowsTheBranch() {
        Shell* shell = open({"reports.view", "bookings.view"});
        shell->select(1);
        // The pointer turns null when the page is deleted, which is how the test sees later that
        // the old page is gone and not merely hidden.
        QPointer<QWidget> first = shell->currentPage();
        QSignalSpy replaced(shell, &Shell::pageReplaced);
        // The same branch again, and a reload of the same business: the page stays.
        state->selectBranch(11);
        run(state->reloadBusiness());
        // Choosing the current branch and reloading must not rebuild the page, or the user would
        // lose what is on it.
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(shell->currentPage(), first.data());
        // Another branch: built afresh.
        state->selectBranch(12);
        // Exactly one replacement for one change of branch, and the page is still that of position
        // 1.
        QCOMPARE(replaced.count(), 1);
        QVERIFY(shell->currentPage() != first.data());
        QCOMPARE(shell->pageKey(), QStringLiteral("Live queue-12"));
        // The old page may be deleted a little later from the event loop, so this waits.
        QTRY_VERIFY(!first);
        // The branch menu does the same.
        shell->workspace()->openBranchMenu();
        // Opening a menu returns at once and leaves it in openMenu(), so its actions can be
        // triggered from here.
        QMenu* menu = shell->workspace()->openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        // The menu lists the branches in the salon's order: 11 at 0 and 12, the current one, at 1.
        QVERIFY(menu->actions().at(1)->isChecked());
        menu->actions().at(0)->trigger();
        QCOMPARE(state->branchId().value_or(-1), 11);
        QCOMPARE(shell->pageKey(), QStringLiteral("Live queue-11"));
    }

    // Neither salon has a branch, so the branch id is empty before and after. The page must depend
    // on the salon as well, or the second salon would go on showing the first one's page.
    void anotherBranchlessSalonBuildsThePageAfresh() {
        service->contexts.insert(1, context(1, {"reports.view"}, {}, {}));
        service->contexts.insert(2, context(2, {"reports.view"}, {}, {}));
        state = test::signedIn(*service);
        window = std::make_unique<test::ShellWindow>(state.get());
        Shell* shell = window->shell;
        // A guarded pointer also keeps the comparison below sound: a deleted page reads as null,
        // whereas a bare address could be used again for the new page.
        QPointer<QWidget> first = shell->currentPage();
        run(state->openBusiness(2));
        QVERIFY(!state->branchId());
        QVERIFY(shell->currentPage() != first.data());
    }

    // With motion on, the new page comes in while the old one fades out, and goes once the fade is over;
    // the page is left without an effect (an effect renders the page off screen on every paint) and
    // painting again (it is drawn from a picture while the fade runs).
    void crossFade() {
        Shell* shell = open({"reports.view", "bookings.view"});
        // Only after opening, so that the first page is already in place when motion comes on.
        ReduceMotion::setOverride(false);
        QPointer<QWidget> first = shell->currentPage();
        press(shell, Qt::Key_2);
        // A page's parent is the switcher that holds it; the cast is not checked and relies on
        // that.
        auto* pages = static_cast<PageSwitcher*>(shell->currentPage()->parentWidget());
        QVERIFY(pages->animating());
        // The old page has to live through the fade, since it is still being shown.
        QVERIFY(first);
        // Another switch during the fade ends it at once and starts the next.
        press(shell, Qt::Key_3);
        // By now the page is either deleted or hidden and waiting for its deletion; both count as
        // ended.
        QVERIFY(!first || !first->isVisible());
        QTRY_VERIFY(!pages->animating());
        ReduceMotion::setOverride(true);
        QTRY_VERIFY(!first);
        // Only the last page may be left: neither of the two earlier pages nor a widget used for
        // the fade may stay behind in the switcher.
        QCOMPARE(pages->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(!shell->currentPage()->graphicsEffect());
        QVERIFY(shell->currentPage()->updatesEnabled());
        QCOMPARE(shell->currentPage()->geometry(), pages->rect());
        QCOMPARE(shell->pageKey(), QStringLiteral("Bookings-11"));
    }

    void salonSwitcher() {
        // Two salons in the user's own record are what make the salon switcher appear. The record
        // is filled before open(), which signs in with it.
        service->user.insert(QStringLiteral("businesses"),
                             QJsonArray{QJsonObject{{"id", 1}, {"name", "Glow Studio"}},
                                        QJsonObject{{"id", 2}, {"name", "Second Salon"}}});
        // A branch id of its own, 21, so the page key shows that the new salon's branch was taken
        // over and not the old 11.
        service->contexts.insert(2, context(2, {"reports.view"}, {{"name", "Second Salon"}}, {{21, "Main"}}));
        Shell* shell = open({"reports.view"});
        QVERIFY(shell->workspace()->salonSwitch());
        shell->workspace()->openSalonMenu();
        QMenu* menu = shell->workspace()->openMenu();
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(menu->actions().at(0)->isChecked());
        menu->actions().at(1)->trigger();
        QTRY_COMPARE(state->businessId().value_or(-1), 2);
        QCOMPARE(shell->pageKey(), QStringLiteral("Dashboard-21"));
        // The notices have to move along with the salon, or the tile would still belong to the one
        // just left.
        QCOMPARE(shell->noticesTile()->businessId().value_or(-1), 2);
        // A salon that cannot be opened changes nothing and says nothing.
        service->contexts.remove(1);
        shell->workspace()->openSalonMenu();
        shell->workspace()->openMenu()->actions().at(0)->trigger();
        // Signing in made the first request and this attempt makes the second. Waiting for it
        // ensures that the salon is checked after the attempt was made and not before it began.
        QTRY_COMPARE(service->count("GET", "/businesses/1"), 2);
        QCOMPARE(state->businessId().value_or(-1), 2);
    }

    // An "&" in a salon's or a branch's name is part of the name, never a shortcut key: the menus list it
    // as typed and Alt+Space does not open the salon switcher.
    void ampersandsInNamesAreNoShortcuts() {
        service->user.insert(QStringLiteral("businesses"),
                             QJsonArray{QJsonObject{{"id", 1}, {"name", "Glow & Grace Salon"}},
                                        QJsonObject{{"id", 2}, {"name", "Second Salon"}}});
        Shell* shell = open({"reports.view"}, {{"name", "Glow & Grace Salon"}});
        // open() takes no branch names, so the context is replaced here and read again by the
        // reload.
        service->contexts[1] = context(1, {"reports.view"}, {{"name", "Glow & Grace Salon"}},
                                       {{11, "Cuts & Colour"}, {12, "Indiranagar"}});
        run(state->reloadBusiness());
        // In Qt an "&" makes the next character a shortcut with Alt. In "Glow & Grace Salon" that
        // character is the space, hence Alt+Space.
        QTest::keyClick(shell, Qt::Key_Space, Qt::AltModifier);
        // Nothing should happen, so there is nothing to wait for; the pause gives a wrongly opened
        // menu time to appear.
        QTest::qWait(50);
        QVERIFY(!shell->workspace()->openMenu());
        for (bool salons : {true, false}) {
            if (salons)
                shell->workspace()->openSalonMenu();
            else
                shell->workspace()->openBranchMenu();
            QMenu* menu = shell->workspace()->openMenu();
            QVERIFY(menu);
            const QAction* first = menu->actions().at(0);
            // The action's text has to carry the "&" doubled, as Qt shows "&&" as one "&" and
            // makes no shortcut of it. Undoing the doubling on the next line must give the name
            // exactly as typed.
            QCOMPARE(QKeySequence::mnemonic(first->text()), QKeySequence());
            QCOMPARE(QString(first->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
                     salons ? QStringLiteral("Glow & Grace Salon") : QStringLiteral("Cuts & Colour"));
            menu->close();
        }
    }

    // A name longer than its room ends in "…" and shows whole in its tooltip.
    void longSalonNameIsCutWithAnEllipsis() {
        const QString name = QStringLiteral("The Very Long Name Of A Salon That Never Fits The Side Bar");
        Shell* shell = open({"reports.view"}, {{"name", name}});
        auto* label = shell->workspace()->findChild<QLabel*>(QStringLiteral("salonName"));
        QVERIFY(label);
        // How much fits is known only once the card has its width, so the cut text may come after
        // the first layout.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < name.size());
        QCOMPARE(label->toolTip(), name);
    }

    // Names from the service stay on one line in the salon card: a line break reads as a space.
    void workspaceNamesStayOnOneLine_data() {
        // With two salons the name sits in the salon switcher instead of a plain label, so that
        // case has a row of its own.
        QTest::addColumn<int>("salons");
        QTest::addColumn<QString>("salon");
        QTest::addColumn<QString>("branch");
        QTest::newRow("branch name") << 1 << QStringLiteral("Glow Studio") << QStringLiteral("MG\nRoad");
        QTest::newRow("salon name") << 1 << QStringLiteral("Glow\nStudio") << QStringLiteral("MG Road");
        QTest::newRow("salon switcher") << 2 << QStringLiteral("Glow\nStudio") << QStringLiteral("MG Road");
    }
    // Compares pictures instead of texts: the card drawn with a line break in a name must match,
    // pixel for pixel, the card drawn with a space there. "MG\nRoad" has to look like "MG Road".
    void workspaceNamesStayOnOneLine() {
        QFETCH(int, salons);
        QFETCH(QString, salon);
        QFETCH(QString, branch);
        if (salons == 2)
            service->user.insert(QStringLiteral("businesses"),
                                 QJsonArray{QJsonObject{{"id", 1}, {"name", "Glow Studio"}},
                                            QJsonObject{{"id", 2}, {"name", "Second Salon"}}});
        // Builds a whole signed-in window for the given names, takes a picture of the salon card
        // alone and takes everything down again, window before state. The second call therefore
        // starts just as the first did, and only the names can make the pictures differ.
        auto picture = [this](const QString& salonName, const QString& branchName) {
            service->contexts.insert(1, context(1, {"reports.view"}, {{"name", salonName}}, {{11, branchName}}));
            state = test::signedIn(*service);
            state->theme().set(ThemeMode::Light);
            window = std::make_unique<test::ShellWindow>(state.get());
            QTest::qWait(20);
            const QImage image = window->shell->workspace()->grab().toImage();
            window.reset();
            state.reset();
            return image;
        };
        const QString space = QStringLiteral(" ");
        const QImage broken = picture(salon, branch);
        QCOMPARE(broken, picture(QString(salon).replace(QLatin1Char('\n'), space),
                                 QString(branch).replace(QLatin1Char('\n'), space)));
    }

    void salonPage_data() {
        QTest::addColumn<QJsonArray>("links");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        // The current branch is 11, and its link is put second on purpose: taking the first link
        // in the list would open the page of branch 12.
        const QJsonArray links{QJsonObject{{"branchId", 12}, {"url", "https://glow.test/indiranagar"}},
                               QJsonObject{{"branchId", 11}, {"url", "https://glow.test/mg-road"}}};
        QTest::newRow("branch link first") << links << "https://glow.test" << "https://glow.test/mg-road";
        // The only branch link belongs to branch 12, which is not the current one, so the salon's
        // own link is opened instead.
        QTest::newRow("salon link") << QJsonArray{links.at(0)} << "https://glow.test" << "https://glow.test";
        // With nothing to open there is no button at all, not a disabled one.
        QTest::newRow("none") << QJsonArray() << QString() << QString();
    }
    void salonPage() {
        QFETCH(QJsonArray, links);
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // An empty `link` leaves the field out of the context instead of sending an empty text.
        QJsonObject ctx = context(1, {"reports.view"}, link.isEmpty() ? QJsonObject() : QJsonObject{{"link", link}});
        ctx.insert(QStringLiteral("links"), links);
        service->contexts.insert(1, ctx);
        state = test::signedIn(*service);
        window = std::make_unique<test::ShellWindow>(state.get());
        QPushButton* button = window->shell->workspace()->salonPageButton();
        QCOMPARE(button != nullptr, !opened.isEmpty());
        if (!button)
            return;
        // init() empties only the stored values, so addresses opened by an earlier row are cleared
        // here.
        plugins.urls.opened.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(plugins.urls.opened.size(), 1);
        QCOMPARE(plugins.urls.opened.first().toString(), opened);
    }

    // `shown` is in order from top to bottom of the list: the support banner comes before the one
    // for the salon's status. An empty status means that the context gets no status from this
    // test.
    void banners_data() {
        QTest::addColumn<bool>("support");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("active") << false << QStringLiteral("active") << QStringList{};
        QTest::newRow("pending") << false << QStringLiteral("pending") << QStringList{"pending"};
        QTest::newRow("suspended") << false << QStringLiteral("suspended") << QStringList{"suspended"};
        QTest::newRow("support and suspended") << true << QStringLiteral("suspended")
                                               << QStringList{"support", "suspended"};
        QTest::newRow("support") << true << QString() << QStringList{"support"};
    }
    void banners() {
        QFETCH(bool, support);
        QFETCH(QString, status);
        QFETCH(QStringList, shown);
        if (support)
            service->user.insert(QStringLiteral("supportSession"), true);
        Shell* shell = open({"reports.view"}, status.isEmpty() ? QJsonObject() : QJsonObject{{"status", status}});
        QCOMPARE(shell->banners()->shown(), shown);
        // Without banners the whole strip is hidden, so it takes no room above the page.
        QCOMPARE(shell->banners()->isVisibleTo(shell), !shown.isEmpty());
        for (const QString& kind : shown)
            QVERIFY(shell->banners()->findChild<QWidget*>(kind + QStringLiteral("Banner")));
    }

    void checkAgain() {
        Shell* shell = open({"reports.view"}, {{"status", "pending"}});
        auto* button = shell->banners()->findChild<QPushButton*>(QStringLiteral("checkAgain"));
        QVERIFY(button);
        // Still pending, then a failure: the banner stays and nothing is said.
        QTest::mouseClick(button, Qt::LeftButton);
        // The first request came from signing in, the second from this click.
        QTRY_COMPARE(service->count("GET", "/businesses/1"), 2);
        QCOMPARE(shell->banners()->shown(), QStringList{"pending"});
        service->contexts.insert(1, context(1, {"reports.view"}, {{"status", "active"}}));
        // The button is looked up again because the reload may have built the banner anew, which
        // would leave the earlier pointer dangling.
        QTest::mouseClick(shell->banners()->findChild<QPushButton*>(QStringLiteral("checkAgain")), Qt::LeftButton);
        QTRY_COMPARE(shell->banners()->shown(), QStringList());
    }

    void endSupportSession() {
        service->user.insert(QStringLiteral("supportSession"), true);
        Shell* shell = open({"reports.view"});
        auto* button = shell->banners()->findChild<QPushButton*>(QStringLiteral("endSession"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Ending the session is more than closing the banner: the salon is dropped and the refresh
        // token is gone, so the support user is signed out.
        QTRY_VERIFY(!state->businessContext());
        QVERIFY(!state->session().refreshToken());
    }

    // Only "#" with six hex digits counts as a brand, in either case. "teal" is a colour name that
    // QColor itself would accept, so the shell cannot leave the check to QColor.
    void brand_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("branded");
        QTest::newRow("six digits") << QStringLiteral("#0A7E8C") << true;
        QTest::newRow("lower case") << QStringLiteral("#7c3aed") << true;
        QTest::newRow("five digits") << QStringLiteral("#0A7E8") << false;
        QTest::newRow("no hash") << QStringLiteral("0A7E8C") << false;
        QTest::newRow("a word") << QStringLiteral("teal") << false;
        QTest::newRow("absent") << QString() << false;
    }
    void brand() {
        QFETCH(QString, colour);
        QFETCH(bool, branded);
        Shell* shell = open({"reports.view"}, colour.isEmpty() ? QJsonObject() : QJsonObject{{"brandColor", colour}});
        const std::optional<QColor> brand = branded ? std::optional<QColor>(QColor(colour)) : std::nullopt;
        // The shell becomes a theme scope of its own only when it has a brand to add; otherwise it
        // takes the theme around it.
        QCOMPARE(ThemeScope::isScope(shell), branded);
        QCOMPARE(ThemeScope::of(shell->currentPage()).colors.primary, TavimoTheme::light(brand, true).colors.primary);
        // The side bar keeps the dark scheme even in light mode, so its items are compared with
        // dark() while the page is compared with light().
        QCOMPARE(ThemeScope::of(shell->navItems().first()).colors.primary, TavimoTheme::dark(brand).colors.primary);
        // The frame's title bar keeps the default brand.
        QCOMPARE(ThemeScope::of(window->frame->titleBar()).colors.primary, TavimoTheme::dark().colors.primary);
        // A change of theme mode takes the dark scheme of the same brand.
        state->theme().set(ThemeMode::Dark);
        // The test gives the frame its dark theme itself, with the default brand. The page must
        // still come out in the salon's brand, so the shell has to lay its own theme over the
        // frame's again.
        ThemeScope::apply(window->frame.get(), TavimoTheme::dark());
        QCOMPARE(ThemeScope::of(shell->currentPage()).colors.primary, TavimoTheme::dark(brand).colors.primary);
        state->theme().set(ThemeMode::Light);
    }

    // Pictures for review (TAVIMO_SHOTS): both modes, default and salon brand, every banner.
    void shots_data() {
        // The row's name is also the name its picture is saved under, so it has to be unique.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("support");
        QTest::newRow("shell-light") << false << QString() << QString() << false;
        QTest::newRow("shell-dark") << true << QString() << QString() << false;
        QTest::newRow("shell-light-brand") << false << QStringLiteral("#0A7E8C") << QString() << false;
        QTest::newRow("shell-dark-brand") << true << QStringLiteral("#7C3AED") << QString() << false;
        QTest::newRow("banner-pending") << false << QString() << QStringLiteral("pending") << false;
        QTest::newRow("banner-suspended-support") << false << QString() << QStringLiteral("suspended") << true;
        QTest::newRow("banner-pending-dark") << true << QStringLiteral("#0A7E8C") << QStringLiteral("pending") << false;
    }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QString, brand);
        QFETCH(QString, status);
        QFETCH(bool, support);
        if (support)
            service->user.insert(QStringLiteral("supportSession"), true);
        // Two salons in every picture, since the check below expects the salon switcher.
        service->user.insert(QStringLiteral("businesses"),
                             QJsonArray{QJsonObject{{"id", 1}, {"name", "Glow Studio"}},
                                        QJsonObject{{"id", 2}, {"name", "Second Salon"}}});
        QJsonObject extra{{"link", "https://glow.test"}};
        if (!brand.isEmpty())
            extra.insert(QStringLiteral("brandColor"), brand);
        if (!status.isEmpty())
            extra.insert(QStringLiteral("status"), status);
        service->contexts.insert(1, context(1, test::allPermissions(), extra));
        state = test::signedIn(*service);
        state->theme().set(dark ? ThemeMode::Dark : ThemeMode::Light);
        // The window is told the mode as well as the state, which open() does not do; that is why
        // this test builds it directly.
        window = std::make_unique<test::ShellWindow>(state.get(), dark);
        window->shell->select(1);
        // One destination selected and another under the pointer, so each picture shows both looks
        // of an item. The short wait lets the hover and the painting arrive.
        QTest::mouseMove(window->shell->navItems().at(3));
        QTest::qWait(50);
        // A picture maker that also checks what it draws: the shell in the asked mode and brand, its salon
        // card and the banners of the salon's state.
        Shell* shell = window->shell;
        QVERIFY(shell->isVisible());
        QCOMPARE(ThemeScope::of(shell).isDark(), dark);
        // The expected colour is not the raw brand but what safeBrand() makes of it for this
        // brightness.
        if (!brand.isEmpty())
            QCOMPARE(ThemeScope::of(shell).colors.primary,
                     TavimoTheme::safeBrand(QColor(brand), dark ? Brightness::Dark : Brightness::Light));
        QVERIFY(shell->workspace()->salonSwitch() && shell->workspace()->salonSwitch()->isVisible());
        // Built in the order the shell uses, support first and then the status.
        QStringList banners;
        if (support)
            banners << QStringLiteral("support");
        if (!status.isEmpty())
            banners << status;
        QCOMPARE(shell->banners()->shown(), banners);
        test::saveShot(window->frame.get(), QString::fromLatin1(QTest::currentDataTag()));
        state->theme().set(ThemeMode::Light);
    }
};

// Makes the QApplication the widgets need and runs the private slots. The class is declared in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
