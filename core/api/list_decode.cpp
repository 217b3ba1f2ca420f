/*
 * Decodes parts of a list reply on a worker thread: the first objects of the list, or the members
 * beside it. Both coroutines move their inputs into the worker's lambda, so the bytes live as long
 * as the work, then scan there and bring back a Read with either the result or an error text.
 * After the await a non-empty text is thrown as std::runtime_error.
 */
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
    // QLatin1String only points at these bytes, so they need a name that outlives the scan.
    const QByteArray key = listKey.toLatin1();
    if (!json::scanListReply(reply, QLatin1String(key), list, &error))
        throw std::runtime_error(error.toStdString());
    if (list.listBegin < 0)
        throw std::runtime_error("The service's answer could not be read.");
    QList<QJsonObject> objects;
    bool readable = true;
    json::forEachElement(reply, list, [&](QByteArrayView element) {
        // Tested before parsing: with a limit of 5 the sixth element ends the walk unparsed.
        // `readable` stays true here, which tells this stop from the one for a bad element.
        if (objects.size() >= limit)
            return false;
        const QJsonDocument one = QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()));
        readable = one.isObject();
        if (readable)
            objects.append(one.object());
        return readable;
    });
    // One element that is not an object fails the whole read, but only among those reached before
    // the limit.
    if (!readable)
        throw std::runtime_error("The service's answer could not be read.");
    return objects;
}

QCoro::Task<QList<QJsonObject>> firstListObjects(QByteArray reply, QString listKey, int limit) {
    // The worker hands a failure back as text: an exception thrown on it would reach here only as
    // QUnhandledException, without its words.
    struct Read {
        QList<QJsonObject> objects;
        QString error;
    };
    // A named future: GCC 12 destroys a temporary inside co_await twice.
    QFuture<Read> reading = QtConcurrent::run([bytes = std::move(reply), key = std::move(listKey), limit] {
        try {
            return Read{readFirstListObjects(bytes, key, limit), {}};
        } catch (const std::exception& failure) {
            return Read{{}, QString::fromUtf8(failure.what())};
        }
    });
    Read read = co_await reading;
    if (!read.error.isEmpty())
        throw std::runtime_error(read.error.toStdString());
    // A member is not moved implicitly on return, so without std::move the list would be copied.
    co_return std::move(read.objects);
}

QCoro::Task<QJsonObject> listReplyRest(QByteArray reply, QString listKey) {
    struct Read {
        QJsonObject rest;
        QString error;
    };
    QFuture<Read> reading = QtConcurrent::run([bytes = std::move(reply), key = std::move(listKey)] {
        json::ListReply list;
        QString error;
        const QByteArray latin = key.toLatin1();
        // An empty text would pass for success after the await, so a failed scan has to carry some
        // words.
        if (!json::scanListReply(bytes, QLatin1String(latin), list, &error))
            return Read{{}, error.isEmpty() ? QStringLiteral("The service's answer could not be read.") : error};
        // A reply without the list is no error here, unlike in readFirstListObjects; `rest` then
        // holds all its members.
        return Read{list.rest, {}};
    });
    Read read = co_await reading;
    if (!read.error.isEmpty())
        throw std::runtime_error(read.error.toStdString());
    co_return std::move(read.rest);
}

}  // namespace tavimo
