#pragma once
// Loading one record of the open salon, GET "/businesses/<id>" + `path`.
//
// A settings tab or panel that shows only that record: the loader fills `owner` edge to edge and shows what
// `build` makes of the reply.
//
//     m_loader = fillWithBusinessGet(this, QStringLiteral("/loyalty"),
//                                    [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });
//
// A page that places the loader itself takes the load alone:
//
//     m_loader = new Loader(businessGet(this, QStringLiteral("/reviews")), build, key, m_page);

#include "manager/widgets/loader.h"

#include <functional>

namespace tavimo {

// The load of `path` under the salon open when it runs; an empty record once the app state has gone.
Loader::Load businessGet(QWidget* context, const QString& path);

Loader* fillWithBusinessGet(QWidget* owner, const QString& path,
                            std::function<QWidget*(QWidget* parent, const QJsonObject& reply)> build);
// The same for a view that reloads itself (it gets the reload) or is loaded afresh under a new key.
Loader* fillWithBusinessGet(QWidget* owner, const QString& path, Loader::Build build, QVariant key = {});

}  // namespace tavimo
