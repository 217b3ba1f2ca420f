#pragma once
// The one failure every REST call reports.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

namespace tavimo {

// Per-field error texts in the order the service listed them (several forms show only the first, others
// join all of them in order, so the order is part of the message).
class FieldErrors {
public:
    using Entry = std::pair<QString, QString>;

    void insert(const QString& key, const QString& text);  // a repeated key keeps its first place
    QString value(const QString& key) const;               // "" when absent
    bool contains(const QString& key) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry>& entries() const { return m_entries; }
    QStringList keys() const;
    QStringList texts() const;

private:
    QList<Entry> m_entries;
};

class ApiException : public std::exception {
public:
    ApiException(int statusCode, QString code, QString message, FieldErrors fields = {}, QJsonObject details = {});

    // No answer came: time-out, no connection, a broken connection.
    static ApiException network();
    // An answer came with `status`; `data` is the decoded reply object, if any. `raw` is the reply body, read
    // again only to learn the order of the "fields" keys (QJsonObject sorts its keys).
    static ApiException fromBody(int status, const std::optional<QJsonObject>& data, const QByteArray& raw = {});

    int statusCode() const { return m_statusCode; }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const FieldErrors& fields() const { return m_fields; }
    const QJsonObject& details() const { return m_details; }
    bool isNetwork() const { return m_statusCode == 0; }
    // The words for the user: the field errors' texts in the service's order joined by a blank, or the
    // message when there are none.
    QString displayText() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_statusCode;
    QString m_code;
    QString m_message;
    FieldErrors m_fields;
    QJsonObject m_details;
    QByteArray m_what;
};

// The text form of a JSON value as the service would have written it: texts as they are, numbers in their
// shortest decimal form (no trailing ".0" for whole numbers), booleans as true/false, null as "".
QString jsonText(const QJsonValue& value);

}  // namespace tavimo
