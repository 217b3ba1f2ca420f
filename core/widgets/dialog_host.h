#pragma once
// Dialogs live inside the window: a layer over the page area (below the custom title bar) with a scrim
// that takes every input to the page, and a card per open dialog. Opening one is a coroutine that
// completes with the dialog's answer; nothing here runs a nested event loop.
//
//     DialogOptions options;  options.scrimCloses = true;   // named: see the note in form_dialogs.h
//     auto answer = co_await DialogHost::of(this)->open(form, options);
//     if (!answer) co_return;   // dismissed (Escape, scrim, content or window gone)
// The content closes itself with DialogHost::finish(widgetInsideIt, answer).

#include <QCoro/QCoroTask>
#include <QList>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <type_traits>

namespace tavimo {

class DialogLayer;

struct DialogOptions {
    bool escapeCloses = true;  // Escape dismisses the dialog (no answer)
    bool scrimCloses = false;  // a click on the scrim beside the card dismisses it (no answer)
    int width = 420;           // width of the content in logical pixels; narrower windows shrink it
    int padding = 24;          // space between the card's edge and the content
    QString title = {};        // accessible name of the card (and handy for tests)
};

class DialogHost : public QWidget {
    Q_OBJECT
public:
    // Covers `covered`: a child widget of the frame (the host becomes its sibling, so replacing the page
    // inside it never takes a dialog with it), or a top-level widget (the host becomes its child).
    explicit DialogHost(QWidget* covered);
    ~DialogHost() override;

    // A sibling of the host with this dynamic property set to true stays above open dialogs (the window's
    // resize grips, the short notes at the foot of the window).
    static constexpr const char* aboveDialogsProperty = "tavimoAboveDialogs";
    // Content with this dynamic property set to true scrolls its own body (a DialogBodyScroll) and keeps its
    // title and actions in view: when it is taller than the room, the host gives it the room (down to its
    // minimum size) instead of scrolling it whole with its buttons.
    static constexpr const char* scrollsOwnBodyProperty = "tavimoScrollsOwnBody";

    // The host of the window that holds `widget`: the nearest host among its ancestors' children, else a
    // new one made over its top-level widget (a test that shows a single widget). Null for null.
    static DialogHost* of(const QWidget* widget);

    // Shows `content` as a dialog and completes with its answer; nothing when it was dismissed, when the
    // content was destroyed from outside, or when the host went away. The host takes the content: it
    // stays alive until the opener has resumed, then it is deleted. The dialog takes the theme
    // (ThemeScope) of the content's parent at the time of the call, so give the content a parent in the
    // page that opens it. The card is the content's size hint high (it scrolls when the window is lower)
    // and `options.width` wide plus the padding; it follows the content when that grows or shrinks.
    // The answer is delivered exactly once and always from the event loop, never inside this call.
    QCoro::Task<std::optional<QVariant>> open(QWidget* content, DialogOptions options);
    // With the default options, made here: a defaulted aggregate argument would be made inside the caller's
    // co_await expression, where GCC 12 destroys its members twice.
    QCoro::Task<std::optional<QVariant>> open(QWidget* content) { return open(content, DialogOptions()); }

    // Closes the dialog that holds `insideDialog` (its content or any widget within) with `answer`.
    // False when it is in no open dialog (already closed: the first answer stands).
    static bool finish(QWidget* insideDialog, QVariant answer);
    // Closes it without an answer.
    static bool dismiss(QWidget* insideDialog);
    // Changes the rules of an open dialog (a form that is saving stops Escape). False when not open.
    static bool setOptions(QWidget* insideDialog, DialogOptions options);

    int count() const;
    bool hasDialogs() const { return count() > 0; }
    QWidget* topContent() const;                  // the content of the topmost dialog, or null
    QWidget* panelOf(const QWidget* content) const;  // the card holding it, or null

signals:
    void dialogOpened(QWidget* content);
    void dialogClosed();
    // A click on the scrim beside a dialog that does not close on it (a form that asks first).
    void scrimClicked(QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DialogLayer;
    void close(DialogLayer* layer, std::optional<QVariant> answer);
    void follow();
    void restack();
    void onFocusChanged(QWidget* old, QWidget* now);
    DialogLayer* top() const;

    QPointer<QWidget> m_covered;
    QList<DialogLayer*> m_layers;  // bottom to top
    bool m_restackQueued = false;
};

// The scrolling body of a dialog whose actions stay in view (see DialogHost::scrollsOwnBodyProperty). It asks
// for the whole height of its column, may be cut down to a little, and then scrolls.
class DialogBodyScroll : public QScrollArea {
public:
    explicit DialogBodyScroll(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    // The room kept between the body and its scroll bar when that shows.
    static constexpr int barGap = 12;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_inner;
    QVBoxLayout* m_column;
};

// Scrolls every scroll area that holds `widget` so that it shows (Tab moved the focus onto it).
void ensureVisibleInScrollAreas(QWidget* widget);

// The typed form: the answer converted to T, or nothing when dismissed or not convertible to T. The dialog
// opens in the window of `context` (the content gets `context` as its parent when it has none).
template <typename T>
QCoro::Task<std::optional<T>> showDialog(QWidget* context, QWidget* content, DialogOptions options) {
    DialogHost* host = DialogHost::of(context);
    if (!host || !content) {
        delete content;
        co_return std::nullopt;
    }
    if (!content->parentWidget() && context)
        content->setParent(context);
    std::optional<QVariant> answer = co_await host->open(content, std::move(options));
    if constexpr (std::is_same_v<T, QVariant>) {
        co_return answer;
    } else {
        if (!answer || !answer->convert(QMetaType::fromType<T>()))
            co_return std::nullopt;
        co_return answer->template value<T>();
    }
}

// With the default options (made here, not in the caller's co_await expression: see DialogHost::open).
template <typename T> QCoro::Task<std::optional<T>> showDialog(QWidget* context, QWidget* content) {
    return showDialog<T>(context, content, DialogOptions());
}

}  // namespace tavimo
