#pragma once
// The view that holds the one ManagerState for everything below it. Every page and dialog reaches the state
// through the nearest scope up its parents.

#include <QPointer>
#include <QWidget>
#include <functional>

namespace tavimo {

class ManagerState;

class ManagerScope : public QWidget {
    Q_OBJECT
public:
    // `content` (optional) fills the scope.
    explicit ManagerScope(ManagerState* state, QWidget* content = nullptr, QWidget* parent = nullptr);

    ManagerState* state() const { return m_state; }

    // The state of the nearest scope above `widget`, without observing it. Asking outside a scope is a
    // programming error (std::logic_error).
    static ManagerState& read(const QWidget* widget);
    // The same, and `rebuild` runs after every change of the state for as long as `widget` lives.
    static ManagerState& of(QWidget* widget, std::function<void()> rebuild);

private:
    QPointer<ManagerState> m_state;
};

}  // namespace tavimo
