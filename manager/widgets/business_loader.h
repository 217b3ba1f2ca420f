#pragma once
// A settings tab or panel that shows one record of the open salon: the loader fills `owner` edge to edge and
// shows what `build` makes of the reply to GET "/businesses/<id>" + `path`.
//
//     m_loader = fillWithBusinessGet(this, QStringLiteral("/loyalty"),
//                                    [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });

#include "manager/widgets/loader.h"

#include <functional>

namespace tavimo {

Loader* fillWithBusinessGet(QWidget* owner, const QString& path,
                            std::function<QWidget*(QWidget* parent, const QJsonObject& reply)> build);

}  // namespace tavimo
