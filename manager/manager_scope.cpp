/*
 * Wraps one content widget and hands the shared state to the widgets beneath it by climbing their
 * parent chain.
 */
#include "manager/manager_scope.h"

#include "manager/app_state.h"

#include <QVBoxLayout>
#include <stdexcept>

namespace tavimo {

ManagerScope::ManagerScope(ManagerState* state, QWidget* content, QWidget* parent)
    : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
}

ManagerState& ManagerScope::read(const QWidget* widget) {
    // The climb starts at the widget itself and passes over a scope whose state is already
    // destroyed.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* scope = qobject_cast<const ManagerScope*>(w))
            if (scope->m_state)
                return *scope->m_state;
    throw std::logic_error("ManagerScope::read outside a scope");
}

ManagerState& ManagerScope::of(QWidget* widget, std::function<void()> rebuild) {
    ManagerState& state = read(widget);
    // Each call adds a connection, so calling twice for one widget runs both callbacks.
    QObject::connect(&state, &ManagerState::changed, widget, std::move(rebuild));
    return state;
}

}  // namespace tavimo
