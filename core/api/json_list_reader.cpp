/*
 * Walks the bytes of a JSON object, noting where one chosen list lies and parsing the other
 * members one by one. stringEnd and valueEnd find where a token stops without decoding it;
 * scanListReply uses them to step from key to value to comma, and forEachElement later steps
 * through the noted range the same way. The range is a pair of offsets, so forEachElement must be
 * given the very bytes that were scanned.
 */
#include "json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cstring>

namespace tavimo::json {

namespace {

qsizetype skipBlanks(const QByteArray& bytes, qsizetype at) {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
        ++at;
    return at;
}

// One past the closing quote of the string whose opening quote is at `at`; -1 when it never closes. The
// quotes are found with memchr: a list reply is mostly text, and this is most of the reading.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    for (const char* p = begin + at + 1; p < end;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (!quote)
            return -1;
        // Escaped when an odd number of backslashes stands before it.
        qsizetype slashes = 0;
        // Two backslashes before the quote are one escaped backslash, so the string closes; one or
        // three escape the quote itself. The count stops at the opening quote and never reaches
        // into what stands before the string.
        for (const char* b = quote - 1; b > begin + at && *b == '\\'; --b)
            ++slashes;
        if (slashes % 2 == 0)
            return quote - begin + 1;
        p = quote + 1;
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
        // An empty run means a delimiter stands where the value should, as in {"a":,}. The word
        // itself is not checked, so tru gets an end here too.
        return at > start ? at : -1;
    }
    // Between strings only brackets and quotes matter; strpbrk finds the next (the bytes end in a NUL).
    int depth = 0;
    const char* begin = bytes.constData();
    for (const char* p = begin + at; p && p < begin + bytes.size();) {
        // strpbrk knows no length, so the bytes must be NUL-terminated, which a QByteArray made
        // with fromRawData need not be. A NUL inside the bytes ends the search with -1.
        p = std::strpbrk(p, "\"{}[]");
        if (!p || p >= begin + bytes.size())
            return -1;
        const char c = *p;
        if (c == '"') {
            const qsizetype close = stringEnd(bytes, p - begin);
            if (close < 0)
                return -1;
            p = begin + close;
            continue;
        }
        // One counter serves both kinds of bracket: [{"a":1}] goes 1, 2, 1, 0 and ends at the last
        // one. It finds the end without checking that the kinds pair up.
        depth += (c == '{' || c == '[') ? 1 : -1;
        if (depth == 0)
            return p - begin + 1;
        ++p;
    }
    return -1;
}

bool scanListReply(const QByteArray& reply, QLatin1String listKey, ListReply& out, QString* error) {
    // Clears what an earlier reply left, so a reused `out` cannot keep offsets into other bytes.
    out = ListReply{};
    qsizetype at = skipBlanks(reply, 0);
    if (at >= reply.size() || reply[at] != '{')
        return fail(error, unreadable);
    at = skipBlanks(reply, at + 1);
    // An empty object succeeds with listBegin still -1; a caller that needs the list has to test
    // for that.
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
        // The brackets make the lone string a document the parser takes; the key is then element
        // 0.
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
        // An opened string or bracket without its end, or no byte at all, means the reply stopped
        // early: {"a":[1 is cut short. For a bare value the failure means a delimiter came first,
        // so {"a":,} is unreadable.
        if (end < 0)
            return fail(error, begin >= reply.size() || reply[begin] == '{' || reply[begin] == '[' ||
                                       reply[begin] == '"'
                                   ? cutShort
                                   : unreadable);
        if (key == listKey) {
            if (reply[begin] != '[')
                return fail(error, unreadable);
            // When the list key is repeated, the last range wins, just as insert() below keeps the
            // last value of a repeated member.
            out.listBegin = begin;
            out.listEnd = end;
        } else {
            QJsonParseError parsed;
            // Wrapped like the key, so that a bare number or true parses as well. The raw view
            // lives only within this expression; the concatenation builds its own buffer.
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
        // The loop now demands a quote, so a comma right before the closing brace fails as
        // unreadable.
        at = skipBlanks(reply, at + 1);
    }
}

bool forEachElement(const QByteArray& reply, const ListReply& list,
                    const std::function<bool(QByteArrayView element)>& element) {
    if (list.listBegin < 0)
        return true;
    // In {"a":[1,2]} the list runs from 5 to 10, so `last` is 9 and the elements handed over are
    // the bytes 6 to 7 and 8 to 9, ends excluded.
    const qsizetype last = list.listEnd - 1;  // the "]"
    qsizetype at = skipBlanks(reply, list.listBegin + 1);
    while (at < last) {
        const qsizetype end = valueEnd(reply, at);
        if (end < 0 || end > last)
            return true;  // scanListReply has checked the list as a whole
        // The view points into `reply`; a callback that keeps an element beyond the life of those
        // bytes must copy it.
        if (!element(QByteArrayView(reply.constData() + at, end - at)))
            return false;
        at = skipBlanks(reply, end);
        if (at < last && reply[at] == ',')
            at = skipBlanks(reply, at + 1);
    }
    return true;
}

}  // namespace tavimo::json
