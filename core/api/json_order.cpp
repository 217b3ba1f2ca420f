#include "json_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace tavimo {
namespace {

// A small scanner over already-validated JSON: skips values, and collects the keys of the object at the end
// of the path. Validation is left to QJsonDocument, so the scanner only has to be right on valid input.
class Scanner {
public:
    explicit Scanner(const QByteArray& text) : m_s(text) {}

    // At an object: when `depth` is the whole path, collect its keys; otherwise descend into the member
    // named path[depth]. True when the object at the end of the path was reached.
    bool keysAt(const QStringList& path, int depth, QStringList& out) {
        skipSpace();
        if (peek() != '{')
            return false;
        ++m_i;
        bool reached = depth == path.size();
        for (;;) {
            skipSpace();
            if (peek() == '}') {
                ++m_i;
                return reached;
            }
            QString key;
            if (!readString(key))
                return false;
            skipSpace();
            if (peek() != ':')
                return false;
            ++m_i;
            skipSpace();
            if (depth == path.size()) {
                out.append(key);
                if (!skipValue())
                    return false;
            } else if (key == path[depth] && peek() == '{') {
                QStringList inner;
                if (keysAt(path, depth + 1, inner)) {
                    out = inner;
                    reached = true;
                }
            } else if (!skipValue()) {
                return false;
            }
            skipSpace();
            if (peek() == ',')
                ++m_i;
        }
    }

private:
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t'))
            ++m_i;
    }
    bool readString(QString& out) {
        if (peek() != '"')
            return false;
        const qsizetype start = m_i;
        ++m_i;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i];
            if (c == '\\') {
                m_i += 2;
                continue;
            }
            ++m_i;
            if (c == '"') {
                // Let Qt decode escapes: wrap the literal in an array.
                const QByteArray literal = "[" + m_s.mid(start, m_i - start) + "]";
                const QJsonDocument doc = QJsonDocument::fromJson(literal);
                out = doc.array().at(0).toString();
                return true;
            }
        }
        return false;
    }
    bool skipValue() {
        skipSpace();
        const char c = peek();
        if (c == '"') {
            QString ignored;
            return readString(ignored);
        }
        if (c == '{' || c == '[') {
            const char open = c, close = c == '{' ? '}' : ']';
            int level = 0;
            while (m_i < m_s.size()) {
                const char d = m_s[m_i];
                if (d == '"') {
                    QString ignored;
                    if (!readString(ignored))
                        return false;
                    continue;
                }
                ++m_i;
                if (d == open)
                    ++level;
                else if (d == close && --level == 0)
                    return true;
            }
            return false;
        }
        while (m_i < m_s.size() && m_s[m_i] != ',' && m_s[m_i] != '}' && m_s[m_i] != ']')
            ++m_i;
        return true;
    }

    const QByteArray& m_s;
    qsizetype m_i = 0;
};

}  // namespace

QStringList jsonKeyOrder(const QByteArray& json, const QStringList& path) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QStringList keys;
    Scanner scanner(json);
    scanner.keysAt(path, 0, keys);
    return keys;
}

}  // namespace tavimo
