// The form dialog, the one-field form and the question, driven by clicks on the window's dialog host.

#include "api/api_exception.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace tavimo;
using tavimo::test::TestWindow;

// Test tables store their cells through Qt's meta-type system, so this declaration lets a captured
// exception be a column type and be read back with QFETCH. It has to sit at global scope, outside
// the namespace below.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Every apostrophe turns into a double quote: {'a':1} becomes {"a":1}. A message that itself holds
// an apostrophe would therefore end its JSON string early.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The service's refusal with two field errors, "zeta" listed before "alpha" (QJsonObject would sort them).
ApiException twoFieldErrors() {
    // The raw bytes go along with the parsed object because only they still have the fields in the
    // order sent; the parsed object lists "alpha" first.
    const QByteArray raw =
        json("{'error':{'code':'validation','message':'Check the form.','fields':{'zeta':'Pick a branch.','alpha':'Enter a price.'}}}");
    return ApiException::fromBody(422, QJsonDocument::fromJson(raw).object(), raw);
}

// A save the test finishes when it likes.
class Gate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Called without an argument it means a good save, with a text a refusal in those words. The
    // result is stored before the signal, since the waiting run() reads it once it resumes.
    void open(std::optional<QString> answer = std::nullopt) {
        result = std::move(answer);
        emit opened();
    }
    // Ends the waiting save with an exception. As in open(), the value is stored before the signal
    // so that run() finds it on resuming.
    void fail(std::exception_ptr e) {
        error = std::move(e);
        emit opened();
    }
    // The returned operation keeps a pointer to this gate, so the gate must outlive every dialog
    // that may still call it. Each call starts a new run().
    SaveOperation fn() {
        return [this] { return run(); };
    }
    // Goes up as soon as a save starts, before it waits, so a test can check it straight after the
    // click.
    int runs = 0;
    std::optional<QString> result;
    std::exception_ptr error;
signals:
    void opened();

private:
    // One save: it counts itself, waits for opened(), then throws the stored error or returns the
    // stored result. The signal isn't remembered, so open() or fail() must come after the press
    // that starts the save; an earlier one would leave the run waiting.
    QCoro::Task<std::optional<QString>> run() {
        ++runs;
        // Drops the failure of an earlier press. Without this, a retry after fail() would throw
        // the old error again even when open() ended it.
        error = {};
        co_await qCoro(this, &Gate::opened);
        if (error)
            std::rethrow_exception(error);
        co_return result;
    }
};

// The form body for the save dialogs, returned without a parent. Its object name is what the tests
// look the field up by once it sits in the dialog.
QWidget* nameForm() {
    auto* field = new FormField(QStringLiteral("Supplier name"));
    field->setObjectName(QStringLiteral("field"));
    return field;
}

// Buttons are found by object name, not text, because the text changes: "confirm" reads Save,
// Update or Void depending on the caller, and "Please wait…" while a save runs.
QPushButton* button(QWidget* dialog, const char* name) { return test::child<QPushButton>(dialog, QLatin1String(name)); }

// A save step that only records the text it was given.
QCoro::Task<void> recordText(QStringList* seen, QString text) {
    *seen << text;
    // Makes the function a coroutine although it waits for nothing, so the returned task is
    // complete after its first run.
    co_return;
}

}  // namespace

// The dialog tests share one path: the call returns a task while the dialog is already open, the
// test clicks or types, waits until the task is ready, and only then takes its answer with
// test::run. Taking the answer moves the task, so it comes last. A Gate holds a save open between
// the press and its end, which makes the busy state observable.
class TestFormDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // Qt Test calls this after each test function and after each data row, so widgets left for
    // deferred deletion by one row are gone before the next opens its window.
    void cleanup() { test::flushDeletes(); }

    void errorTextOfFailures_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        // The order is the point: sorted by key, the text would read "Enter a price. Pick a
        // branch."
        QTest::newRow("field errors in the service's order")
            << std::make_exception_ptr(twoFieldErrors()) << "Pick a branch. Enter a price.";
        QTest::newRow("no field errors: the message")
            << std::make_exception_ptr(ApiException(409, QStringLiteral("conflict"), QStringLiteral("Already paid.")))
            << "Already paid.";
        // The expected text is taken from the exception itself, so the row checks that the message
        // is passed on whatever its wording.
        QTest::newRow("no answer") << std::make_exception_ptr(ApiException::network()) << ApiException::network().message();
        QTest::newRow("other exception: its text") << std::make_exception_ptr(std::runtime_error("Disk full")) << "Disk full";
        // An int can be thrown but doesn't derive from std::exception, so there is no text to read
        // and the general sentence is used.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << "Something went wrong. Please try again.";
    }
    void errorTextOfFailures() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        QCOMPARE(errorText(failure), text);
    }

    void saveIsBusyUntilItEndsThenCloses() {
        TestWindow window;
        QVERIFY(window.exposed);
        Gate gate;
        // The task runs up to its first wait inside this call, which is why the dialog can be
        // fetched on the next line without the event loop turning.
        QCoro::Task<bool> task = saveDialog(window.page, nameForm(), gate.fn(), QStringLiteral("New supplier"));
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        QCOMPARE(test::labelText(dialog, QStringLiteral("dialogTitle")), QStringLiteral("New supplier"));
        // The dialog opens with the cursor in its first field. Keyboard focus depends on a shown
        // window, hence the check on exposed above.
        QCOMPARE(QApplication::focusWidget(), test::child<FormField>(dialog, QStringLiteral("field"))->input());
        QPushButton* ok = button(dialog, "confirm");
        QPushButton* cancel = button(dialog, "cancel");
        QCOMPARE(ok->text(), QStringLiteral("Save"));

        QTest::mouseClick(ok, Qt::LeftButton);
        // The save starts within the click, with no event loop turn needed; the gate now holds it,
        // so the busy state can be checked at leisure.
        QCOMPARE(gate.runs, 1);
        QCOMPARE(ok->text(), QStringLiteral("Please wait\u2026"));
        QVERIFY(!ok->isEnabled());
        QVERIFY(!cancel->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);  // a second press while busy starts nothing
        QCOMPARE(gate.runs, 1);
        window.pressEscape();  // nor does Escape throw the save away
        window.clickScrim();
        QCOMPARE(window.dialogs(), 1);
        test::saveShot(&window, QStringLiteral("save-dialog-busy"));

        gate.open();
        // The task ends from the event loop after the gate opens, so the test waits for it before
        // taking the answer.
        QTRY_VERIFY(task.isReady());
        QVERIFY(test::run(std::move(task)));
        QCOMPARE(window.dialogs(), 0);
    }

    void aRefusedSaveStaysOpenWithTheErrorLine_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("line");
        // This row has a null exception, which makes the test open the gate with the answer; the
        // others have a failure and an empty answer, and the test fails the gate instead.
        QTest::newRow("save gives a text") << std::exception_ptr() << "That name is taken." << "That name is taken.";
        QTest::newRow("two field errors") << std::make_exception_ptr(twoFieldErrors()) << QString()
                                          << "Pick a branch. Enter a price.";
        QTest::newRow("no answer") << std::make_exception_ptr(ApiException::network()) << QString()
                                   << ApiException::network().message();
        QTest::newRow("any other failure") << std::make_exception_ptr(std::runtime_error("Bad amount")) << QString()
                                           << "Bad amount";
    }
    void aRefusedSaveStaysOpenWithTheErrorLine() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, answer);
        QFETCH(QString, line);
        // One row runs in the dark theme, so the error line is also pictured there; the other rows
        // use the light one.
        const bool dark = QTest::currentDataTag() == QLatin1String("no answer");
        TestWindow window(dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        Gate gate;
        QCoro::Task<bool> task = saveDialog(window.page, nameForm(), gate.fn(), QStringLiteral("Edit supplier"),
                                            {.danger = false, .ok = QStringLiteral("Update"), .width = 480});
        QWidget* dialog = window.dialog();
        QCOMPARE(dialog->width(), 480);
        auto* input = test::child<FormField>(dialog, QStringLiteral("field"))->input();
        QTest::keyClicks(input, QStringLiteral("Lotus Supplies"));
        // The press comes before the gate is answered, because only a running save listens for the
        // gate's signal.
        QTest::mouseClick(button(dialog, "confirm"), Qt::LeftButton);
        if (failure)
            gate.fail(failure);
        else
            gate.open(answer);

        auto* box = test::child<ErrorBox>(dialog, QStringLiteral("errorBox"));
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), line);
        QCOMPARE(window.dialogs(), 1);
        QCOMPARE(input->text(), QStringLiteral("Lotus Supplies"));  // the user's input stays
        // The caller's own text is back on the button, not the busy text and not the default
        // "Save".
        QCOMPARE(button(dialog, "confirm")->text(), QStringLiteral("Update"));
        QVERIFY(button(dialog, "confirm")->isEnabled());
        QVERIFY(button(dialog, "cancel")->isEnabled());
        if (QTest::currentDataTag() == QLatin1String("two field errors"))
            test::saveShot(&window, QStringLiteral("save-dialog-error"));
        if (dark)
            test::saveShot(&window, QStringLiteral("save-dialog-error-dark"));

        // Pressed again, the line goes and a good save closes the dialog with true.
        QTest::mouseClick(button(dialog, "confirm"), Qt::LeftButton);
        // The gate is still closed here, so the old error goes at the press, not when the new save
        // ends.
        QVERIFY(!box->isVisible());
        // Opening without a text also resets the stored result; otherwise the first row's "That
        // name is taken." would refuse the retry as well.
        gate.open();
        QTRY_VERIFY(task.isReady());
        QVERIFY(test::run(std::move(task)));
    }

    // "closes" tells whether the gesture ends the dialog and "answer" what the task then gives. A
    // click outside is where the two kinds differ: it ends a question but leaves a save dialog
    // open.
    void theWaysADialogEnds_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("answer");
        QTest::newRow("save: cancel") << "save" << "cancel" << true << false;
        QTest::newRow("save: escape") << "save" << "escape" << true << false;
        QTest::newRow("save: click outside stays") << "save" << "scrim" << false << false;
        QTest::newRow("confirm: confirming button") << "confirm" << "confirm" << true << true;
        QTest::newRow("confirm: cancel") << "confirm" << "cancel" << true << false;
        QTest::newRow("confirm: click outside") << "confirm" << "scrim" << true << false;
        QTest::newRow("confirm: escape") << "confirm" << "escape" << true << false;
    }
    void theWaysADialogEnds() {
        QFETCH(QString, dialog);
        QFETCH(QString, gesture);
        QFETCH(bool, closes);
        QFETCH(bool, answer);
        TestWindow window;
        Gate gate;
        QCoro::Task<bool> task = dialog == QLatin1String("save")
                                     ? saveDialog(window.page, nameForm(), gate.fn(), QStringLiteral("Edit"))
                                     : confirm(window.page, QStringLiteral("Void this bill?"),
                                               QStringLiteral("The payments stay recorded."), QStringLiteral("Void"));
        QWidget* content = window.dialog();
        // Gestures other than these two are the object names of the buttons to press, "cancel" or
        // "confirm".
        if (gesture == QLatin1String("scrim"))
            window.clickScrim();
        else if (gesture == QLatin1String("escape"))
            window.pressEscape();
        else
            QTest::mouseClick(button(content, gesture.toLatin1().constData()), Qt::LeftButton);
        // A dialog that should stay can't be waited for, so pending events get their turn first; a
        // close still in the queue would then show in the count.
        QCoreApplication::processEvents();
        QCOMPARE(window.dialogs(), closes ? 0 : 1);
        // The dialog that stayed is dismissed by hand, as its task would otherwise never become
        // ready. Dismissing gives no answer, which reads as false.
        if (!closes) {
            QVERIFY(!task.isReady());
            DialogHost::dismiss(content);
        }
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), closes && answer);
        // No row presses the save dialog's confirming button, so no way of leaving may start the
        // save.
        QCOMPARE(gate.runs, 0);
    }

    // A question may answer in its own words: the caller's texts on both buttons, only the confirming one
    // says yes.
    void confirmWithTheCallersButtonTexts_data() {
        // "press" is the button's object name, while the row is named after the text the user sees
        // on it.
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("keep it on") << "cancel" << false;
        QTest::newRow("turn off") << "confirm" << true;
    }
    void confirmWithTheCallersButtonTexts() {
        QFETCH(QString, press);
        QFETCH(bool, answer);
        TestWindow window;
        QCoro::Task<bool> task = confirm(window.page, QStringLiteral("Turn off reminders?"),
                                         QStringLiteral("Customers stop getting booking reminders."),
                                         QStringLiteral("Turn off"), false, QStringLiteral("Keep it on"));
        QWidget* content = window.dialog();
        QCOMPARE(button(content, "cancel")->text(), QStringLiteral("Keep it on"));
        QCOMPARE(button(content, "confirm")->text(), QStringLiteral("Turn off"));
        if (answer)
            test::saveShot(&window, QStringLiteral("confirm-own-texts"));
        QTest::mouseClick(button(content, press.toLatin1().constData()), Qt::LeftButton);
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), answer);
    }

    // The labelled drop-down: the label names the box, values come back as given (ids compare by number),
    // only the user's choice signals, a new list keeps the choice it still has, the error replaces the help.
    void dropDownValuesSignalsAndNotes() {
        TestWindow window;
        auto* branch = new FormDropDown(QStringLiteral("Branch"));
        branch->setPlaceholder(QStringLiteral("Choose a branch"));
        branch->setHelper(QStringLiteral("Where the employee works"));
        // The ids are stored as qint64; the calls below look them up with an int, a text and a
        // double to show which kinds match.
        branch->setItems({{qint64(1), QStringLiteral("Indiranagar")}, {qint64(2), QStringLiteral("Koramangala")}});
        window.put(branch);
        QSignalSpy spy(branch, &FormDropDown::changed);
        QCOMPARE(branch->input()->accessibleName(), QStringLiteral("Branch"));
        // Filling the list chooses nothing by itself: the value is an invalid QVariant until
        // something is picked.
        QVERIFY(!branch->value().isValid());
        branch->setValue(2);  // an int finds the qint64 id
        QCOMPARE(branch->value().toLongLong(), 2);
        QCOMPARE(branch->currentText(), QStringLiteral("Koramangala"));
        // A value that matches no item clears the choice already made instead of leaving id 2 in
        // place.
        branch->setValue(QStringLiteral("2"));  // a text is not an id
        QVERIFY(!branch->value().isValid());
        branch->setValue(2.0);
        QCOMPARE(branch->currentText(), QStringLiteral("Koramangala"));
        // Three values were set from code so far, and none of them signalled.
        QCOMPARE(spy.count(), 0);
        branch->input()->setFocus();
        // From Koramangala, the second item, Up moves to Indiranagar, so the one signal carries id
        // 1.
        QTest::keyClick(branch->input(), Qt::Key_Up);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toLongLong(), 1);
        // Id 1 moves from first to second place, so the kept choice follows the id and not the
        // position.
        branch->setItems({{qint64(3), QStringLiteral("HSR Layout")}, {qint64(1), QStringLiteral("Indiranagar")}});
        QCOMPARE(branch->value().toLongLong(), 1);
        // Id 1 is missing from this list, so the choice is dropped, and silently: the signal count
        // stays at 1.
        branch->setItems({{qint64(3), QStringLiteral("HSR Layout")}});
        QVERIFY(!branch->value().isValid());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(branch->noteView()->text(), QStringLiteral("Where the employee works"));
        branch->setError(QStringLiteral("Pick a branch."));
        QCOMPARE(branch->noteView()->text(), QStringLiteral("Pick a branch."));
        QCOMPARE(branch->input()->property("error").toBool(), true);
        QCOMPARE(branch->input()->accessibleDescription(), QStringLiteral("Pick a branch."));
        test::saveShot(&window, QStringLiteral("form-drop-down-error"));
        // An empty error text removes the error and brings the help text back.
        branch->setError({});
        QCOMPARE(branch->noteView()->text(), QStringLiteral("Where the employee works"));
    }

    void dangerPaintsTheConfirmingButtonRed_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dangerPaintsTheConfirmingButtonRed() {
        QFETCH(bool, dark);
        TestWindow window(dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        // The last argument is the danger flag that this test is about; the earlier question
        // passes false there.
        QCoro::Task<bool> task = confirm(window.page, QStringLiteral("Delete this product?"),
                                         QStringLiteral("Its stock history goes with it."), QStringLiteral("Delete"), true);
        QWidget* content = window.dialog();
        QPushButton* ok = button(content, "confirm");
        QCOMPARE(ok->text(), QStringLiteral("Delete"));
        const QImage picture = ok->grab().toImage();
        // The picture is in device pixels, so the 8 logical pixels from the left edge are scaled:
        // at a ratio of 2 the sample is at x = 16. Half the height keeps it clear of the top and
        // bottom edges.
        QCOMPARE(picture.pixelColor(int(8 * picture.devicePixelRatio()), picture.height() / 2).rgb(), QColor(0xDC2626).rgb());
        test::saveShot(&window, dark ? QStringLiteral("confirm-danger-dark") : QStringLiteral("confirm-danger-light"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(task.isReady());
        QVERIFY(test::run(std::move(task)));
    }

    // The two lists record which steps ran and with what text: an empty "validated" means the
    // check was never reached, an empty "saved" that nothing was saved.
    void askAndSaveTrimsRequiresAndValidatesInThatOrder_data() {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");       // the error line, "" when it saved
        QTest::addColumn<QStringList>("validated");
        QTest::addColumn<QStringList>("saved");
        const QStringList none;
        // Three spaces trim to nothing, so the required check stops here. The validator would
        // refuse the empty text with another message, so the line shown also proves the order.
        QTest::newRow("required, blank") << true << "   " << "Please fill this in." << none << none;
        QTest::newRow("required, empty") << true << "" << "Please fill this in." << none << none;
        // The validator below refuses anything under 3 letters, so an empty text can only be saved
        // because an optional empty field skips it.
        QTest::newRow("optional, empty saves empty") << false << "" << "" << none << QStringList{""};
        // Trimming comes before validating: "  ab  " has 6 characters and would pass, "ab" has 2
        // and is refused.
        QTest::newRow("validate refuses, trimmed") << true << "  ab  " << "At least 3 letters." << QStringList{"ab"} << none;
        QTest::newRow("saved trimmed") << true << "  Out of stock \t" << "" << QStringList{"Out of stock"}
                                       << QStringList{"Out of stock"};
    }
    void askAndSaveTrimsRequiresAndValidatesInThatOrder() {
        QFETCH(bool, required);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QStringList, validated);
        QFETCH(QStringList, saved);
        TestWindow window;
        // Both lists are captured by reference, so they are declared before the task and outlive
        // it.
        QStringList seenByValidate;
        QStringList seenBySave;
        auto save = [&seenBySave](QString text) { return recordText(&seenBySave, std::move(text)); };
        AskOptions options;
        options.required = required;
        options.helper = QStringLiteral("Shown on the bill");
        options.validate = [&seenByValidate](const QString& text) -> std::optional<QString> {
            seenByValidate << text;
            if (text.size() < 3)
                return QStringLiteral("At least 3 letters.");
            return std::nullopt;
        };
        QCoro::Task<bool> task = askAndSave(window.page, QStringLiteral("Reason"), save, QStringLiteral("Void bill"), options);
        QWidget* dialog = window.dialog();
        QLineEdit* input = test::child<FormField>(dialog, QStringLiteral("askField"))->input();
        QCOMPARE(QApplication::focusWidget(), input);
        QCOMPARE(input->accessibleName(), QStringLiteral("Reason"));
        QTest::keyClicks(input, typed);
        input->setFocus();  // a typed tab moved it on
        QTest::keyClick(input, Qt::Key_Return);  // Enter in the one field confirms, as the button does
        if (line.isEmpty()) {
            QTRY_VERIFY(task.isReady());
            QVERIFY(test::run(std::move(task)));
        } else {
            auto* box = test::child<ErrorBox>(dialog, QStringLiteral("errorBox"));
            // Waiting on the text instead of reading it once allows for an error line that is set
            // from the event loop.
            QTRY_COMPARE(box->text(), line);
            QCOMPARE(window.dialogs(), 1);
            DialogHost::dismiss(dialog);
            QTRY_VERIFY(task.isReady());
            QVERIFY(!test::run(std::move(task)));
        }
        QCOMPARE(seenByValidate, validated);
        QCOMPARE(seenBySave, saved);
    }

    void askAndSaveShowsTheCallersFailureAndKeepsTheText() {
        TestWindow window;
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // exception is kept in the task and comes out where the task is awaited, not at the call.
        auto save = [](QString) -> QCoro::Task<void> {
            throw twoFieldErrors();
            co_return;
        };
        QCoro::Task<bool> task = askAndSave(window.page, QStringLiteral("Amount"), save, QStringLiteral("Refund"),
                                            {.danger = true, .initial = QStringLiteral("250"),
                                             .keyboardType = KeyboardType::Decimal, .ok = QStringLiteral("Refund")});
        QWidget* dialog = window.dialog();
        QLineEdit* input = test::child<FormField>(dialog, QStringLiteral("askField"))->input();
        QCOMPARE(input->text(), QStringLiteral("250"));
        // The danger option reaches the button as its "variant" property, which can be checked
        // without sampling pixels.
        QCOMPARE(button(dialog, "confirm")->property("variant").toString(), QStringLiteral("danger"));
        QTest::mouseClick(button(dialog, "confirm"), Qt::LeftButton);
        QTRY_COMPARE(test::child<ErrorBox>(dialog, QStringLiteral("errorBox"))->text(),
                     QStringLiteral("Pick a branch. Enter a price."));
        QCOMPARE(input->text(), QStringLiteral("250"));
        test::saveShot(&window, QStringLiteral("ask-and-save-error"));
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(task.isReady());
        QVERIFY(!test::run(std::move(task)));
    }

    void aDialogWhoseWindowGoesAnswersFalse() {
        // Held by pointer so the window can be destroyed in the middle of the test, while the gate
        // and the task live on.
        auto window = std::make_unique<TestWindow>();
        Gate gate;
        QCoro::Task<bool> task = saveDialog(window->page, nameForm(), gate.fn(), QStringLiteral("Edit"));
        // Puts the save in its waiting state first, so the window goes while a run is held at the
        // gate.
        QTest::mouseClick(button(window->dialog(), "confirm"), Qt::LeftButton);
        window.reset();  // the page (and its window) went while saving
        gate.open();     // the late answer changes nothing
        QTRY_VERIFY(task.isReady());
        // The gate was opened as a good save, yet the answer is false, because the dialog it
        // belonged to was already gone.
        QVERIFY(!test::run(std::move(task)));
    }

    // A body with a wrapped line over its fields fits in a tall window whole: no scroll bar eats into the
    // fields, and the body is as tall as what it holds.
    void aWrappedBodyFitsWithoutScrolling() {
        TestWindow window(TavimoTheme::light(std::nullopt, true), nullptr, QSize(1000, 900));
        QVERIFY(window.exposed);
        auto* frame = new DialogFrame(QStringLiteral("New customer"), window.page);
        auto* note = new QLabel(QStringLiteral("Only the name is needed. The phone and the email let the salon send "
                                               "reminders, and the notes stay with the front desk."));
        // With wrapping on, the label's height depends on its width, so the body's height can only
        // be known once its width is.
        note->setWordWrap(true);
        frame->body()->addWidget(note);
        for (const char* label : {"Name", "Phone", "Email", "Notes"})
            frame->body()->addWidget(new FormField(QLatin1String(label)));
        frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        // The frame is opened on the host directly, without one of the form helpers, so its task
        // carries an optional value instead of a bool.
        QCoro::Task<std::optional<QVariant>> task = window.host()->open(frame, {.title = QStringLiteral("New customer")});
        QCoreApplication::processEvents();
        auto* body = frame->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
        QVERIFY(body);
        QTRY_VERIFY(body->isVisible());
        // A second turn of the event loop after the body is visible lets late layout work finish
        // before the sizes are measured.
        QCoreApplication::processEvents();
        QVERIFY2(!body->verticalScrollBar()->isVisible(), "the body scrolls in a window tall enough for it");
        // A vertical scroll bar that takes up room would make the viewport narrower than the
        // scroll area.
        QCOMPARE(body->viewport()->width(), body->width());
        // The column is asked for its height at the width it really has, since a narrower one
        // would wrap the note onto more lines and need more.
        QVERIFY2(body->height() >= body->widget()->heightForWidth(body->width()),
                 qPrintable(QStringLiteral("body %1, its column %2").arg(body->height()).arg(body->widget()->heightForWidth(body->width()))));
        test::saveShot(&window, QStringLiteral("dialog-frame-wrapped-body"));
        DialogHost::dismiss(frame);
        QTRY_VERIFY(task.isReady());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestFormDialogs)
#include "test_form_dialogs.moc"
