#pragma once
// Decodes a large list reply of the service on a worker thread, so the page stays responsive and paints
// its first rows before the last ones are read: first the reply's other members (a summary, categories),
// then the list's objects in batches (the first one small), then the end.
//
//     auto* stream = new RecordStream(std::move(bytes), QLatin1String("products"));
//     connect(stream, &RecordStream::head, view, [](const QJsonObject& rest) { ... });
//     connect(stream, &RecordStream::records, model, &RecordListModel::append);
//     connect(stream, &RecordStream::finished, view, [](bool ok, const QString& error) { ... });
//     stream->start();   // after the connections: the worker may be done before the next line
//
// The stream deletes itself once the worker is done; a view that goes first simply loses its connections
// (connect with the view as context) and nothing more reaches it.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace tavimo {

class RecordStream : public QObject {
    Q_OBJECT
public:
    RecordStream(QByteArray reply, QLatin1String listKey, int firstBatch = 60, int batchSize = 2000);
    // Only the records for which `keep` holds are handed over; it runs on the worker thread, so it must touch
    // nothing but the record. Before start().
    void setFilter(std::function<bool(const QJsonObject&)> keep) { m_keep = std::move(keep); }
    // Hands the reply to a worker thread; the signals are delivered on this object's thread. Once only.
    void start();
    // No more signals: the worker stops reading at the next record and drops what it has (a search replaced
    // by the next keystroke should not keep a core busy, nor hand over batches only to be thrown away).
    void cancel() { m_cancelled->store(true, std::memory_order_relaxed); }

signals:
    void head(const QJsonObject& rest);
    void records(QList<QJsonObject> batch);
    // The whole list has been handed over, or it could not be read (`error` says so for the user).
    void finished(bool ok, const QString& error);

private:
    QByteArray m_reply;
    QString m_key;
    int m_firstBatch;
    int m_batchSize;
    std::function<bool(const QJsonObject&)> m_keep;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tavimo
