// The settings page: which tabs each permission set gets, the kept selection and content across reloads
// of the business, and a fresh view on every switch.

#include "manager/settings/settings_screen.h"
#include "manager/settings/tab_fade.h"
#include "manager/shell/shell_fixture.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "widgets/assets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace tavimo;
using tavimo::test::context;
using tavimo::test::run;

namespace {

// Keeps the order of the tabs, so comparing the result checks their sequence as well as their
// presence.
QStringList labels(const QList<SettingsTab>& tabs) {
    QStringList out;
    for (const SettingsTab& tab : tabs)
        out << tab.label;
    return out;
}

// Buttons that are hidden don't count, so an index into the result is the position a user sees.
// isVisibleTo() asks whether a button would show along with the screen, and so doesn't depend on
// the window being on display.
QList<QAbstractButton*> entries(SettingsScreen* screen) {
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>(QStringLiteral("settingsTab")))
        if (b->isVisibleTo(screen))
            out << b;
    return out;
}

}  // namespace

// Drives the settings page through real sign-ins and reloads against the scripted shell service.
// open() builds the page for one permission set, reloadWith() changes that set under the open
// page, and entries() gives the tab buttons to click or read. The tests then compare the buttons,
// the selected index and the identity of the content widget. The window points at the state and
// the state uses the service, so cleanup() releases them in that order.
class TestSettingsScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::ShellService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<QWidget> window;

    // The context must be in place before signedIn() loads it. The screen is put into the scope,
    // through which it reaches the state, and the scope fills a plain window without margins so
    // that the images show the page alone.
    SettingsScreen* open(const QStringList& permissions) {
        service->contexts.insert(1, context(1, permissions));
        state = test::signedIn(*service);
        window = std::make_unique<QWidget>();
        auto* scope = new ManagerScope(state.get(), nullptr, window.get());
        auto* fill = new QVBoxLayout(window.get());
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(scope);
        ThemeScope::apply(window.get(), TavimoTheme::light(std::nullopt, true));
        auto* screen = new SettingsScreen(scope);
        scope->layout()->addWidget(screen);
        window->resize(1100, 760);
        window->show();
        return screen;
    }

    // Inserting under the same id replaces the old context, and the next fetch answers with the
    // new one. Needs open() first, since it reloads the existing state.
    void reloadWith(const QStringList& permissions) {
        service->contexts.insert(1, context(1, permissions));
        run(state->reloadBusiness());
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // A new service per test and per data row, so no context carries over from the one before.
    void init() { service = std::make_unique<test::ShellService>(); }
    void cleanup() {
        window.reset();
        state.reset();
    }

    void tabsFor_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tabs");
        const QStringList six{"Salon", "Branding", "QR codes & links", "Branches", "Online payments", "Card machines"};
        QStringList seven = six;
        // Index 4 lies just after "Branches", so "Online payments" and "Card machines" move to 5
        // and 6.
        seven.insert(4, QStringLiteral("Loyalty & memberships"));
        QTest::newRow("queue only") << QStringList{"queue.manage", "bookings.view"} << QStringList{"QR codes & links"};
        QTest::newRow("branches only") << QStringList{"branches.manage"} << QStringList{"Branches"};
        QTest::newRow("branches and loyalty")
            << QStringList{"branches.manage", "loyalty.manage"} << QStringList{"Branches", "Loyalty & memberships"};
        QTest::newRow("business") << QStringList{"business.manage"} << six;
        // The permissions are given in the opposite order to the tabs they bring: the page's own
        // order decides, not that of the permission list.
        QTest::newRow("business and loyalty") << QStringList{"loyalty.manage", "business.manage"} << seven;
        QTest::newRow("everything") << test::allPermissions() << seven;
        QTest::newRow("none of them") << QStringList{"reports.view", "customers.manage", "staff.self"} << QStringList{};
    }
    void tabsFor() {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tabs);
        SettingsScreen* screen = open(permissions);
        // The rule is checked twice, once as the static list computed from the state and once as
        // the buttons on the page, so the two can't drift apart unnoticed.
        QCOMPARE(labels(SettingsScreen::tabsFor(*state)), tabs);
        QStringList shown;
        for (QAbstractButton* b : entries(screen))
            shown << b->text();
        QCOMPARE(shown, tabs);
        // (EmptyState has no meta object of its own: find it by its title's name.)
        auto* empty = screen->findChild<QLabel*>(QStringLiteral("emptyTitle"));
        if (tabs.isEmpty()) {
            QVERIFY(empty && empty->isVisibleTo(screen));
            QCOMPARE(empty->text(), QStringLiteral("Nothing to change here"));
            // Without a tab content() is null, so callers must check it before use.
            QVERIFY(!screen->content());
        } else {
            QCOMPARE(screen->contentLabel(), tabs.first());
            QVERIFY(entries(screen).first()->isChecked());
        }
        QTest::qWait(20);  // the posted layout requests
        test::saveShot(window.get(), QStringLiteral("settings-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }

    void noBusinessNoTabs() {
        // The service has a full context ready, so the empty list can only come from the state
        // never having signed in and opened it.
        service->contexts.insert(1, context(1, test::allPermissions()));
        ManagerState signedOut(service->server.baseUrl());
        QVERIFY(SettingsScreen::tabsFor(signedOut).isEmpty());
    }

    void selectionFallsBackWhenTheListShrinks() {
        SettingsScreen* screen = open(test::allPermissions());
        // With all permissions there are seven tabs, and index 3 is "Branches".
        entries(screen).at(3)->click();
        QCOMPARE(screen->selected(), 3);
        QCOMPARE(screen->contentLabel(), QStringLiteral("Branches"));
        // Still four tabs or more: the position stays even though another tab sits there now.
        reloadWith({"queue.manage", "branches.manage", "loyalty.manage", "business.manage"});
        QCOMPARE(screen->selected(), 3);
        // Two tabs are left, "QR codes & links" and "Branches", so index 3 is out of range. The
        // selection goes to 0 and doesn't follow "Branches" to its new position 1.
        reloadWith({"queue.manage", "branches.manage"});
        QCOMPARE(screen->selected(), 0);
        QCOMPARE(screen->contentLabel(), QStringLiteral("QR codes & links"));
        QVERIFY(entries(screen).first()->isChecked());
        // Losing every tab shows the locked page; a tab coming back shows it again.
        reloadWith({"reports.view"});
        QVERIFY(!screen->content());
        reloadWith({"branches.manage"});
        QCOMPARE(screen->contentLabel(), QStringLiteral("Branches"));
    }

    void reloadKeepsContentSwitchBuildsAfresh() {
        SettingsScreen* screen = open(test::allPermissions());
        // A QPointer turns null when its widget is deleted, which lets the end of the test see the
        // old view go.
        QPointer<QWidget> first = screen->content();
        QVERIFY(first);
        // A reload of the business with the same tab selected keeps the very same view (and what is typed).
        reloadWith(test::allPermissions());
        QCOMPARE(screen->content(), first.data());
        entries(screen).at(1)->click();
        QCOMPARE(screen->contentLabel(), QStringLiteral("Branding"));
        entries(screen).at(0)->click();
        QCOMPARE(screen->contentLabel(), QStringLiteral("Salon"));
        // Coming back to a tab builds a new view, so anything typed but not saved in the old one
        // is gone after a switch.
        QVERIFY(screen->content() != first.data());
        // Polled, because the old view may be deleted only once the event loop has run.
        QTRY_VERIFY(!first);  // the old view goes
    }

    void crossFade() {
        // initTestCase() asked for reduced motion; the fade needs it off, and before the screen is
        // built.
        ReduceMotion::setOverride(false);
        SettingsScreen* screen = open(test::allPermissions());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* fade = screen->findChild<TabFade*>();
        QVERIFY(fade);
        QPointer<QWidget> old = screen->content();
        entries(screen).at(2)->click();
        QVERIFY(fade->animating());
        // The old view must outlive the click, or there would be nothing to fade out. It may go
        // only after the animation has ended.
        QVERIFY(old);  // both show while they cross
        QTRY_VERIFY_WITH_TIMEOUT(!fade->animating(), 2000);
        QTRY_VERIFY(!old);
        // An effect left on the new view would keep it drawing through an offscreen pixmap after
        // the fade.
        QVERIFY(!screen->content()->graphicsEffect());
        ReduceMotion::setOverride(true);
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
