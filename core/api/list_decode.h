#pragma once
// The first objects of a list reply ({"customers": [ … ]}), decoded on a worker thread from the reply's
// bytes, so a lookup whose answer holds thousands of matches never parses them all, and never on the UI
// thread. Only the objects wanted are parsed.
//
//     const QByteArray bytes = co_await api.getBytes(path, query);
//     QList<QJsonObject> first = co_await firstListObjects(bytes, QStringLiteral("customers"), 5);

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tavimo {

// At most `limit` objects of the list under `listKey`, in order. Throws std::runtime_error (with a message
// for the user) when the reply is not an object holding such a list of objects.
QCoro::Task<QList<QJsonObject>> firstListObjects(QByteArray reply, QString listKey, int limit);

// The same, on the calling thread (what the worker runs).
QList<QJsonObject> readFirstListObjects(const QByteArray& reply, const QString& listKey, int limit);

// Every member of the reply but the list under `listKey` (the categories beside a big product list), read
// on a worker thread without parsing the list's objects. Throws std::runtime_error (with a message for the
// user) when the reply is not a JSON object.
QCoro::Task<QJsonObject> listReplyRest(QByteArray reply, QString listKey);

}  // namespace tavimo
