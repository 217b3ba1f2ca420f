/*
 * Splits a value too long for one entry into numbered pieces and joins them again on reading.
 * Reading, writing and removing all begin with the entry under the value's own key, which holds
 * either the value itself or an index leading to its pieces. A write stores pieces first, then the
 * index, then deletes the set the old index named.
 */
#include "platform/chunked_secure_storage.h"

#include <QStringList>

namespace tavimo {
namespace {

// The index entry: a control character no stored text (JSON, a token) begins with, the set and the count.
const QString kIndexMark = QStringLiteral("\u0001pieces ");

}  // namespace

ChunkedSecureStorage::ChunkedSecureStorage(std::unique_ptr<SecureStorage> entries, qsizetype bytesPerEntry)
    : m_entries(std::move(entries)), m_bytesPerEntry(bytesPerEntry) {}

QStringList ChunkedSecureStorage::split(const QString& value, qsizetype bytesPerEntry) {
    QStringList pieces;
    qsizetype start = 0, bytes = 0;
    for (qsizetype i = 0; i < value.size();) {
        // A surrogate pair is one character of four UTF-8 bytes, so both halves advance together;
        // a lone surrogate counts as three.
        const bool pair = value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const char16_t c = value.at(i).unicode();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Cuts before the character that would overflow: with a limit of 4, "aé€" (1+2+3 bytes)
        // gives "aé" and "€". The second condition prevents an empty piece when a single character
        // exceeds the limit.
        if (bytes + size > bytesPerEntry && i > start) {
            pieces << value.mid(start, i - start);
            start = i;
            bytes = 0;
        }
        bytes += size;
        i += units;
    }
    // An empty value still gives one empty piece, so write stores it as an ordinary entry.
    if (start < value.size() || pieces.isEmpty())
        pieces << value.mid(start);
    return pieces;
}

// Nothing means the entry is a plain value; "3 2" after the mark means set 3 in two pieces, kept
// under key#3.0 and key#3.1.
std::optional<ChunkedSecureStorage::Index> ChunkedSecureStorage::indexOf(const QString& entry) {
    if (!entry.startsWith(kIndexMark))
        return std::nullopt;
    const QStringList parts = entry.mid(kIndexMark.size()).split(QLatin1Char(' '));
    bool setOk = false, piecesOk = false;
    Index index;
    if (parts.size() == 2) {
        index.set = parts[0].toInt(&setOk);
        index.pieces = parts[1].toInt(&piecesOk);
    }
    if (!setOk || !piecesOk || index.set < 0 || index.pieces < 1)
        throw SecureStorageError("secure storage: the stored index is damaged", false);
    return index;
}

QString ChunkedSecureStorage::pieceKey(const QString& key, int set, int piece) {
    return QStringLiteral("%1#%2.%3").arg(key).arg(set).arg(piece);
}

// No entry and a plain entry both give nothing: either way there are no pieces to delete.
QCoro::Task<std::optional<ChunkedSecureStorage::Index>> ChunkedSecureStorage::storedIndex(QString key) {
    const std::optional<QString> entry = co_await m_entries->read(key);
    co_return entry ? indexOf(*entry) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ChunkedSecureStorage::read(QString key) {
    const std::optional<QString> entry = co_await m_entries->read(key);
    if (!entry)
        co_return std::nullopt;
    const std::optional<Index> index = indexOf(*entry);
    if (!index)
        co_return entry;  // short enough to be its own entry
    QString value;
    for (int piece = 0; piece < index->pieces; ++piece) {
        const std::optional<QString> part = co_await m_entries->read(pieceKey(key, index->set, piece));
        if (!part)
            co_return std::nullopt;  // a removal that was cut short: what is left is no value
        value += *part;
    }
    co_return value;
}

QCoro::Task<void> ChunkedSecureStorage::write(QString key, QString value) {
    const std::optional<Index> old = co_await storedIndex(key);
    const QStringList pieces = split(value, m_bytesPerEntry);
    // A short value that itself begins with the mark goes into pieces too, or read would take it
    // for an index.
    if (pieces.size() == 1 && !value.startsWith(kIndexMark)) {
        co_await m_entries->write(key, value);
    } else {
        // The next set number keeps the new pieces off the keys still in use; after 999 it returns
        // to 0.
        const Index index{old ? (old->set + 1) % 1000 : 0, int(pieces.size())};
        for (int piece = 0; piece < index.pieces; ++piece)
            co_await m_entries->write(pieceKey(key, index.set, piece), pieces[piece]);
        co_await m_entries->write(key, kIndexMark + QStringLiteral("%1 %2").arg(index.set).arg(index.pieces));
    }
    if (!old)
        co_return;
    // The new value is in place: the old pieces go. Left behind, they would only take room.
    try {
        // A failed deletion is swallowed because the new value can already be read.
        co_await removePieces(key, *old);
    } catch (const SecureStorageError&) {
    }
}

QCoro::Task<void> ChunkedSecureStorage::removePieces(QString key, Index index) {
    for (int piece = 0; piece < index.pieces; ++piece)
        co_await m_entries->remove(pieceKey(key, index.set, piece));
}

QCoro::Task<void> ChunkedSecureStorage::remove(QString key) {
    const std::optional<Index> index = co_await storedIndex(key);
    // The pieces first: while one of them cannot be deleted, the index stays to find it again next time.
    if (index)
        co_await removePieces(key, *index);
    co_await m_entries->remove(key);
}

}  // namespace tavimo
