/*
 * Runs one background job per stream: the reply's bytes are scanned for the list and its
 * surrounding members, then each element is parsed on its own and handed over in batches. The
 * worker talks to the rest of the program through signals on the stream, and checks a shared flag
 * between records so a cancelled run ends early without emitting its end.
 */
#include "manager/catalogue/record_stream.h"

#include "api/json_list_reader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

Q_DECLARE_METATYPE(QList<QJsonObject>)

namespace tavimo {

RecordStream::RecordStream(QByteArray reply, QLatin1String listKey, int firstBatch, int batchSize)
    : m_reply(std::move(reply)), m_key(listKey), m_firstBatch(firstBatch), m_batchSize(batchSize) {
    // Signals from the worker reach this object's thread through the event queue, which needs the
    // list type known to the meta-object system.
    qRegisterMetaType<QList<QJsonObject>>();
}

void RecordStream::start() {
    // The worker holds the stream; deleteLater hands its end back to the thread that made it, after the
    // signals already queued there.
    std::shared_ptr<RecordStream> owner(this, [](RecordStream* s) { s->deleteLater(); });
    (void)QtConcurrent::run([owner, key = m_key, bytes = std::exchange(m_reply, {}), firstBatch = m_firstBatch,
                             batchSize = m_batchSize, keep = std::move(m_keep), cancelled = m_cancelled]() mutable {
        const auto stopped = [&cancelled] { return cancelled->load(std::memory_order_relaxed); };
        QString error;
        json::ListReply list;
        const QByteArray latin = key.toLatin1();
        if (!json::scanListReply(bytes, QLatin1String(latin), list, &error)) {
            if (!stopped())
                emit owner->finished(false, error);
            return;
        }
        if (stopped())
            return;
        emit owner->head(list.rest);
        QList<QJsonObject> batch;
        qsizetype wanted = firstBatch;
        batch.reserve(wanted);
        const bool whole = json::forEachElement(bytes, list, [&](QByteArrayView element) {
            if (stopped())
                return false;
            QJsonParseError parsed;
            // The element is parsed in place without a copy, so the reply's bytes must stay alive
            // until the loop is over.
            const QJsonDocument one =
                QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &parsed);
            if (!one.isObject()) {
                error = QStringLiteral("The service's answer could not be read.");
                return false;
            }
            QJsonObject record = one.object();
            if (keep && !keep(record))
                return true;
            batch.append(std::move(record));
            // With the default sizes, 4100 kept records go out as 60, 2000, 2000 and, after the
            // loop, 40. Filtered records don't count.
            if (batch.size() >= wanted) {
                emit owner->records(std::exchange(batch, {}));
                wanted = batchSize;
                batch.reserve(wanted);
            }
            return true;
        });
        if (stopped())
            return;  // what was read goes here, on the worker
        if (!batch.isEmpty())
            emit owner->records(std::move(batch));
        bytes = QByteArray();  // the reply's memory goes before the end is told
        emit owner->finished(whole, error);
    });
}

}  // namespace tavimo
