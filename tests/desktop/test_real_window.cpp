// The real window manager on a real X window (under xvfb-run): the frameless window gets its options from
// start-up, and the title bar's buttons act on the window itself.

#include "desktop/window_frame.h"
#include "desktop/window_setup.h"
#include "platform/plugins.h"
#include "platform/qt/qt_screen_info.h"
#include "platform/qt/qt_window_manager.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

namespace {
// Matches on the accessible name, which the tests expect to switch between Maximize and Restore
// with the window's state. Returns the first match, or nullptr when no button carries the name, so
// a QTRY_VERIFY can poll it until the name changes.
QAbstractButton* button(QWidget* root, const QString& name) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}
}  // namespace

class TestRealWindow : public QObject {
    Q_OBJECT

    QWidget window;
    // Declared after window, so it is destroyed first, while the widget it was given still exists.
    std::unique_ptr<QtWindowManager> manager;
    QtScreenInfo screens;
    TavimoWindowFrame* frame = nullptr;

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        window.resize(1200, 760);
        manager = std::make_unique<QtWindowManager>(&window);
        Plugins::registerWindowManager(manager.get());
        Plugins::registerScreenInfo(&screens);
        frame = new TavimoWindowFrame(QStringLiteral("Manager"), new QWidget);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes window the parent of frame, so the raw pointer is owned there and needs
        // no delete.
        layout->addWidget(frame);
    }

    // Must stay the first test: Qt Test runs the slots in declaration order, and the title bar
    // test needs the window this one shows.
    void startUpGivesTheWindowItsOptions() {
        test::run(initDesktopWindow());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tavimo Manager"));
        QCOMPARE(window.minimumSize(), QSize(1100, 680));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(20, 10, 18));
        QVERIFY(window.isVisible());
        QVERIFY(window.width() >= 1100 && window.height() >= 680);
    }

    void titleBarButtonsActOnTheWindow() {
        // The spy is attached before the click so the signal can't be missed. The checks poll
        // because the window system answers asynchronously.
        QSignalSpy maximized(manager.get(), &WindowManager::maximized);
        QTest::mouseClick(button(frame, QStringLiteral("Maximize")), Qt::LeftButton);
        QTRY_VERIFY(window.isMaximized());
        QTRY_COMPARE(maximized.count(), 1);
        QTRY_VERIFY(button(frame, QStringLiteral("Restore")));
        QTest::mouseClick(button(frame, QStringLiteral("Restore")), Qt::LeftButton);
        QTRY_VERIFY(!window.isMaximized());
        QTRY_VERIFY(button(frame, QStringLiteral("Maximize")));
        test::saveShot(&window, QStringLiteral("real_window"));
        // Close comes last, since it leaves the window hidden and nothing after it could be
        // clicked.
        QTest::mouseClick(button(frame, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestRealWindow)
#include "test_real_window.moc"
