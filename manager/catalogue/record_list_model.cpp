#include "manager/catalogue/record_list_model.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace tavimo {

RecordListModel::RecordListModel(Describe describe, QObject* parent)
    : QAbstractListModel(parent), m_describe(std::move(describe)) {}

void RecordListModel::setRecords(QList<QJsonObject> records) {
    beginResetModel();
    QList<QJsonObject> old = std::exchange(m_records, std::move(records));
    endResetModel();
    release(std::move(old));
}

void RecordListModel::release(QList<QJsonObject> records) {
    // Tens of thousands of records take milliseconds to free: a worker thread frees them, so a search that
    // replaces a long list does not stall the page (the records are shared by reference count, which any
    // thread may drop).
    if (records.size() >= kFreeAside)
        (void)QtConcurrent::run([gone = std::move(records)]() mutable { gone = {}; });
}

void RecordListModel::append(QList<QJsonObject> records) {
    if (records.isEmpty())
        return;
    beginInsertRows({}, int(m_records.size()), int(m_records.size() + records.size() - 1));
    m_records.append(std::move(records));
    endInsertRows();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QJsonObject& record = m_records.at(index.row());
    if (role == RecordRole)
        return record;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_describe ? m_describe(record) : QString();
    return {};
}

}  // namespace tavimo
