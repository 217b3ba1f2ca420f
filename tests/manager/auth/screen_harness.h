#pragma once
// A window for screen tests: one ManagerScope over a ManagerState that talks to the in-process service,
// in the light theme, and the few ways a user reaches the controls (by accessible or object name).

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_app.h"
#include "manager/manager_scope.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace tavimo::test {

class ScreenHarness {
public:
    explicit ScreenHarness(const QString& baseUrl, QSize size = QSize(1100, 760))
        : state(std::make_unique<ManagerState>(baseUrl)), top(std::make_unique<QWidget>()) {
        top->resize(size);
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scope = new ManagerScope(state.get(), nullptr, top.get());
        layout->addWidget(scope);
        ThemeScope::apply(top.get(), TavimoTheme::light(std::nullopt, true));
    }

    // The screen inside the scope, shown.
    template <typename T> T* show() {
        auto* screen = new T(scope);
        scope->layout()->addWidget(screen);
        top->show();
        top->activateWindow();
        if (!QTest::qWaitForWindowActive(top.get()))
            qWarning("the test window did not become active");
        return screen;
    }
    // The root view after the state's start-up, as the program opens.
    TavimoManagerApp* showApp() {
        run(state->start());
        return show<TavimoManagerApp>();
    }

    // A picture of the window once pending layout and paint work has run (TAVIMO_SHOTS).
    void shot(const QString& name) {
        QTest::qWait(30);
        saveShot(top.get(), name);
    }

    void setDark(bool dark) {
        ThemeScope::apply(top.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
    }
    void resize(int width, int height = 760) {
        top->resize(width, height);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ManagerState> state;
    std::unique_ptr<QWidget> top;
    ManagerScope* scope = nullptr;
};

// The shown widget of type T whose accessible name or object name is `name`; null when there is none.
template <typename T = QWidget> T* findShown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

inline QLineEdit* input(QWidget* root, const QString& label) { return findShown<QLineEdit>(root, label); }

// Replaces the text of the input labelled `label` by typing, as a user would.
inline bool typeInto(QWidget* root, const QString& label, const QString& text) {
    QLineEdit* edit = input(root, label);
    if (!edit)
        return false;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    return edit->text() == text;
}

inline bool press(QWidget* root, const QString& name) {
    auto* button = findShown<QAbstractButton>(root, name);
    if (!button || !button->isEnabled())
        return false;
    QPoint at = button->rect().center();
    if (auto* gradient = dynamic_cast<GradientButton*>(button))
        at = gradient->bodyRect().center().toPoint();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    return true;
}

// The error line shown under the input whose errors come under `key`; empty when none shows.
inline QString errorUnder(QWidget* root, const QString& key) {
    auto* label = findShown<QLabel>(root, key + QStringLiteral(".error"));
    return label ? label->text() : QString();
}

inline QString shownText(QWidget* root, const QString& name) {
    auto* label = findShown<QLabel>(root, name);
    return label ? label->text() : QString();
}

}  // namespace tavimo::test
