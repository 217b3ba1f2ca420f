#pragma once
// Reading a large list reply of the service without building one JSON tree of it: the members of the
// top-level object are located in one pass over the bytes, every member but the list is parsed whole (a
// summary, a few categories), and the list's elements are handed over one at a time as their own bytes, so
// a worker thread can decode them in batches while the first rows are already on screen.
//
//     json::ListReply reply;
//     if (!json::scanListReply(bytes, "products", reply, &error)) ...
//     json::forEachElement(bytes, reply, [](QByteArrayView element) { ...; return true; });

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <functional>

namespace tavimo::json {

struct ListReply {
    QJsonObject rest;        // every member of the reply but the list
    qsizetype listBegin = -1;  // the list's "[" in the bytes; -1 when the reply has no such member
    qsizetype listEnd = -1;    // one past its "]"
};

// Finds the members of the object `reply`; false (with `error` set to a message for the user) when it is not
// a JSON object, a value is cut short, or `listKey` is there but is not a list.
bool scanListReply(const QByteArray& reply, QLatin1String listKey, ListReply& out, QString* error = nullptr);

// Calls `element` with the bytes of each element of the list found by scanListReply, in order, until it
// returns false. Returns false when it stopped early.
bool forEachElement(const QByteArray& reply, const ListReply& list,
                    const std::function<bool(QByteArrayView element)>& element);

// One past the end of the JSON value that starts at `from` (after blanks), or -1 when the bytes end first
// or no value starts there. Strings are skipped whole, so brackets inside names do not count.
qsizetype valueEnd(const QByteArray& bytes, qsizetype from);

}  // namespace tavimo::json
