/*
 * Keeps a JSON object as a list of keys and finished value texts, so member order survives both
 * building and parsing. Inserting turns a value into text at once, and toJson only joins the
 * pieces. Parsing lets QJsonDocument validate the whole text, then strips blanks and cuts the text
 * where json::valueEnd says each value stops. The insert overloads and fromJson meet in
 * insertText, which keeps keys unique.
 */
#include "json_body.h"

#include "json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavimo {

namespace {

// A value's compact JSON text (QJsonDocument writes only arrays and objects: the value goes in one).
QByteArray valueText(const QJsonValue& value) {
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Compact output puts nothing between the brackets and the value, so dropping one byte at each
    // end is exact: [true] becomes true.
    return list.mid(1, list.size() - 2);
}

QJsonValue textValue(const QByteArray& text) {
    // Text that does not parse gives an empty array, and at(0) on that returns an undefined value.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// Valid JSON without its blanks between tokens; strings stay as they are.
QByteArray compacted(const QByteArray& json) {
    QByteArray out;
    out.reserve(json.size());
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            // The byte after a backslash is copied along with it, so an escaped quote does not end
            // the string and blanks after it are kept. Scanning bytes is enough because no byte of
            // a multi-byte UTF-8 character equals a quote or a backslash.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
        }
    }
    return out;
}

// The values of the compact container in `text` (an object's keys with their values, or an array's
// elements with empty keys), as they are written there.
std::optional<QList<std::pair<QString, QByteArray>>> members(const QByteArray& text, char open, char close) {
    if (text.size() < 2 || text.front() != open || text.back() != close)
        return std::nullopt;
    QList<std::pair<QString, QByteArray>> out;
    // The loop runs between the outer brackets, so {} yields an empty list rather than none. In
    // {"a":1,"b":2} the first key ends at index 4, its value spans index 5, and the comma at 6
    // moves on to 7.
    qsizetype at = 1;
    while (at < text.size() - 1) {
        QString key;
        if (open == '{') {
            const qsizetype keyEnd = json::valueEnd(text, at);
            if (keyEnd < 0 || text[at] != '"' || keyEnd >= text.size() || text[keyEnd] != ':')
                return std::nullopt;
            // Decoding the key resolves its escapes, so two spellings of one key compare equal in
            // insertText.
            key = textValue(text.mid(at, keyEnd - at)).toString();
            at = keyEnd + 1;
        }
        const qsizetype end = json::valueEnd(text, at);
        if (end < 0)
            return std::nullopt;
        out.append({key, text.mid(at, end - at)});
        at = end;
        if (at < text.size() - 1) {
            if (text[at] != ',')
                return std::nullopt;
            ++at;
        }
    }
    return out;
}

// The top-level members of `json` (an array's elements with empty keys) when the whole of it reads as an
// object, or as an array when `object` is false.
std::optional<QList<std::pair<QString, QByteArray>>> topLevel(const QByteArray& json, bool object) {
    // The parse must come before compacted, which would join separate tokens and turn the invalid
    // [1 2] into [12]. The document serves only as a check of validity and kind; the members are
    // cut from the text.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || (object ? !document.isObject() : !document.isArray()))
        return std::nullopt;
    return members(compacted(json).trimmed(), object ? '{' : '[', object ? '}' : ']');
}

}  // namespace

JsonBody JsonBody::fromObject(const QJsonObject& object) {
    JsonBody body;
    for (auto it = object.begin(); it != object.end(); ++it)
        body.m_members.append({it.key(), valueText(it.value())});
    return body;
}

std::optional<JsonBody> JsonBody::fromJson(const QByteArray& json) {
    std::optional<QList<std::pair<QString, QByteArray>>> read = topLevel(json, true);
    if (!read)
        return std::nullopt;
    // Values keep their spelling, so 1.50 stays 1.50 and differs from 1.5 under ==, which compares
    // texts and order.
    JsonBody body;
    for (auto& [key, text] : *read)
        body.insertText(key, std::move(text));  // a key written twice counts once, as QJsonDocument reads it
    return body;
}

qsizetype JsonBody::indexOf(const QString& key) const {
    for (qsizetype i = 0; i < m_members.size(); ++i)
        if (m_members[i].first == key)
            return i;
    return -1;
}

// The text is stored unchecked and written out verbatim by toJson, so callers must pass one
// complete, compact JSON value.
JsonBody& JsonBody::insertText(const QString& key, QByteArray text) {
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_members[i].second = std::move(text);
    else
        m_members.append({key, std::move(text)});
    return *this;
}

JsonBody& JsonBody::insert(const QString& key, const QJsonValue& value) {
    return insertText(key, valueText(value));
}

// The nested body is turned into text now; later changes to it do not reach this one.
JsonBody& JsonBody::insert(const QString& key, const JsonBody& object) {
    return insertText(key, object.toJson());
}

JsonBody& JsonBody::insert(const QString& key, const QList<JsonBody>& objects) {
    QByteArray text = "[";
    for (const JsonBody& object : objects) {
        if (text.size() > 1)
            text += ',';
        text += object.toJson();
    }
    return insertText(key, text + ']');
}

void JsonBody::remove(const QString& key) {
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_members.removeAt(i);
}

QStringList JsonBody::keys() const {
    QStringList out;
    for (const auto& member : m_members)
        out << member.first;
    return out;
}

QJsonValue JsonBody::value(const QString& key) const {
    const qsizetype i = indexOf(key);
    // A stored null comes back as null, not undefined. A nested object comes back with sorted
    // keys; object() keeps their order.
    return i >= 0 ? textValue(m_members[i].second) : QJsonValue(QJsonValue::Undefined);
}

std::optional<JsonBody> JsonBody::object(const QString& key) const {
    const qsizetype i = indexOf(key);
    // Looking at the first byte is enough because stored texts have no leading blanks.
    if (i < 0 || !m_members[i].second.startsWith('{'))
        return std::nullopt;
    return fromJson(m_members[i].second);
}

QJsonObject JsonBody::toObject() const {
    return QJsonDocument::fromJson(toJson()).object();
}

QByteArray JsonBody::toJson() const {
    QByteArray out = "{";
    for (const auto& [key, text] : m_members) {
        if (out.size() > 1)
            out += ',';
        // Writing the key through valueText quotes and escapes it, so a key that contains a quote
        // still gives valid JSON.
        out += valueText(key);
        out += ':';
        out += text;
    }
    return out + '}';
}

std::optional<QList<QByteArray>> JsonBody::arrayElements(const QByteArray& json) {
    // The pairs are read straight from the list because array elements all have empty keys, which
    // insertText would merge into one member.
    std::optional<QList<std::pair<QString, QByteArray>>> read = topLevel(json, false);
    if (!read)
        return std::nullopt;
    QList<QByteArray> out;
    for (auto& element : *read)
        out << std::move(element.second);
    return out;
}

}  // namespace tavimo
