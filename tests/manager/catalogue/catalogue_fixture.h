#pragma once
// What the catalogue's screen tests share: finding shown controls by name, clicking them as a user would,
// and running a dialog's coroutine while the test looks at it.

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWidget>
#include <optional>

namespace tavimo::test {

template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

inline bool click(QAbstractButton* button) {
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

// A dialog's answer once its coroutine ends.
template <typename T> struct Answer {
    bool done = false;
    std::optional<T> value;
};
template <typename T> QCoro::Task<void> answerInto(QCoro::Task<std::optional<T>> task, Answer<T>* out) {
    out->value = co_await std::move(task);
    out->done = true;
}
inline QCoro::Task<void> answerInto(QCoro::Task<bool> task, Answer<bool>* out) {
    out->value = co_await std::move(task);
    out->done = true;
}

}  // namespace tavimo::test
