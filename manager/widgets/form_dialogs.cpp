/*
 * Builds form, save and confirm dialogs on a common frame and awaits their answers. askAndSave()
 * wraps a single text field and hands it to saveDialog(), which puts the content, an error box and
 * two buttons into a DialogFrame and ties them to runSave() through a shared SaveState. A save
 * operation yields nothing on success, which closes the dialog with true, or a message, which
 * appears in the error box while the dialog stays open for another try. Exceptions turn into such
 * messages through errorText(). A dialog closed without an answer counts as false in saveDialog(),
 * askAndSave() and confirm().
 */
#include "manager/widgets/form_dialogs.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/request_key.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "manager/widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/paint_util.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace tavimo {

namespace {

const QString kSomethingWrong = QStringLiteral("Something went wrong. Please try again.");

// Where the user types or picks a value; the line edit inside a spin box or an editable drop-down is
// part of that one input.
bool isFormInput(const QWidget* w) {
    // Counted separately, the inner line edit would make a lone spin box look like two inputs, and
    // Return would no longer confirm the dialog in keyPressEvent().
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<const QComboBox*>(w->parentWidget());
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

}  // namespace

// An ApiException supplies its own text for display; for any other exception what() is read as
// UTF-8. Either way an empty text falls back to the general sentence, so the result is not empty
// and ErrorBox::setText() will show it.
QString errorText(const std::exception& error) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
        const QString text = api->displayText();
        return text.isEmpty() ? kSomethingWrong : text;
    }
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? kSomethingWrong : text;
}

QString errorText(std::exception_ptr error) {
    // Tested first because rethrowing a null exception pointer is undefined behaviour.
    if (!error)
        return kSomethingWrong;
    // An exception_ptr can be looked into only by throwing it again. Something thrown that is not
    // a std::exception has no text to read and gets the general sentence.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return kSomethingWrong;
    }
}

// ---------------------------------------------------------------------------------------------------------

ErrorBox::ErrorBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setFont(ThemeData::font(TextRole::BodyMedium));
    m_text->setProperty("tone", QStringLiteral("error"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    refreshIcon();
    // Starts hidden; setText() shows the box once there is a message.
    hide();
}

// The text alone decides visibility: an empty one hides the box, which is how runSave() clears the
// last failure.
void ErrorBox::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    if (!text.isEmpty())
        revealFirstError(this);
}

QString ErrorBox::text() const { return m_text->text(); }

void ErrorBox::refreshIcon() {
    const ThemeData& theme = ThemeScope::of(this);
    m_icon->setPixmap(Icons::pixmap(QStringLiteral("error"), theme.colors.error, 18, false, devicePixelRatioF()));
}

void ErrorBox::changeEvent(QEvent* event) {
    // The icon is a pixmap drawn in the theme's error colour, so it does not follow a change of
    // colours by itself. A new parent matters too, because the theme is looked up from this
    // widget's place in the tree.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshIcon();
    QWidget::changeEvent(event);
}

void ErrorBox::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    paint::fillRounded(this, tokens::withOpacity(theme.colors.error, theme.isDark() ? 0.16 : 0.08), 10);
}

// ---------------------------------------------------------------------------------------------------------

DialogFrame::DialogFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    // The column holds the title, a gap of 16, the scrolling body, a gap of 24 and the button row.
    // addAboveBody() and setHeader() insert into it later, so the body's index is not fixed.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(ThemeData::font(TextRole::TitleLarge));
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    m_column->addWidget(m_title);
    m_column->addSpacing(16);

    // Taller than the window, the body scrolls between the title and the buttons, which stay in view.
    setProperty(DialogHost::scrollsOwnBodyProperty, true);
    auto* scroll = new DialogBodyScroll(this);
    m_scroll = scroll;
    m_body = scroll->column();
    m_body->setSpacing(12);
    m_column->addWidget(scroll, 1);
    m_column->addSpacing(24);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    // Pushes the buttons to the right; views from addLeading() go in front of this stretch and so
    // stand on the left.
    m_buttons->addStretch(1);
    m_column->addLayout(m_buttons);
    setAccessibleName(title);
}

void DialogFrame::addAboveBody(QWidget* view) {
    if (!view)
        return;
    view->setParent(this);
    // Looked up on each call, as a header or an earlier view moves the body. At first the body is
    // at 2: the view goes in at 2 and the gap at 3, which moves the body to 4. A second view then
    // goes in at 4, below the first.
    const int at = m_column->indexOf(m_scroll);
    m_column->insertWidget(at, view);
    m_column->insertSpacing(at + 1, 12);
}

void DialogFrame::setHeader(QWidget* header) {
    if (!header)
        return;
    // A later header replaces the earlier one, which is deleted here.
    delete m_header;
    m_header = header;
    // The title is hidden but keeps its text, so showForm() can still pass it on as the dialog's
    // title.
    m_title->hide();
    header->setParent(this);
    m_column->insertWidget(0, header);
}

QPushButton* DialogFrame::addButton(const QString& text, Role role) {
    auto* button = new QPushButton(text, this);
    // Keeps Qt's own default-button handling out of the way, so that keyPressEvent() decides what
    // Return does.
    button->setAutoDefault(false);
    switch (role) {
    case Role::Cancel:
        button->setProperty("variant", QStringLiteral("text"));
        button->setObjectName(QStringLiteral("cancel"));
        break;
    case Role::Confirm:
        button->setObjectName(QStringLiteral("confirm"));
        break;
    case Role::Danger:
        button->setProperty("variant", QStringLiteral("danger"));
        // The same object name as for Confirm, so the accepting button is found under one name in
        // both styles.
        button->setObjectName(QStringLiteral("confirm"));
        break;
    case Role::Plain:
        button->setProperty("variant", QStringLiteral("outlined"));
        break;
    }
    // The first Confirm or Danger button becomes the one Return clicks; later ones do not replace
    // it.
    if (!m_confirm && (role == Role::Confirm || role == Role::Danger))
        m_confirm = button;
    m_buttons->addWidget(button);
    return button;
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that flag is ignored; with Shift, Ctrl or Alt
    // the key is passed on. A disabled confirm button, as during a save, also leaves Return
    // without effect here.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_confirm && m_confirm->isEnabled() &&
        m_confirm->isVisibleTo(this)) {
        // Return confirms only a form with exactly one input that is visible and enabled. With two
        // or more it is passed on, so that a half-filled form is not sent by accident.
        QList<QWidget*> inputs;
        for (QWidget* w : findChildren<QWidget*>())
            if (isFormInput(w) && w->isEnabled() && w->isVisibleTo(this))
                inputs << w;
        const QWidget* focus = QApplication::focusWidget();
        // The focus may be on a part of the input, such as the line edit inside a spin box, hence
        // the ancestor test. With the focus elsewhere, say on Cancel, Return must not confirm.
        if (inputs.size() == 1 && focus && (focus == inputs.first() || inputs.first()->isAncestorOf(focus))) {
            event->accept();
            m_confirm->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DialogFrame::addLeading(QWidget* view) {
    if (!view)
        return;
    view->setParent(this);
    // m_leading is both the count of leading views and the next index: the first goes in at 0, the
    // second at 1, and the stretch moves to 2. They stand in the order of the calls.
    m_buttons->insertWidget(m_leading++, view);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// Shared by the confirm button's handler and a running save, either of which may outlast the
// widgets. These are therefore held by guarded pointers and tested before use.
struct SaveState {
    SaveOperation save;
    QPointer<DialogFrame> frame;
    QPointer<QPushButton> ok;
    QPointer<QPushButton> cancel;
    QPointer<ErrorBox> error;
    QString okText;
    QString title;
    int width = 420;
    bool busy = false;
};

// Locks or unlocks the dialog around a save. The host's options are given as a whole, so width and
// title are kept in SaveState and passed again with each change.
void setBusy(SaveState& s, bool busy) {
    s.busy = busy;
    if (s.ok) {
        s.ok->setEnabled(!busy);
        s.ok->setText(busy ? pleaseWait : s.okText);
    }
    if (s.cancel)
        s.cancel->setEnabled(!busy);
    // Escape would throw the running save's answer away.
    if (s.frame)
        DialogHost::setOptions(s.frame, {.escapeCloses = !busy, .scrimCloses = false, .width = s.width, .title = s.title});
}

QCoro::Task<void> runSave(std::shared_ptr<SaveState> s) {
    // Bars a second save while one is running; the flag is set before the first wait, so two quick
    // clicks cannot both get through.
    if (s->busy || !s->frame || !s->save)
        co_return;
    setBusy(*s, true);
    // Hides the message of the previous try while the new one runs.
    if (s->error)
        s->error->setText({});
    std::optional<QString> outcome;
    try {
        outcome = co_await s->save();
    } catch (...) {
        // A thrown failure becomes a message here, so that it takes the same way as one the
        // operation returned.
        outcome = errorText(std::current_exception());
    }
    if (!s->frame)
        co_return;  // the dialog went while saving
    // No message means success. The dialog closes while still busy, so its buttons do not come
    // back to life in between.
    if (!outcome) {
        DialogHost::finish(s->frame, true);
        co_return;
    }
    // Unlocks the dialog with the input intact, so the user can correct it and try again.
    setBusy(*s, false);
    if (s->error)
        s->error->setText(*outcome);
}

QCoro::Task<std::optional<QString>> askSave(QPointer<FormField> field, std::function<QCoro::Task<void>(QString)> save,
                                            bool required, std::function<std::optional<QString>(const QString&)> validate) {
    // A field that has gone reads as empty text. The text is trimmed before the checks, so spaces
    // alone do not satisfy `required`, and "  12 " is validated and saved as "12".
    const QString text = field ? field->text().trimmed() : QString();
    if (text.isEmpty() && required)
        co_return QStringLiteral("Please fill this in.");
    // The validator does not see an empty text: an optional field may be cleared, and `save` then
    // receives "".
    if (!text.isEmpty() && validate)
        if (std::optional<QString> problem = validate(text))
            co_return problem;
    // What `save` throws is not caught here; it reaches runSave(), which shows it.
    if (save)
        co_await save(text);
    co_return std::nullopt;
}

// The hints steer on-screen keyboards; they do not check what was typed, which is left to the
// validator.
Qt::InputMethodHints hintsFor(KeyboardType type) {
    switch (type) {
    case KeyboardType::Number: return Qt::ImhDigitsOnly;
    case KeyboardType::Decimal: return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::Phone: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::Email: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::Url: return Qt::ImhUrlCharactersOnly;
    case KeyboardType::Text: break;
    }
    return Qt::ImhNone;
}

}  // namespace

// The form must exist, as its title label is read before the dialog opens. Unlike saveDialog(),
// this one also lets a click outside close it, and hands back the optional answer so the caller
// can tell a dismissal from false.
QCoro::Task<std::optional<bool>> showForm(QWidget* context, DialogFrame* form, int width) {
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = width;
    options.title = form->titleLabel()->text();
    co_return co_await showDialog<bool>(context, form, options);
}

// Has the result a SaveOperation needs: nothing on success, else the message to show. The key
// matters only for a POST; a PATCH ignores it.
QCoro::Task<std::optional<QString>> sendForm(ApiClient& api, FormWrite method, QString path, QJsonObject body,
                                             std::shared_ptr<RequestKey> key) {
    std::exception_ptr failure;
    try {
        if (method == FormWrite::Patch)
            co_await api.patch(path, body);
        else if (key)
            co_await postKeyed(api, path, body, key);
        else
            co_await api.post(path, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return errorText(failure);
    co_return std::nullopt;
}

QCoro::Task<bool> saveDialog(QWidget* context, QWidget* content, SaveOperation save, QString title,
                             SaveDialogOptions options) {
    // The content is taken over even when no dialog can be shown, so it is deleted here instead of
    // being left to the caller.
    if (!context) {
        delete content;
        co_return false;
    }
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("saveDialog"));
    if (content) {
        // A content made with a parent elsewhere in the window keeps its old place in the focus chain;
        // taken out first, it follows the title and comes before the buttons, so it gets the focus.
        if (content->parentWidget())
            content->setParent(nullptr);
        content->setParent(frame);
        frame->body()->addWidget(content);
    }
    auto state = std::make_shared<SaveState>();
    state->save = std::move(save);
    state->frame = frame;
    state->okText = options.ok;
    state->title = title;
    state->width = options.width;
    state->error = new ErrorBox(frame);
    // Added after the content, so a failure appears beneath the fields and scrolls with them.
    frame->body()->addWidget(state->error);
    state->cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    state->ok = frame->addButton(options.ok, options.danger ? DialogFrame::Role::Danger : DialogFrame::Role::Confirm);
    // Cancel answers false, and closing with Escape leaves no answer; both come back to the caller
    // as false.
    QObject::connect(state->cancel, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, false); });
    // The handler's copy keeps the state alive as long as the connection. runSave() takes another,
    // so a save under way can still find out that the frame has gone.
    QObject::connect(state->ok, &QPushButton::clicked, frame, [state] { runSave(state); });

    // Named, not a braced temporary inside the co_await: GCC 12 destroys such temporaries twice.
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = false, .width = options.width, .title = title};
    const std::optional<bool> answer = co_await showDialog<bool>(context, frame, std::move(dialog));
    co_return answer.value_or(false);
}

QCoro::Task<bool> askAndSave(QWidget* context, QString label, std::function<QCoro::Task<void>(QString)> save,
                             QString title, AskOptions options) {
    if (!context)
        co_return false;
    auto* field = new FormField(label, context);
    field->setObjectName(QStringLiteral("askField"));
    field->setHelper(options.helper);
    field->setText(options.initial);
    field->input()->setInputMethodHints(hintsFor(options.keyboardType));
    // The operation may run after the dialog and its field are deleted; askSave() tests this
    // pointer first.
    QPointer<FormField> guarded(field);
    SaveOperation operation = [guarded, save = std::move(save), required = options.required,
                               validate = std::move(options.validate)]() {
        // `save` and `validate` are copied on each call, not moved, because a failed try is
        // followed by another run of the same operation.
        return askSave(guarded, save, required, validate);
    };
    SaveDialogOptions dialog{.danger = options.danger, .ok = options.ok, .width = 420};
    co_return co_await saveDialog(context, field, std::move(operation), std::move(title), std::move(dialog));
}

// Answers true only through the confirm button. Cancel, Escape and a click outside all give false,
// as does a missing context, for which nothing is shown.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel, bool danger,
                          QString cancelLabel) {
    if (!context)
        co_return false;
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("confirmDialog"));
    auto* text = new QLabel(message, frame);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setFont(ThemeData::font(TextRole::BodyMedium));
    text->setProperty("tone", QStringLiteral("muted"));
    // Without a message the label is hidden, so that it takes no room in the body.
    text->setVisible(!message.isEmpty());
    frame->body()->addWidget(text);
    QPushButton* cancel = frame->addButton(cancelLabel, DialogFrame::Role::Cancel);
    QPushButton* ok = frame->addButton(confirmLabel, danger ? DialogFrame::Role::Danger : DialogFrame::Role::Confirm);
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, false); });
    QObject::connect(ok, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, true); });
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 400, .title = title};
    const std::optional<bool> answer =
        co_await showDialog<bool>(context, frame, std::move(dialog));
    co_return answer.value_or(false);
}

// Must be called once the content is in a window with a dialog host and before the dialog opens;
// without a host, or with either widget null, it does nothing.
void focusWhenOpened(QWidget* content, QWidget* input) {
    DialogHost* host = content && input ? DialogHost::of(content) : nullptr;
    if (!host)
        return;
    QPointer<QWidget> shown = content;
    // With `input` as the context the connection ends when the input is deleted, so the plain
    // pointer in the handler stays valid. The comparison is needed because the host reports other
    // dialogs too, and they must not move the focus here.
    QObject::connect(host, &DialogHost::dialogOpened, input, [shown, input](QWidget* opened) {
        if (opened && opened == shown)
            input->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace tavimo
