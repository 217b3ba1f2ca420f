// The shell against the stand-in service: the demo owner's three salons (active, waiting for approval,
// suspended) with their banners, the seeded notices marked read, and a support session ended from its
// banner.

#include "api/api_client.h"
#include "api/session.h"
#include "desktop/window_frame.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/shell/notices_panel.h"
#include "manager/shell/shell.h"
#include "manager/shell/shell_banners.h"
#include "manager/shell/shell_workspace.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;
using tavimo::test::run;

// Runs the shell in a shown window against a live TestServer, one sign-in per test. initTestCase()
// starts the server once and the tests share it, so whatever it remembers, such as notices marked
// read, lasts into the next test. signIn() builds the app, frame and shell afresh, and cleanup()
// drops them again. The tests then press buttons and menu entries and compare the widgets with the
// state and with the requests the server has counted. Answers arrive through the event loop, so
// most results are awaited with the QTRY macros.
class TestShellService : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    // Borrowed from app: valid from signIn() until cleanup() resets app, and null in between.
    ManagerState* state = nullptr;
    std::unique_ptr<TavimoWindowFrame> frame;
    Shell* shell = nullptr;

    // The path and body choose the kind of session: login and password for an owner, or a code for
    // support. The QVERIFY at the end returns from this helper only, so the calling test carries
    // on after a failure here.
    void signIn(const QString& path, const QJsonObject& body) {
        app = std::make_unique<test::SignedIn>(*server, test::SignedIn::Options{.path = path, .body = body});
        state = &app->state();
        ManagerScope* scope = app->scope();
        frame = std::make_unique<TavimoWindowFrame>(QStringLiteral("Manager"), scope);
        ThemeScope::apply(frame.get(), TavimoTheme::light(std::nullopt, true));
        shell = new Shell(scope);
        scope->layout()->addWidget(shell);
        frame->resize(1280, 800);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    void chooseSalon(qint64 id) {
        shell->workspace()->openSalonMenu();
        QMenu* menu = shell->workspace()->openMenu();
        QVERIFY(menu);
        const QList<QJsonObject> businesses = state->session().businesses();
        // The menu actions are matched to salons by position, so this relies on the menu starting
        // with the businesses in session order. An id that is not in the list triggers nothing,
        // and the wait below then fails.
        for (int i = 0; i < businesses.size(); ++i)
            if (businesses.at(i).value(QLatin1String("id")).toInteger() == id)
                menu->actions().at(i)->trigger();
        QTRY_COMPARE(state->businessId().value_or(-1), id);
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    void cleanup() {
        // The frame goes before the app, because its widgets work on the state and scope that the
        // app provides. Qt Test calls this after a failed test as well.
        frame.reset();
        state = nullptr;
        app.reset();
    }

    void salonsAndTheirBanners() {
        signIn(QStringLiteral("/auth/login"),
               QJsonObject{{"login", server->logins().owner}, {"password", test::TestServer::password()}});
        QCOMPARE(state->businessId().value_or(-1), server->salonId());
        QCOMPARE(shell->banners()->shown(), QStringList());
        QVERIFY(shell->workspace()->salonSwitch());

        chooseSalon(server->pendingSalonId());
        QCOMPARE(shell->banners()->shown(), QStringList{"pending"});
        // Opening the salon may already have fetched this path, so the count is taken right before
        // the click and only the growth by one is checked.
        const int before = server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1").arg(server->pendingSalonId()));
        QTest::mouseClick(shell->banners()->findChild<QPushButton*>(QStringLiteral("checkAgain")), Qt::LeftButton);
        QTRY_COMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1").arg(server->pendingSalonId())),
                     before + 1);
        QCOMPARE(shell->banners()->shown(), QStringList{"pending"});

        chooseSalon(server->suspendedSalonId());
        QCOMPARE(shell->banners()->shown(), QStringList{"suspended"});
        QCOMPARE(shell->noticesTile()->businessId().value_or(-1), server->suspendedSalonId());
    }

    void seededNoticesAreMarkedRead() {
        signIn(QStringLiteral("/auth/login"),
               QJsonObject{{"login", server->logins().owner}, {"password", test::TestServer::password()}});
        NoticesTile* tile = shell->noticesTile();
        // Unread count and badge mean something only once the first answer is in, so the test
        // waits for the reply before reading them.
        QTRY_VERIFY(tile->reply());
        QVERIFY(tile->unread() > 0);
        QVERIFY(tile->badge());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(DialogHost::of(shell)->topContent());
        // Closing the panel is what marks the notices read; the tile drops to zero only after the
        // service has been told, hence the wait that follows.
        DialogHost::finish(DialogHost::of(shell)->topContent(), true);
        QTRY_COMPARE(tile->unread(), 0);
        QCOMPARE(tile->title(), QStringLiteral("Notices"));
        QVERIFY(!tile->badge());
        // Read for good: a fresh load says the same.
        run(tile->load());
        QCOMPARE(tile->unread(), 0);
    }

    void supportSessionEndsFromItsBanner() {
        signIn(QStringLiteral("/auth/support"), QJsonObject{{"code", server->logins().supportCode}});
        QVERIFY(state->isSupportSession());
        QCOMPARE(shell->banners()->shown(), QStringList{"support"});
        // The server outlives each test, so logouts from earlier ones may be in this figure; the
        // check at the end is for exactly one more.
        const int logouts = server->count(QStringLiteral("POST"), QStringLiteral("/auth/logout"));
        QTest::mouseClick(shell->banners()->findChild<QPushButton*>(QStringLiteral("endSession")), Qt::LeftButton);
        QTRY_VERIFY(!state->businessContext());
        QVERIFY(!state->session().refreshToken());
        // The screen changes at once; the service hears of it right after.
        QTRY_COMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/auth/logout")), logouts + 1);
    }
};

QTEST_MAIN(TestShellService)
#include "test_shell_service.moc"
