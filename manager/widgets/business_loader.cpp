/*
 * Makes loads that GET a path under the open salon, and fills a widget with a loader showing the
 * view built from the reply.
 */
#include "manager/widgets/business_loader.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"

#include <QVBoxLayout>

namespace tavimo {

namespace {

// The parameters are taken by value so that they live in the coroutine's frame until the reply
// arrives.
QCoro::Task<QJsonObject> getFromBusiness(QPointer<ManagerState> state, QString path) {
    if (!state)
        co_return QJsonObject();
    // Joined on each run, so a reload after a change of salon asks for the new one.
    const QString url = state->b() + path;
    co_return co_await state->api().get(url);
}

}  // namespace

Loader::Load businessGet(QWidget* context, const QString& path) {
    QPointer<ManagerState> state = &ManagerScope::read(context);
    return [state, path] { return getFromBusiness(state, path); };
}

Loader* fillWithBusinessGet(QWidget* owner, const QString& path,
                            std::function<QWidget*(QWidget* parent, const QJsonObject& reply)> build) {
    return fillWithBusinessGet(
        owner, path,
        [build = std::move(build)](QWidget* parent, const QJsonObject& reply, Loader::Reload) {
            return build(parent, reply);
        });
}

Loader* fillWithBusinessGet(QWidget* owner, const QString& path, Loader::Build build, QVariant key) {
    // The owner must not have a layout yet, as Qt does not replace an existing one.
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    auto* loader = new Loader(businessGet(owner, path), std::move(build), std::move(key), owner);
    column->addWidget(loader);
    return loader;
}

}  // namespace tavimo
