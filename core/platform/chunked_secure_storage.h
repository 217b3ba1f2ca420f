#pragma once

#include "platform/plugins.h"

#include <memory>

namespace tavimo {

// A store whose entries hold only a few bytes each (Windows' Credential Manager: 2,560 per entry) keeps a
// longer value in several of them. The value's own key then holds a short index naming the pieces' set;
// a new value is written as a new set before the index moves to it, so a reader sees the old value or the
// new one whole, never a mixture.
class ChunkedSecureStorage : public SecureStorage {
public:
    ChunkedSecureStorage(std::unique_ptr<SecureStorage> entries, qsizetype bytesPerEntry);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The pieces of a value, each at most bytesPerEntry in UTF-8, never splitting a character.
    static QStringList split(const QString& value, qsizetype bytesPerEntry);

private:
    struct Index {
        int set = 0;
        int pieces = 0;
    };
    static std::optional<Index> indexOf(const QString& entry);
    static QString pieceKey(const QString& key, int set, int piece);
    QCoro::Task<std::optional<Index>> storedIndex(QString key);
    QCoro::Task<void> removePieces(QString key, Index index);

    std::unique_ptr<SecureStorage> m_entries;
    qsizetype m_bytesPerEntry;
};

}  // namespace tavimo
