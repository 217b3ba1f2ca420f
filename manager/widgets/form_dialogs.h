#pragma once
// The dialogs every page uses to ask and to save, all shown on the window's dialog host (no windows of
// their own, no nested event loops) and all awaitable:
//
//     // The save step is a named coroutine: everything it uses comes as a parameter (kept in its frame).
//     QCoro::Task<std::optional<QString>> saveName(QPointer<ManagerState> state, QString path, QJsonObject
//     body) {
//         if (!state)
//             co_return std::nullopt;
//         co_await state->api().patch(path, body);  // a failure lands in the dialog's error line
//         co_return std::nullopt;                   // none: saved, the dialog closes with true
//     }
//     ...
//     const SaveOperation save = [state, path, field] { return saveName(state, path, bodyOf(field)); };
//     const bool saved = co_await saveDialog(this, form, save, title);
//     if (!alive)  // the page's QPointer, checked after every co_await
//         co_return;
//
//     if (co_await confirm(this, "Delete product?", "This cannot be undone.", "Delete", true)) ...
//     if (co_await confirm(this, "Turn off reminders?", {}, "Turn off", false, "Keep it on")) ...
//
// A save that is still running keeps the dialog open and busy; a result that arrives after the dialog
// has gone changes nothing. Each function here keeps the save step it is given (by value, in its own
// frame) until the task it started has completed.
//
// Coroutine lifetimes (scripts/check-coroutines fails CI on each of these):
// - Never a lambda with captures that is itself a coroutine: its frame keeps only a reference to the
//   closure, and the closure (or the std::function holding it) may be gone while it is suspended. The
//   lambda stays a plain function that calls a named coroutine, free or a member, with what it needs as
//   parameters, as `save` above.
// - Inside a co_await expression, no conditional (?:) or &&/|| that makes a value with a destructor, no
//   braced aggregate or list, no lambda with captures: GCC 12 builds both arms of the conditional and
//   destroys such values twice (a pause reason's text was freed twice that way). Name them in locals
//   first, as `save` and `title` above. The functions that take options have an overload without them,
//   so that leaving the options out makes no defaulted aggregate inside the caller's co_await.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QJsonObject;
class QKeyEvent;
class QLabel;
class QVBoxLayout;

namespace tavimo {

class ApiClient;
class RequestKey;

// The text of a failure as a form shows it: an ApiException's field errors in the service's order joined
// by a blank, or its message when it has none; any other exception's own text; for anything else (or an
// exception without a text) "Something went wrong. Please try again.".
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

// The red box under a form's fields: an error icon and the text. Hidden while the text is empty.
class ErrorBox : public QWidget {
public:
    explicit ErrorBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

// The common look of a dialog's content: the title (or a header view of the caller's), the body, and a
// row of buttons at the end. Every dialog of the toolkit and of the account menu is one of these.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    enum class Role { Cancel, Confirm, Danger, Plain };

    explicit DialogFrame(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Replaces the title text with a view of the caller's (an avatar and a name).
    void setHeader(QWidget* header);
    // The body's column; the caller adds the form's views to it.
    QVBoxLayout* body() const { return m_body; }
    // A view between the title and the body that stays in view while the body scrolls (the name of what
    // a long list of choices is for), in the order added.
    void addAboveBody(QWidget* view);
    // A button at the end of the row, in the order added. Cancel reads as a text button, Confirm filled,
    // Danger filled red, Plain outlined. Its object name is the role's ("cancel", "confirm", ...) unless set.
    QPushButton* addButton(const QString& text, Role role);
    // A view at the start of the button row (left-aligned).
    void addLeading(QWidget* view);
    // The first Confirm or Danger button, or null.
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    // Enter in the only input of the frame presses the confirming button, as in any one-field prompt.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_column = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_header = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_scroll = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    int m_leading = 0;
    QPointer<QPushButton> m_confirm;
};

struct SaveDialogOptions {
    bool danger = false;            // the confirming button in red
    QString ok = QStringLiteral("Save");
    int width = 420;                // of the content, logical pixels
};

// Completes with an error text to show, or none when saving succeeded; it may also throw.
using SaveOperation = std::function<QCoro::Task<std::optional<QString>>()>;

// The modal form: the title, `content` (the caller keeps its inputs and reads them in `save`), an error
// line, "Cancel" and the confirming button. While `save` runs both buttons are disabled and the
// confirming one reads "Please wait…"; a text it gives, or the errorText of what it throws, shows in the
// error line and the dialog stays open with the user's input. True once `save` gave none; false for
// "Cancel", Escape, or when the dialog went otherwise. A click outside does not close it.
QCoro::Task<bool> saveDialog(QWidget* context, QWidget* content, SaveOperation save, QString title,
                             SaveDialogOptions options);
// With the default options, made here and not in the caller's co_await expression (see the head of the file).
inline QCoro::Task<bool> saveDialog(QWidget* context, QWidget* content, SaveOperation save, QString title) {
    return saveDialog(context, content, std::move(save), std::move(title), SaveDialogOptions());
}

// Puts a form of the toolkit's look on the dialog host, `width` wide (titled for assistive tools by its
// title); Escape or a click beside it closes it without an answer. Completes with the form's answer.
QCoro::Task<std::optional<bool>> showForm(QWidget* context, DialogFrame* form, int width);

enum class FormWrite { Post, Patch };
// Sends a form's one write: none once the service took it, else the errorText for the form's error line. A
// creating Post goes under `key` (see RequestKey), so a press repeated after a lost answer makes one record.
QCoro::Task<std::optional<QString>> sendForm(ApiClient& api, FormWrite method, QString path, QJsonObject body,
                                             std::shared_ptr<RequestKey> key = {});

// The kind of text the one field of askAndSave takes (a hint to input methods).
enum class KeyboardType { Text, Number, Decimal, Phone, Email, Url };

struct AskOptions {
    bool danger = false;
    QString helper = {};    // under the field
    QString initial = {};   // the field's first text
    KeyboardType keyboardType = KeyboardType::Text;
    QString ok = QStringLiteral("Save");
    bool required = true;   // an empty (or blank) field gives "Please fill this in."
    // Runs on the trimmed, non-empty text; a text it gives is shown and nothing is saved.
    std::function<std::optional<QString>(const QString&)> validate = {};
};

// A saveDialog around one focused field labelled `label`. On confirming: the text is trimmed; empty and
// required → "Please fill this in."; not empty → `validate`; then `save` with the trimmed text (which may
// throw: shown as in saveDialog). Enter in the field confirms.
QCoro::Task<bool> askAndSave(QWidget* context, QString label, std::function<QCoro::Task<void>(QString)> save,
                             QString title, AskOptions options);
// With the default options (made here: see the head of the file).
inline QCoro::Task<bool> askAndSave(QWidget* context, QString label,
                                    std::function<QCoro::Task<void>(QString)> save, QString title) {
    return askAndSave(context, std::move(label), std::move(save), std::move(title), AskOptions());
}

// The yes-or-no question: `cancelLabel` ("Cancel" unless the question reads better otherwise, "Keep it
// on") and `confirmLabel` (red when `danger`). True only for the confirming button; the other one,
// Escape and a click outside give false.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel, bool danger = false,
                          QString cancelLabel = QStringLiteral("Cancel"));

// Gives `input` the keyboard focus when `content` opens as a dialog, where the host would focus the first
// widget that takes Tab (a mode selector above the field the user types into first). Call before opening.
void focusWhenOpened(QWidget* content, QWidget* input);

// The busy label of a confirming button.
inline const QString pleaseWait = QStringLiteral("Please wait\u2026");

}  // namespace tavimo
