#pragma once
// A list of service records (products, movements) for a QListView whose delegate paints each row. The
// whole record sits in RecordRole; DisplayRole is the text a screen reader and a test read for the row.

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <functional>

namespace tavimo {

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };
    using Describe = std::function<QString(const QJsonObject&)>;

    explicit RecordListModel(Describe describe, QObject* parent = nullptr);

    void setRecords(QList<QJsonObject> records);
    // Drops records the way setRecords drops the old list: a long one is freed on a worker thread.
    static void release(QList<QJsonObject> records);
    // Adds rows at the end (a list decoded in batches).
    void append(QList<QJsonObject> records);
    const QList<QJsonObject>& records() const { return m_records; }
    QJsonObject record(int row) const { return m_records.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // From this many records on, a list that is replaced is freed on a worker thread.
    static constexpr qsizetype kFreeAside = 2000;
    Describe m_describe;
    QList<QJsonObject> m_records;
};

}  // namespace tavimo
