#include "manager/widgets/business_loader.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"

#include <QVBoxLayout>

namespace tavimo {

Loader* fillWithBusinessGet(QWidget* owner, const QString& path,
                            std::function<QWidget*(QWidget* parent, const QJsonObject& reply)> build) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<ManagerState> state = &ManagerScope::read(owner);
    auto* loader = new Loader(
        [state, path]() -> QCoro::Task<QJsonObject> {
            if (!state)
                co_return QJsonObject();
            const QString url = state->b() + path;
            co_return co_await state->api().get(url);
        },
        [build = std::move(build)](QWidget* parent, const QJsonObject& reply, Loader::Reload) {
            return build(parent, reply);
        },
        {}, owner);
    column->addWidget(loader);
    return loader;
}

}  // namespace tavimo
