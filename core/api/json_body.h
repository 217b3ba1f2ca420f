#pragma once
// A request body that keeps its members in the order they were put in (QJsonObject sorts its keys), for
// the bodies whose order is part of what the service is told. Each value is kept as its compact JSON
// text, so a nested body, and a list of them, keep their own order too.
//
//     JsonBody customer;
//     customer.insert(QStringLiteral("name"), name);
//     JsonBody body;
//     body.insert(QStringLiteral("type"), QStringLiteral("scheduled"));
//     body.insert(QStringLiteral("customer"), customer);
//     co_await api.post(path, body, key);   // {"type":"scheduled","customer":{"name":"Asha"}}

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tavimo {

class JsonBody {
public:
    JsonBody() = default;
    // The members of `object` in its own (sorted) order.
    static JsonBody fromObject(const QJsonObject& object);
    // The JSON object in `json` with its members, and theirs, in the order they have there; none when the
    // text is not one JSON object.
    static std::optional<JsonBody> fromJson(const QByteArray& json);

    // Appends the member; a key already there keeps its place and takes the new value.
    JsonBody& insert(const QString& key, const QJsonValue& value);
    JsonBody& insert(const QString& key, const JsonBody& object);
    JsonBody& insert(const QString& key, const QList<JsonBody>& objects);
    void remove(const QString& key);

    bool isEmpty() const { return m_members.isEmpty(); }
    qsizetype size() const { return m_members.size(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    QStringList keys() const;
    // The member's value; undefined when there is none.
    QJsonValue value(const QString& key) const;
    // The member as a body in its own order; none when it is absent or not an object.
    std::optional<JsonBody> object(const QString& key) const;

    // The elements of the JSON array in `json` as compact texts, in order, each as it is there (so objects
    // keep their member order): a stored list of bodies. None when the text is not one JSON array.
    static std::optional<QList<QByteArray>> arrayElements(const QByteArray& json);

    // The same members as a QJsonObject (sorted, as it always is).
    QJsonObject toObject() const;
    // The compact JSON text, members in order.
    QByteArray toJson() const;

    bool operator==(const JsonBody& other) const { return m_members == other.m_members; }
    bool operator!=(const JsonBody& other) const { return !(*this == other); }

private:
    qsizetype indexOf(const QString& key) const;
    JsonBody& insertText(const QString& key, QByteArray text);

    QList<std::pair<QString, QByteArray>> m_members;  // the key and its value's compact JSON text
};

}  // namespace tavimo

Q_DECLARE_METATYPE(tavimo::JsonBody)
