#pragma once
// What the screen tests share: one in-process service for the test executable, the owner signed in, and
// small helpers to find and press what the user sees.

#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "support/test_server.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace tavimo::test {

// The shown widget of type T whose accessible or object name is `name`.
template <typename T = QWidget> T* shown(const QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

template <typename T = QWidget> QList<T*> allShown(const QWidget* root, const QString& name) {
    QList<T*> out;
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            out << w;
    return out;
}

// The shown button whose text is `text`.
inline QAbstractButton* button(const QWidget* root, const QString& text) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

inline bool click(QAbstractButton* b) {
    if (!b || !b->isEnabled() || !b->isVisible())
        return false;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

// Every shown label's text under `root`, in widget order.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            texts << l->text();
    return texts;
}

inline std::int64_t count(TestServer& server, const char* sql) {
    auto lock = server.server().store().lock();
    return lock.db().integer(sql).value_or(-1);
}

}  // namespace tavimo::test
