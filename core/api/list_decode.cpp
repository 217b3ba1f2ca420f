#include "api/list_decode.h"

#include "api/json_list_reader.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace tavimo {

QList<QJsonObject> readFirstListObjects(const QByteArray& reply, const QString& listKey, int limit) {
    QString error;
    json::ListReply list;
    const QByteArray key = listKey.toLatin1();
    if (!json::scanListReply(reply, QLatin1String(key), list, &error))
        throw std::runtime_error(error.toStdString());
    if (list.listBegin < 0)
        throw std::runtime_error("The service's answer could not be read.");
    QList<QJsonObject> objects;
    bool readable = true;
    json::forEachElement(reply, list, [&](QByteArrayView element) {
        if (objects.size() >= limit)
            return false;
        const QJsonDocument one = QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()));
        readable = one.isObject();
        if (readable)
            objects.append(one.object());
        return readable;
    });
    if (!readable)
        throw std::runtime_error("The service's answer could not be read.");
    return objects;
}

QCoro::Task<QList<QJsonObject>> firstListObjects(QByteArray reply, QString listKey, int limit) {
    // A named future: GCC 12 destroys a temporary inside co_await twice.
    QFuture<QList<QJsonObject>> reading = QtConcurrent::run(
        [bytes = std::move(reply), key = std::move(listKey), limit] { return readFirstListObjects(bytes, key, limit); });
    co_return co_await reading;
}

}  // namespace tavimo
