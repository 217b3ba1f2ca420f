// The window frame and the start-up of the native window, against the recording window manager.

#include "desktop/window_frame.h"
#include "desktop/window_setup.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;
using Answer = std::optional<QVariant>;

namespace {

// Built on the first call, which initTestCase() makes after the environment is prepared. One
// instance serves every test, so a state that a test changes stays changed until init() or the
// test itself puts it back.
test::FakePlugins& plugins() {
    static test::FakePlugins fakes;
    return fakes;
}

// A window manager that reports nothing by itself: only the test sends its events.
class SilentWindowManager : public test::RecordingWindowManager {
public:
    // Replaces the base behaviour with the recording alone: no state changes and no signal goes
    // out, so a request can be told apart from its confirmation.
    void maximize() override { calls << QStringLiteral("maximize"); }
    void unmaximize() override { calls << QStringLiteral("unmaximize"); }
};

// Looks up by accessible name and returns nullptr if there is no match, which lets the tests
// assert that a button is absent as well as present.
QAbstractButton* button(QWidget* frame, const QString& name) {
    for (QAbstractButton* b : frame->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

// The page has no parent; the frame it is handed to takes it over. The field's object name is what
// dialogSurvivesANewPage() uses to find it.
QWidget* samplePage(const QString& text) {
    auto* page = new QWidget;
    page->setProperty("surface", QStringLiteral("page"));
    // A plain QWidget paints a style sheet background only with this attribute set.
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(text, page);
    title->setFont(ThemeData::font(TextRole::HeadlineSmall));
    column->addWidget(title);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("pageField"));
    field->setPlaceholderText(QStringLiteral("Search customers"));
    column->addWidget(field);
    column->addStretch(1);
    return page;
}

// The content starts as a child of the given page. Opening it in the dialog host must take it out
// of there, because dialogSurvivesANewPage() deletes that page and still expects the content to be
// visible.
QWidget* sampleDialog(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("New supplier"), content);
    title->setFont(ThemeData::font(TextRole::TitleLarge));
    column->addWidget(title);
    auto* name = new QLineEdit(content);
    name->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(name);
    auto* phone = new QLineEdit(content);
    phone->setPlaceholderText(QStringLiteral("Phone"));
    column->addWidget(phone);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setProperty("variant", QStringLiteral("text"));
    row->addWidget(cancel);
    row->addWidget(new QPushButton(QStringLiteral("Save"), content));
    column->addLayout(row);
    return content;
}

}  // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        plugins();
        ReduceMotion::setOverride(true);
    }

    // Runs before every test and every data row. It registers the shared window manager again
    // because some tests register nullptr or a local one, and turns reduced motion back on because
    // dimmingAnimates() turns it off. The fake screens are not reset here, so a test that changes
    // them restores them itself.
    void init() {
        test::RecordingWindowManager& window = plugins().window;
        window.calls.clear();
        window.maximizedState = window.minimizedState = window.fullScreenState = false;
        window.focusedState = true;
        window.allowSystemMove = true;
        Plugins::registerWindowManager(&window);
        ReduceMotion::setOverride(true);
    }

    // Qt handles deleteLater() only from an event loop, and the tests mostly run without one.
    // Flushing here destroys such objects before the next test starts.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The restoring column holds just the calls that a starting state adds to the fixed sequence.
    // A window in normal state adds none; one that is both maximised and minimised needs two,
    // unmaximize before restore.
    void startUpBringsTheWindowToNormal_data() {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QStringList>("restoring");
        QTest::newRow("normal") << false << false << false << QStringList{};
        QTest::newRow("maximised") << true << false << false << QStringList{"unmaximize"};
        QTest::newRow("minimised") << false << true << false << QStringList{"restore"};
        QTest::newRow("full screen") << false << false << true << QStringList{"setFullScreen:0"};
        QTest::newRow("maximised and minimised")
            << true << true << false << QStringList{"unmaximize", "restore"};
    }
    void startUpBringsTheWindowToNormal() {
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);
        QFETCH(bool, fullScreen);
        QFETCH(QStringList, restoring);
        test::RecordingWindowManager& window = plugins().window;
        window.maximizedState = maximized;
        window.minimizedState = minimized;
        window.fullScreenState = fullScreen;

        // Runs the start-up task to its end, so the list of calls is complete when it is compared.
        test::run(initDesktopWindow());

        // The whole list is compared, so order counts: the state is brought back to normal before
        // the window is centred and sized, and show and focus come last, once size, colour and
        // title are set. The colour is alpha ff followed by 14, 0a, 12 in hex, which is the 20,
        // 10, 18 checked on the real window.
        const QStringList expected = QStringList{"waitUntilReadyToShow", "setTitleBarHidden:1"} + restoring +
                                     QStringList{"centerIn:0,0 1920x1040", "setMinimumSize:1100x680",
                                                 "setBackgroundColor:#ff140a12", "setTitle:Tavimo Manager",
                                                 "show", "focus"};
        QCOMPARE(window.calls, expected);

        // The frame built afterwards shows the maximise glyph: the window is back to normal.
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        QVERIFY(button(&frame, QStringLiteral("Maximize")));
        QVERIFY(!button(&frame, QStringLiteral("Restore")));
    }

    void startUpCentresOnTheDisplayUnderThePointer_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QString>("centred");
        // The second display covers x from 1920 to 3199, so 2500 lies on it. A pointer outside
        // both displays falls back to the primary one.
        QTest::newRow("pointer on the second display") << QPoint(2500, 300) << "centerIn:1920,0 1280x984";
        QTest::newRow("pointer on the primary display") << QPoint(100, 100) << "centerIn:0,0 1920x1040";
        QTest::newRow("pointer on no display") << QPoint(-5000, -5000) << "centerIn:0,0 1920x1040";
    }
    void startUpCentresOnTheDisplayUnderThePointer() {
        QFETCH(QPoint, pointer);
        test::FakeScreenInfo& screens = plugins().screens;
        // The first rectangle is the full display, the second the part left for windows. They
        // differ in height, 1024 against 984, so the expected 1280x984 shows that centring uses
        // the second.
        screens.others = {DisplayInfo{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984), 1.0, false}};
        screens.cursor = pointer;
        plugins().window.calls.clear();
        test::run(initDesktopWindow());
        // Put back before the check, because a failing QVERIFY2 returns at once and would leave
        // the extra display and the pointer to later tests.
        screens.others.clear();
        screens.cursor = QPoint();
        QFETCH(QString, centred);
        QVERIFY2(plugins().window.calls.contains(centred), qPrintable(plugins().window.calls.join(", ")));
    }

    // The recording manager still exists but is no longer registered, so an empty call list shows
    // that neither the start-up nor the frame reaches it by another way.
    void startUpWithoutWindowManagerDoesNothing() {
        Plugins::registerWindowManager(nullptr);
        test::run(initDesktopWindow());
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        frame.show();
        QTest::mouseClick(button(&frame, QStringLiteral("Close")), Qt::LeftButton);  // no crash, nothing to close
        QVERIFY(plugins().window.calls.isEmpty());
    }

    void middleButtonFollowsTheWindowManager() {
        SilentWindowManager silent;
        // Registered before the frame is built, so the frame works with this one. It is also
        // declared first and so outlives the frame; init() registers the shared manager again for
        // the next test.
        Plugins::registerWindowManager(&silent);
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        frame.show();

        // Pressing it asks for the change, but only the window manager's event switches the glyph.
        QTest::mouseClick(button(&frame, QStringLiteral("Maximize")), Qt::LeftButton);
        QCOMPARE(silent.calls, QStringList{"maximize"});
        // The request was recorded, yet the button keeps its name because no event has come back.
        QVERIFY(button(&frame, QStringLiteral("Maximize")));

        // Maximised by other means (a system shortcut).
        emit silent.maximized();
        QVERIFY(frame.isWindowMaximized());
        QVERIFY(!button(&frame, QStringLiteral("Maximize")));
        QTest::mouseClick(button(&frame, QStringLiteral("Restore")), Qt::LeftButton);
        QCOMPARE(silent.calls.last(), QStringLiteral("unmaximize"));
        emit silent.unmaximized();
        QVERIFY(button(&frame, QStringLiteral("Maximize")));
    }

    // No event is sent here: the frame has to read the state when it is built, or it would offer
    // Maximize on a window that is already maximised.
    void frameThatStartsOnAMaximisedWindow() {
        plugins().window.maximizedState = true;
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        QVERIFY(button(&frame, QStringLiteral("Restore")));
    }

    void titleBarActsWhileADialogIsOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("call");
        QTest::newRow("minimise") << "Minimize" << "minimize";
        QTest::newRow("maximise") << "Maximize" << "maximize";
        QTest::newRow("close") << "Close" << "close";
    }
    void titleBarActsWhileADialogIsOpen() {
        QFETCH(QString, name);
        QFETCH(QString, call);
        TavimoWindowFrame frame(QStringLiteral("Manager"), samplePage(QStringLiteral("Bookings")));
        frame.resize(1100, 700);
        frame.show();
        // The content is opened through the page, while the count is read from the frame's host,
        // so this also shows that DialogHost::of() finds the frame's host from the page. The task
        // is kept but not awaited, since the dialog only has to stay open.
        QCoro::Task<Answer> task = DialogHost::of(frame.page())->open(sampleDialog(frame.page()), {});
        QCOMPARE(frame.dialogHost()->count(), 1);

        // A real click at the button's place in the window reaches it: no scrim over the title bar.
        QAbstractButton* target = button(&frame, name);
        const QPoint at = target->mapTo(&frame, target->rect().center());
        // This check carries the proof: QTest hands the click straight to the given widget, so a
        // layer covering the button would go unnoticed by the click alone.
        QCOMPARE(frame.childAt(at), target);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(plugins().window.calls, QStringList{call});
        // Using the title bar must not dismiss the dialog.
        QCOMPARE(frame.dialogHost()->count(), 1);
    }

    void dragAreaMovesAndMaximises() {
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        frame.resize(1100, 700);
        frame.show();
        auto* drag = frame.findChild<QWidget*>(QStringLiteral("dragArea"));
        QVERIFY(drag);
        test::RecordingWindowManager& window = plugins().window;

        // A press on the brand belongs to the drag area too; moving it starts the platform's move.
        const QPoint onBrand(30, 22);
        // childAt() returning the drag area means that the brand drawn there lets the mouse
        // through.
        QCOMPARE(frame.titleBar()->childAt(onBrand), drag);
        QTest::mousePress(drag, Qt::LeftButton, {}, onBrand);
        // One pixel stays under the distance that starts a move, while the later step of 40, 10
        // goes over it. startDragging is then expected exactly once, without any moveBy, as the
        // platform has taken over.
        QTest::mouseMove(drag, onBrand + QPoint(1, 0));
        QVERIFY(window.calls.isEmpty());  // a tremble is not a move
        QTest::mouseMove(drag, onBrand + QPoint(40, 10));
        QTest::mouseRelease(drag, Qt::LeftButton, {}, onBrand + QPoint(40, 10));
        QCOMPARE(window.calls, QStringList{"startDragging"});

        // The platform refuses: the window follows the pointer by steps.
        window.calls.clear();
        window.allowSystemMove = false;
        QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(300, 20));
        QTest::mouseMove(drag, QPoint(310, 25));
        QTest::mouseMove(drag, QPoint(315, 20));
        QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(315, 20));
        // Each step is measured from the previous pointer position, not from the press. From
        // 300,20 to 310,25 gives 10,5, and from there to 315,20 gives 5,-5; measured from the
        // press, the second would be 15,0. The refused startDragging is still recorded first.
        QCOMPARE(window.calls, (QStringList{"startDragging", "moveBy:10,5", "moveBy:5,-5"}));

        window.calls.clear();
        // A double click toggles by the current state. The exact list below also shows that its
        // presses start no move.
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(300, 20));
        QVERIFY(frame.isWindowMaximized());
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(300, 20));
        QVERIFY(!frame.isWindowMaximized());
        QCOMPARE(window.calls, (QStringList{"maximize", "unmaximize"}));
    }

    void edgesResize_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("edges");
        QTest::newRow("left") << QPoint(1, 300) << int(Qt::LeftEdge);
        // The points are chosen for the 1000x700 frame of the test, whose last column is 999 and
        // last row 699, so each lies within a few pixels of its edge. A corner combines two edges.
        QTest::newRow("right") << QPoint(998, 300) << int(Qt::RightEdge);
        QTest::newRow("bottom") << QPoint(500, 698) << int(Qt::BottomEdge);
        QTest::newRow("top, over the title bar") << QPoint(500, 1) << int(Qt::TopEdge);
        QTest::newRow("top-right corner over the close button") << QPoint(997, 2) << int(Qt::TopEdge | Qt::RightEdge);
        QTest::newRow("bottom-left corner") << QPoint(2, 697) << int(Qt::BottomEdge | Qt::LeftEdge);
        // Zero stands for no edge, and the test then expects no call at all.
        QTest::newRow("inside the page") << QPoint(500, 300) << 0;
    }
    void edgesResize() {
        QFETCH(QPoint, at);
        QFETCH(int, edges);
        TavimoWindowFrame frame(QStringLiteral("Manager"), samplePage(QStringLiteral("Billing")));
        frame.resize(1000, 700);
        frame.show();
        // With a dialog open too: the edges stay above the dialog layer.
        QCoro::Task<Answer> task = frame.dialogHost()->open(sampleDialog(frame.page()), {});
        QCoreApplication::processEvents();
        // Asks the frame for the topmost widget at the point, as a real press would, since the
        // edges have to win over the title bar, the page and the dialog layer.
        QWidget* target = frame.childAt(at);
        QVERIFY(target);
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&frame, at));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&frame, at));
        // The edges are recorded as a number made of Qt's flags: top is 1 and right is 4, so the
        // top-right corner gives startResizing:5, and bottom-left gives 8 + 2 = 10.
        const QStringList expected =
            edges ? QStringList{QStringLiteral("startResizing:%1").arg(edges)} : QStringList{};
        QCOMPARE(plugins().window.calls, expected);
        // Over an edge the pointer has to change shape to show that it can be pulled.
        if (edges)
            QVERIFY(target->cursor().shape() != Qt::ArrowCursor);

        // A maximised window has no edges to pull.
        plugins().window.calls.clear();
        plugins().window.maximize();
        // Drops the maximize call that the line above recorded, leaving only what the press
        // causes.
        plugins().window.calls.clear();
        // Looked up again, because another widget may now be on top at the same point.
        QWidget* after = frame.childAt(at);
        QTest::mousePress(after, Qt::LeftButton, {}, after->mapFrom(&frame, at));
        QTest::mouseRelease(after, Qt::LeftButton, {}, after->mapFrom(&frame, at));
        // Only resizing is ruled out, not every call: with the edges gone, the press can reach
        // what lies beneath, such as the close button in the top-right corner row.
        QVERIFY(!plugins().window.calls.join(',').contains(QStringLiteral("startResizing")));
    }

    // Reduced motion is on from init(), so the opacity takes its final value at once and can be
    // compared without waiting.
    void blurDimsTheTitleBarOnly() {
        TavimoWindowFrame frame(QStringLiteral("Manager"), samplePage(QStringLiteral("Queue")));
        ThemeScope::apply(frame.page(), TavimoTheme::light(std::nullopt, true));
        frame.resize(1100, 700);
        frame.show();
        // The picture with focus is the reference. Comparing pixels shows what is really dimmed,
        // which the opacity value alone would not tell.
        const QImage before = frame.grab().toImage();
        const QPoint inPage(600, 400);
        const QPoint inTitleBar(600, 20);

        plugins().window.sendFocus(false);
        QVERIFY(!frame.isWindowFocused());
        QCOMPARE(frame.titleBarOpacity(), TavimoWindowFrame::blurredOpacity);
        const QImage blurred = frame.grab().toImage();
        QCOMPARE(blurred.pixel(inPage), before.pixel(inPage));
        QCOMPARE(blurred.pixel(inTitleBar), before.pixel(inTitleBar));  // the plain bar keeps its colour
        // The point is given in the button's own coordinates and has to fall on its glyph; on the
        // plain background around it the colour would not change.
        const QPoint onClose = button(&frame, QStringLiteral("Close"))->mapTo(&frame, QPoint(23, 22));
        QVERIFY(blurred.pixel(onClose) != before.pixel(onClose));          // but its glyphs fade

        plugins().window.sendFocus(true);
        QCOMPARE(frame.titleBarOpacity(), 1.0);
        QCOMPARE(frame.grab().toImage().pixel(onClose), before.pixel(onClose));
    }

    // The only test that runs with animation on. Directly after the event the opacity must still
    // be above its target, which shows that it does not jump; then it has one second to arrive, in
    // both directions.
    void dimmingAnimates() {
        ReduceMotion::setOverride(false);
        TavimoWindowFrame frame(QStringLiteral("Manager"));
        frame.show();
        plugins().window.sendFocus(false);
        QVERIFY(frame.titleBarOpacity() > TavimoWindowFrame::blurredOpacity);
        QTRY_COMPARE_WITH_TIMEOUT(frame.titleBarOpacity(), TavimoWindowFrame::blurredOpacity, 1000);
        plugins().window.sendFocus(true);
        QTRY_COMPARE_WITH_TIMEOUT(frame.titleBarOpacity(), 1.0, 1000);
    }

    void dialogSurvivesANewPage() {
        TavimoWindowFrame frame(QStringLiteral("Manager"), samplePage(QStringLiteral("Services")));
        frame.resize(1100, 700);
        frame.show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // A QPointer turns null when its widget is destroyed, so it can be tested after the page
        // is gone.
        QPointer<QWidget> oldPage = frame.page();
        QWidget* content = sampleDialog(oldPage);
        QCoro::Task<Answer> task = DialogHost::of(oldPage)->open(content, {});

        // The root view switches screens on every state change, even while the dialog is open.
        frame.setPage(samplePage(QStringLiteral("Salon creation")));
        // Carries out the pending deletion of the old page now, so the checks below run with the
        // dialog's original parent destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(oldPage.isNull());
        QCOMPARE(frame.dialogHost()->count(), 1);
        QVERIFY(content->isVisible());
        QWidget* panel = frame.dialogHost()->panelOf(content);
        const QPoint centre = panel->mapTo(&frame, panel->rect().center());
        QWidget* hit = frame.childAt(centre);
        // The panel must be on top at its own centre; a new page stacked above the dialog layer
        // would be hit instead.
        QVERIFY(hit == panel || panel->isAncestorOf(hit));
        // Focus has to stay inside the dialog through the change of page.
        QVERIFY(content->isAncestorOf(QApplication::focusWidget()));

        // The new page cannot take the focus from the dialog.
        frame.page()->findChild<QLineEdit*>(QStringLiteral("pageField"))->setFocus();
        QVERIFY(content->isAncestorOf(QApplication::focusWidget()));

        QVERIFY(DialogHost::finish(content, true));
        QTRY_VERIFY(task.isReady());
        // The task is moved into run(), so it can't be used afterwards. The answer must hold the
        // value true given to finish(), as opposed to an empty optional.
        QCOMPARE(test::run(std::move(task)), Answer(true));
        frame.setPage(nullptr);
        // Passing nullptr still leaves the frame with a page, so callers of page() get a widget
        // even then.
        QVERIFY(frame.page());
    }

    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shots() {
        QFETCH(bool, dark);
        TavimoWindowFrame frame(QStringLiteral("Manager"), samplePage(QStringLiteral("Suppliers")));
        // The theme goes on the whole frame here, title bar included, while
        // blurDimsTheTitleBarOnly() sets it on the page alone.
        ThemeScope::apply(&frame, dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        frame.resize(1100, 680);
        frame.show();
        QWidget* dialog = sampleDialog(frame.page());
        QCoro::Task<Answer> task = frame.dialogHost()->open(dialog, {.width = 380});
        QCoreApplication::processEvents();
        // A picture maker that also checks what it draws: the title bar above, the dialog inside the window.
        QVERIFY(frame.titleBar()->isVisible());
        QCOMPARE(frame.dialogHost()->count(), 1);
        QWidget* panel = frame.dialogHost()->panelOf(dialog);
        // The panel has to fit completely inside the host, or the picture would show it cut off.
        QVERIFY(panel && panel->isVisible() && frame.dialogHost()->rect().contains(panel->geometry()));
        // Both positions are mapped to the frame so that they can be compared: the host must begin
        // at or below the bottom of the title bar.
        QVERIFY(frame.dialogHost()->mapTo(&frame, QPoint(0, 0)).y() >=
                frame.titleBar()->mapTo(&frame, QPoint(0, 0)).y() + frame.titleBar()->height());
        test::saveShot(&frame, dark ? QStringLiteral("window_frame_dialog_dark")
                                    : QStringLiteral("window_frame_dialog_light"));
        plugins().window.sendFocus(false);
        if (!dark)
            test::saveShot(&frame, QStringLiteral("window_frame_dialog_blurred"));
        // Focus returns before the last picture, so the title bar is drawn at full strength. The
        // maximised state set next is undone by init() before the following row.
        plugins().window.sendFocus(true);
        plugins().window.maximize();
        test::saveShot(frame.titleBar(), dark ? QStringLiteral("window_frame_title_maximised")
                                              : QStringLiteral("window_frame_title"));
    }
};

QTEST_MAIN(TestWindowFrame)
#include "test_window_frame.moc"
