#include "json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace tavimo::json {

namespace {

qsizetype skipBlanks(const QByteArray& bytes, qsizetype at) {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
        ++at;
    return at;
}

// One past the closing quote of the string whose opening quote is at `at`; -1 when it never closes.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at) {
    for (qsizetype i = at + 1; i < bytes.size(); ++i) {
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            return i + 1;
    }
    return -1;
}

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

const QString unreadable = QStringLiteral("The service's answer could not be read.");
const QString cutShort = QStringLiteral("The service's answer was cut short.");

}  // namespace

qsizetype valueEnd(const QByteArray& bytes, qsizetype from) {
    qsizetype at = skipBlanks(bytes, from);
    if (at >= bytes.size())
        return -1;
    const char first = bytes[at];
    if (first == '"')
        return stringEnd(bytes, at);
    if (first != '{' && first != '[') {
        // A number, true, false or null: up to the next delimiter.
        const qsizetype start = at;
        while (at < bytes.size() && bytes[at] != ',' && bytes[at] != '}' && bytes[at] != ']' && bytes[at] != ' ' &&
               bytes[at] != '\n' && bytes[at] != '\r' && bytes[at] != '\t')
            ++at;
        return at > start ? at : -1;
    }
    int depth = 0;
    for (qsizetype i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            i = stringEnd(bytes, i);
            if (i < 0)
                return -1;
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return -1;
}

bool scanListReply(const QByteArray& reply, QLatin1String listKey, ListReply& out, QString* error) {
    out = ListReply{};
    qsizetype at = skipBlanks(reply, 0);
    if (at >= reply.size() || reply[at] != '{')
        return fail(error, unreadable);
    at = skipBlanks(reply, at + 1);
    if (at < reply.size() && reply[at] == '}')
        return true;
    while (true) {
        if (at >= reply.size())
            return fail(error, cutShort);
        if (reply[at] != '"')
            return fail(error, unreadable);
        const qsizetype keyEnd = stringEnd(reply, at);
        if (keyEnd < 0)
            return fail(error, cutShort);
        // Keys are plain words here; one with escapes is decoded through the JSON parser.
        const QByteArrayView rawKey(reply.constData() + at, keyEnd - at);
        QString key;
        if (rawKey.contains('\\'))
            key = QJsonDocument::fromJson("[" + rawKey.toByteArray() + "]").array().at(0).toString();
        else
            key = QString::fromUtf8(rawKey.sliced(1, rawKey.size() - 2));
        at = skipBlanks(reply, keyEnd);
        if (at >= reply.size())
            return fail(error, cutShort);
        if (reply[at] != ':')
            return fail(error, unreadable);
        const qsizetype begin = skipBlanks(reply, at + 1);
        const qsizetype end = valueEnd(reply, begin);
        if (end < 0)
            return fail(error, begin >= reply.size() || reply[begin] == '{' || reply[begin] == '[' ||
                                       reply[begin] == '"'
                                   ? cutShort
                                   : unreadable);
        if (key == listKey) {
            if (reply[begin] != '[')
                return fail(error, unreadable);
            out.listBegin = begin;
            out.listEnd = end;
        } else {
            QJsonParseError parsed;
            const QJsonDocument value = QJsonDocument::fromJson(
                "[" + QByteArray::fromRawData(reply.constData() + begin, end - begin) + "]", &parsed);
            if (parsed.error != QJsonParseError::NoError)
                return fail(error, unreadable);
            out.rest.insert(key, value.array().at(0));
        }
        at = skipBlanks(reply, end);
        if (at >= reply.size())
            return fail(error, cutShort);
        if (reply[at] == '}')
            return true;
        if (reply[at] != ',')
            return fail(error, unreadable);
        at = skipBlanks(reply, at + 1);
    }
}

bool forEachElement(const QByteArray& reply, const ListReply& list,
                    const std::function<bool(QByteArrayView element)>& element) {
    if (list.listBegin < 0)
        return true;
    const qsizetype last = list.listEnd - 1;  // the "]"
    qsizetype at = skipBlanks(reply, list.listBegin + 1);
    while (at < last) {
        const qsizetype end = valueEnd(reply, at);
        if (end < 0 || end > last)
            return true;  // scanListReply has checked the list as a whole
        if (!element(QByteArrayView(reply.constData() + at, end - at)))
            return false;
        at = skipBlanks(reply, end);
        if (at < last && reply[at] == ',')
            at = skipBlanks(reply, at + 1);
    }
    return true;
}

}  // namespace tavimo::json
