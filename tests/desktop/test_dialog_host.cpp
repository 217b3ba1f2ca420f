// The in-window dialog host, driven as a user would: keys, clicks, focus, and pages that change under it.

#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;
using Answer = std::optional<QVariant>;

namespace {

// A bare top-level page, as a screen test shows one: a field, a button and a shell-style shortcut.
struct Page {
    // Owns the field, the button, the shortcut and, once asked for, the dialog host as child
    // widgets. Destroying a Page therefore destroys them too, and the raw pointers below need no
    // delete.
    QWidget window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
    int shortcutHits = 0;

    // Builds and shows the window, then blocks until it is active or the wait times out. Keyboard
    // focus and shortcuts need an active window, so the tests check `active` before they send
    // keys.
    Page() {
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        field->setObjectName(QStringLiteral("pageField"));
        button = new QPushButton(QStringLiteral("Page action"), &window);
        column->addWidget(field);
        column->addWidget(button);
        column->addStretch(1);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), &window);
        // This context lets the shortcut fire while the focus is on the window or a widget inside
        // it. The dialog host is a child of the same window, so a focused dialog field falls in
        // that range too, and the host has to hold the shortcut back itself.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcutHits; });
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }
    bool active = false;
    // The first call makes the window's host and later calls return the same one.
    DialogHost* host() { return DialogHost::of(field); }
};

// Dialog content: two fields and an OK button that finishes with the first field's text.
QWidget* form(QWidget* parent, const QString& name = QStringLiteral("form")) {
    auto* content = new QWidget(parent);
    content->setObjectName(name);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Title"), content));
    auto* first = new QLineEdit(content);
    first->setObjectName(QStringLiteral("first"));
    auto* second = new QLineEdit(content);
    second->setObjectName(QStringLiteral("second"));
    auto* ok = new QPushButton(QStringLiteral("OK"), content);
    ok->setObjectName(QStringLiteral("ok"));
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(ok);
    // With `content` as the context object the connection goes away when the content is destroyed.
    // The answer is sent through `first`, a widget inside the dialog, so finish() has to find the
    // dialog from a descendant and not just from the content itself.
    QObject::connect(ok, &QPushButton::clicked, content, [first] { DialogHost::finish(first, first->text()); });
    return content;
}

// Runs the pending deleteLater() calls now. Tests use it to see whether closed content is really
// destroyed, without waiting for the event loop to get there.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// Each test opens a dialog through a coroutine task, acts on it with keys, clicks or direct calls,
// and then reads the task. A QCoro task starts running as soon as it is called, so the panel and
// the focus can be checked right after open(). The answer arrives later, from the event loop,
// which is why tests wait with QTRY_VERIFY before they take the result with test::run.
class TestDialogHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        ReduceMotion::setOverride(true);
    }

    // Qt Test calls this after each test and each data row, also after a failed check. Pending
    // deletions do not leak into the next test, and the motion override is put back after the test
    // that switches it off.
    void cleanup() {
        flushDeletes();
        ReduceMotion::setOverride(true);
    }

    void answerComesBackOnce() {
        Page page;
        QVERIFY(page.active);
        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        auto* first = content->findChild<QLineEdit*>(QStringLiteral("first"));
        QTest::keyClicks(first, QStringLiteral("Asha"));
        QTest::mouseClick(content->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QVERIFY(!task.isReady());  // delivered from the event loop, never inside the click
        // The first answer has already closed the dialog for callers, even though the task has not
        // resumed yet. Both later calls must return false and leave the answer "Asha" as it is.
        QVERIFY(!DialogHost::finish(first, QStringLiteral("second answer")));
        QVERIFY(!DialogHost::dismiss(first));
        QTRY_VERIFY(task.isReady());
        // The task is moved into the runner, so it must not be used after this line.
        const Answer answer = test::run(std::move(task));
        QVERIFY(answer.has_value());
        QCOMPARE(answer->toString(), QStringLiteral("Asha"));
        QCOMPARE(page.host()->count(), 0);
        // The host covers the whole window, so if it stayed visible with no dialog open it would
        // lie over the page and take its clicks.
        QVERIFY(page.host()->isHidden());
    }

    void contentStaysReadableUntilOpenerResumes() {
        Page page;
        QVERIFY(page.active);
        // A guarded pointer, because the host deletes the content after the opener has resumed; it
        // turns null at that moment, which the last check relies on.
        QPointer<QWidget> content = form(&page.window);
        // The lambda captures nothing and takes its inputs by value. They are copied into the
        // coroutine frame and so stay valid after the call returns at the first co_await; captures
        // would live in the lambda object instead.
        auto opener = [](DialogHost* host, QPointer<QWidget> c) -> QCoro::Task<QString> {
            const Answer answer = co_await host->open(c);
            // The opener reads its inputs after a positive answer, before the content goes.
            co_return answer && c ? c->findChild<QLineEdit*>(QStringLiteral("second"))->text() : QString();
        };
        QCoro::Task<QString> task = opener(page.host(), content);
        QTest::keyClicks(content->findChild<QLineEdit*>(QStringLiteral("second")), QStringLiteral("note"));
        // The answer is the QVariant `true`, but the opener tests just that an answer exists, not
        // what it holds.
        QVERIFY(DialogHost::finish(content, true));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), QStringLiteral("note"));
        flushDeletes();
        QVERIFY(content.isNull());
    }

    // The first four rows give the two options opposite values, so mixing up Escape and scrim
    // would fail a row. The last two allow both ways of closing, so there the dialog must stay
    // open because of the gesture itself.
    void escapeAndScrimFollowTheOptions_data() {
        QTest::addColumn<bool>("escapeCloses");
        QTest::addColumn<bool>("scrimCloses");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape allowed") << true << false << "escape" << true;
        QTest::newRow("escape refused") << false << true << "escape" << false;
        QTest::newRow("scrim allowed") << false << true << "scrim" << true;
        QTest::newRow("scrim refused") << true << false << "scrim" << false;
        QTest::newRow("click on the card never closes") << true << true << "card" << false;
        QTest::newRow("escape with a modifier") << true << true << "shift+escape" << false;
    }
    void escapeAndScrimFollowTheOptions() {
        QFETCH(bool, escapeCloses);
        QFETCH(bool, scrimCloses);
        QFETCH(QString, gesture);
        QFETCH(bool, closes);
        Page page;
        QVERIFY(page.active);
        DialogHost* host = page.host();
        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = host->open(content, {.escapeCloses = escapeCloses, .scrimCloses = scrimCloses});
        QWidget* panel = host->panelOf(content);
        QVERIFY(panel);
        // Opening must have put the focus inside the content. The keys below go to this widget, as
        // a user's would, and have to reach the host from there.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && content->isAncestorOf(focused));
        // QTest delivers a click to the widget it is given. The scrim is reached as the panel's
        // parent, near its corner and away from the card, while the card click lands 4 pixels
        // below the panel's top edge, at mid-width.
        if (gesture == QLatin1String("escape"))
            QTest::keyClick(focused, Qt::Key_Escape);
        else if (gesture == QLatin1String("shift+escape"))
            QTest::keyClick(focused, Qt::Key_Escape, Qt::ShiftModifier);
        else if (gesture == QLatin1String("scrim"))
            QTest::mouseClick(panel->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 4));
        // Lets any queued close run first, so a count of 1 means the dialog really stayed open and
        // not that the check came too early.
        QCoreApplication::processEvents();
        QCOMPARE(host->count(), closes ? 0 : 1);
        if (closes) {
            QTRY_VERIFY(task.isReady());
            // Closing by Escape or scrim resumes the opener with an empty optional, which tells it
            // apart from an answer.
            QVERIFY(!test::run(std::move(task)).has_value());
        } else {
            QVERIFY(!task.isReady());
            // The true result shows that the dialog was still open and could be closed from code
            // although the gesture was refused.
            QVERIFY(DialogHost::dismiss(content));
        }
    }

    void escapeRuleChangesWhileOpen() {
        // A form that is saving refuses Escape until the save is done.
        Page page;
        QVERIFY(page.active);
        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        // The options are found through the content and take effect on the open dialog; it is not
        // closed and opened again.
        QVERIFY(DialogHost::setOptions(content, {.escapeCloses = false}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(page.host()->count(), 1);
        QVERIFY(DialogHost::setOptions(content, {.escapeCloses = true}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(page.host()->count(), 0);
        // The dialog is closed but its content is not deleted yet, so the pointer is still valid
        // here. The call must report that there is no open dialog to change.
        QVERIFY(!DialogHost::setOptions(content, {}));
    }

    void pageTakesNoInputWhileOpen() {
        Page page;
        QVERIFY(page.active);
        page.field->setFocus();
        QTest::keyClick(page.field, Qt::Key_N, Qt::ControlModifier);
        // Shows that the shortcut works with no dialog open. Without this, the count staying at 1
        // later could just mean that it does not work at all.
        QCOMPARE(page.shortcutHits, 1);

        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("first"));

        // A click where the page's button lies lands on the scrim.
        const QPoint buttonCentre = page.button->mapTo(&page.window, page.button->rect().center());
        // Looks up the topmost widget at that point, as the window system would, and converts the
        // point to its coordinates. Clicking page.button directly would reach it even when it is
        // covered.
        QTest::mouseClick(page.window.childAt(buttonCentre), Qt::LeftButton, {},
                          page.window.childAt(buttonCentre)->mapFrom(&page.window, buttonCentre));
        QCOMPARE(page.clicks, 0);

        // The page's shortcut does not fire into the dialog, and a page that grabs the focus (a rebuilt
        // screen focusing its field) does not get it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(page.shortcutHits, 1);
        page.field->setFocus();
        // The focus has to be back in the dialog as soon as setFocus() returns, with no event loop
        // in between.
        QVERIFY(content->isAncestorOf(QApplication::focusWidget()));

        // Tab goes round the dialog's own inputs, never into the page.
        QStringList visited;
        // Starting on "first", four Tabs give second, ok, first, second: one full round of the
        // three inputs plus one step, which proves the wrap. Backtab then steps from "second" to
        // "first".
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"second", "ok", "first", "second"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("first"));

        // Closing gives the focus back to where it was, and the page works again.
        QVERIFY(DialogHost::dismiss(content));
        // Focus returns within dismiss() itself, before the waiting task resumes.
        QCOMPARE(QApplication::focusWidget(), page.field);
        QTest::keyClick(page.field, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(page.shortcutHits, 2);
        QTest::mouseClick(page.button, Qt::LeftButton);
        QCOMPARE(page.clicks, 1);
    }

    void contentWithoutInputsStillHoldsTheFocus() {
        Page page;
        QVERIFY(page.active);
        page.field->setFocus();
        // A label takes no keyboard focus by default, so the host has to put the focus on
        // something else of its own; otherwise keys would still go to the page and Escape would
        // not reach the dialog.
        auto* note = new QLabel(QStringLiteral("Nothing to type here."), &page.window);
        QCoro::Task<Answer> task = page.host()->open(note, {});
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused != page.field && !page.window.findChildren<QLineEdit*>().contains(focused));
        // With no input to move to, Tab must still not leave for the page's field.
        QTest::keyClick(focused, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != page.field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(page.host()->count(), 0);
        QCOMPARE(QApplication::focusWidget(), page.field);
    }

    void dialogsStack() {
        Page page;
        QVERIFY(page.active);
        DialogHost* host = page.host();
        QWidget* lower = form(&page.window, QStringLiteral("lower"));
        QCoro::Task<Answer> lowerTask = host->open(lower, {.scrimCloses = true});
        auto* lowerSecond = lower->findChild<QLineEdit*>(QStringLiteral("second"));
        // Moves away from the field that opening picks. When the focus later returns to "second",
        // it was remembered and not just set to the first input again.
        lowerSecond->setFocus();

        // The lower dialog opens another one; it is found through the dialog's own widgets.
        QCOMPARE(DialogHost::of(lowerSecond), host);
        // The new form is built as a child of the lower dialog, yet opening it must give it a card
        // of its own in the same host.
        QWidget* upper = form(lower, QStringLiteral("upper"));
        // The narrow width leaves part of the lower card uncovered, which the click below needs.
        QCoro::Task<Answer> upperTask = host->open(upper, {.escapeCloses = false, .scrimCloses = true, .width = 200});
        QCOMPARE(host->count(), 2);
        QCOMPARE(host->topContent(), upper);
        QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));

        // Escape goes to the topmost only, which refuses it; the lower one stays too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(host->count(), 2);
        // The focus cannot wander into the lower dialog.
        lowerSecond->setFocus();
        QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));

        // A click on the scrim, even over the lower card, closes the upper one only.
        QWidget* lowerPanel = host->panelOf(lower);
        // A point 6 pixels right and 30 down from the lower card's corner. The next check makes
        // sure that the upper card does not cover it, or the click would hit that card and prove
        // nothing.
        const QPoint overLowerCard = lowerPanel->geometry().topLeft() + QPoint(6, 30);
        QVERIFY(!host->panelOf(upper)->geometry().contains(overLowerCard));
        // Takes whatever lies on top at that point. The upper dialog's scrim must cover the lower
        // card, so the click counts as one outside the upper card.
        QWidget* target = host->childAt(overLowerCard);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(host, overLowerCard));
        QCOMPARE(host->count(), 1);
        QCOMPARE(host->topContent(), lower);
        QCOMPARE(QApplication::focusWidget(), lowerSecond);
        QTRY_VERIFY(upperTask.isReady());
        QVERIFY(!test::run(std::move(upperTask)).has_value());

        QVERIFY(DialogHost::finish(lowerSecond, 7));
        QTRY_VERIFY(lowerTask.isReady());
        QCOMPARE(test::run(std::move(lowerTask))->toInt(), 7);
    }

    // The upper dialog was opened while the focus was in the lower one, so the place it would
    // return to is gone by the time it closes. The host has to fall back to where the focus was
    // before the lower dialog.
    void closingTheLowerDialogFirst() {
        // An answer from the lower dialog (say, a reply that arrives late) leaves the upper one working.
        Page page;
        QVERIFY(page.active);
        page.field->setFocus();
        DialogHost* host = page.host();
        QWidget* lower = form(&page.window, QStringLiteral("lower"));
        QCoro::Task<Answer> lowerTask = host->open(lower, {});
        QWidget* upper = form(&page.window, QStringLiteral("upper"));
        QCoro::Task<Answer> upperTask = host->open(upper, {});
        QVERIFY(DialogHost::finish(lower, 1));
        // Finishing the lower dialog must neither change which one is on top nor take the focus
        // from it.
        QCOMPARE(host->topContent(), upper);
        QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(host->count(), 0);
        // The focus goes back to the page, not into the closed lower dialog.
        QCOMPARE(QApplication::focusWidget(), page.field);
        QTRY_VERIFY(lowerTask.isReady() && upperTask.isReady());
        QCOMPARE(test::run(std::move(lowerTask))->toInt(), 1);
        QVERIFY(!test::run(std::move(upperTask)).has_value());
    }

    void destroyedContentEndsTheWait() {
        Page page;
        QVERIFY(page.active);
        QPointer<QWidget> content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        // Deletes the content behind the host's back. The host must drop the dialog at once, and
        // the opener must get an empty result instead of waiting for ever.
        delete content.data();
        QCOMPARE(page.host()->count(), 0);
        QTRY_VERIFY(task.isReady());
        QVERIFY(!test::run(std::move(task)).has_value());
    }

    void closedWindowEndsEveryWait() {
        // Made on the heap so that the window can be destroyed in mid-test while both tasks live
        // on. After the delete, `host` and the contents are gone too, and just the tasks may be
        // touched.
        auto* page = new Page;
        QVERIFY(page->active);
        DialogHost* host = page->host();
        QCoro::Task<Answer> first = host->open(form(&page->window), {});
        QCoro::Task<Answer> second = host->open(form(&page->window), {});
        delete page;
        QTRY_VERIFY(first.isReady() && second.isReady());
        QVERIFY(!test::run(std::move(first)).has_value());
        QVERIFY(!test::run(std::move(second)).has_value());
    }

    void hostIsFoundOrMadeOnce() {
        Page page;
        QVERIFY(page.active);
        // A null widget has no window, so there is nothing to make a host for.
        QVERIFY(!DialogHost::of(nullptr));
        DialogHost* host = DialogHost::of(page.button);
        QVERIFY(host);
        QCOMPARE(DialogHost::of(page.field), host);
        QCOMPARE(DialogHost::of(&page.window), host);
        // Three lookups from different widgets of the window must not have made more than one
        // host.
        QCOMPARE(page.window.findChildren<DialogHost*>().size(), 1);
        QCOMPARE(host->geometry(), page.window.rect());
        page.window.resize(900, 700);
        // Checked without running the event loop, so the host has to follow the window's resize
        // directly.
        QCOMPARE(host->geometry(), page.window.rect());
    }

    void pageAddedAfterOpeningStaysBelow() {
        Page page;
        QVERIFY(page.active);
        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {.scrimCloses = true});
        // A rebuilt screen adds a new child to the window while the dialog is open.
        auto* cover = new QPushButton(QStringLiteral("New screen"), &page.window);
        cover->setGeometry(page.window.rect());
        cover->show();
        QCoreApplication::processEvents();
        QWidget* panel = page.host()->panelOf(content);
        const QPoint inside = panel->mapTo(&page.window, QPoint(panel->width() / 2, panel->height() / 2));
        // childAt() returns the deepest visible child, which at the card's centre may be an input
        // or the card itself. Either one shows that the new button is not in front.
        QVERIFY(panel->isAncestorOf(page.window.childAt(inside)) || page.window.childAt(inside) == panel);
        QVERIFY(DialogHost::dismiss(content));
    }

    void typedAnswer() {
        Page page;
        QVERIFY(page.active);
        // Made without a parent; showDialog() must move it into the window of the opener, here
        // page.button.
        auto* content = new QPushButton(QStringLiteral("Three"));
        QObject::connect(content, &QPushButton::clicked, content, [content] { DialogHost::finish(content, 3); });
        QCoro::Task<std::optional<int>> number = showDialog<int>(page.button, content);
        QCOMPARE(content->window(), &page.window);
        QTest::mouseClick(content, Qt::LeftButton);
        QTRY_VERIFY(number.isReady());
        QCOMPARE(test::run(std::move(number)), std::optional<int>(3));

        // An answer of another type reads as no answer; so does a dismissal.
        auto* other = new QWidget(&page.window);
        QCoro::Task<std::optional<QDate>> date = showDialog<QDate>(page.button, other);
        DialogHost::finish(other, QStringLiteral("not a date"));
        QTRY_VERIFY(date.isReady());
        QVERIFY(!test::run(std::move(date)).has_value());

        // Without an opener there is no window to show in, so the task must be ready at once, with
        // no answer and without the event loop.
        QCoro::Task<std::optional<int>> none = showDialog<int>(nullptr, new QWidget);
        QVERIFY(none.isReady());
        QVERIFY(!test::run(std::move(none)).has_value());
    }

    void cardFitsTheWindow() {
        Page page;
        QVERIFY(page.active);
        DialogHost* host = page.host();
        auto* content = new QWidget(&page.window);
        auto* column = new QVBoxLayout(content);
        QList<QLineEdit*> fields;
        // Thirty fields need more height than the 600 pixel window has, which forces the card to
        // scroll.
        for (int i = 0; i < 30; ++i)
            column->addWidget(fields.emplace_back(new QLineEdit(content)));
        // The width asked for, 2000, is far beyond the 800 pixel window. The card has to be cut to
        // fit and not hang over the edge.
        QCoro::Task<Answer> task = host->open(content, {.width = 2000});
        QWidget* panel = host->panelOf(content);
        QVERIFY(host->rect().contains(panel->geometry()));
        QVERIFY(panel->height() < content->height());  // it scrolls instead of squeezing the form

        // Tabbing to the last field scrolls it into view.
        fields.last()->setFocus();
        // Tab wraps from the last field to the first, and Backtab wraps back. The last field thus
        // gets its focus by keyboard from the far end of the form, which is the case that has to
        // scroll.
        QTest::keyClick(fields.last(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), fields.last());
        const QRect shown(fields.last()->mapTo(panel, QPoint(0, 0)), fields.last()->size());
        QVERIFY(panel->rect().contains(shown));

        // A form that grows (an error line appears) makes its card grow.
        page.window.resize(800, 900);
        auto* small = new QWidget(&page.window);
        auto* rows = new QVBoxLayout(small);
        rows->addWidget(new QLineEdit(small));
        QCoro::Task<Answer> second = host->open(small, {});
        QWidget* smallPanel = host->panelOf(small);
        const int before = smallPanel->height();
        auto* error = new QLabel(QStringLiteral("Please fill this in."), small);
        // A fixed minimum makes the growth measurable: a card 100 pixels high before must reach at
        // least 160.
        error->setMinimumHeight(60);
        rows->addWidget(error);
        QCoreApplication::processEvents();
        // The new size may need several rounds of layout events, so this waits instead of checking
        // once.
        QTRY_VERIFY(smallPanel->height() >= before + 60);
        DialogHost::dismiss(small);
        DialogHost::dismiss(content);
    }

    // A dialog that scrolls its own body keeps its title and buttons in view when the window is low: only
    // the body scrolls, and Tab scrolls a field of it into view.
    void tallDialogKeepsItsActionsInView() {
        Page page;
        QVERIFY(page.active);
        page.window.resize(1100, 680);
        DialogHost* host = page.host();
        auto* content = new QWidget(&page.window);
        // Tells the host that this content does its own scrolling. The card then has to keep the
        // content within its height instead of scrolling the title and button away with the
        // fields.
        content->setProperty(DialogHost::scrollsOwnBodyProperty, true);
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Title"), content));
        auto* body = new DialogBodyScroll(content);
        QList<QLineEdit*> fields;
        for (int i = 0; i < 30; ++i)
            body->column()->addWidget(fields.emplace_back(new QLineEdit(body->widget())));
        // The stretch gives the body the height left over by the title and the button, so it is
        // the part that shrinks in a low window.
        column->addWidget(body, 1);
        auto* ok = new QPushButton(QStringLiteral("OK"), content);
        column->addWidget(ok);
        QCoro::Task<Answer> task = host->open(content, {});
        QWidget* panel = host->panelOf(content);
        QTRY_VERIFY(ok->isVisible());
        const QRect okShown(ok->mapTo(host, QPoint(0, 0)), ok->size());
        QVERIFY2(host->rect().contains(okShown), "the button is off the window");
        QVERIFY(panel->rect().contains(QRect(ok->mapTo(panel, QPoint(0, 0)), ok->size())));
        // Proves that the thirty fields do overflow the body. If they all fitted, the button would
        // be in view anyway and the checks above would show nothing.
        QVERIFY(body->verticalScrollBar()->maximum() > 0);

        fields.first()->setFocus();
        QTest::keyClick(fields.first(), Qt::Key_Backtab);  // round to the button
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);  // the last field
        QCOMPARE(QApplication::focusWidget(), fields.last());
        // Measured against the viewport, the visible part of the body, because a field scrolled
        // out of sight still has a valid position inside the body.
        const QRect fieldShown(fields.last()->mapTo(body->viewport(), QPoint(0, 0)), fields.last()->size());
        QVERIFY(body->viewport()->rect().contains(fieldShown));
        DialogHost::dismiss(content);
    }

    void dialogTakesTheThemeOfItsOpener() {
        Page page;
        QVERIFY(page.active);
        ThemeScope::apply(&page.window, TavimoTheme::light());
        // The window is light and this part of it is dark, so the two possible sources of the
        // dialog's theme can be told apart.
        auto* shell = new QWidget(&page.window);
        const ThemeData salon = TavimoTheme::dark(QColor(0xFF2563EB));
        ThemeScope::apply(shell, salon);
        QWidget* content = form(shell);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        // Opening moves the content out of the dark part and into the host, so its new parents no
        // longer lead to that theme. The host has to carry the theme over from where the content
        // was built.
        QVERIFY(!shell->isAncestorOf(content));
        QVERIFY(ThemeScope::of(content) == salon);
        DialogHost::dismiss(content);
    }

    void entranceRespectsReducedMotion_data() {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void entranceRespectsReducedMotion() {
        QFETCH(bool, reduce);
        // Must be set before open(), since the effect is checked right after it. cleanup()
        // restores the override for the next row.
        ReduceMotion::setOverride(reduce);
        Page page;
        QVERIFY(page.active);
        QWidget* content = form(&page.window);
        QCoro::Task<Answer> task = page.host()->open(content, {});
        QWidget* panel = page.host()->panelOf(content);
        // The entrance animates through a graphics effect on the card, so there must be one
        // exactly when motion is allowed.
        QCOMPARE(panel->graphicsEffect() != nullptr, !reduce);
        // The effect must also be removed when the entrance ends, within 400 ms; with reduced
        // motion this passes at once.
        QTRY_VERIFY_WITH_TIMEOUT(panel->graphicsEffect() == nullptr, 400);
        DialogHost::dismiss(content);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDialogHost)
#include "test_dialog_host.moc"
