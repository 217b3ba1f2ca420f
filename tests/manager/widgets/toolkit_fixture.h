#pragma once
// A shown, themed window to put a toolkit view in, with its dialog host, and small finders for tests.

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace tavimo::test {

class TestWindow : public QWidget {
public:
    // With a state, the page sits in a ManagerScope holding it.
    explicit TestWindow(const ThemeData& theme = TavimoTheme::light(std::nullopt, true), ManagerState* state = nullptr,
                        QSize size = QSize(1000, 720)) {
        setAttribute(Qt::WA_StyledBackground);
        setProperty("surface", "page");
        ThemeScope::apply(this, theme);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (state) {
            auto* scope = new ManagerScope(state, nullptr, this);
            column->addWidget(scope);
            page = new QWidget(scope);
            scope->layout()->addWidget(page);
        } else {
            page = new QWidget(this);
            column->addWidget(page);
        }
        pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        resize(size);
        show();
        exposed = QTest::qWaitForWindowExposed(this);
    }

    void put(QWidget* view) {
        pageLayout->addWidget(view);
        QCoreApplication::processEvents();  // a widget added to a shown layout shows from the event loop
    }
    DialogHost* host() const { return DialogHost::of(page); }
    QWidget* dialog() const { return host()->topContent(); }
    int dialogs() const { return host()->count(); }
    // A click on the scrim beside the top dialog's card.
    void clickScrim() const {
        QWidget* panel = host()->panelOf(dialog());
        QTest::mouseClick(panel->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Escape where the keyboard focus is (the dialog itself when nothing inside has it).
    void pressEscape() const {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : dialog(), Qt::Key_Escape);
    }

    QWidget* page = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    bool exposed = false;
};

// The descendant with this object name, the one not hidden when views on their way out share it.
template <typename T = QWidget> T* child(const QWidget* root, const QString& name) {
    if (!root)
        return nullptr;
    const QList<T*> all = root->findChildren<T*>(name);
    for (T* w : all)
        if (w->isVisibleTo(root))
            return w;
    return all.isEmpty() ? nullptr : all.first();
}

// The first descendant of type T that is not hidden, for views without a meta-object of their own
// (findChild would take any QWidget for them). Views on their way out are hidden.
template <typename T> T* descendant(const QWidget* root) {
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(w); typed && w->isVisibleTo(root))
            return typed;
    return nullptr;
}

inline QString labelText(const QWidget* root, const QString& name) {
    const auto* label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

inline bool click(const QWidget* root, const QString& name) {
    auto* button = child<QAbstractButton>(root, name);
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace tavimo::test
